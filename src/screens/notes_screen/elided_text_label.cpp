#include "screens/notes_screen/elided_text_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

ElidedTextLabel::ElidedTextLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedTextLabel::setFullText(const QString& text) {
    if (text == m_fullText)
        return;  // the screen refreshes on every click: the same text is not laid out again
    m_fullText = text;
    setToolTip(text);
    elide();
}

QSize ElidedTextLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidedTextLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_fullText) + margins.left() + margins.right(),
            QLabel::sizeHint().height()};
}

void ElidedTextLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedTextLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A style sheet may change the font after the text was cut.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedTextLabel::elide() {
    const QString shown =
        fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(0, contentsRect().width()));
    if (shown != text())
        setText(shown);
}
