/*
 * Builds the small widgets shared by the suggestions board: plain labels, a status pill, an
 * icon-and-text row, and FormattedSuggestionText. FormattedSuggestionText turns each line from
 * parseSuggestionMarkup into one child widget in a vertical column. Colours come from the parent's
 * palette when a widget is built. Some children fix their colours once in a style sheet, while
 * others go through ThemeStyle::setThemedStyleSheet with a palette lambda. Inline markup runs are
 * HTML-escaped before bold or italic tags wrap them, and those rich-text labels have text
 * interaction and link opening turned off.
 */
#include "screens/suggestions_screen/suggestion_board_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "screens/suggestions_screen/suggestion_markup.h"
#include "theme/theme_style.h"

namespace {

// A label that cuts its one line with an ellipsis when it gets less than its full width.
class ElidedLabel : public QLabel {
public:
    // m_full keeps the whole text, while QLabel's own text holds the possibly cut copy shown on
    // screen.
    ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QLabel::setText(text);
    }
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        // The hint asks for the full text width plus two pixels, so a layout with room shows it
        // uncut.
        return {fontMetrics().horizontalAdvance(m_full) + m.left() + m.right() + 2,
                fontMetrics().height() + m.top() + m.bottom()};
    }
    QSize minimumSizeHint() const override {
        // The minimum is just the width of "...", so a layout may shrink the label down to the
        // ellipsis alone.
        return {fontMetrics().horizontalAdvance(QStringLiteral("...")), sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The text is re-cut from m_full on every resize, using the width inside the margins,
        // before QLabel handles the resize.
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width()));
        QLabel::resizeEvent(event);
    }

private:
    QString m_full;
};

// Paints a filled dot 6 pixels across in a fixed 14x18 box; the bullet row adds it aligned to the
// top, beside its text.
class BulletDot : public QWidget {
public:
    BulletDot(const QColor& colour, QWidget* parent) : QWidget(parent), m_colour(colour) {
        setFixedSize(14, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(QPointF(5, 9.5), 3, 3);
    }

private:
    QColor m_colour;
};

// Each run is escaped before it is wrapped, so a "<b>" typed by a user shows as literal text
// instead of turning bold.
QString runsToHtml(const QList<MarkupRun>& runs) {
    QString html;
    for (const MarkupRun& run : runs) {
        const QString escaped = run.text.toHtmlEscaped();
        switch (run.style) {
            case MarkupStyle::Plain:
                html += escaped;
                break;
            case MarkupStyle::Bold:
                html += QStringLiteral("<b>") + escaped + QStringLiteral("</b>");
                break;
            case MarkupStyle::Italic:
                html += QStringLiteral("<i>") + escaped + QStringLiteral("</i>");
                break;
        }
    }
    // white-space:pre-wrap keeps the run's spaces and line breaks, and still wraps long lines.
    return QStringLiteral("<p style=\"white-space:pre-wrap; line-height:135%\">") + html +
           QStringLiteral("</p>");
}

// A word-wrapped 13-pixel rich-text label whose colour is fixed in a style sheet when it is built.
QLabel* inlineLabel(const QList<MarkupRun>& runs, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setOpenExternalLinks(false);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    label->setText(runsToHtml(runs));
    return label;
}

}  // namespace

bool isDarkPalette(const OvrinPradelsoPalette& palette) {
    // QColor lightness runs 0-255, so a surface below the midpoint counts as dark.
    return palette.surface.lightness() < 128;
}

QColor suggestionAccent(bool dark) {
    return dark ? QColor(0xFF8A8A) : QColor(0xC5161D);
}

