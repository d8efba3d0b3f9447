/*
 * Finds and claims free file and folder names by adding " (n)". nextFreePath only looks.
 * moveToFreePaths and makeFreeFolder claim a name with an operation that refuses an existing
 * target, and on refusal go on to the next number, so a file that appears between the look and the
 * claim is never replaced. moveToFreePath is the one-file case of moveToFreePaths.
 */
#include "platform/free_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/windows_file_names.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace {

enum class Move { Done, Taken, Failed };

bool isTaken(const QString& path) {
    const QFileInfo info(path);
    // A dangling symbolic link does not exist for QFileInfo but still holds the name, so it also
    // counts as taken.
    return info.exists() || info.isSymLink();
}

// Renames `from` to `to` only when nothing is at `to`, in one step where the system offers it.
Move moveWithoutReplacing(const QString& from, const QString& to, QString& reason) {
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing name.
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(), 0))
        return Move::Done;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return Move::Taken;
    reason = QStringLiteral("MoveFileEx: %1").arg(error);
    return Move::Failed;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    // With RENAME_NOREPLACE the check and the rename are one step, so EEXIST means the name was
    // taken in the meantime.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Move::Done;
    if (errno == EEXIST)
        return Move::Taken;
    // Other errors than a file system without the flag are the move's own.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return Move::Failed;
    }
#endif
    // A hard link refuses an existing name too.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return Move::Done;
    }
    // Linking and then unlinking the source gives the same end as a rename. EEXIST from link means
    // the name was taken; the codes tested below mean the disk has no hard links, and the code
    // falls back to a look followed by a rename.
    if (errno == EEXIST)
        return Move::Taken;
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS && errno != EMLINK) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return Move::Failed;
    }
    // A disk without hard links: only the look before the rename keeps a file from being
    // replaced.
    struct stat status;
    // lstat rather than stat, so that a dangling link at the target also counts as taken.
    if (::lstat(target.constData(), &status) == 0)
        return Move::Taken;
    if (::rename(source.constData(), target.constData()) == 0)
        return Move::Done;
    reason = QString::fromLocal8Bit(std::strerror(errno));
    return Move::Failed;
#endif
}

}  // namespace

QString numberedPath(const QString& path, int number, FreePathKind kind) {
    // Both separators are searched so that Windows paths work too. With neither present, slash is
    // -1 and the whole path is the name: "nota.xml" with 3 gives "nota (3).xml".
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    const QString numbered = kind == FreePathKind::File ? nameWithSuffix(name, suffix)
                                                        : fitNameBytes(name + suffix, suffix.size());
    return path.left(slash + 1) + numbered;
}

QString nextFreePath(const QString& path, FreePathKind kind) {
    if (!isTaken(path))
        return path;
    for (int number = 2;; ++number) {
        const QString candidate = numberedPath(path, number, kind);
        if (!isTaken(candidate))
            return candidate;
    }
}

Result<QString> moveToFreePath(const QString& from, const QString& path, const QString& message) {
    const Result<QStringList> moved = moveToFreePaths({{from, path, message}});
    if (!moved)
        return fail(moved.error());
    return moved->first();
}

Result<QStringList> moveToFreePaths(const QList<FreePathMove>& moves) {
    QStringList wanted;
    for (const FreePathMove& move : moves) {
        QString path = move.path;
        // Before any look at the disk, a wanted path repeated in the set (compared without case)
        // becomes its (2), (3)... form, so no two files of the set aim at one name. For example,
        // two "a.zip" become "a.zip" and "a (2).zip".
        for (int number = 2; wanted.contains(path, Qt::CaseInsensitive); ++number)
            path = numberedPath(move.path, number);
        wanted.append(path);
    }
    for (int number = 1;; ++number) {
        QStringList candidates;
        // Round 1 tries the wanted names as they are; round n numbers every one of them with n, so
        // "a.zip" and "a.txt" move together to "a (3).zip" and "a (3).txt".
        for (const QString& path : wanted)
            candidates.append(number == 1 ? path : numberedPath(path, number));
        if (std::any_of(candidates.cbegin(), candidates.cend(), isTaken))
            continue;
        QString reason;
        Move outcome = Move::Done;
        qsizetype placed = 0;
        for (; placed < moves.size(); ++placed) {
            outcome = moveWithoutReplacing(moves.at(placed).from, candidates.at(placed), reason);
            if (outcome != Move::Done)
                break;
        }
        if (outcome == Move::Done)
            return candidates;
        // The set takes one number or none: what moved goes back where it was.
        QStringList stranded;
        // Each file already moved is put back at its from. A file that cannot go back stays at its
        // new name and is named in the message.
        for (qsizetype i = 0; i < placed; ++i) {
            QString ignored;
            if (moveWithoutReplacing(candidates.at(i), moves.at(i).from, ignored) != Move::Done)
                stranded.append(QDir::toNativeSeparators(candidates.at(i)));
        }
        // A name taken between the look and the move, with every file put back, only sends the set
        // on to the next number. Any other failure, or a file left stranded, ends with an error.
        if (outcome == Move::Taken && stranded.isEmpty())
            continue;
        QString message = moves.at(placed).message;
        for (const QString& path : stranded)
            message += QStringLiteral("\n\nO arquivo %1 ficou gravado.").arg(path);
        if (outcome == Move::Taken)
            reason = QStringLiteral("nome ocupado");
        return fail(AppError::storage(
            message, QDir::toNativeSeparators(candidates.at(placed)) + QStringLiteral(": ") + reason));
    }
}

Result<QString> makeFreeFolder(const QString& path, const QString& message) {
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        return fail(AppError::storage(message, QDir::toNativeSeparators(parent)));
    for (int number = 1;; ++number) {
        const QString candidate = number == 1 ? path : numberedPath(path, number, FreePathKind::Folder);
        // mkdir refuses a name that exists, so the folder made is always a new one.
        if (QDir().mkdir(candidate))
            return candidate;
        // mkdir fails both on an existing name and on a real failure; isTaken tells the two apart.
        // A taken name goes on to the next number, while a free name that could not be made is an
        // error.
        if (!isTaken(candidate))
            return fail(AppError::storage(message, QDir::toNativeSeparators(candidate)));
    }
}
