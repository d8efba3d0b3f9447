/*
 * Opens libzip read-only over either a file path or an in-memory byte array, then reads entries
 * through it. readStored copies an entry's raw compressed bytes into the reused `stored` buffer.
 * inflateWhole runs size checks, calls readStored, and inflates `stored` in a single libdeflate
 * call into memory the caller supplies, then compares the CRC-32. openZip must succeed before any
 * read, and the decompressor is made on first use and kept until destruction. shrinkBuffers lets a
 * caller release room that a large entry left behind, and the zip_detail helpers build the errors
 * these reads return.
 */
#include "platform/zip/zip_reader_archive.h"

#include "platform/zip/libzip_text.h"

#include <libdeflate.h>

using zip_detail::archiveText;
using zip_detail::checkCrc;
using zip_detail::crcOf;
using zip_detail::entryTooLarge;
using zip_detail::libzipText;
using zip_detail::unreadableEntry;

namespace {

// Deflate gives at most 258 bytes for two bits: a declared size past that is a lie, refused
// before anything that large is allocated.
constexpr qint64 kMostInflatedPerByte = 1032;

}  // namespace

ZipReader::Archive::~Archive() {
    // The archive is only read, so discarding it without writing anything is enough.
    if (zip)
        zip_discard(zip);
    if (decompressor)
        libdeflate_free_decompressor(decompressor);
}

std::optional<QString> ZipReader::Archive::openZip() {
    // A set path takes precedence, and `bytes` is used only when the path is empty.
    if (!path.isEmpty()) {
        int code = 0;
        // zip_open reports failure as a bare code, which is wrapped in a zip_error_t below so it
        // can be turned into text.
        zip = zip_open(zip_detail::libzipPath(path).constData(), ZIP_RDONLY, &code);
        if (zip)
            return std::nullopt;
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString detail = libzipText(&error);
        zip_error_fini(&error);
        return detail;
    }
    zip_error_t error;
    zip_error_init(&error);
    // The final 0 tells libzip not to free the buffer, so `bytes` stays owned here and must
    // outlive `zip`.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        const QString detail = libzipText(&error);
        zip_error_fini(&error);
        return detail;
    }
    zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    // On failure the source is still the caller's, so it is freed here; on success `zip` owns it.
    if (!zip) {
        const QString detail = libzipText(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        return detail;
    }
    zip_error_fini(&error);
    return std::nullopt;
}

Result<void> ZipReader::Archive::readStored(const ZipEntry& entry) {
    // The stored size is checked against the whole archive before `stored` is resized, so a
    // corrupt header cannot cause a huge allocation.
    if (entry.compressedSize < 0 || entry.compressedSize > archiveSize) {
        return fail(unreadableEntry(entry, QStringLiteral("%1 bytes stored in an archive of %2")
                                               .arg(entry.compressedSize)
                                               .arg(archiveSize)));
    }
    // ZIP_FL_COMPRESSED yields the bytes exactly as stored, without libzip inflating them.
    zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(entry.index), ZIP_FL_COMPRESSED);
    if (!file)
        return fail(unreadableEntry(entry, archiveText(zip)));
    // Resizing reuses the capacity that earlier reads left in `stored`.
    stored.resize(entry.compressedSize);
    qint64 total = 0;
    // zip_fread may return fewer bytes than asked, so it loops; a 0 before the declared size is
    // reached means the data ended early.
    while (total < entry.compressedSize) {
        const zip_int64_t read =
            zip_fread(file, stored.data() + total, zip_uint64_t(entry.compressedSize - total));
        if (read <= 0) {
            const QString detail =
                read < 0 ? libzipText(zip_file_get_error(file))
                         : QStringLiteral("%1 of %2 stored bytes").arg(total).arg(entry.compressedSize);
            zip_fclose(file);
            return fail(unreadableEntry(entry, detail));
        }
        total += read;
    }
    zip_fclose(file);
    return {};
}

