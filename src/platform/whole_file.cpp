/*
 * Writes whole files by filling a temporary file beside the target and only then putting it in
 * place. writeWholeFile replaces the target, through QSaveFile when flushed or through
 * writeUnflushed's temporary and std::filesystem::rename when not. writeNewFile and writeNewFiles
 * never replace a file: writeTemporary fills a temporary from createTemporaryBeside through a fill
 * callable, and moveToFreePath or moveToFreePaths moves it to a free name. Failures become Storage
 * errors carrying the native path and the system's reason.
 */
#include "platform/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

#include "platform/free_paths.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Each read of a copy takes at most one mebibyte, so memory stays near that size whatever the size
// of the source.
constexpr qint64 kCopyPiece = 1024 * 1024;
// After this many failed opens, whether the names were taken or the open failed for another
// reason, creation gives up with the last open's error.
constexpr int kTemporaryNameTries = 16;

AppError failure(const QString& path, const QString& message, const QString& reason) {
    return AppError::storage(message, QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason);
}

// std::filesystem needs the system's own form of the path: native separators as a wide string on
// Windows, and the bytes QFile::encodeName gives elsewhere.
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
        // The name is sixteen zero-padded hex digits of a random 64-bit value between a leading
        // dot and ".tmp". NewOnly makes the open fail on an existing name, so two writers never
        // share a temporary.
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
    // The reason is read before close, whose own flush may set a different error.
    const QString reason = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return fail(failure(path, message, reason));
    }
    std::error_code code;
    // The error_code overload reports instead of throwing. rename puts the temporary over an
    // existing file, and on failure the temporary is removed and the target is left as it was.
    std::filesystem::rename(nativePath(file.fileName()), nativePath(path), code);
    if (code) {
        file.remove();
        return fail(failure(path, message, QString::fromStdString(code.message())));
    }
    return {};
}

// Waits until what was written to the open file is on the disk.
bool syncToDisk(QFile& file) {
    // Qt's buffer goes to the system first, so the sync covers everything written. On Windows,
    // _get_osfhandle turns the descriptor from handle() into a Win32 handle.
    if (!file.flush())
        return false;
#ifdef _WIN32
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())));
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// A temporary file beside `path`, filled by `fill` (false on a failed read or write, with the
// reason); its path. A failure leaves nothing.
template <typename Fill>
Result<QString> writeTemporary(const QString& path, const QString& message, WholeFileFlush flush, Fill fill) {
    QFile file;
    if (!createTemporaryBeside(path, file))
        return fail(failure(path, message, file.errorString()));
    QString reason;
    // A fill failure keeps its own reason; a sync or close failure after a good fill replaces it.
    bool written = fill(file, reason);
    if (written && flush == WholeFileFlush::ToDisk && !syncToDisk(file)) {
        written = false;
        reason = file.errorString();
    }
    file.close();
    if (written && file.error() != QFileDevice::NoError) {
        written = false;
        reason = file.errorString();
    }
    if (!written) {
        file.remove();
        return fail(failure(path, message, reason));
    }
    // From here the caller owns the temporary and must move or remove it.
    return file.fileName();
}

// The same, then moved to a free name.
template <typename Fill>
Result<QString> writeNew(const QString& path, const QString& message, WholeFileFlush flush, Fill fill) {
    const Result<QString> temporary = writeTemporary(path, message, flush, fill);
    if (!temporary)
        return fail(temporary.error());
    Result<QString> moved = moveToFreePath(*temporary, path, message);
    if (!moved)
        QFile::remove(*temporary);
    return moved;
}

auto bytesFill(const QByteArray& bytes) {
    // Captures `bytes` by reference; each caller runs the lambda before `bytes` goes out of scope.
    return [&bytes](QFile& file, QString& reason) {
        if (file.write(bytes) == bytes.size())
            return true;
        reason = file.errorString();
        return false;
    };
}

}  // namespace

Result<QString> writeNewFile(const QString& path, const QByteArray& bytes, const QString& message,
                             WholeFileFlush flush) {
    return writeNew(path, message, flush, bytesFill(bytes));
}

// Every temporary is written before any move, so a write failure leaves only the temporaries
// listed in `moves` to remove.
Result<QStringList> writeNewFiles(const QList<NewFile>& files, WholeFileFlush flush) {
    QList<FreePathMove> moves;
    const auto removeWritten = [&moves] {
        for (const FreePathMove& move : moves)
            QFile::remove(move.from);
    };
    for (const NewFile& file : files) {
        const Result<QString> temporary =
            writeTemporary(file.path, file.message, flush, bytesFill(file.bytes));
        if (!temporary) {
            removeWritten();
            return fail(temporary.error());
        }
        moves.append({*temporary, file.path, file.message});
    }
    Result<QStringList> moved = moveToFreePaths(moves);
    if (!moved)
        removeWritten();
    return moved;
}

Result<QString> writeNewFile(const QString& path, QFileDevice& source, const QString& message) {
    return writeNew(path, message, WholeFileFlush::ToDisk, [&source](QFile& file, QString& reason) {
        QByteArray piece;
        // read gives an empty array both at the end of the data and on an error; the check after
        // the loop tells them apart.
        while (!(piece = source.read(kCopyPiece)).isEmpty()) {
            if (file.write(piece) != piece.size()) {
                reason = file.errorString();
                return false;
            }
        }
        if (source.error() != QFileDevice::NoError) {
            reason = source.errorString();
            return false;
        }
        return true;
    });
}

Result<void> writeWholeFile(const QString& path, const QByteArray& bytes, const QString& message,
                            WholeFileFlush flush) {
    // QSaveFile always flushes, so skipping the flush takes the hand-made temporary and rename
    // instead.
    if (flush == WholeFileFlush::Skipped)
        return writeUnflushed(path, bytes, message);
    QSaveFile file(path);
    // Stops at the first failing step, and errorString then gives that step's reason.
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
    // commit puts the temporary over the target.
    if (!file.commit())
        return fail(failure(path, message, file.errorString()));
    return {};
}
