/*
 * Builds a ZIP archive in a uniquely named temporary file beside the destination, then moves it
 * into place on commit. addBytes deflates the data at once with zlib and spools the result.
 * addStoredEntry copies a ZipReader entry's data as stored, also through the spool. addFile leaves
 * the reading and deflating to libzip at commit. Spooled entries reach libzip through
 * spooledSource, which reports them as already compressed, so commit's zip_close copies them
 * without recompressing. Any failed commit, or abandon, resets the Builder, whose destructor
 * discards the libzip handle, the spool and the temporary file. Every call after that reports the
 * archive as already closed.
 */
#include "platform/zip/zip_writer.h"

#include <ctime>
#include <optional>

#include "platform/free_paths.h"
#include "platform/zip/libzip_text.h"
#include "platform/zip/zip_archive_output.h"
#include "platform/zip/zip_paths.h"
#include "platform/zip/zip_reader_archive.h"
#include "platform/zip/zip_spool.h"
#include "platform/zip/zip_spooled_source.h"

#include <zip.h>
#include <zlib.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

using zip_detail::ArchiveOutput;
using zip_detail::archiveText;
using zip_detail::libzipPath;
using zip_detail::libzipText;
using zip_detail::nativePath;
using zip_detail::Spool;
using zip_detail::SpooledEntry;

namespace {

// The end-of-central-directory record of an archive without entries.
QByteArray emptyArchive() {
    // The record has a fixed length of 22 bytes; after its signature every field is zero when
    // there are no entries and no comment.
    QByteArray bytes(22, '\0');
    bytes[0] = 'P';
    bytes[1] = 'K';
    bytes[2] = 5;
    bytes[3] = 6;
    return bytes;
}

}  // namespace

// Holds all state of an archive being written; resetting the owning pointer runs discard.
struct ZipWriter::Builder {
    QString path;
    QString temporaryPath;
    zip_t* zip = nullptr;
    int entryCount = 0;
    std::shared_ptr<Spool> spool;
    std::optional<z_stream> deflater;
    QByteArray deflated;  // reused output of addBytes

    // After a successful commit, `zip` is null and temporaryPath is cleared, so this removes only
    // leftovers.
    ~Builder() { discard(); }

    void discard() {
        // The handle is discarded before the spool is removed, because its sources hold shares of
        // the spool.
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

    // Takes ownership of `source`: it is freed on every failure path here, and zip_file_add keeps
    // it on success.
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
            // The error is cleared so a later failure does not report this one's text.
            zip_error_clear(zip);
            // A duplicate name is reported as a validation error rather than a storage error.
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
        // The count is raised only for entries that were actually added; commit relies on it to
        // tell an empty archive apart.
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
        // The spool file is created only once the first spooled entry arrives.
        if (!spool)
            spool = std::make_shared<Spool>(temporaryPath + QStringLiteral(".spool"));
        // `mark` lets a failure below drop the bytes that were just appended.
        const qint64 mark = spool->end();
        const Result<qint64> offset = spool->append(stored);
        if (!offset) {
            return fail(AppError::storage(QStringLiteral("Nao foi possivel incluir \"%1\" no ZIP.").arg(name),
                                          offset.error().detail));
        }
        // Beyond the caller's facts, the entry gets its place in the spool.
        auto* entry = new SpooledEntry(std::move(facts));
        entry->spool = spool;
        entry->offset = *offset;
        entry->storedSize = stored.size();
        zip_error_init(&entry->error);
        zip_source_t* source = zip_source_function(zip, zip_detail::spooledSource, entry);
        // Before a source exists, the entry is still owned here; once a source exists, freeing the
        // source deletes the entry through ZIP_SOURCE_FREE.
        if (!source) {
            zip_error_fini(&entry->error);
            delete entry;
            spool->cutBackTo(mark);
            return sourceFailed(name);
        }
        const bool asStored = entry->method == ZIP_CM_STORE;
        // AsGiven sets no compression, so libzip relies on the method the source's stat reports.
        Result<void> added = add(name, source, asStored ? Compression::Stored : Compression::AsGiven);
        if (!added)
            spool->cutBackTo(mark);
        return added;
    }

