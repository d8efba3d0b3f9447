#include "platform/zip/zip_archive.h"

#include <algorithm>
#include <cstring>

#include "platform/zip/zip_paths.h"

#include <zip.h>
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
    QList<ZipEntry> entries;
    QHash<QString, qsizetype> lastByName;

    ~Archive() {
        if (zip)
            zip_discard(zip);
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
    archive->entrySizeLimit = entrySizeLimit;
    return indexed(std::move(archive));
}

Result<ZipReader> ZipReader::openFile(const QString& path, qint64 entrySizeLimit,
                                      std::shared_ptr<const void> holder) {
    if (path.isEmpty() || QFileInfo(path).size() == 0)
        return notZip(QStringLiteral("no bytes"));
    auto archive = std::make_shared<Archive>();
    archive->path = path;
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

Result<void> ZipReader::inflate(const ZipEntry& entry, qint64 limit,
                                const std::function<Result<void>(const char*, qint64)>& take) const {
    const auto unreadable = [&entry](const QString& detail) {
        return fail(AppError::storage(
            QStringLiteral("Nao foi possivel descompactar o arquivo \"%1\" do ZIP.").arg(entry.name),
            detail));
    };
    const auto tooLarge = [&entry](const QString& detail) {
        return fail(AppError::storage(
            QStringLiteral("O arquivo \"%1\" do ZIP passa do tamanho permitido.").arg(entry.name), detail));
    };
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

Result<QByteArray> ZipReader::readEntry(const ZipEntry& entry) const {
    return readEntry(entry, m_archive->entrySizeLimit);
}

Result<QByteArray> ZipReader::readEntry(const ZipEntry& entry, qint64 sizeLimit) const {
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

Result<void> ZipReader::checkEntry(const ZipEntry& entry) const {
    return inflate(entry, 0, [](const char*, qint64) { return Result<void>(); });
}

// ---------------------------------------------------------------------------------------
// Writer

struct ZipWriter::Builder {
    QString path;
    QString temporaryPath;
    zip_t* zip = nullptr;
    int entryCount = 0;
    QList<QByteArray> heldBytes;                              // sources of addBytes
    QList<std::shared_ptr<ZipReader::Archive>> heldArchives;  // sources of addStoredEntry

    ~Builder() { discard(); }

    void discard() {
        if (zip)
            zip_discard(zip);  // before the archives it may copy from
        zip = nullptr;
        heldBytes.clear();
        heldArchives.clear();
        if (!temporaryPath.isEmpty())
            QFile::remove(temporaryPath);
        temporaryPath.clear();
    }

    static constexpr zip_uint32_t kDeflateLevel = 6;

    // `deflate`: the source gives plain bytes to compress, not an entry copied as stored.
    Result<void> add(const QString& name, zip_source_t* source, bool deflate) {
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
        if (deflate) {
            // libzip's own default is level 9: twice the time of level 6 for under 1 % less.
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, kDeflateLevel);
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
    int code = 0;
    builder->zip = zip_open(libzipPath(builder->temporaryPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!builder->zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString detail = libzipText(&error);
        zip_error_fini(&error);
        return fail(AppError::storage(
            QStringLiteral("Nao foi possivel criar o ZIP %1.").arg(nativePath(absolute)), detail));
    }
    return ZipWriter(std::move(builder));
}

Result<void> ZipWriter::addBytes(const QString& name, QByteArray bytes) {
    if (!m_builder || !m_builder->zip)
        return fail(AppError::storage(QStringLiteral("O ZIP ja foi encerrado.")));
    zip_source_t* source =
        zip_source_buffer(m_builder->zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    if (!source)
        return m_builder->sourceFailed(name);
    auto added = m_builder->add(name, source, true);
    if (added)
        m_builder->heldBytes.append(std::move(bytes));
    return added;
}

Result<void> ZipWriter::addFile(const QString& name, const QString& filePath) {
    if (!m_builder || !m_builder->zip)
        return fail(AppError::storage(QStringLiteral("O ZIP ja foi encerrado.")));
    zip_source_t* source = zip_source_file(m_builder->zip, libzipPath(filePath).constData(), 0, -1);
    if (!source)
        return m_builder->sourceFailed(name);
    return m_builder->add(name, source, true);
}

Result<void> ZipWriter::addStoredEntry(const QString& name, const ZipReader& reader, const ZipEntry& entry) {
    if (!m_builder || !m_builder->zip)
        return fail(AppError::storage(QStringLiteral("O ZIP ja foi encerrado.")));
    // The whole entry (start 0, length 0) is copied compressed as it stands.
    zip_source_t* source =
        zip_source_zip(m_builder->zip, reader.m_archive->zip, zip_uint64_t(entry.index), 0, 0, 0);
    if (!source)
        return m_builder->sourceFailed(name);
    auto added = m_builder->add(name, source, false);
    if (added && !m_builder->heldArchives.contains(reader.m_archive))
        m_builder->heldArchives.append(reader.m_archive);
    return added;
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
    builder.heldBytes.clear();
    builder.heldArchives.clear();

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
