#pragma once

#include "platform/zip/zip_spool.h"

#include <ctime>
#include <memory>

#include <zip.h>

namespace zip_detail {

// What libzip copies at commit() as one entry's stored data: a piece of the spool, with the
// facts of the entry it stands for. Made with new for zip_source_function and spooledSource;
// libzip's ZIP_SOURCE_FREE deletes it.
struct SpooledEntry {
    std::shared_ptr<Spool> spool;
    qint64 offset = 0;
    qint64 storedSize = 0;
    qint64 size = 0;
    quint32 crc = 0;
    zip_uint16_t method = ZIP_CM_DEFLATE;
    time_t modified = 0;
    qint64 position = 0;
    zip_error_t error;
};

// A libzip source of data already compressed, over a SpooledEntry: its stat names the method,
// sizes and checksum, so libzip writes it as it is, without inflating or deflating it.
zip_int64_t spooledSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);

}  // namespace zip_detail
