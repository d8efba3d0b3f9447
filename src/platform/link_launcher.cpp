/*
 * Opens links and folders with the desktop's handler program in a detached process, and builds the
 * Portuguese messages shown when no program opens them. folderLaunchFor only works out the program
 * and arguments; openFolder runs them through startDetached.
 */
#include "platform/link_launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

std::optional<QString> startDetached(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    qint64 pid = 0;
    // Success gives an empty optional; on failure the optional carries QProcess's error text for
    // the caller to show.
    if (process.startDetached(&pid))
        return std::nullopt;
    return process.errorString();
}

}  // namespace

std::optional<QString> openLinkInBrowser(const QString& link) {
#ifdef _WIN32
    // On Windows the link goes to the shell's URL handler through rundll32; elsewhere xdg-open
    // picks the desktop's handler.
    return startDetached(QStringLiteral("rundll32.exe"),
                         {QStringLiteral("url.dll,FileProtocolHandler"), link});
#else
    return startDetached(QStringLiteral("xdg-open"), {link});
#endif
}

FolderLaunch folderLaunchFor(const QString& path) {
    const QFileInfo info(path);
    // Absolute, so the argument can never be read as an option of the program.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
#ifdef _WIN32
    return {QStringLiteral("explorer.exe"), {QDir::toNativeSeparators(QDir::cleanPath(folder))}};
#else
    return {QStringLiteral("xdg-open"), {QDir::cleanPath(folder)}};
#endif
}

std::optional<QString> openFolder(const QString& path) {
    const FolderLaunch launch = folderLaunchFor(path);
    return startDetached(launch.program, launch.arguments);
}

QString noProgramOpenedFolderText(const QString& folder) {
    // Native separators let the user find the folder in the system's file manager.
    return QStringLiteral("Nenhum programa deste computador conseguiu abrir a pasta. Ela esta em:\n%1")
        .arg(QDir::toNativeSeparators(folder));
}

QString noProgramOpenedFileText(const QString& file) {
    return QStringLiteral("Nenhum programa deste computador conseguiu abrir o arquivo. Ele esta em:\n%1")
        .arg(QDir::toNativeSeparators(file));
}

QString noProgramOpenedLinkText(const QString& link) {
    return QStringLiteral("Nenhum programa deste computador conseguiu abrir o link. Copie o endereco:\n%1")
        .arg(link);
}
