/*
 * Writes a ZIP archive's file for libzip through a source callback that only ever writes. libzip
 * drives it with BEGIN_WRITE, then WRITE, SEEK_WRITE and TELL_WRITE, and ends with COMMIT_WRITE or
 * ROLLBACK_WRITE; handle() routes each command. Written bytes collect in m_buffer, which mirrors
 * the file from m_bufferStart to m_end, while m_position is libzip's write cursor. A write that
 * falls outside the buffer first flushes it and then goes straight to the file. Failures are kept
 * in m_error for ZIP_SOURCE_ERROR, and FREE deletes the object, so it must have been made with
 * new.
 */
#include "platform/zip/zip_archive_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zip_detail {

ArchiveOutput::ArchiveOutput(QString path) : m_file(std::move(path)) {
    zip_error_init(&m_error);
}

ArchiveOutput::~ArchiveOutput() {
    zip_error_fini(&m_error);
}

zip_int64_t ArchiveOutput::callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<ArchiveOutput*>(state)->handle(data, length, command);
}

zip_int64_t ArchiveOutput::handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
        // The archive is always made anew: there is nothing to read.
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
            return 0;
        // Reported as an existing archive of size 0, so opening it finds no entries to read.
        case ZIP_SOURCE_STAT: {
            zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
            if (!stat)
                return -1;
            zip_stat_init(stat);
            stat->valid = ZIP_STAT_SIZE;
            stat->size = 0;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_BEGIN_WRITE:
            // Resetting here lets a second write session start again at offset 0, and Truncate
            // drops whatever the file held before.
            m_buffer.clear();
            m_bufferStart = m_position = m_end = 0;
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
                return failed(ZIP_ER_OPEN);
            return 0;
        case ZIP_SOURCE_WRITE:
            // The check keeps the conversion to qint64 from going negative.
            if (length > zip_uint64_t(INT64_MAX) || !write(static_cast<const char*>(data), qint64(length)))
                return failed(ZIP_ER_WRITE);
            return zip_int64_t(length);
        case ZIP_SOURCE_SEEK_WRITE: {
            // m_end is given as the length, so a seek from the end is measured against the bytes
            // written so far, including those still buffered.
            const zip_int64_t offset = zip_source_seek_compute_offset(
                zip_uint64_t(m_position), zip_uint64_t(m_end), data, length, &m_error);
            if (offset < 0)
                return -1;
            m_position = offset;
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return m_position;
        case ZIP_SOURCE_COMMIT_WRITE: {
            // The file is closed even when the flush fails, and the failure is then reported to
            // libzip.
            const bool written = flush();
            m_file.close();
            return written ? 0 : failed(ZIP_ER_WRITE);
        }
        case ZIP_SOURCE_ROLLBACK_WRITE:
            // Buffered bytes are dropped without ever reaching the file.
            m_buffer.clear();
            m_file.close();
            return 0;
        case ZIP_SOURCE_REMOVE:
            m_file.close();
            m_file.remove();
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_FREE:
            // After this, nothing may touch a member.
            delete this;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

zip_int64_t ArchiveOutput::failed(int code) {
    // errno is stored with the libzip code, and -1 is returned as the failure value for every
    // command.
    zip_error_set(&m_error, code, errno);
    return -1;
}

bool ArchiveOutput::write(const char* data, qint64 size) {
    // Example: the buffer holds file bytes 1000..1500. A 30-byte write at 1200 gives at=200 and
    // patches memory, with m_end staying 1500. A write at 500 (a header before the buffer)
    // flushes, writes at 500 directly and leaves an empty buffer starting at 1500.
    if (m_position < m_bufferStart || m_position > m_end) {
        // Before what the buffer holds (a header rewritten after a large entry): straight
        // to the file, once the buffer is there too.
        if (!flush() || !writeAt(m_position, data, size))
            return false;
        m_position += size;
        m_end = std::max(m_end, m_position);
        // This keeps the buffer empty and anchored at m_end, even when the direct write ran past
        // the old end.
        m_bufferStart = m_end;
        return true;
    }
    const qint64 at = m_position - m_bufferStart;
    if (at + size > m_buffer.size())
        m_buffer.resize(at + size);
    std::memcpy(m_buffer.data() + at, data, size_t(size));
    m_position += size;
    m_end = std::max(m_end, m_position);
    // Once kBuffer bytes are held they all go to disk, so a later seek back into them takes the
    // direct path above.
    return m_buffer.size() < kBuffer || flush();
}

bool ArchiveOutput::flush() {
    if (m_buffer.isEmpty())
        return true;
    const bool written = writeAt(m_bufferStart, m_buffer.constData(), m_buffer.size());
    // The buffer is dropped even if the write failed; the failure is returned to the caller.
    m_bufferStart += m_buffer.size();
    m_buffer.clear();
    return written;
}

bool ArchiveOutput::writeAt(qint64 offset, const char* data, qint64 size) {
    // Consecutive flushes leave the file already at the right offset, which skips the seek.
    return (m_file.pos() == offset || m_file.seek(offset)) && m_file.write(data, size) == size;
}

}  // namespace zip_detail
