/*
 * A libzip source callback that serves one SpooledEntry's stored bytes out of its spool. OPEN
 * rewinds the position so libzip can read the entry again. READ clamps each request to the bytes
 * that remain and returns 0 at the end. STAT reports the compressed size, uncompressed size,
 * method and CRC, so libzip treats the data as already compressed. A failed spool read records
 * ZIP_ER_READ in the entry, and ERROR hands that back to libzip. FREE releases the state that was
 * allocated with new.
 */
#include "platform/zip/zip_spooled_source.h"

#include <algorithm>
#include <cstdint>

namespace zip_detail {

zip_int64_t spooledSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* entry = static_cast<SpooledEntry*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            entry->position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // `length` is capped at INT64_MAX before the signed comparison, and the count is then
            // capped at what remains; for example, with 100 stored bytes and a position of 80, a
            // request of 64 returns 20.
            const qint64 count = std::min<qint64>(qint64(std::min<zip_uint64_t>(length, INT64_MAX)),
                                                  entry->storedSize - entry->position);
            if (count > 0 &&
                !entry->spool->read(entry->offset + entry->position, static_cast<char*>(data), count)) {
                // The error is kept in the entry until libzip asks for it with ZIP_SOURCE_ERROR.
                zip_error_set(&entry->error, ZIP_ER_READ, 0);
                return -1;
            }
            entry->position += count;
            return count;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &entry->error);
            if (!stat)
                return -1;
            zip_stat_init(stat);
            stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                          ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
            stat->size = zip_uint64_t(entry->size);
            stat->comp_size = zip_uint64_t(entry->storedSize);
            stat->comp_method = entry->method;
            stat->crc = entry->crc;
            stat->mtime = entry->modified;
            stat->encryption_method = ZIP_EM_NONE;
            // STAT returns the number of bytes it filled.
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&entry->error, data, length);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&entry->error);
            // The source owns its SpooledEntry, which drops that entry's share of the spool.
            delete entry;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Only the listed commands are declared; any other, such as seeking, ends in the
            // default branch as unsupported.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&entry->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace zip_detail
