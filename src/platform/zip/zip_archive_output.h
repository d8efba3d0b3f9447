#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zip.h>

namespace zip_detail {

// The archive's own file as libzip writes it at commit(). libzip writes each entry's header,
// its data, then goes back to rewrite the header with the final sizes; through a plain file
// that is a flush, a seek, a read and two writes per entry. Here the last kBuffer bytes stay in
// memory, so going back inside them costs nothing and the file gets a few large writes.
// Made with new for zip_source_function_create and callback; libzip's ZIP_SOURCE_FREE deletes it.
class ArchiveOutput {
public:
    static constexpr qint64 kBuffer = 1024 * 1024;

    explicit ArchiveOutput(QString path);
    ~ArchiveOutput();
    ArchiveOutput(const ArchiveOutput&) = delete;
    ArchiveOutput& operator=(const ArchiveOutput&) = delete;

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);

private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t failed(int code);
    // The buffer always ends at the end of what was written so far.
    bool write(const char* data, qint64 size);
    bool flush();
    bool writeAt(qint64 offset, const char* data, qint64 size);

    QFile m_file;
    QByteArray m_buffer;  // the file's bytes from m_bufferStart to m_end
    qint64 m_bufferStart = 0;
    qint64 m_position = 0;
    qint64 m_end = 0;
    zip_error_t m_error;
};

}  // namespace zip_detail
