#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

#include <QCoroTask>

#include "platform/app_error.h"

// A file that a download is written into and then read from, in a folder kept for downloads
// of this kind. It is made under a fresh name, exclusively, and removed when the object goes,
// also when the download failed half-way. While the object lives the file stays open and
// locked, so removeLeftovers (at the next start, or in another process) passes it over; what a
// crashed process left behind is removed there. Used on one thread at a time; the path may be
// read from any thread while the object lives.
class DownloadFile {
public:
    // Makes the folder when missing and a new empty file in it.
    static Result<std::unique_ptr<DownloadFile>> create(const QString& folder);
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    // Adds the bytes at the end. A full disk fails with its own message, any other write
    // error with the storage text; either way the file is of no further use.
    Result<void> append(const QByteArray& bytes);
    // Fails at once, with the full-disk message, when the folder's disk cannot take this many
    // more bytes (an announced length, say).
    Result<void> expectMore(qint64 bytes) const;
    // Writes out what is buffered; after it the file is only read.
    Result<void> finish();

    // The whole content, read from the file (for small files and tests).
    Result<QByteArray> readAll() const;

    const QString& path() const { return m_path; }
    qint64 size() const { return m_size; }

    // Removes the files of this kind in the folder that no live DownloadFile holds. Gives the
    // number removed.
    static int removeLeftovers(const QString& folder);

private:
    DownloadFile() = default;
    AppError diskFull() const;

    QString m_path;
    QFile m_file;
    qint64 m_size = 0;
};

// Writes a DownloadFile on a worker thread (workerPool()), the pieces in the order given, so
// that a slow disk never holds the thread the download arrives on. Made and used on that one
// thread. The file stays alive until the last write is done, even when the writer goes first.
class DownloadWriter {
public:
    // Past this many bytes not yet written, append() waits for the disk.
    static constexpr qint64 kQueuedBytes = 32 * 1024 * 1024;

    explicit DownloadWriter(std::shared_ptr<DownloadFile> file);
    ~DownloadWriter();
    DownloadWriter(const DownloadWriter&) = delete;
    DownloadWriter& operator=(const DownloadWriter&) = delete;

    // Queues the bytes. Fails at once with the error of an earlier write (DownloadFile::append's),
    // after which nothing more is written.
    Result<void> append(QByteArray bytes);
    // Waits, without holding this thread, until every queued piece is written, then
    // DownloadFile::finish(). Gives the first error met.
    QCoro::Task<Result<void>> finish();

    struct State;

private:
    std::shared_ptr<State> m_state;
};
