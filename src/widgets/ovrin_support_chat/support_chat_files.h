#pragma once

#include <QByteArray>
#include <QString>

#include "platform/app_error.h"

// The generated chat pages. They hold the chat key and the names and documents of the
// office and its client, so on Linux they live in a folder only this user can enter
// (<temp>/ovrin-pradelso-<uid>, mode 0700); the Windows temporary folder is per-user.
// Every page written by this process is remembered until it is deleted.
namespace SupportChatFiles {

// The private folder, created when missing. Fails when it exists but belongs to another
// user, is not a real directory, or cannot be made private.
Result<QString> privateFolder();

// Writes a new "pradelso_ubra_<epoch ms>.html" there, created exclusively (never through
// an existing file or link) and flushed to disk. Gives its path.
Result<QString> writePage(const QByteArray& utf8);

// Deletes one page; failures are ignored.
void deletePage(const QString& path);

// Deletes every page this process still holds; for exits that skip the usual clean-up.
void deleteAllPages();

}  // namespace SupportChatFiles
