#pragma once

#include <QByteArray>
#include <QString>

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
