/*
 * Opens ZIP archives from memory or from a file; both routes fill an Archive and go through
 * indexed(), which opens libzip and lists the file entries. lastByName maps each name to its last
 * position in entries. Reading takes one of two routes: deflated, unencrypted entries go through
 * Archive::inflateWhole into a single allocation given by a callback, and all others go through
 * inflate(), which streams libzip's output to a callback while holding it to the limit, the
 * declared size and the CRC. checkedStoredData applies the same checks but leaves the raw stored
 * bytes in the Archive for ZipWriter. reopened() copies the index and opens a fresh libzip handle.
 */
#include "platform/zip/zip_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/zip/libzip_text.h"
#include "platform/zip/zip_reader_archive.h"

#include <QFileInfo>

using zip_detail::archiveText;
using zip_detail::checkCrc;
using zip_detail::crcOf;
using zip_detail::entryTooLarge;
using zip_detail::libzipText;
using zip_detail::unreadableEntry;

namespace {

// Every open failure gives the same user-facing Parse error; the detail carries the cause.
Result<ZipReader> notZip(const QString& detail) {
    AppError error = AppError::parse(QStringLiteral("O pacote recebido nao e um arquivo ZIP valido."));
    error.detail = detail;
    return fail(error);
}

// A deflated entry that is encrypted takes the libzip route instead.
bool inflatesWhole(const ZipEntry& entry) {
    return entry.method == ZIP_CM_DEFLATE && !entry.encrypted;
}

}  // namespace

ZipReader::ZipReader(std::shared_ptr<Archive> archive) : m_archive(std::move(archive)) {}

Result<ZipReader> ZipReader::open(QByteArray bytes, qint64 entrySizeLimit) {
    if (bytes.isEmpty())
        return notZip(QStringLiteral("no bytes"));
    auto archive = std::make_shared<Archive>();
    archive->bytes = std::move(bytes);
    archive->archiveSize = archive->bytes.size();
    archive->entrySizeLimit = entrySizeLimit;
    return indexed(std::move(archive));
}

Result<ZipReader> ZipReader::openFile(const QString& path, qint64 entrySizeLimit,
                                      std::shared_ptr<const void> holder) {
    // A missing file has size 0 too, so it is refused the same way as an empty one.
    const qint64 size = path.isEmpty() ? 0 : QFileInfo(path).size();
    if (size == 0)
        return notZip(QStringLiteral("no bytes"));
    auto archive = std::make_shared<Archive>();
    archive->path = path;
    archive->archiveSize = size;
    archive->holder = std::move(holder);
    archive->entrySizeLimit = entrySizeLimit;
    return indexed(std::move(archive));
}

