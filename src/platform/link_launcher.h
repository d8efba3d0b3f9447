#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Opens an address in the user's default browser, detached, with the address as one
// argument of its own (never through a shell). Gives none when the launcher started,
// else the error text.
std::optional<QString> openLinkInBrowser(const QString& link);

using LinkOpener = std::function<std::optional<QString>(const QString& link)>;

// The program and arguments that show a folder in the file manager.
struct FolderLaunch {
    QString program;
    QStringList arguments;
};

// What openFolder starts for a path: the path's own folder when it is an existing
// directory, else its parent folder, made absolute in native form as the one argument of
// "explorer.exe" on Windows, "xdg-open" elsewhere. Reads the disk, starts nothing.
FolderLaunch folderLaunchFor(const QString& path);

// Shows the folder of a path in the file manager (see folderLaunchFor), detached, without
// waiting and never through a shell. Gives none when the program started, else the error text.
std::optional<QString> openFolder(const QString& path);

using FolderOpener = std::function<std::optional<QString>(const QString& path)>;

// What the user reads when no program of the computer could open a folder or a file: the
// system's own sentence and where the folder or file is, never the launcher's error text.
QString noProgramOpenedFolderText(const QString& folder);
QString noProgramOpenedFileText(const QString& file);
QString noProgramOpenedLinkText(const QString& link);