    // Raw deflate of the bytes with zlib, into `deflated`.
    bool deflate(QByteArrayView bytes) {
        // The z_stream is initialised on the first call and only reset on later ones; the negative
        // window bits produce raw deflate without a zlib header, as ZIP stores it.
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
        // deflateBound sizes the output so a single Z_FINISH call can complete the stream;
        // anything other than Z_STREAM_END is treated as failure.
        deflated.resize(qsizetype(deflateBound(&stream, uLong(bytes.size()))));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = uInt(bytes.size());
        stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
        stream.avail_out = uInt(deflated.size());
        if (::deflate(&stream, Z_FINISH) != Z_STREAM_END)
            return false;
        // The output is shrunk to what was actually produced.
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
    const QString folder = target.absolutePath();
    // The destination folder is created first, because the temporary file must go inside it.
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
        // Up to 16 random names are tried, such as ".out.zip.1a2b3c4d.part"; NewOnly ensures an
        // existing file is never taken over.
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
    // The output is deleted here only if no source was made; otherwise the source owns it.
    auto* output = new ArchiveOutput(builder->temporaryPath);
    zip_source_t* source = zip_source_function_create(ArchiveOutput::callback, output, &error);
    if (!source)
        delete output;
    else if (!(builder->zip = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error)))
        zip_source_free(source);  // frees the output too
    // If this fails, returning drops the builder, which removes the claimed temporary file.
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
    // The CRC is taken over the uncompressed bytes, as ZIP requires.
    facts.crc = zip_detail::crcOf(bytes.constData(), bytes.size());
    facts.method = ZIP_CM_DEFLATE;
    facts.modified = time(nullptr);
    Result<void> added = builder.addSpooled(name, builder.deflated, std::move(facts));
    // A large deflate buffer is released after each add, so one big entry does not keep its room.
    if (builder.deflated.capacity() > 4 * 1024 * 1024)
        builder.deflated = QByteArray();
    return added;
}

Result<void> ZipWriter::addFile(const QString& name, const QString& filePath) {
    if (!m_builder || !m_builder->zip)
        return fail(AppError::storage(QStringLiteral("O ZIP ja foi encerrado.")));
    // Start 0 and length -1 take the whole file; its content is read only when commit closes the
    // archive, so the file must still exist then.
    zip_source_t* source = zip_source_file(m_builder->zip, libzipPath(filePath).constData(), 0, -1);
    if (!source)
        return m_builder->sourceFailed(name);
    return m_builder->add(name, source, Builder::Compression::DeflateAtCommit);
}

Result<void> ZipWriter::addStoredEntry(const QString& name, const ZipReader& reader, const ZipEntry& entry) {
    if (!m_builder || !m_builder->zip)
        return fail(AppError::storage(QStringLiteral("O ZIP ja foi encerrado.")));
    // The data is taken under the reader's own entry size limit.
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
    // The current time is used when the reader has no modification time for the entry.
    facts.modified = dated ? stat.mtime : time(nullptr);
    return m_builder->addSpooled(name, *stored, std::move(facts));
}

int ZipWriter::entryCount() const {
    return m_builder ? m_builder->entryCount : 0;
}

QString ZipWriter::path() const {
    return m_builder ? m_builder->path : QString();
}

Result<QString> ZipWriter::commit() {
    if (!m_builder || !m_builder->zip)
        return fail(AppError::storage(QStringLiteral("O ZIP ja foi encerrado.")));
    Builder& builder = *m_builder;
    const QString target = nativePath(builder.path);
    // Every failure resets the builder, which discards the handle, the spool and the temporary
    // file.
    const auto failed = [this, &target](const QString& detail) {
        m_builder.reset();
        return fail(
            AppError::storage(QStringLiteral("Nao foi possivel gravar o ZIP %1.").arg(target), detail));
    };

    // For an empty archive the temporary file is overwritten with just the end record.
    if (builder.entryCount == 0) {
        // libzip writes nothing for an empty archive.
        zip_discard(builder.zip);
        builder.zip = nullptr;
        QFile file(builder.temporaryPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(emptyArchive()) != 22 ||
            !file.flush())
            return failed(file.errorString());
    } else {
        // zip_close writes every entry, pulling data from spooled sources and added files; on
        // failure `zip` stays set so discard frees it.
        if (zip_close(builder.zip) != 0)
            return failed(archiveText(builder.zip));
        builder.zip = nullptr;
    }
    // Once libzip has copied the spooled data, the spool file is no longer needed.
    if (builder.spool)
        builder.spool->remove();

    // Not QFile::rename: when the name is taken between its look and its move, it copies into
    // what is there (truncating a file, writing through a link).
    Result<QString> moved = moveToFreePath(builder.temporaryPath, builder.path,
                                           QStringLiteral("Nao foi possivel gravar o ZIP %1.").arg(target));
    // Clearing the path keeps the reset below from deleting the moved archive; on failure it stays
    // set, so the temporary file is removed.
    if (moved)
        builder.temporaryPath.clear();
    m_builder.reset();
    return moved;
}

void ZipWriter::abandon() {
    // Resetting the builder discards everything written so far without creating the destination.
    m_builder.reset();
}
