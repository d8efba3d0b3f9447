#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/app_error.h"

// The next free name, which every download, export and save takes when its own name is taken:
// "nota.xml", then "nota (2).xml", "nota (3).xml"... A file or folder already there, the user's
// or an earlier run's, is never replaced.

enum class FreePathKind { File, Folder };

// The path with " (n)" in its last name: before a file name's extension (as windowsSafeName
// reads one: "a/XMLs-x.zip", 2 gives "a/XMLs-x (2).zip"), at the end of a folder's name or of
// a file name without one. Within kMaxNameBytes: a long name is cut before the number.
QString numberedPath(const QString& path, int number, FreePathKind kind = FreePathKind::File);

// The path itself when nothing (file, folder or link) is there, else the first of
// numberedPath(path, 2), (path, 3)... that is free. Only a hint against a racing writer: the
// calls below claim the name they find without replacing what appeared meanwhile.
QString nextFreePath(const QString& path, FreePathKind kind = FreePathKind::File);

// Moves the file at `from` to `path`, or to its next free name, never over a file: one that
// appears between the look and the move makes it go on to the next name. Both paths lie on one
// disk. Gives the path taken; a Storage error with `message` leaves `from` where it was.
Result<QString> moveToFreePath(const QString& from, const QString& path, const QString& message);

// One file of a set that moves together (moveToFreePaths).
struct FreePathMove {
    QString from;     // where the file is
    QString path;     // the name it wants
    QString message;  // the message of its failure
};

// Moves files that belong together (an export and its report) to their names under one
// number: each its own `path` when all of them are free, else all numberedPath(path, n) of the
// first n at which all are, so that their names still pair. Never over a file: one that
// appears meanwhile sends the whole set on to the next number. A wanted path equal to an
// earlier one of the set (a name cut to fit, compared without regard to case) is taken as its
// "(2)" form first. Each file's `from` lies on its path's disk. Gives the paths taken, in
// order. A failure is a Storage error with the failing file's message and leaves every file
// at its `from`; should one moved already fail to go back, the message names where it is.
Result<QStringList> moveToFreePaths(const QList<FreePathMove>& moves);

// Makes a new folder at `path` (with its parents), or at its next free name: never a folder
// that was there before. Gives the folder made; a Storage error with `message`.
Result<QString> makeFreeFolder(const QString& path, const QString& message);
