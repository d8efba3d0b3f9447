/*
 * Applies the legacy naming rule through windowsSafeName and writes the module's files through the
 * whole-file helpers. A single file goes through the batch writer, so it follows the same
 * folder-making and free-name path as a pair. A copy streams an opened source instead of bytes in
 * memory. Opening a file hands its file: address to the given opener.
 */
#include "screens/legacy_systems_screen/legacy_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "platform/whole_file.h"
#include "platform/windows_file_names.h"

namespace {

// All three name functions share this rule, so their results agree; the blank matches the header's
// rule that a forbidden run becomes a blank.
const WindowsNameRule kLegacyRule{u' ', true, true};

}  // namespace

QString legacyNamePart(const QString& text) {
    return windowsSafeName(text, kLegacyRule);
}

QString safeFileName(const QString& text) {
    const QString name = legacyNamePart(text);
    // The fallback means a text made only of forbidden characters, dots or blanks, such as "...",
    // still gives a usable name.
    return name.isEmpty() ? QStringLiteral("arquivo") : name;
}

QString safeFileNameEndingWith(const QString& head, const QString& end) {
    return windowsSafeNameEndingWith(head, end, kLegacyRule);
}

namespace {

QString writeFailure(const QString& path) {
    return QStringLiteral("Nao foi possivel gravar o arquivo \"%1\".").arg(path);
}

}  // namespace

Result<QString> writeLegacyFile(const QString& path, const QByteArray& bytes) {
    // This is a batch of one, so a success holds exactly one path and first() has an element to
    // return.
    const Result<QStringList> written = writeLegacyFiles({{path, bytes}});
    if (!written)
        return fail(written.error());
    return written->first();
}

Result<QStringList> writeLegacyFiles(const QList<std::pair<QString, QByteArray>>& files) {
    QList<NewFile> named;
    for (const auto& [path, bytes] : files) {
        // Every folder is made before anything is written, so a folder failure returns with no
        // file of the batch on disk.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return fail(AppError::storage(writeFailure(path), QStringLiteral("cannot create the folder")));
        named.append({path, bytes, writeFailure(path)});
    }
    return writeNewFiles(named);
}

Result<QString> copyLegacyFile(const QString& path, const QString& sourcePath) {
    const QString failure = writeFailure(path);
    QFile source(sourcePath);
    // The source is opened before the folder is made, so an unreadable source leaves no new folder
    // behind.
    if (!source.open(QIODevice::ReadOnly))
        return fail(AppError::storage(failure, source.errorString()));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(AppError::storage(failure, QStringLiteral("cannot create the folder")));
    return writeNewFile(path, source, failure);
}

std::optional<QString> openLegacyFile(const QString& path, const LinkOpener& opener) {
    // A blank path or an empty opener returns no failure text, the same answer as an open that
    // started.
    if (path.trimmed().isEmpty() || !opener)
        return std::nullopt;
    // The path is made absolute first so the address does not depend on the working directory;
    // full encoding turns blanks and non-ASCII letters into percent escapes.
    return opener(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
}
