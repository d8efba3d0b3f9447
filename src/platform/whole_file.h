#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/app_error.h"

class QFileDevice;

// Whether a whole-file write waits for the disk before its rename.
enum class WholeFileFlush {
    ToDisk,   // a file kept on its own: whole on the disk once the call returns
    Skipped,  // one of thousands written in a row, where a flush each would take minutes
};

// Writes `bytes` as the whole of the file at `path`: into a temporary file beside it, renamed
// over it once written, so that a failure leaves an older file as it was and never a
// part-written one. The folder must exist. A failure is a Storage error with `message`, the
// native path and the system's reason in its detail.
Result<void> writeWholeFile(const QString& path, const QByteArray& bytes, const QString& message,
                            WholeFileFlush flush = WholeFileFlush::ToDisk);
// The same with what is left to read of `source`, a file open for reading, copied a piece at
// a time (a large package never sits in memory); a failed read fails the write.
Result<void> writeWholeFile(const QString& path, QFileDevice& source, const QString& message);

// The same for a file of its own, which never replaces one: written whole beside `path`, then
// moved to `path` or to its next free name ("nota (2).xml": moveToFreePath). Gives the path
// written, which the caller names to the user.
Result<QString> writeNewFile(const QString& path, const QByteArray& bytes, const QString& message,
                             WholeFileFlush flush = WholeFileFlush::ToDisk);
Result<QString> writeNewFile(const QString& path, QFileDevice& source, const QString& message);

// One file of a set written together (writeNewFiles).
struct NewFile {
    QString path;  // the name it wants
    QByteArray bytes;
    QString message;  // the message of its failure
};

// Files that belong together (an export and its report): each written whole beside its path,
// then all moved to their names under one number (moveToFreePaths: "efd.txt" with
// "efd_relatorio.txt", else "efd (2).txt" with "efd_relatorio (2).txt"...), never over a file.
// All of them are written or none: a failure, of any one write or move, leaves nothing of the
// set behind (but a file that could not be taken back, which its message names). Gives the
// paths written, in order; a failure is a Storage error with the failing file's message.
Result<QStringList> writeNewFiles(const QList<NewFile>& files, WholeFileFlush flush = WholeFileFlush::ToDisk);
