#pragma once

#include <QString>

// Small routines that the fiscal documents screens and the legacy system page share.

// The automatic download folder: "downloads" inside the given data folder (the caller
// passes LocalDatabase::dataDirectoryPath()). Pure: the folder is not created.
QString legacyDownloadBasePath(const QString& dataDirectory);

// True when the trimmed text is one e-mail address of the form name@domain.tld: no blank
// and no "@" in any part, one line.
bool legacyValidEmail(const QString& text);
