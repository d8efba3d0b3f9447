/*
 * Keeps a download in a randomly named ".part" file that is removed when the object is destroyed,
 * plus a writer that moves the disk writes onto the worker pool. create opens and locks a new
 * file; append writes each piece at once and tells a full disk from other failures; finish
 * flushes, and readAll reads the file back. DownloadWriter queues pieces under a mutex, a single
 * pool job drains them in order, and its finish waits for the queue to empty before reporting the
 * first failure or finishing the file. removeLeftovers deletes part files that no live download
 * holds.
 */
#include "platform/http/download_file.h"

#include <algorithm>
#include <deque>
#include <optional>

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPromise>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QThreadPool>
#include <QWaitCondition>

#include "platform/worker_pool.h"

#ifndef _WIN32
#include <sys/file.h>
#endif

namespace {

const QString kPrefix = QStringLiteral("download-");
const QString kSuffix = QStringLiteral(".part");
// A failed write with less room than this left on the disk counts as the disk being full.
constexpr qint64 kFullMargin = 1024 * 1024;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Held while the file lives. On Windows an open file cannot be removed by another, which
// does the same.
bool lockFile(QFile& file) {
#ifndef _WIN32
    // With LOCK_NB, flock fails at once instead of waiting when another handle holds the lock;
    // this is how removeLeftovers skips live downloads.
    return ::flock(file.handle(), LOCK_EX | LOCK_NB) == 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

qint64 freeBytes(const QString& folder) {
    QStorageInfo disk(folder);
    disk.refresh();
    // -1 means the free space is unknown; callers then never report a full disk.
    return disk.isValid() ? disk.bytesAvailable() : -1;
}

}  // namespace

Result<std::unique_ptr<DownloadFile>> DownloadFile::create(const QString& folder) {
    if (folder.trimmed().isEmpty() || !QDir().mkpath(folder)) {
        return fail(AppError::storage(
            QStringLiteral("Nao foi possivel criar a pasta de downloads %1.").arg(shown(folder))));
    }
    std::unique_ptr<DownloadFile> download(new DownloadFile);
    // NewOnly refuses an existing name, so a clash with another download's random name just draws
    // a new name, up to 16 times.
    for (int attempt = 0; attempt < 16 && !download->m_file.isOpen(); ++attempt) {
        const QString name =
            kPrefix +
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')) +
            kSuffix;
        download->m_file.setFileName(QDir(folder).absoluteFilePath(name));
        // Unbuffered: a failed write is seen at once, not at a later flush.
        download->m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
    }
    // The reason is read before close so that it describes the failed step. A file that opened but
    // could not be locked is removed again, so no part file is left behind.
    if (!download->m_file.isOpen() || !lockFile(download->m_file)) {
        const QString reason = download->m_file.errorString();
        if (download->m_file.isOpen()) {
            download->m_file.close();
            download->m_file.remove();
        }
        return fail(AppError::storage(
            QStringLiteral("Nao foi possivel gravar na pasta de downloads %1.").arg(shown(folder)), reason));
    }
    // m_path is set only on success, and the destructor removes a file only when m_path is set.
    download->m_path = download->m_file.fileName();
    return download;
}

DownloadFile::~DownloadFile() {
    m_file.close();
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

AppError DownloadFile::diskFull() const {
    return AppError::storage(
        QStringLiteral("O disco esta cheio: nao ha espaco livre para baixar o pacote em %1. Libere espaco "
                       "no disco e tente de novo.")
            .arg(shown(QFileInfo(m_path).absolutePath())),
        QStringLiteral("%1 bytes gravados").arg(m_size));
}

Result<void> DownloadFile::append(const QByteArray& bytes) {
    if (!m_file.isOpen() || !m_file.isWritable())
        return fail(AppError::storage(QStringLiteral("O arquivo do download ja foi encerrado.")));
    if (bytes.isEmpty())
        return {};
    const qint64 written = m_file.write(bytes);
    // A short write counts as a failure. The file is then closed, so every later append and finish
    // fails as well.
    if (written == bytes.size()) {
        m_size += written;
        return {};
    }
    const QString reason = m_file.errorString();
    m_file.close();
    const qint64 room = freeBytes(QFileInfo(m_path).absolutePath());
    // The disk counts as full when the room left is below the larger of the piece size and
    // kFullMargin. A failed 64 KiB write with 500 KiB free is reported as a full disk; with 5 MiB
    // free it is a plain write error.
    if (room >= 0 && room < std::max<qint64>(bytes.size(), kFullMargin))
        return fail(diskFull());
    return fail(AppError::storage(
        QStringLiteral("Nao foi possivel gravar o download em %1.").arg(shown(m_path)), reason));
}

Result<void> DownloadFile::expectMore(qint64 bytes) const {
    const qint64 room = freeBytes(QFileInfo(m_path).absolutePath());
    if (bytes > 0 && room >= 0 && bytes > room)
        return fail(diskFull());
    return {};
}

Result<void> DownloadFile::finish() {
    if (!m_file.isOpen() || !m_file.flush())
        return fail(
            AppError::storage(QStringLiteral("Nao foi possivel gravar o download em %1.").arg(shown(m_path)),
                              m_file.errorString()));
    return {};
}

Result<QByteArray> DownloadFile::readAll() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(AppError::storage(
            QStringLiteral("Nao foi possivel ler o download em %1.").arg(shown(m_path)), file.errorString()));
    return file.readAll();
}

int DownloadFile::removeLeftovers(const QString& folder) {
    const QDir dir(folder);
    int removed = 0;
    const QStringList names =
        dir.entryList({kPrefix + QLatin1Char('*') + kSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        // A live download holds its lock (or, on Windows, keeps its file from being removed).
        if (!file.open(QIODevice::ReadWrite) || !lockFile(file))
            continue;
        if (file.remove())
            ++removed;
    }
    return removed;
}

// ---------------------------------------------------------------------------------------

struct DownloadWriter::State {
    std::shared_ptr<DownloadFile> file;
    QMutex mutex;
    QWaitCondition roomMade;
    std::deque<QByteArray> queue;
    qint64 queued = 0;
    bool draining = false;  // a job on the worker pool is writing the queue
    std::optional<AppError> failure;
    std::optional<QPromise<void>> drained;  // finished when the queue runs empty

    // Writes the queue out, piece by piece, until it is empty.
    static void drain(std::shared_ptr<State> state) {
        for (;;) {
            QByteArray piece;
            {
                QMutexLocker lock(&state->mutex);
                if (state->queue.empty()) {
                    state->draining = false;
                    // The promise is taken out, and draining cleared, under one lock. A finish()
                    // that comes afterwards therefore finds no job running and does not wait on a
                    // promise that nothing would finish.
                    std::optional<QPromise<void>> done = std::exchange(state->drained, std::nullopt);
                    lock.unlock();
                    // Let go of the file before anyone waiting goes on: its last owner may
                    // be about to remove it.
                    state.reset();
                    if (done)
                        done->finish();
                    return;
                }
                piece = std::move(state->queue.front());
                state->queue.pop_front();
            }
            // The write runs outside the lock, so append() on the caller's thread can keep
            // queueing while it runs.
            Result<void> written = state->file->append(piece);
            QMutexLocker lock(&state->mutex);
            state->queued -= piece.size();
            // Only the first failure is kept. The queue is dropped so that no later piece is
            // written after a gap, and any waiting append wakes to see the failure.
            if (!written && !state->failure) {
                state->failure = written.error();
                state->queue.clear();
                state->queued = 0;
            }
            state->roomMade.wakeAll();
        }
    }
};

DownloadWriter::DownloadWriter(std::shared_ptr<DownloadFile> file) : m_state(std::make_shared<State>()) {
    m_state->file = std::move(file);
}

DownloadWriter::~DownloadWriter() = default;

Result<void> DownloadWriter::append(QByteArray bytes) {
    State& state = *m_state;
    QMutexLocker lock(&state.mutex);
    // Only a disk far slower than the network gets here: then this thread waits for it, as it
    // would writing itself.
    while (!state.failure && state.queued > kQueuedBytes)
        state.roomMade.wait(&state.mutex);
    if (state.failure)
        return fail(*state.failure);
    // This check comes after the failure check, so even an empty append reports an earlier
    // failure.
    if (bytes.isEmpty())
        return {};
    // The bound was checked before this piece is added, so the queue may exceed kQueuedBytes by up
    // to one piece.
    state.queued += bytes.size();
    state.queue.push_back(std::move(bytes));
    // At most one drain job runs at a time. It holds its own shared pointer to the state, so the
    // writer may be destroyed while the job is still writing.
    if (!state.draining) {
        state.draining = true;
        workerPool()->start([state = m_state]() mutable { State::drain(std::move(state)); });
    }
    return {};
}

QCoro::Task<Result<void>> DownloadWriter::finish() {
    std::shared_ptr<State> state = m_state;
    std::optional<QFuture<void>> pending;
    {
        QMutexLocker lock(&state->mutex);
        // With no job running there is nothing to wait for. Otherwise every finish() shares one
        // promise, started here so that its future can be awaited.
        if (state->draining) {
            if (!state->drained) {
                state->drained.emplace();
                state->drained->start();
            }
            pending = state->drained->future();
        }
    }
    if (pending)
        co_await *pending;
    std::optional<AppError> failure;
    {
        QMutexLocker lock(&state->mutex);
        failure = state->failure;
    }
    if (failure)
        co_return fail(*failure);
    co_return state->file->finish();
}
