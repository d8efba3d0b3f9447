#pragma once

#include "platform/zip/zip_reader.h"

#include <QHash>
#include <functional>
#include <optional>

#include <zip.h>

struct libdeflate_decompressor;

// What a ZipReader holds: the archive's bytes or file, its libzip handle, its index, and the
// buffers reused from one read to the next. One thread reads through it at a time.
struct ZipReader::Archive {
    QByteArray bytes;  // libzip reads from these; they must outlive `zip`
    QString path;      // or from this file, when set
    std::shared_ptr<const void> holder;
    zip_t* zip = nullptr;
    qint64 entrySizeLimit = 0;
    qint64 archiveSize = 0;  // no entry's stored data can be longer
    QList<ZipEntry> entries;
    QHash<QString, qsizetype> lastByName;
    libdeflate_decompressor* decompressor = nullptr;
    QByteArray stored;   // the last entry's data as stored
    QByteArray scratch;  // what a copied entry inflates to, only to be checked

    Archive() = default;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive();

    // Opens `zip` over the file or `bytes`; the failure's detail when they are no archive.
    std::optional<QString> openZip();

    // Reads the entry's data as stored (compressed, never decrypted) into `stored`.
    Result<void> readStored(const ZipEntry& entry);

    // A deflated entry read whole: its data as stored into `stored`, then inflated into
    // `out`, which takes exactly the declared size, and its checksum checked.
    Result<void> inflateWhole(const ZipEntry& entry, qint64 limit,
                              const std::function<char*(qint64 size)>& out);

    // What is kept between reads stays small: a rare large entry does not keep its room.
    void shrinkBuffers();
};

namespace zip_detail {

AppError unreadableEntry(const ZipEntry& entry, const QString& detail);
AppError entryTooLarge(const ZipEntry& entry, const QString& detail);

// The CRC-32 of the bytes.
quint32 crcOf(const char* data, qint64 size, quint32 crc = 0);
// Fails, as an unreadable entry, when the content's CRC-32 is not the one the entry states.
Result<void> checkCrc(const ZipEntry& entry, quint32 contentCrc);

}  // namespace zip_detail
