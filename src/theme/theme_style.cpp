#include "theme/theme_style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QSet>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVariant>

namespace {

// Fusion draws check boxes from the palette only; ours are brand red with a white mark.
class PradelsoStyle : public QProxyStyle {
public:
    PradelsoStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool on = option->state & (State_On | State_NoChange);
        const bool enabled = option->state & State_Enabled;
        const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor fill = QColor::fromRgba(kBrandRed);
        if (!enabled)
            fill.setAlphaF(0.38f);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
        } else {
            painter->setPen(QPen(option->palette.color(QPalette::Mid), 1.5));
            painter->setBrush(Qt::NoBrush);
        }
        painter->drawRoundedRect(box, 2, 2);
        if (on) {
            painter->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath mark;
            if (option->state & State_NoChange) {
                mark.moveTo(box.left() + box.width() * 0.25, box.center().y());
                mark.lineTo(box.right() - box.width() * 0.25, box.center().y());
            } else {
                mark.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
                mark.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
                mark.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
            }
            painter->drawPath(mark);
        }
        painter->restore();
    }
};

}  // namespace

namespace ThemeStyle {

namespace {

// Lives as a child of its widget and redoes the widget's sheet after each change. A hidden
// widget (a page on another tab) gets it when it shows: restyling it now would only make the
// switch of theme slower.
class ThemedSheet : public QObject {
public:
    ThemedSheet(QWidget* widget, PaletteSheet sheet)
        : QObject(widget), m_widget(widget), m_sheet(std::move(sheet)) {
        setObjectName(QStringLiteral("ovrinThemedSheet"));
        all().append(this);
        widget->installEventFilter(this);
        refresh();
    }
    ~ThemedSheet() override { all().removeOne(this); }
    void setSheet(PaletteSheet sheet) {
        m_sheet = std::move(sheet);
        refresh();
    }
    // Every sheet alive, in the order they were made; never freed, as a widget left at exit
    // may still take its sheet out.
    static QList<ThemedSheet*>& all() {
        static auto* sheets = new QList<ThemedSheet*>;
        return *sheets;
    }
    QWidget* widget() const { return m_widget; }
    // After a change of theme: true when the widget and everything below it were polished
    // again for a new sheet.
    bool themeChanged() {
        if (!m_widget->isVisible()) {
            m_stale = true;
            return false;
        }
        return refresh();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::Show && m_stale)
            refresh();
        return false;
    }

private:
    bool refresh() {
        m_stale = false;
        const QString text = m_sheet(OvrinPradelsoPalette::of(m_widget));
        if (m_widget->styleSheet() == text)
            return false;
        m_widget->setStyleSheet(text);
        return true;
    }

    QWidget* m_widget;
    PaletteSheet m_sheet;
    bool m_stale = false;
};

void polishEachOnce(const QList<QWidget*>& roots, const QSet<QWidget*>& done);

// A window or page hidden at a change of theme is polished when it next shows: polishing it
// at once would only make the switch slower. Its sizes do not wait: the two themes differ
// only in colours.
class PolishOnShow : public QObject {
public:
    static PolishOnShow& instance() {
        static PolishOnShow deferred;
        return deferred;
    }
    void defer(QWidget* widget) {
        if (m_waiting.contains(widget))
            return;
        m_waiting.insert(widget);
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, this, [this](QObject* gone) { m_waiting.remove(gone); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && m_waiting.remove(watched)) {
            watched->removeEventFilter(this);
            disconnect(watched, &QObject::destroyed, this, nullptr);
            polishEachOnce({static_cast<QWidget*>(watched)}, {});
        }
        return false;
    }

private:
    QSet<QObject*> m_waiting;
};

// Polishes each widget under `roots` once, parents first, except the subtrees under `done`;
// a hidden one waits until it shows.
void polishEachOnce(const QList<QWidget*>& roots, const QSet<QWidget*>& done) {
    QList<QWidget*> next = roots;
    QEvent changed(QEvent::StyleChange);
    while (!next.isEmpty()) {
        QWidget* widget = next.takeLast();
        if (done.contains(widget) || widget->windowType() == Qt::Desktop)
            continue;
        if (!widget->isVisible()) {
            PolishOnShow::instance().defer(widget);
            continue;
        }
        if (widget->testAttribute(Qt::WA_WState_Polished)) {
            widget->style()->polish(widget);
            QCoreApplication::sendEvent(widget, &changed);
        }
        for (QObject* child : widget->children()) {
            if (child->isWidgetType())
                next.append(static_cast<QWidget*>(child));
        }
    }
}

}  // namespace

