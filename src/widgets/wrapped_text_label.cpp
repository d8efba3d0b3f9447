#include "widgets/wrapped_text_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

#include "widgets/tool_tips/plain_tool_tip.h"
#include "widgets/wrapped_text_lines.h"

WrappedTextLabel::WrappedTextLabel(int maxLines, QWidget* parent) : QLabel(parent), m_maxLines(maxLines) {
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedTextLabel::setFullText(const QString& text) {
    if (text == m_fullText)
        return;
    m_fullText = text;
    setToolTip(plainToolTip(text));
    wrap();
    updateGeometry();
}

QStringList WrappedTextLabel::lines(int width) const {
    width = std::max(1, width);
    QStringList shown;
    const QStringList paragraphs = m_fullText.split(QLatin1Char('\n'));
    for (int i = 0; i < paragraphs.size(); ++i) {
        const int room = m_maxLines > 0 ? m_maxLines - static_cast<int>(shown.size()) : 0;
        if (m_maxLines > 0 && room <= 0) {
            // More text than lines: the last one shows that it goes on.
            shown.last() = fontMetrics().elidedText(
                shown.last() + QLatin1Char(' ') + paragraphs.mid(i).join(QLatin1Char(' ')), Qt::ElideRight,
                width);
            break;
        }
        shown += wrappedTextLines(paragraphs.at(i), font(), width, room);
    }
    return shown;
}

int WrappedTextLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int room = std::max(1, width - margins.left() - margins.right());
    QStringList shown = lines(room);
    if (shown.isEmpty())
        shown.append(QString());
    const QFontMetrics metrics = fontMetrics();
    // Measured as the label draws its lines: one line's height apart, not the font's line
    // spacing, which is smaller where the font's leading is negative (Tahoma at 15 px).
    const QRect drawn = metrics.boundingRect(QRect(0, 0, room, QWIDGETSIZE_MAX), Qt::AlignLeft | Qt::AlignTop,
                                             shown.join(QLatin1Char('\n')));
    const int count = static_cast<int>(shown.size());
    // Glyphs that reach past the font's descent or ascent (Tahoma's "p" and "g" at most sizes)
    // get room on both sides, since the label centres its lines: without it the last line
    // lost its descenders.
    const int overhang = std::max({0, metrics.boundingRect(shown.last()).bottom() + 1 - metrics.descent(),
                                   -metrics.boundingRect(shown.first()).top() - metrics.ascent()});
    return std::max(drawn.height(), count * metrics.lineSpacing()) + 2 * overhang + margins.top() +
           margins.bottom();
}

QSize WrappedTextLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

QSize WrappedTextLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(m_fullText) + margins.left() + margins.right();
    return {width, heightForWidth(std::max(width, 1))};
}

void WrappedTextLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    wrap();
}

void WrappedTextLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A style sheet may change the font after the text was laid out.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        wrap();
}

void WrappedTextLabel::wrap() {
    // Not laid out yet: the text as it is, until the label has a width.
    const int width = contentsRect().width();
    const QString shown = width > 0 ? lines(width).join(QLatin1Char('\n')) : m_fullText;
    if (shown != text())
        setText(shown);
}
