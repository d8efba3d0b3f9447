/*
 * Builds a section-heading label for the given parent: plain text, bold, with 8 pixels of space
 * below the text.
 */
#include "widgets/section_title.h"

#include <QFont>
#include <QLabel>

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    label->setContentsMargins(0, 0, 0, 8);
    return label;
}
