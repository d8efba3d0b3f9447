/*
 * Breaks one paragraph into lines with QTextLayout, which wraps at word boundaries, or anywhere
 * when a word is too long. Each line is the slice of text the layout chose, trimmed.
 */
#include "widgets/wrapped_text_lines.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

QStringList wrappedTextLines(const QString& text, const QFont& font, int width, int maxLines) {
    if (text.isEmpty() || width <= 0)
        return {text};
    const QFontMetrics metrics(font);
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // When the line about to be kept is the last one allowed, it takes all the text from its
        // start on, cut to the width. With maxLines 2, the second line holds the rest of the
        // paragraph.
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            lines.append(metrics.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}
