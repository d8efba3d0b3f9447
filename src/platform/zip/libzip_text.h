#pragma once

#include <QByteArray>
#include <QString>

#include <zip.h>

// The texts and paths the archive classes hand to and take from libzip.
namespace zip_detail {

// libzip's text of the error.
QString libzipText(zip_error_t* error);
// libzip's text of the archive's last error.
QString archiveText(zip_t* zip);
// The path as the user's system writes it, for messages.
QString nativePath(const QString& path);
// The path as libzip opens it.
QByteArray libzipPath(const QString& path);

}  // namespace zip_detail