Result<void> ZipReader::Archive::inflateWhole(const ZipEntry& entry, qint64 limit,
                                              const std::function<char*(qint64 size)>& out) {
    // A limit of zero or less means no limit is applied.
    if (limit > 0 && entry.size > limit)
        return fail(entryTooLarge(entry, QStringLiteral("%1 bytes, limit %2").arg(entry.size).arg(limit)));
    if (entry.size < 0 || entry.compressedSize < 0 || entry.compressedSize > archiveSize) {
        return fail(unreadableEntry(
            entry, QStringLiteral("%1 bytes from %2 stored").arg(entry.size).arg(entry.compressedSize)));
    }
    // For example, 10 stored bytes may declare at most 10 * 1032 + 258 = 10578 inflated bytes;
    // anything larger is refused before `out` allocates.
    if (entry.size > entry.compressedSize * kMostInflatedPerByte + 258) {
        return fail(unreadableEntry(
            entry, QStringLiteral("%1 bytes from %2 stored").arg(entry.size).arg(entry.compressedSize)));
    }
    if (Result<void> read = readStored(entry); !read)
        return read;
    // The decompressor is allocated once and kept for later entries.
    if (!decompressor && !(decompressor = libdeflate_alloc_decompressor()))
        return fail(unreadableEntry(entry, QStringLiteral("out of memory")));
    // `out` must return room for exactly entry.size bytes.
    char* content = out(entry.size);
    // With no actual-size pointer, libdeflate requires the output to fill exactly entry.size
    // bytes, which is why the next two cases separate short output from overflowing output.
    switch (libdeflate_deflate_decompress(decompressor, stored.constData(), size_t(stored.size()), content,
                                          size_t(entry.size), nullptr)) {
        case LIBDEFLATE_SUCCESS:
            // The CRC is taken over the inflated bytes, not the stored ones.
            return checkCrc(entry, crcOf(content, entry.size));
        case LIBDEFLATE_SHORT_OUTPUT:
            return fail(
                unreadableEntry(entry, QStringLiteral("fewer than the declared %1 bytes").arg(entry.size)));
        case LIBDEFLATE_INSUFFICIENT_SPACE:
            return fail(
                unreadableEntry(entry, QStringLiteral("more than the declared %1 bytes").arg(entry.size)));
        default:
            return fail(unreadableEntry(entry, QStringLiteral("invalid deflate data")));
    }
}

void ZipReader::Archive::shrinkBuffers() {
    // For example, after a 10 MiB entry `stored` would keep 10 MiB of capacity; above 4 MiB it is
    // replaced by an empty array, which releases the memory.
    constexpr qsizetype kKept = 4 * 1024 * 1024;
    if (stored.capacity() > kKept)
        stored = QByteArray();
    if (scratch.capacity() > kKept)
        scratch = QByteArray();
}

namespace zip_detail {

AppError unreadableEntry(const ZipEntry& entry, const QString& detail) {
    // The entry's name goes into the user-facing message, while `detail` carries the technical
    // cause.
    return AppError::storage(
        QStringLiteral("Nao foi possivel descompactar o arquivo \"%1\" do ZIP.").arg(entry.name), detail);
}

AppError entryTooLarge(const ZipEntry& entry, const QString& detail) {
    return AppError::storage(
        QStringLiteral("O arquivo \"%1\" do ZIP passa do tamanho permitido.").arg(entry.name), detail);
}

// Passing a previous result as `crc` continues the checksum over another piece; the default 0
// starts a new one.
quint32 crcOf(const char* data, qint64 size, quint32 crc) {
    return quint32(libdeflate_crc32(crc, data, size_t(size)));
}

Result<void> checkCrc(const ZipEntry& entry, quint32 contentCrc) {
    if (contentCrc == entry.crc)
        return {};
    // Both values are printed as eight zero-padded hex digits.
    return fail(unreadableEntry(entry, QStringLiteral("CRC %1 instead of %2")
                                           .arg(contentCrc, 8, 16, QLatin1Char('0'))
                                           .arg(entry.crc, 8, 16, QLatin1Char('0'))));
}

}  // namespace zip_detail
