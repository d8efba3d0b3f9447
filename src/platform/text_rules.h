#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Trim that also removes U+FEFF (QString::trimmed keeps it): every Unicode space, the
// no-break space, line breaks and the byte-order mark.
QString trimText(const QString& text);
bool isTrimmableSpace(QChar c);

// The text, or "-" in place of an empty one: an empty cell of a grid, a report or a PDF.
QString orDash(const QString& text);
// Nothing but what trimText removes, read only up to the first other character. The UTF-8
// form decodes as QString::fromUtf8 does: a malformed sequence is no space.
bool isBlankText(QStringView text);
bool isBlankUtf8(QByteArrayView bytes);
