/*
 * Holds appended bytes in a memory buffer of up to kBuffer and writes them to a file that is
 * created on the first append. Reads first flush what is pending, then go through a read-ahead
 * window. cutBackTo drops data from a given end on, so the next append overwrites it. Any failed
 * write sets m_broken, and every later append or read then fails until remove resets the state.
 */
#include "platform/zip/zip_spool.h"

#include <algorithm>
#include <cstring>

namespace zip_detail {

Spool::Spool(QString path) : m_file(std::move(path)) {}

Spool::~Spool() {
    remove();
}

Result<qint64> Spool::append(QByteArrayView data) {
    // NewOnly makes opening fail if a file already exists at the path; Unbuffered is set because
    // the spool does its own buffering.
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
        return fail(AppError::storage(QString(), m_file.errorString()));
    if (m_broken)
        return fail(AppError::storage(QString(), m_file.errorString()));
    const qint64 start = m_end;
    // For example, 900 KiB pending plus 200 KiB more exceeds 1 MiB, so the pending part is written
    // first and the 200 KiB then starts a new buffer.
    if (m_pending.size() + data.size() > kBuffer && !flush())
        return fail(AppError::storage(QString(), m_file.errorString()));
    // Data this large is written directly; the pending buffer is empty by now, so writing at
    // `start` keeps the file in order.
    if (data.size() >= kBuffer) {
        if (!writeAt(start, data.data(), data.size()))
            return fail(AppError::storage(QString(), m_file.errorString()));
    } else {
        m_pending.append(data.data(), data.size());
    }
    m_end += data.size();
    return start;
}

void Spool::cutBackTo(qint64 end) {
    if (end >= m_end)
        return;
    const qint64 pendingStart = m_end - m_pending.size();
    // A cut inside the pending part trims it; a cut into already-written bytes leaves them on
    // disk, and moving m_end lets later writes overwrite them.
    if (end >= pendingStart) {
        m_pending.truncate(end - pendingStart);
    } else {
        m_pending.clear();
    }
    m_end = end;
    // The read-ahead window may hold dropped bytes, so it is cleared.
    m_ahead.clear();
}

bool Spool::read(qint64 offset, char* into, qint64 size) {
    // Anything past m_end was never appended, so it is refused; pending bytes are flushed so the
    // file holds everything being read.
    if (m_broken || offset < 0 || size < 0 || offset + size > m_end || (!m_pending.isEmpty() && !flush()))
        return false;
    // Reads at least as large as the buffer go straight to the file.
    if (size >= kBuffer)
        return m_file.seek(offset) && m_file.read(into, size) == size;
    if (offset < m_aheadStart || offset + size > m_aheadStart + m_ahead.size()) {
        // Entries are read back in the order they were added: read on ahead.
        m_ahead.resize(qsizetype(std::min(kBuffer, m_end - offset)));
        if (!m_file.seek(offset) || m_file.read(m_ahead.data(), m_ahead.size()) != m_ahead.size()) {
            m_ahead.clear();
            return false;
        }
        m_aheadStart = offset;
    }
    std::memcpy(into, m_ahead.constData() + (offset - m_aheadStart), size_t(size));
    return true;
}

void Spool::remove() {
    if (m_file.isOpen()) {
        m_file.close();
        m_file.remove();
    }
    m_end = 0;
    m_pending.clear();
    m_ahead.clear();
    m_broken = false;
}

bool Spool::writeAt(qint64 offset, const char* data, qint64 size) {
    // The seek is skipped when the file is already at the offset, which holds for consecutive
    // flushes.
    if ((m_file.pos() != offset && !m_file.seek(offset)) || m_file.write(data, size) != size) {
        m_broken = true;
        return false;
    }
    return true;
}

bool Spool::flush() {
    if (m_pending.isEmpty())
        return true;
    // Pending bytes always end at m_end, so they start at m_end minus their length.
    const bool written = writeAt(m_end - m_pending.size(), m_pending.constData(), m_pending.size());
    // The buffer is cleared even when the write fails; writeAt has already marked the spool as
    // broken.
    m_pending.clear();
    return written;
}

}  // namespace zip_detail
