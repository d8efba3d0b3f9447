#include "platform/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

namespace {

constexpr qint64 kCopyPiece = 1024 * 1024;
constexpr int kTemporaryNameTries = 16;

AppError failure(const QString& path, const QString& message, const QString& reason) {
    return AppError::storage(message, QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason);
}

std::filesystem::path nativePath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// A new file of a name nobody uses, beside `path`, created exclusively.
bool createTemporaryBeside(const QString& path, QFile& file) {
    const QFileInfo info(path);
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(info.fileName())
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        file.setFileName(info.dir().filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
    }
    return false;
}

// QSaveFile flushes to the disk before its rename, always; this is the same without it.
Result<void> writeUnflushed(const QString& path, const QByteArray& bytes, const QString& message) {
    QFile file;
    if (!createTemporaryBeside(path, file))
        return fail(failure(path, message, file.errorString()));
    const bool written = file.write(bytes) == bytes.size();
    const QString reason = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return fail(failure(path, message, reason));
    }
    std::error_code code;
    std::filesystem::rename(nativePath(file.fileName()), nativePath(path), code);
    if (code) {
        file.remove();
        return fail(failure(path, message, QString::fromStdString(code.message())));
    }
    return {};
}

}  // namespace

Result<void> writeWholeFile(const QString& path, const QByteArray& bytes, const QString& message,
                            WholeFileFlush flush) {
    if (flush == WholeFileFlush::Skipped)
        return writeUnflushed(path, bytes, message);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    const QString reason = file.errorString();
    file.cancelWriting();
    return fail(failure(path, message, reason));
}

Result<void> writeWholeFile(const QString& path, QFileDevice& source, const QString& message) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(failure(path, message, file.errorString()));
    QByteArray piece;
    while (!(piece = source.read(kCopyPiece)).isEmpty()) {
        if (file.write(piece) != piece.size()) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return fail(failure(path, message, reason));
        }
    }
    if (source.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return fail(failure(path, message, source.errorString()));
    }
    if (!file.commit())
        return fail(failure(path, message, file.errorString()));
    return {};
}
