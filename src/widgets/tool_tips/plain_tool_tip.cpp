/*
 * Escapes text as preformatted rich text so tooltips show it literally; empty text stays empty.
 */
#include "widgets/tool_tips/plain_tool_tip.h"

#include <QTextDocument>

QString plainToolTip(const QString& text) {
    if (text.isEmpty())
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
