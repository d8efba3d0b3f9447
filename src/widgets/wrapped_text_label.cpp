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
    const int count = static_cast<int>(lines(width - margins.left() - margins.right()).size());
    return std::max(count, 1) * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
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
