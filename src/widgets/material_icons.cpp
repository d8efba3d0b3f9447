/*
 * Turns Material Icons code points into text, fonts and QIcons. ensureLoaded finds the font family
 * and caches it in the function-local static behind loadedFamily. It tries an installed family of
 * that name first, then a font file beside the program, then a system path. font, hasGlyph and
 * icon each call it first, so any of them can be the first call. Each QIcon owns a
 * MaterialIconEngine that draws the glyph as text at paint time, so its colour and size are worked
 * out on every draw.
 */
#include "widgets/material_icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>

namespace {

const QString kFamily = QStringLiteral("Material Icons");

// Stays empty until a family is found; a failed search leaves it empty, so ensureLoaded searches
// again on the next call.
QString& loadedFamily() {
    static QString family;
    return family;
}

class MaterialIconEngine : public QIconEngine {
public:
    MaterialIconEngine(MaterialIcon icon, std::optional<QColor> colour) : m_icon(icon), m_colour(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor colour = m_colour.value_or(QGuiApplication::palette().color(QPalette::ButtonText));
        if (mode == QIcon::Disabled)
            colour.setAlphaF(0.38f);
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setPen(colour);
        // The pixel size is the rect's shorter side, so a 32 x 20 rect gets a 20 px glyph centred
        // in it.
        painter->setFont(MaterialIcons::font(std::min(rect.width(), rect.height())));
        painter->drawText(rect, Qt::AlignCenter, MaterialIcons::glyph(m_icon));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap result(size);
        // The pixmap is filled transparent first so only the glyph's strokes are opaque.
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return result;
    }

    QIconEngine* clone() const override { return new MaterialIconEngine(m_icon, m_colour); }
    QString key() const override { return QStringLiteral("ovrinMaterialIcon"); }

private:
    MaterialIcon m_icon;
    std::optional<QColor> m_colour;
};

}  // namespace

namespace MaterialIcons {

bool ensureLoaded() {
    if (!loadedFamily().isEmpty())
        return true;
    if (QFontDatabase::families().contains(kFamily)) {
        loadedFamily() = kFamily;
        return true;
    }
    const QStringList files = {
        QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("fonts/MaterialIcons-Regular.ttf")),
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
    };
    for (const QString& file : files) {
        if (!QFile::exists(file))
            continue;
        const int id = QFontDatabase::addApplicationFont(file);
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!families.isEmpty()) {
            loadedFamily() = families.first();
            return true;
        }
    }
    return false;
}

QFont font(int pixelSize) {
    ensureLoaded();
    QFont result(loadedFamily().isEmpty() ? kFamily : loadedFamily());
    result.setPixelSize(std::max(1, pixelSize));
    // Stops Qt from borrowing a glyph from another family when the icon font lacks the code point,
    // so no unrelated character appears.
    result.setStyleStrategy(QFont::NoFontMerging);
    return result;
}

QString glyph(MaterialIcon icon) {
    return QString(QChar(static_cast<char16_t>(icon)));
}

bool hasGlyph(MaterialIcon icon) {
    // ensureLoaded is checked first, so without the font this gives false instead of testing
    // against whatever font the database substitutes.
    return ensureLoaded() && QFontMetricsF(font(24)).inFont(QChar(static_cast<char16_t>(icon)));
}

QIcon icon(MaterialIcon icon, std::optional<QColor> colour) {
    ensureLoaded();
    return QIcon(new MaterialIconEngine(icon, colour));
}

}  // namespace MaterialIcons
