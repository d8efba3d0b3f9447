/*
 * Writes the generated chat HTML pages into a per-user temporary folder and remembers each page
 * path in a process-wide set, so the pages can be removed later. writePage calls privateFolder
 * first, then creates a fresh file by exclusive open. It records the path only after the write,
 * the flush and, on Unix, fsync have all succeeded. deletePage and deleteAllPages remove the files
 * and drop their paths from the set.
 */
#include "widgets/ovrin_support_chat/support_chat_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A function-local static, created on first use and shared by writePage, deletePage and
// deleteAllPages.
QSet<QString>& livePages() {
    static QSet<QString> pages;
    return pages;
}

AppError fileError(const QString& detail) {
    return AppError::storage(QStringLiteral("Nao foi possivel gravar a pagina do atendimento."), detail);
}

AppError folderError(const QString& detail) {
    return AppError::storage(QStringLiteral("A pasta temporaria privada do atendimento nao pode ser usada."),
                             detail);
}

}  // namespace

namespace SupportChatFiles {

Result<QString> privateFolder() {
#ifdef Q_OS_UNIX
    const uid_t uid = ::getuid();
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("ovrin-pradelso-%1").arg(uid));
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is accepted because the same folder is reused across runs. The lstat and mode checks
    // below then verify whatever is there.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return fail(
            folderError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(::strerror(errno)))));
    }
    struct stat info {};
    // lstat does not follow links, so a symbolic link at this path fails S_ISDIR instead of
    // leading to another directory.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid) {
        return fail(folderError(QStringLiteral("%1 is not a directory owned by this user").arg(path)));
    }
    // chmod runs only when the permission bits differ. For example, 0755 left by an earlier umask
    // is set back to 0700.
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        return fail(
            folderError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(::strerror(errno)))));
    }
    return path;
#else
    return QDir::tempPath();
#endif
}

Result<QString> writePage(const QByteArray& utf8) {
    const auto folder = privateFolder();
    if (!folder)
        return fail(folder.error());

    // Two loads within one millisecond must not share a file: take the next free stamp.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Tries up to 100 consecutive millisecond stamps. NewOnly makes the open fail when a file of
    // that name already exists.
    for (qint64 stamp = now; stamp < now + 100; ++stamp) {
        const QString path = QDir(*folder).filePath(QStringLiteral("pradelso_ubra_%1.html").arg(stamp));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            // A name that is taken moves on to the next stamp. Any other open failure ends the
            // attempt at once.
            if (file.exists())
                continue;
            return fail(fileError(QStringLiteral("%1: %2").arg(path, file.errorString())));
        }
        const bool written = file.write(utf8) == utf8.size() && file.flush();
#ifdef Q_OS_UNIX
        const bool synced = written && ::fsync(file.handle()) == 0;
#else
        const bool synced = written;
#endif
        // The error text is read before close, so the reported reason belongs to the failed write,
        // flush or sync.
        const QString reason = file.errorString();
        file.close();
        if (!synced) {
            // A partly written page is removed and never entered in the live set.
            QFile::remove(path);
            return fail(fileError(QStringLiteral("%1: %2").arg(path, reason)));
        }
        livePages().insert(path);
        return path;
    }
    return fail(fileError(QStringLiteral("Nenhum nome livre em %1.").arg(*folder)));
}

void deletePage(const QString& path) {
    if (path.isEmpty())
        return;
    QFile::remove(path);
    livePages().remove(path);
}

void deleteAllPages() {
    // Loops over a copy because deletePage removes entries from the live set while the loop runs.
    const QSet<QString> pages = livePages();
    for (const QString& path : pages)
        deletePage(path);
}

}  // namespace SupportChatFiles
