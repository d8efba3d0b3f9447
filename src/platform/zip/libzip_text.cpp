#include "platform/zip/libzip_text.h"

#include <QDir>
#include <QFile>

namespace zip_detail {

QString libzipText(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

QString archiveText(zip_t* zip) {
    return libzipText(zip_get_error(zip));
}

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// libzip takes file names as UTF-8 on Windows and as the local 8-bit form elsewhere.
QByteArray libzipPath(const QString& path) {
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

}  // namespace zip_detail
