#pragma once

#include <QString>

// Trim that also removes U+FEFF (QString::trimmed keeps it): every Unicode space, the
// no-break space, line breaks and the byte-order mark.
QString trimText(const QString& text);
bool isTrimmableSpace(QChar c);

// The text, or "-" in place of an empty one: an empty cell of a grid, a report or a PDF.
QString orDash(const QString& text);