Result<ZipReader> ZipReader::indexed(std::shared_ptr<Archive> archive) {
    if (const std::optional<QString> failed = archive->openZip())
        return notZip(*failed);

    // The std::max guards keep reserve safe if the count is negative.
    const zip_int64_t count = zip_get_num_entries(archive->zip, 0);
    archive->entries.reserve(static_cast<qsizetype>(std::max<zip_int64_t>(count, 0)));
    archive->lastByName.reserve(static_cast<qsizetype>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // A single entry that cannot be listed fails the whole archive.
        if (zip_stat_index(archive->zip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            return notZip(archiveText(archive->zip));
        QString name = QString::fromUtf8(stat.name);
        if (std::strchr(stat.name, '\\'))
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Directories are skipped, but index stays libzip's own index, so an entry's position in
        // entries can differ from its index.
        if (name.endsWith(QLatin1Char('/')))
            continue;  // a directory
        ZipEntry entry;
        entry.name = name;
        // Fields libzip leaves unset become 0. An unset method becomes -1, which is neither STORE
        // nor DEFLATE, so that entry is read through libzip.
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : 0;
        entry.compressedSize = (stat.valid & ZIP_STAT_COMP_SIZE) ? qint64(stat.comp_size) : 0;
        entry.index = index;
        entry.crc = (stat.valid & ZIP_STAT_CRC) ? quint32(stat.crc) : 0;
        entry.method = (stat.valid & ZIP_STAT_COMP_METHOD) ? int(stat.comp_method) : -1;
        // An unknown encryption method counts as encrypted.
        entry.encrypted = !(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) || stat.encryption_method != ZIP_EM_NONE;
        // A later entry of the same name overwrites the earlier one here. The value is the
        // position in entries, not the libzip index.
        archive->lastByName.insert(name, archive->entries.size());
        archive->entries.append(entry);
    }
    return ZipReader(std::move(archive));
}

Result<ZipReader> ZipReader::reopened() const {
    // Only the bytes and the index are read here, never the other reader's libzip handle.
    auto archive = std::make_shared<Archive>();
    // The holder is copied too, which keeps a temporary file alive for this reader as well.
    archive->bytes = m_archive->bytes;
    archive->path = m_archive->path;
    archive->holder = m_archive->holder;
    archive->entrySizeLimit = m_archive->entrySizeLimit;
    archive->archiveSize = m_archive->archiveSize;
    archive->entries = m_archive->entries;
    archive->lastByName = m_archive->lastByName;
    if (const std::optional<QString> failed = archive->openZip())
        return notZip(*failed);
    return ZipReader(std::move(archive));
}

const QList<ZipEntry>& ZipReader::entries() const {
    return m_archive->entries;
}

std::optional<ZipEntry> ZipReader::find(const QString& name) const {
    const auto found = m_archive->lastByName.constFind(name);
    if (found == m_archive->lastByName.constEnd())
        return std::nullopt;
    return m_archive->entries.at(*found);
}

Result<void> ZipReader::inflate(const ZipEntry& entry, qint64 limit,
                                const std::function<Result<void>(const char*, qint64)>& take) const {
    const auto unreadable = [&entry](const QString& detail) { return fail(unreadableEntry(entry, detail)); };
    const auto tooLarge = [&entry](const QString& detail) { return fail(entryTooLarge(entry, detail)); };
    // The declared size is checked up front, before libzip opens anything.
    if (limit > 0 && entry.size > limit)
        return tooLarge(QStringLiteral("%1 bytes, limit %2").arg(entry.size).arg(limit));

    zip_file_t* file = zip_fopen_index(m_archive->zip, zip_uint64_t(entry.index), 0);
    if (!file)
        return unreadable(archiveText(m_archive->zip));

    char buffer[64 * 1024];
    qint64 total = 0;
    quint32 crc = 0;
    for (;;) {
        const zip_int64_t read = zip_fread(file, buffer, sizeof buffer);
        if (read < 0) {
            const QString detail = libzipText(zip_file_get_error(file));
            zip_fclose(file);
            return unreadable(detail);
        }
        if (read == 0)
            break;
        // The declared size may lie; the limit holds for what actually comes out.
        if (limit > 0 && total + read > limit) {
            zip_fclose(file);
            return tooLarge(QStringLiteral("more than the declared %1 bytes").arg(entry.size));
        }
        // More than declared is damage as well (libzip's checksum is only checked at the end).
        if (total + read > entry.size) {
            zip_fclose(file);
            return unreadable(QStringLiteral("more than the declared %1 bytes").arg(entry.size));
        }
        total += read;
        crc = crcOf(buffer, read, crc);
        if (Result<void> taken = take(buffer, read); !taken) {
            zip_fclose(file);
            return taken;
        }
    }
    // zip_fclose reports its failure as a bare code, so the message is built from an error made
    // with that code.
    const int closed = zip_fclose(file);
    if (closed != 0) {
        zip_error_t error;
        zip_error_init_with_code(&error, closed);
        const QString detail = libzipText(&error);
        zip_error_fini(&error);
        return unreadable(detail);
    }
    // This catches output that is shorter than the declared size.
    if (total != entry.size)
        return unreadable(QStringLiteral("%1 bytes instead of %2").arg(total).arg(entry.size));
    // libzip checks the checksum of what it reads, but of an entry with no data it reads nothing.
    return checkCrc(entry, crc);
}

Result<QByteArrayView> ZipReader::checkedStoredData(const ZipEntry& entry, qint64 limit) const {
    Archive& archive = *m_archive;
    Result<void> checked;
    // Three routes: deflated and unencrypted goes to inflateWhole, stored and unencrypted is read
    // as is, and anything else is first inflated by libzip.
    if (inflatesWhole(entry)) {
        // The scratch buffer is reused across reads and only resized to each entry's size.
        checked = archive.inflateWhole(entry, limit, [&archive](qint64 size) {
            archive.scratch.resize(size);
            return archive.scratch.data();
        });
    } else if (entry.method == ZIP_CM_STORE && !entry.encrypted) {
        if (limit > 0 && entry.size > limit)
            return fail(
                entryTooLarge(entry, QStringLiteral("%1 bytes, limit %2").arg(entry.size).arg(limit)));
        // For a stored entry the stored bytes are the content, so the size and CRC checks below
        // run directly on archive.stored.
        checked = archive.readStored(entry);
        if (checked && archive.stored.size() != entry.size) {
            checked = fail(unreadableEntry(
                entry, QStringLiteral("%1 bytes instead of %2").arg(archive.stored.size()).arg(entry.size)));
        }
        if (checked)
            checked = checkCrc(entry, crcOf(archive.stored.constData(), archive.stored.size()));
    } else {
        // Another method, or encrypted, which fails here without a password.
        checked = inflate(entry, limit, [](const char*, qint64) { return Result<void>(); });
        if (checked)
            checked = archive.readStored(entry);
    }
    if (!checked) {
        // Buffers are shrunk only on failure, because on success the returned view points into
        // archive.stored.
        archive.shrinkBuffers();
        return fail(checked.error());
    }
    return QByteArrayView(archive.stored);
}

Result<QByteArray> ZipReader::readEntry(const ZipEntry& entry) const {
    return readEntry(entry, m_archive->entrySizeLimit);
}

Result<QByteArray> ZipReader::readEntry(const ZipEntry& entry, qint64 sizeLimit) const {
    if (inflatesWhole(entry)) {
        QByteArray content;
        Result<void> read = m_archive->inflateWhole(entry, sizeLimit, [&content](qint64 size) {
            content = QByteArray(size, Qt::Uninitialized);
            return content.data();
        });
        // Shrinking runs whether or not the read succeeded; content is a separate allocation and
        // is unaffected.
        m_archive->shrinkBuffers();
        if (!read)
            return fail(read.error());
        return content;
    }
    // Stored entries, and those libdeflate does not take, piece by piece.
    QByteArray content;
    // Memory is reserved only when the declared size is within the limit. With sizeLimit 0 nothing
    // is reserved unless the entry is empty, and inflate then applies no limit.
    if (entry.size <= sizeLimit)
        content.reserve(entry.size);
    Result<void> read = inflate(entry, sizeLimit, [&content](const char* data, qint64 size) {
        content.append(data, size);
        return Result<void>();
    });
    if (!read)
        return fail(read.error());
    return content;
}
