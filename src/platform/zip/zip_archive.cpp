#include "platform/zip/zip_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/zip/zip_paths.h"

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

namespace {

QString libzipText(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

QString archiveText(zip_t* zip) {
    return libzipText(zip_get_error(zip));
}

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// libzip takes file names as UTF-8 on Windows and as the local 8-bit form elsewhere.
QByteArray libzipPath(const QString& path) {
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// The end-of-central-directory record of an archive without entries.
QByteArray emptyArchive() {
    QByteArray bytes(22, '\0');
    bytes[0] = 'P';
    bytes[1] = 'K';
    bytes[2] = 5;
    bytes[3] = 6;
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Reader

struct ZipReader::Archive {
    QByteArray bytes;  // libzip reads from these; they must outlive `zip`
    QString path;      // or from this file, when set
    std::shared_ptr<const void> holder;
    zip_t* zip = nullptr;
    qint64 entrySizeLimit = 0;
    qint64 archiveSize = 0;  // no entry's stored data can be longer
    QList<ZipEntry> entries;
    QHash<QString, qsizetype> lastByName;
    // Reused from one read to the next (a reader serves one thread at a time).
    libdeflate_decompressor* decompressor = nullptr;
    QByteArray stored;   // the last entry's data as stored
    QByteArray scratch;  // what a copied entry inflates to, only to be checked

    ~Archive() {
        if (zip)
            zip_discard(zip);
        if (decompressor)
            libdeflate_free_decompressor(decompressor);
    }

    // Opens `zip` over the file or `bytes`; the failure's detail when they are no archive.
    std::optional<QString> openZip() {
        if (!path.isEmpty()) {
            int code = 0;
            zip = zip_open(libzipPath(path).constData(), ZIP_RDONLY, &code);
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
        zip_source_t* source =
            zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (!source) {
            const QString detail = libzipText(&error);
            zip_error_fini(&error);
            return detail;
        }
        zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!zip) {
            const QString detail = libzipText(&error);
            zip_error_fini(&error);
            zip_source_free(source);
            return detail;
        }
        zip_error_fini(&error);
        return std::nullopt;
    }
};

ZipReader::ZipReader(std::shared_ptr<Archive> archive) : m_archive(std::move(archive)) {}

namespace {

Result<ZipReader> notZip(const QString& detail) {
    AppError error = AppError::parse(QStringLiteral("O pacote recebido nao e um arquivo ZIP valido."));
    error.detail = detail;
    return fail(error);
}

}  // namespace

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

    const zip_int64_t count = zip_get_num_entries(archive->zip, 0);
    archive->entries.reserve(static_cast<qsizetype>(std::max<zip_int64_t>(count, 0)));
    archive->lastByName.reserve(static_cast<qsizetype>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive->zip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            return notZip(archiveText(archive->zip));
        QString name = QString::fromUtf8(stat.name);
        if (std::strchr(stat.name, '\\'))
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (name.endsWith(QLatin1Char('/')))
            continue;  // a directory
        ZipEntry entry;
        entry.name = name;
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : 0;
        entry.compressedSize = (stat.valid & ZIP_STAT_COMP_SIZE) ? qint64(stat.comp_size) : 0;
        entry.index = index;
        entry.crc = (stat.valid & ZIP_STAT_CRC) ? quint32(stat.crc) : 0;
        entry.method = (stat.valid & ZIP_STAT_COMP_METHOD) ? int(stat.comp_method) : -1;
        entry.encrypted = !(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) || stat.encryption_method != ZIP_EM_NONE;
        archive->lastByName.insert(name, archive->entries.size());
        archive->entries.append(entry);
    }
    return ZipReader(std::move(archive));
}

Result<ZipReader> ZipReader::reopened() const {
    // Only the bytes and the index are read here, never the other reader's libzip handle.
    auto archive = std::make_shared<Archive>();
    archive->bytes = m_archive->bytes;
    archive->path = m_archive->path;
    archive->holder = m_archive->holder;
    archive->entrySizeLimit = m_archive->entrySizeLimit;
    archive->archiveSize = m_archive->archiveSize;
    archive->entries = m_archive->entries;
    archive->lastByName = m_archive->lastByName;
    if (const std::optional<QString> failed = archive->openZip()) {
        AppError error = AppError::parse(QStringLiteral("O pacote recebido nao e um arquivo ZIP valido."));
        error.detail = *failed;
        return fail(error);
    }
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

namespace {

AppError unreadableEntry(const ZipEntry& entry, const QString& detail) {
    return AppError::storage(
        QStringLiteral("Nao foi possivel descompactar o arquivo \"%1\" do ZIP.").arg(entry.name), detail);
}

AppError entryTooLarge(const ZipEntry& entry, const QString& detail) {
    return AppError::storage(
        QStringLiteral("O arquivo \"%1\" do ZIP passa do tamanho permitido.").arg(entry.name), detail);
}

// Deflate gives at most 258 bytes for two bits: a declared size past that is a lie, refused
// before anything that large is allocated.
constexpr qint64 kMostInflatedPerByte = 1032;

bool inflatesWhole(const ZipEntry& entry) {
    return entry.method == ZIP_CM_DEFLATE && !entry.encrypted;
}

}  // namespace

Result<void> ZipReader::inflate(const ZipEntry& entry, qint64 limit,
                                const std::function<Result<void>(const char*, qint64)>& take) const {
    const auto unreadable = [&entry](const QString& detail) { return fail(unreadableEntry(entry, detail)); };
    const auto tooLarge = [&entry](const QString& detail) { return fail(entryTooLarge(entry, detail)); };
    if (limit > 0 && entry.size > limit)
        return tooLarge(QStringLiteral("%1 bytes, limit %2").arg(entry.size).arg(limit));

    zip_file_t* file = zip_fopen_index(m_archive->zip, zip_uint64_t(entry.index), 0);
    if (!file)
        return unreadable(archiveText(m_archive->zip));

    char buffer[64 * 1024];
    qint64 total = 0;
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
        if (Result<void> taken = take(buffer, read); !taken) {
            zip_fclose(file);
            return taken;
        }
    }
    const int closed = zip_fclose(file);
    if (closed != 0) {
        zip_error_t error;
        zip_error_init_with_code(&error, closed);
        const QString detail = libzipText(&error);
        zip_error_fini(&error);
        return unreadable(detail);
    }
    if (total != entry.size)
        return unreadable(QStringLiteral("%1 bytes instead of %2").arg(total).arg(entry.size));
    return {};
}

namespace {

// Reads the entry's data as stored (compressed, never decrypted) into the archive's buffer.
Result<void> readStored(ZipReader::Archive& archive, const ZipEntry& entry) {
    if (entry.compressedSize < 0 || entry.compressedSize > archive.archiveSize) {
        return fail(unreadableEntry(entry, QStringLiteral("%1 bytes stored in an archive of %2")
                                               .arg(entry.compressedSize)
                                               .arg(archive.archiveSize)));
    }
    zip_file_t* file = zip_fopen_index(archive.zip, zip_uint64_t(entry.index), ZIP_FL_COMPRESSED);
    if (!file)
        return fail(unreadableEntry(entry, archiveText(archive.zip)));
    QByteArray& stored = archive.stored;
    stored.resize(entry.compressedSize);
    qint64 total = 0;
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

Result<void> checkCrc(const ZipEntry& entry, const char* content) {
    const quint32 crc = quint32(libdeflate_crc32(0, content, size_t(entry.size)));
    if (crc == entry.crc)
        return {};
    return fail(unreadableEntry(entry, QStringLiteral("CRC %1 instead of %2")
                                           .arg(crc, 8, 16, QLatin1Char('0'))
                                           .arg(entry.crc, 8, 16, QLatin1Char('0'))));
}

// A deflated entry read whole: its data as stored into the archive's buffer, then inflated
// into `out`, which takes exactly the declared size, and its checksum checked.
Result<void> inflateWhole(ZipReader::Archive& archive, const ZipEntry& entry, qint64 limit,
                          const std::function<char*(qint64 size)>& out) {
    if (limit > 0 && entry.size > limit)
        return fail(entryTooLarge(entry, QStringLiteral("%1 bytes, limit %2").arg(entry.size).arg(limit)));
    if (entry.size < 0 || entry.compressedSize < 0 || entry.compressedSize > archive.archiveSize) {
        return fail(unreadableEntry(
            entry, QStringLiteral("%1 bytes from %2 stored").arg(entry.size).arg(entry.compressedSize)));
    }
    if (entry.size > entry.compressedSize * kMostInflatedPerByte + 258) {
        return fail(unreadableEntry(
            entry, QStringLiteral("%1 bytes from %2 stored").arg(entry.size).arg(entry.compressedSize)));
    }
    if (Result<void> read = readStored(archive, entry); !read)
        return read;
    if (!archive.decompressor && !(archive.decompressor = libdeflate_alloc_decompressor()))
        return fail(unreadableEntry(entry, QStringLiteral("out of memory")));
    char* content = out(entry.size);
    switch (libdeflate_deflate_decompress(archive.decompressor, archive.stored.constData(),
                                          size_t(archive.stored.size()), content, size_t(entry.size),
                                          nullptr)) {
        case LIBDEFLATE_SUCCESS:
            return checkCrc(entry, content);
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

// What a reader keeps between reads stays small: a rare large entry does not keep its room.
void shrinkBuffers(ZipReader::Archive& archive) {
    constexpr qsizetype kKept = 4 * 1024 * 1024;
    if (archive.stored.capacity() > kKept)
        archive.stored = QByteArray();
    if (archive.scratch.capacity() > kKept)
        archive.scratch = QByteArray();
}

}  // namespace

Result<QByteArrayView> ZipReader::checkedStoredData(const ZipEntry& entry, qint64 limit) const {
    Archive& archive = *m_archive;
    Result<void> checked;
    if (inflatesWhole(entry)) {
        checked = inflateWhole(archive, entry, limit, [&archive](qint64 size) {
            archive.scratch.resize(size);
            return archive.scratch.data();
        });
    } else if (entry.method == ZIP_CM_STORE && !entry.encrypted) {
        if (limit > 0 && entry.size > limit)
            return fail(
                entryTooLarge(entry, QStringLiteral("%1 bytes, limit %2").arg(entry.size).arg(limit)));
        checked = readStored(archive, entry);
        if (checked && archive.stored.size() != entry.size) {
            checked = fail(unreadableEntry(
                entry, QStringLiteral("%1 bytes instead of %2").arg(archive.stored.size()).arg(entry.size)));
        }
        if (checked)
            checked = checkCrc(entry, archive.stored.constData());
    } else {
        // Another method, or encrypted, which fails here without a password.
        checked = inflate(entry, limit, [](const char*, qint64) { return Result<void>(); });
        if (checked)
            checked = readStored(archive, entry);
    }
    if (!checked) {
        shrinkBuffers(archive);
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
        Result<void> read = inflateWhole(*m_archive, entry, sizeLimit, [&content](qint64 size) {
            content = QByteArray(size, Qt::Uninitialized);
            return content.data();
        });
        shrinkBuffers(*m_archive);
        if (!read)
            return fail(read.error());
        return content;
    }
    // Stored entries, and those libdeflate does not take, piece by piece.
    QByteArray content;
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

// ---------------------------------------------------------------------------------------
// Writer

namespace {

// The data of the entries added so far, as they will be stored, one after another. Made on
// first use beside the archive's temporary file; the archive reads it at commit(), in the
// order it was written. Both ways go through a buffer of kBuffer bytes, so thousands of small
// entries cost a few large writes and reads instead of a seek, a write and a read each.
class Spool {
public:
    static constexpr qint64 kBuffer = 1024 * 1024;

    explicit Spool(QString path) : m_file(std::move(path)) {}
    ~Spool() { remove(); }

    qint64 end() const { return m_end; }

    // Adds the data at the end; gives where it starts. What waits in the buffer goes to disk
    // when the buffer is full and before the first read; a failed write fails every later
    // call, so a hole can never be read back as data.
    Result<qint64> append(QByteArrayView data) {
        if (!m_file.isOpen() &&
            !m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
            return fail(AppError::storage(QString(), m_file.errorString()));
        if (m_broken)
            return fail(AppError::storage(QString(), m_file.errorString()));
        const qint64 start = m_end;
        if (m_pending.size() + data.size() > kBuffer && !flush())
            return fail(AppError::storage(QString(), m_file.errorString()));
        if (data.size() >= kBuffer) {
            if (!writeAt(start, data.data(), data.size()))
                return fail(AppError::storage(QString(), m_file.errorString()));
        } else {
            m_pending.append(data.data(), data.size());
        }
        m_end += data.size();
        return start;
    }
    // Drops what was written from `end` on (the next write takes its place).
    void cutBackTo(qint64 end) {
        if (end >= m_end)
            return;
        const qint64 pendingStart = m_end - m_pending.size();
        if (end >= pendingStart) {
            m_pending.truncate(end - pendingStart);
        } else {
            m_pending.clear();
        }
        m_end = end;
        m_ahead.clear();
    }

    bool read(qint64 offset, char* into, qint64 size) {
        if (m_broken || offset < 0 || size < 0 || offset + size > m_end || (!m_pending.isEmpty() && !flush()))
            return false;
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

    // Closes and removes the file.
    void remove() {
        if (m_file.isOpen()) {
            m_file.close();
            m_file.remove();
        }
        m_end = 0;
        m_pending.clear();
        m_ahead.clear();
        m_broken = false;
    }

private:
    bool writeAt(qint64 offset, const char* data, qint64 size) {
        if ((m_file.pos() != offset && !m_file.seek(offset)) || m_file.write(data, size) != size) {
            m_broken = true;
            return false;
        }
        return true;
    }
    bool flush() {
        if (m_pending.isEmpty())
            return true;
        const bool written = writeAt(m_end - m_pending.size(), m_pending.constData(), m_pending.size());
        m_pending.clear();
        return written;
    }

    QFile m_file;
    qint64 m_end = 0;
    QByteArray m_pending;  // the last bytes added, not yet written
    QByteArray m_ahead;    // what was read on ahead, from m_aheadStart
    qint64 m_aheadStart = 0;
    bool m_broken = false;
};

// What libzip copies at commit() as one entry's stored data: a piece of the spool, with the
// facts of the entry it stands for.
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

// A libzip source of data already compressed: its stat names the method, sizes and checksum,
// so libzip writes it as it is, without inflating or deflating it.
zip_int64_t spooledSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* entry = static_cast<SpooledEntry*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            entry->position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const qint64 count = std::min<qint64>(qint64(std::min<zip_uint64_t>(length, INT64_MAX)),
                                                  entry->storedSize - entry->position);
            if (count > 0 &&
                !entry->spool->read(entry->offset + entry->position, static_cast<char*>(data), count)) {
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
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&entry->error, data, length);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&entry->error);
            delete entry;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&entry->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// The archive's own file as libzip writes it at commit(). libzip writes each entry's header,
// its data, then goes back to rewrite the header with the final sizes; through a plain file
// that is a flush, a seek, a read and two writes per entry. Here the last kBuffer bytes stay in
// memory, so going back inside them costs nothing and the file gets a few large writes.
class ArchiveOutput {
public:
    static constexpr qint64 kBuffer = 1024 * 1024;

    explicit ArchiveOutput(QString path) : m_file(std::move(path)) { zip_error_init(&m_error); }
    ~ArchiveOutput() { zip_error_fini(&m_error); }

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<ArchiveOutput*>(state)->handle(data, length, command);
    }

private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            // The archive is always made anew: there is nothing to read.
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_READ:
            case ZIP_SOURCE_SEEK:
            case ZIP_SOURCE_TELL:
                return 0;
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
                m_buffer.clear();
                m_bufferStart = m_position = m_end = 0;
                if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
                    return failed(ZIP_ER_OPEN);
                return 0;
            case ZIP_SOURCE_WRITE:
                if (length > zip_uint64_t(INT64_MAX) ||
                    !write(static_cast<const char*>(data), qint64(length)))
                    return failed(ZIP_ER_WRITE);
                return zip_int64_t(length);
            case ZIP_SOURCE_SEEK_WRITE: {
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
                const bool written = flush();
                m_file.close();
                return written ? 0 : failed(ZIP_ER_WRITE);
            }
            case ZIP_SOURCE_ROLLBACK_WRITE:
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
                delete this;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                    ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                    ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                    ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                    ZIP_SOURCE_REMOVE, -1);
            default:
                zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    zip_int64_t failed(int code) {
        zip_error_set(&m_error, code, errno);
        return -1;
    }

    // The buffer always ends at the end of what was written so far.
    bool write(const char* data, qint64 size) {
        if (m_position < m_bufferStart || m_position > m_end) {
            // Before what the buffer holds (a header rewritten after a large entry): straight
            // to the file, once the buffer is there too.
            if (!flush() || !writeAt(m_position, data, size))
                return false;
            m_position += size;
            m_end = std::max(m_end, m_position);
            m_bufferStart = m_end;
            return true;
        }
        const qint64 at = m_position - m_bufferStart;
        if (at + size > m_buffer.size())
            m_buffer.resize(at + size);
        std::memcpy(m_buffer.data() + at, data, size_t(size));
        m_position += size;
        m_end = std::max(m_end, m_position);
        return m_buffer.size() < kBuffer || flush();
    }

    bool flush() {
        if (m_buffer.isEmpty())
            return true;
        const bool written = writeAt(m_bufferStart, m_buffer.constData(), m_buffer.size());
        m_bufferStart += m_buffer.size();
        m_buffer.clear();
        return written;
    }

    bool writeAt(qint64 offset, const char* data, qint64 size) {
        return (m_file.pos() == offset || m_file.seek(offset)) && m_file.write(data, size) == size;
    }

    QFile m_file;
    QByteArray m_buffer;  // the file's bytes from m_bufferStart to m_end
    qint64 m_bufferStart = 0;
    qint64 m_position = 0;
    qint64 m_end = 0;
    zip_error_t m_error;
};

}  // namespace

struct ZipWriter::Builder {
    QString path;
    QString temporaryPath;
    zip_t* zip = nullptr;
    int entryCount = 0;
    std::shared_ptr<Spool> spool;
    std::optional<z_stream> deflater;
    QByteArray deflated;  // reused output of addBytes

    ~Builder() { discard(); }

    void discard() {
        if (zip)
            zip_discard(zip);  // frees the sources that read the spool
        zip = nullptr;
        if (spool)
            spool->remove();
        if (deflater)
            deflateEnd(&*deflater);
        deflater.reset();
        if (!temporaryPath.isEmpty())
            QFile::remove(temporaryPath);
        temporaryPath.clear();
    }

    static constexpr int kDeflateLevel = 6;

    enum class Compression { DeflateAtCommit, AsGiven, Stored };

    Result<void> add(const QString& name, zip_source_t* source, Compression compression) {
        const std::optional<QString> entryName = safeRelativePath(name);
        if (!entryName) {
            zip_source_free(source);
            return fail(AppError::validation(
                QStringLiteral("O nome \"%1\" nao pode ser usado dentro do ZIP.").arg(name)));
        }
        const zip_int64_t index =
            zip_file_add(zip, entryName->toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            const int code = zip_error_code_zip(zip_get_error(zip));
            const QString detail = archiveText(zip);
            zip_source_free(source);
            zip_error_clear(zip);
            if (code == ZIP_ER_EXISTS) {
                return fail(AppError::validation(
                    QStringLiteral("O ZIP ja tem um arquivo chamado \"%1\".").arg(*entryName)));
            }
            return fail(AppError::storage(
                QStringLiteral("Nao foi possivel incluir \"%1\" no ZIP.").arg(*entryName), detail));
        }
        if (compression == Compression::DeflateAtCommit) {
            // libzip's own default is level 9: twice the time of level 6 for under 1 % less.
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(kDeflateLevel));
        } else if (compression == Compression::Stored) {
            // Else libzip would deflate a stored entry's data.
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        ++entryCount;
        return {};
    }

    Result<void> sourceFailed(const QString& name) {
        const QString detail = archiveText(zip);
        zip_error_clear(zip);
        return fail(
            AppError::storage(QStringLiteral("Nao foi possivel incluir \"%1\" no ZIP.").arg(name), detail));
    }

    // Writes the stored data to the spool and adds the entry that libzip copies from there.
    Result<void> addSpooled(const QString& name, QByteArrayView stored, SpooledEntry facts) {
        if (!spool)
            spool = std::make_shared<Spool>(temporaryPath + QStringLiteral(".spool"));
        const qint64 mark = spool->end();
        const Result<qint64> offset = spool->append(stored);
        if (!offset) {
            return fail(AppError::storage(QStringLiteral("Nao foi possivel incluir \"%1\" no ZIP.").arg(name),
                                          offset.error().detail));
        }
        auto* entry = new SpooledEntry(std::move(facts));
        entry->spool = spool;
        entry->offset = *offset;
        entry->storedSize = stored.size();
        zip_error_init(&entry->error);
        zip_source_t* source = zip_source_function(zip, spooledSource, entry);
        if (!source) {
            zip_error_fini(&entry->error);
            delete entry;
            spool->cutBackTo(mark);
            return sourceFailed(name);
        }
        const bool asStored = entry->method == ZIP_CM_STORE;
        Result<void> added = add(name, source, asStored ? Compression::Stored : Compression::AsGiven);
        if (!added)
            spool->cutBackTo(mark);
        return added;
    }

    // Raw deflate of the bytes with zlib, into `deflated`.
    bool deflate(QByteArrayView bytes) {
        if (!deflater) {
            deflater.emplace();
            *deflater = z_stream{};
            if (deflateInit2(&*deflater, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
                Z_OK) {
                deflater.reset();
                return false;
            }
        } else if (deflateReset(&*deflater) != Z_OK) {
            return false;
        }
        z_stream& stream = *deflater;
        deflated.resize(qsizetype(deflateBound(&stream, uLong(bytes.size()))));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = uInt(bytes.size());
        stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
        stream.avail_out = uInt(deflated.size());
        if (::deflate(&stream, Z_FINISH) != Z_STREAM_END)
            return false;
        deflated.resize(qsizetype(stream.total_out));
        return true;
    }
};

ZipWriter::ZipWriter(std::unique_ptr<Builder> builder) : m_builder(std::move(builder)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

Result<ZipWriter> ZipWriter::create(const QString& path) {
    const QFileInfo target(path);
    const QString absolute = target.absoluteFilePath();
    if (target.exists() || target.isSymLink()) {
        return fail(AppError::storage(QStringLiteral("O arquivo %1 ja existe.").arg(nativePath(absolute))));
    }
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder)) {
        return fail(
            AppError::storage(QStringLiteral("Nao foi possivel criar a pasta %1.").arg(nativePath(folder))));
    }

    auto builder = std::make_unique<Builder>();
    builder->path = absolute;
    {
        // Claims a unique name beside the destination, so the final rename stays on one disk.
        // Made as any new file of the process (libzip keeps the mode of the file it replaces),
        // so the archive gets the usual mode without the umask being read.
        QFile claim;
        for (int attempt = 0; attempt < 16 && !claim.isOpen(); ++attempt) {
            claim.setFileName(folder + QStringLiteral("/.") + target.fileName() +
                              QStringLiteral(".%1.part")
                                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            claim.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        }
        if (!claim.isOpen()) {
            return fail(AppError::storage(
                QStringLiteral("Nao foi possivel gravar na pasta %1.").arg(nativePath(folder)),
                claim.errorString()));
        }
        builder->temporaryPath = claim.fileName();
    }
    zip_error_t error;
    zip_error_init(&error);
    auto* output = new ArchiveOutput(builder->temporaryPath);
    zip_source_t* source = zip_source_function_create(ArchiveOutput::callback, output, &error);
    if (!source)
        delete output;
    else if (!(builder->zip = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error)))
        zip_source_free(source);  // frees the output too
    if (!builder->zip) {
        const QString detail = libzipText(&error);
        zip_error_fini(&error);
        return fail(AppError::storage(
            QStringLiteral("Nao foi possivel criar o ZIP %1.").arg(nativePath(absolute)), detail));
    }
    zip_error_fini(&error);
    return ZipWriter(std::move(builder));
}

Result<void> ZipWriter::addBytes(const QString& name, const QByteArray& bytes) {
    if (!m_builder || !m_builder->zip)
        return fail(AppError::storage(QStringLiteral("O ZIP ja foi encerrado.")));
    Builder& builder = *m_builder;
    // zlib takes at most 4 GiB at once; nothing this large is ever saved whole.
    if (bytes.size() > qsizetype(UINT32_MAX / 2) || !builder.deflate(bytes)) {
        return fail(AppError::storage(QStringLiteral("Nao foi possivel incluir \"%1\" no ZIP.").arg(name),
                                      QStringLiteral("deflate failed")));
    }
    SpooledEntry facts;
    facts.size = bytes.size();
    facts.crc = quint32(libdeflate_crc32(0, bytes.constData(), size_t(bytes.size())));
    facts.method = ZIP_CM_DEFLATE;
    facts.modified = time(nullptr);
    Result<void> added = builder.addSpooled(name, builder.deflated, std::move(facts));
    if (builder.deflated.capacity() > 4 * 1024 * 1024)
        builder.deflated = QByteArray();
    return added;
}

Result<void> ZipWriter::addFile(const QString& name, const QString& filePath) {
    if (!m_builder || !m_builder->zip)
        return fail(AppError::storage(QStringLiteral("O ZIP ja foi encerrado.")));
    zip_source_t* source = zip_source_file(m_builder->zip, libzipPath(filePath).constData(), 0, -1);
    if (!source)
        return m_builder->sourceFailed(name);
    return m_builder->add(name, source, Builder::Compression::DeflateAtCommit);
}

Result<void> ZipWriter::addStoredEntry(const QString& name, const ZipReader& reader, const ZipEntry& entry) {
    if (!m_builder || !m_builder->zip)
        return fail(AppError::storage(QStringLiteral("O ZIP ja foi encerrado.")));
    const Result<QByteArrayView> stored = reader.checkedStoredData(entry, reader.m_archive->entrySizeLimit);
    if (!stored)
        return fail(stored.error());
    SpooledEntry facts;
    facts.size = entry.size;
    facts.crc = entry.crc;
    facts.method = zip_uint16_t(entry.method);
    // The entry keeps its date, as any copy of it would.
    zip_stat_t stat;
    zip_stat_init(&stat);
    const bool dated = zip_stat_index(reader.m_archive->zip, zip_uint64_t(entry.index), 0, &stat) == 0 &&
                       (stat.valid & ZIP_STAT_MTIME);
    facts.modified = dated ? stat.mtime : time(nullptr);
    return m_builder->addSpooled(name, *stored, std::move(facts));
}

int ZipWriter::entryCount() const {
    return m_builder ? m_builder->entryCount : 0;
}

QString ZipWriter::path() const {
    return m_builder ? m_builder->path : QString();
}

Result<void> ZipWriter::commit() {
    if (!m_builder || !m_builder->zip)
        return fail(AppError::storage(QStringLiteral("O ZIP ja foi encerrado.")));
    Builder& builder = *m_builder;
    const QString target = nativePath(builder.path);
    const auto failed = [this, &target](const QString& detail) {
        m_builder.reset();
        return fail(
            AppError::storage(QStringLiteral("Nao foi possivel gravar o ZIP %1.").arg(target), detail));
    };

    if (builder.entryCount == 0) {
        // libzip writes nothing for an empty archive.
        zip_discard(builder.zip);
        builder.zip = nullptr;
        QFile file(builder.temporaryPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(emptyArchive()) != 22 ||
            !file.flush())
            return failed(file.errorString());
    } else {
        if (zip_close(builder.zip) != 0)
            return failed(archiveText(builder.zip));
        builder.zip = nullptr;
    }
    if (builder.spool)
        builder.spool->remove();

    // QFile::rename never replaces an existing file.
    if (QFileInfo::exists(builder.path) || !QFile::rename(builder.temporaryPath, builder.path)) {
        const bool exists = QFileInfo::exists(builder.path);
        m_builder.reset();
        if (exists)
            return fail(AppError::storage(QStringLiteral("O arquivo %1 ja existe.").arg(target)));
        return fail(AppError::storage(QStringLiteral("Nao foi possivel gravar o ZIP %1.").arg(target)));
    }
    builder.temporaryPath.clear();
    m_builder.reset();
    return {};
}

void ZipWriter::abandon() {
    m_builder.reset();
}
