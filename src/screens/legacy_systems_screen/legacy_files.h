#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "platform/app_error.h"
#include "platform/link_launcher.h"

// The legacy module's file rules, shared by its downloads, exports, viewers and report: names
// made safe by the legacy rule (a forbidden character becomes a blank), files written whole
// under a free name, and a written file opened with the system's program. No widgets.

// The legacy rule of windowsSafeName: each run of <>:"/\|?* and control characters becomes
// one blank, blanks collapse, dots and blanks go from both ends, a Windows device name gets
// "_" after it, a long name is cut before its extension. May give an empty text.
QString legacyNamePart(const QString& text);

// legacyNamePart of the text; "arquivo" when nothing is left.
QString safeFileName(const QString& text);

// safeFileName of `head` followed by `end` as one name (a key ending in "/" keeps its blank
// before the end), where `end` is a safe text that tells files apart (a date, an extension): a
// long head is cut, never the end.
QString safeFileNameEndingWith(const QString& head, const QString& end);

// Writes the bytes whole (temporary file, then rename) at `path`, or at its next free name
// when a file has it: never over a file (writeNewFile). Makes the folder. The path written.
Result<QString> writeLegacyFile(const QString& path, const QByteArray& bytes);
// Copies the file at `sourcePath` the same way, a piece at a time, whatever its size.
Result<QString> copyLegacyFile(const QString& path, const QString& sourcePath);
// Writes files that belong together (an export and its report), each a path and its bytes, the
// same way but all or none, under one free number so that their names still pair
// (writeNewFiles). The paths written, in order.
Result<QStringList> writeLegacyFiles(const QList<std::pair<QString, QByteArray>>& files);

// Opens a local file with the program the system associates with it: its file: address through
// the opener (the browser launcher by default: rundll32 on Windows, xdg-open elsewhere),
// detached. Gives the opener's failure, none when it started; a blank path does nothing.
std::optional<QString> openLegacyFile(const QString& path, const LinkOpener& opener = openLinkInBrowser);