QLabel* plainLabel(const QString& text, int pixelSize, QWidget* parent, bool bold) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// The pill's colours are chosen once from the parent's palette here, in a fixed style sheet.
SuggestionStatusBadge::SuggestionStatusBadge(const QString& label, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(label);
    setObjectName(QStringLiteral("suggestionStatusBadge"));
    QFont font = this->font();
    font.setPixelSize(11);
    font.setBold(true);
    setFont(font);
    const bool dark = isDarkPalette(OvrinPradelsoPalette::of(parent));
    const QString background = dark ? QStringLiteral("#351214") : QStringLiteral("#FFE4E6");
    const QString border = dark ? QStringLiteral("#7F1D1D") : QStringLiteral("#FDA4AF");
    // The radius is half the height, which makes both ends round. A font 14 pixels high gives a
    // 20-pixel pill with radius 10.
    const int height = fontMetrics().height() + 6;
    setFixedHeight(height);
    setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3; border-radius: %4px;"
                       " padding: 0px 7px; }")
            .arg(background, border, suggestionAccent(dark).name())
            .arg(height / 2));
    // A fixed size policy keeps the pill at its hint, so it never stretches across a row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SuggestionSmallInfo::SuggestionSmallInfo(SuggestionIcon icon, const QString& text, QWidget* parent)
    : QWidget(parent) {
    // The icon and the text share the parent's muted colour, read once here.
    const QColor muted = OvrinPradelsoPalette::of(parent).textMuted;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(suggestionIconPixmap(icon, muted, 13, devicePixelRatioF()));
    // m_text is kept so text() can return what the row shows.
    m_text = plainLabel(text, 11, this);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
    row->addWidget(iconLabel);
    row->addWidget(m_text);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString SuggestionSmallInfo::text() const {
    return m_text->text();
}

FormattedSuggestionText::FormattedSuggestionText(const QString& text, QWidget* parent)
    : QWidget(parent), m_text(text) {
    const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Each markup line adds exactly one child, followed by a 4-pixel spacing.
    for (const MarkupLine& line : parseSuggestionMarkup(text)) {
        switch (line.kind) {
            case MarkupLineKind::Blank: {
                auto* gap = new QWidget(this);
                gap->setObjectName(QStringLiteral("markupBlank"));
                // A blank line is an empty 5-pixel widget, 9 pixels in total with the spacing that
                // follows it.
                gap->setFixedHeight(5);
                column->addWidget(gap);
                break;
            }
            case MarkupLineKind::Image: {
                auto* box = new QFrame(this);
                box->setObjectName(QStringLiteral("markupImage"));
                // The image box's border follows the theme through a palette lambda, not a colour
                // fixed at build time.
                ThemeStyle::setThemedStyleSheet(box, [](const OvrinPradelsoPalette& p) {
                    return QStringLiteral("QFrame#markupImage { border: 1px solid %1; border-radius: 6px; }")
                        .arg(p.border.name());
                });
                auto* row = new QHBoxLayout(box);
                row->setContentsMargins(8, 4, 8, 4);
                row->setSpacing(6);
                auto* icon = new QLabel(box);
                icon->setPixmap(
                    suggestionIconPixmap(SuggestionIcon::Image, palette.textMuted, 16, devicePixelRatioF()));
                // The image name is cut with an ellipsis rather than wrapped. With stretch 1 it
                // takes what is left of the row, and the box as a whole is capped at 360 pixels.
                auto* name = new ElidedLabel(line.text, box);
                QFont font = name->font();
                font.setPixelSize(11);
                name->setFont(font);
                name->setObjectName(QStringLiteral("markupImageName"));
                ThemeStyle::setThemedStyleSheet(name, [](const OvrinPradelsoPalette& p) {
                    return QStringLiteral("color: %1; border: none;").arg(p.text.name());
                });
                row->addWidget(icon);
                row->addWidget(name, 1);
                box->setMaximumWidth(360);
                // Left alignment keeps the image box at its own width instead of filling the
                // column.
                column->addWidget(box, 0, Qt::AlignLeft);
                break;
            }
            case MarkupLineKind::Heading: {
                // Headings use plainLabel, so their text is never read as markup.
                QLabel* heading = plainLabel(line.text, 16, this, true);
                heading->setObjectName(QStringLiteral("markupHeading"));
                heading->setWordWrap(true);
                ThemeStyle::setThemedStyleSheet(heading, [](const OvrinPradelsoPalette& p) {
                    return QStringLiteral("color: %1;").arg(p.text.name());
                });
                column->addWidget(heading);
                break;
            }
            case MarkupLineKind::Bullet: {
                auto* row = new QWidget(this);
                row->setObjectName(QStringLiteral("markupBullet"));
                auto* rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                rowLayout->setSpacing(2);
                rowLayout->addWidget(new BulletDot(palette.textMuted, row), 0, Qt::AlignTop);
                // The text gets stretch 1, so the dot keeps its fixed width and the text wraps in
                // the rest of the row.
                rowLayout->addWidget(inlineLabel(line.runs, palette.text, row), 1);
                column->addWidget(row);
                break;
            }
            case MarkupLineKind::Paragraph: {
                QLabel* paragraph = inlineLabel(line.runs, palette.text, this);
                paragraph->setObjectName(QStringLiteral("markupParagraph"));
                column->addWidget(paragraph);
                break;
            }
        }
        column->addSpacing(4);
    }
}
