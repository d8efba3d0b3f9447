#include "screens/legacy_systems_screen/legacy_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "platform/whole_file.h"
#include "platform/windows_file_names.h"

namespace {

const WindowsNameRule kLegacyRule{u' ', true, true};

}  // namespace

QString legacyNamePart(const QString& text) {
    return windowsSafeName(text, kLegacyRule);
}

QString safeFileName(const QString& text) {
    const QString name = legacyNamePart(text);
    return name.isEmpty() ? QStringLiteral("arquivo") : name;
}

QString safeFileNameEndingWith(const QString& head, const QString& end) {
    return windowsSafeNameEndingWith(head, end, kLegacyRule);
}

Result<QString> writeLegacyFile(const QString& path, const QByteArray& bytes) {
    const QString failure = QStringLiteral("Nao foi possivel gravar o arquivo \"%1\".").arg(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(AppError::storage(failure, QStringLiteral("cannot create the folder")));
    return writeNewFile(path, bytes, failure);
}

Result<QString> copyLegacyFile(const QString& path, const QString& sourcePath) {
    const QString failure = QStringLiteral("Nao foi possivel gravar o arquivo \"%1\".").arg(path);
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(AppError::storage(failure, source.errorString()));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(AppError::storage(failure, QStringLiteral("cannot create the folder")));
    return writeNewFile(path, source, failure);
}

std::optional<QString> openLegacyFile(const QString& path, const LinkOpener& opener) {
    if (path.trimmed().isEmpty() || !opener)
        return std::nullopt;
    return opener(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
}