void setThemedStyleSheet(QWidget* widget, PaletteSheet sheet) {
    if (!widget || !sheet)
        return;
    if (auto* existing =
            widget->findChild<ThemedSheet*>(QStringLiteral("ovrinThemedSheet"), Qt::FindDirectChildrenOnly)) {
        existing->setSheet(std::move(sheet));
        return;
    }
    new ThemedSheet(widget, std::move(sheet));
}

bool ensureTahoma() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return true;
#if defined(Q_OS_LINUX)
    // Wine's Tahoma has the metrics of the original; Debian installs it outside fontconfig's
    // folders, so it is registered for this process only. Its bold file is left out: it holds
    // the regular outlines with the bold widths, so every bold glyph stood in a gap (a blank
    // after "/" in "1/1205" at heading sizes); bold is drawn from the regular face instead.
    const QString file = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    const bool added = QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0;
    return added && QFontDatabase::families().contains(QStringLiteral("Tahoma"));
#else
    return false;
#endif
}

QString firstFixedPitchFamily(const QStringList& families) {
    for (const QString& family : families) {
        const QFontInfo face{QFont(family)};
        if (face.fixedPitch())
            return face.family();
    }
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family) && QFontInfo(QFont(family)).fixedPitch())
            return family;
    }
    return {};
}

QString fixedPitchFamily() {
    static const QString family = [] {
        const QString system = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        const QString found =
            firstFixedPitchFamily({QStringLiteral("Consolas"), system, QStringLiteral("Liberation Mono"),
                                   QStringLiteral("DejaVu Sans Mono")});
        return found.isEmpty() ? system : found;
    }();
    return family;
}

namespace {
double g_textScale = 1.0;
QFont scaledFont() {
    return OvrinPradelsoTheme::font(qRound(14 * g_textScale));
}
}  // namespace

void setTextScale(double factor) {
    if (qFuzzyCompare(factor, g_textScale))
        return;
    g_textScale = factor;
    if (qApp)
        QApplication::setFont(scaledFont());
}

double textScale() {
    return g_textScale;
}

void apply(QApplication& application, const OvrinPradelsoTheme& theme) {
    if (!application.property("ovrinPradelsoStyle").toBool()) {
        QApplication::setStyle(new PradelsoStyle);
        application.setProperty("ovrinPradelsoStyle", true);
        ensureTahoma();
    }
    // The colours first: widgets that repaint on the palette and style change events read
    // OvrinPradelsoPalette::of(), which must already give the new theme.
    application.setProperty(kPaletteProperty, QVariant::fromValue(theme.colours()));
    // Setting the same font again still lays every window out anew.
    if (const QFont font = scaledFont(); QApplication::font() != font)
        QApplication::setFont(font);
    QApplication::setPalette(theme.toQPalette());
    const QString sheet = theme.styleSheet();
    const bool restyle = !application.styleSheet().isEmpty() && application.styleSheet() != sheet;
    if (restyle) {
        // Qt would polish each styled widget together with everything below it, so a widget
        // once for each of its ancestors (about ten times in the workspace). The styled
        // widgets are forgotten first, so that it polishes none, and each is polished once
        // below.
        application.style()->unpolish(&application);
        application.style()->polish(&application);
    }
    application.setStyleSheet(sheet);
    // A widget's own sheet made anew has Qt polish it and everything below it.
    QSet<QWidget*> polished;
    const QList<QPointer<ThemedSheet>> sheets(ThemedSheet::all().cbegin(), ThemedSheet::all().cend());
    for (const QPointer<ThemedSheet>& themed : sheets) {
        if (themed && themed->themeChanged())
            polished.insert(themed->widget());
    }
    if (restyle) {
        QList<QWidget*> windows;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->parentWidget())
                windows.append(top);
        }
        polishEachOnce(windows, polished);
    }
}

void apply(QWidget* root, const OvrinPradelsoTheme& theme) {
    // Re-polishing for a new sheet puts back the palette the widget had at its first polish,
    // so the palette goes on after the sheet.
    root->setProperty(kPaletteProperty, QVariant::fromValue(theme.colours()));
    root->setStyleSheet(theme.styleSheet());
    root->setFont(scaledFont());
    root->setPalette(theme.toQPalette());
}

QFont enlarged(QFont font, double factor) {
    if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

void setButtonVariant(QAbstractButton* button, ButtonVariant variant) {
    const char* name = variant == ButtonVariant::Filled ? "filled"
                       : variant == ButtonVariant::Text ? "text"
                                                        : "outlined";
    button->setProperty("variant", QString::fromLatin1(name));
}

void markSegmented(QAbstractButton* button) {
    button->setProperty("segmented", true);
    button->setCheckable(true);
}

void markCard(QFrame* frame) {
    frame->setProperty("card", true);
}

}  // namespace ThemeStyle
