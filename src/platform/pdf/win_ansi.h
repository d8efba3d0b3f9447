#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Text for the standard PDF fonts in "WinAnsiEncoding": Latin-1 plus the Windows-1252
// additions (€ ‚ ƒ „ … † ‡ ˆ ‰ Š ‹ Œ Ž ‘ ’ “ ” • – — ˜ ™ š › œ ž Ÿ). Every character outside
// that set (emoji, CJK, a lone surrogate) becomes one "?", so no text can fail a report.
// A tab becomes a blank; other control characters are dropped. Measuring and painting use
// these same bytes.
QByteArray toWinAnsi(QStringView text);
