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

// Text for the document's information (its title) in "PDFDocEncoding", which differs from
// WinAnsi in 0x80 to 0xA0: Latin-1 and the same typographic marks, other characters as "?",
// control characters dropped.
QByteArray toPdfDocEncoding(QStringView text);
inline constexpr char pdfDocEllipsis = '\x83';  // "…"
