#pragma once

#include "platform/app_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// ZIP archives over libzip. Entry names are always "/"-separated UTF-8 text.
//
// Neither class is safe to share between threads; each may be created on one thread and
// then handed to a worker that alone uses it. A writer copying from a reader uses it only
// during addStoredEntry.

// One file entry of an archive as read.
struct ZipEntry {
    QString name;               // "\" turned into "/"
    qint64 size = 0;            // uncompressed size as the archive declares it
    qint64 compressedSize = 0;  // as stored
    qint64 index = 0;           // position in the archive, for ZipWriter::addStoredEntry
    quint32 crc = 0;            // CRC-32 of the content as the archive declares it
    int method = 0;             // compression method: 0 stored, 8 deflated
    bool encrypted = false;
};

// Reads an archive held in memory or in a file. In memory, the bytes are kept by the reader
// (a shallow copy of the QByteArray); from a file, only what is being read is in memory, so
// an archive of any size costs the same. Directory entries are not listed.
class ZipReader {
public:
    // Entries larger than this are refused by readEntry unless the caller sets its own limit.
    static constexpr qint64 kDefaultEntrySizeLimit = qint64(256) * 1024 * 1024;

    // Opens the bytes as a ZIP archive; anything else is a Parse error.
    static Result<ZipReader> open(QByteArray bytes, qint64 entrySizeLimit = kDefaultEntrySizeLimit);
    // Opens the file as a ZIP archive. The file must stay unchanged while any reader of it
    // (and any writer copying from one) is in use; `holder`, when given, is kept alive until
    // then (the owner of a temporary file, say).
    static Result<ZipReader> openFile(const QString& path, qint64 entrySizeLimit = kDefaultEntrySizeLimit,
                                      std::shared_ptr<const void> holder = {});

    // A second reader of the same bytes with the same index, for another thread: the two
    // share nothing that reading changes. Cheap next to open(): entries are not listed again.
    // May be called while another thread reads through this reader.
    Result<ZipReader> reopened() const;

    // The file entries in archive order. Names may repeat; names are not checked for
    // safety here (see safeRelativePath).
    const QList<ZipEntry>& entries() const;

    // The last entry of that exact name, as a later entry of one name replaces an earlier one.
    std::optional<ZipEntry> find(const QString& name) const;

    // The whole uncompressed content of an entry. Fails, never crashes, on an entry above
    // the size limit, one that does not inflate to exactly its declared size or one whose
    // checksum does not match. A deflated entry is read as stored and inflated whole, with
    // libdeflate; other entries (stored ones too) through libzip, piece by piece.
    Result<QByteArray> readEntry(const ZipEntry& entry) const;
    // The same under a limit of its own (a manifest may be larger than the entries it names).
    Result<QByteArray> readEntry(const ZipEntry& entry, qint64 sizeLimit) const;

    struct Archive;

private:
    explicit ZipReader(std::shared_ptr<Archive> archive);
    // Opens the archive's libzip handle and lists its entries.
    static Result<ZipReader> indexed(std::shared_ptr<Archive> archive);
    // Hands the entry's content to `take` piece by piece, through libzip; stops with take's
    // error.
    Result<void> inflate(const ZipEntry& entry, qint64 limit,
                         const std::function<Result<void>(const char* data, qint64 size)>& take) const;
    // The entry's data as stored, checked as readEntry checks it; a view into this reader's
    // buffer, valid until its next read.
    Result<QByteArrayView> checkedStoredData(const ZipEntry& entry, qint64 limit) const;
    std::shared_ptr<Archive> m_archive;
    friend class ZipWriter;
};

// Builds an archive file. Nothing appears at the destination until commit(), which writes
// the archive to a temporary file beside it and renames that into place without ever
// replacing an existing file. Destroying an uncommitted writer abandons it; a failed or
// abandoned writer leaves no file behind. Entries of bytes and copied entries wait in one
// spool file until commit(): however many there are, the writer holds two files open at
// most (the spool, and at commit() the archive).
class ZipWriter {
public:
    // Fails when the destination already exists or its folder cannot be made.
    static Result<ZipWriter> create(const QString& path);

    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();

    // Every entry name must pass safeRelativePath; it is stored "/"-separated, flagged as
    // UTF-8. A second entry of the same name is refused.

    // Adds an entry holding these bytes, deflated (level 6) at once into the writer's spool
    // file beside the destination: the writer keeps no copy of them.
    Result<void> addBytes(const QString& name, const QByteArray& bytes);
    // Adds an entry holding the file's content; the file is read at commit() and must stay
    // until then.
    Result<void> addFile(const QString& name, const QString& filePath);
    // Copies an entry of a reader as stored, without deflating it again, once it is checked as
    // readEntry checks it (within the reader's size limit): a damaged entry fails with
    // readEntry's error and is not added. Its data is copied into the spool at once, so the
    // reader (and its file) may go as soon as this returns.
    Result<void> addStoredEntry(const QString& name, const ZipReader& reader, const ZipEntry& entry);

    int entryCount() const;
    QString path() const;

    // Writes the archive, with the mode a new file of the process gets (the process's umask
    // is neither read nor changed). An archive without entries is still a valid (empty) ZIP
    // file. Fails, writing nothing, when the destination appeared in the meantime.
    Result<void> commit();
    // Drops everything; the destination is not touched.
    void abandon();

    struct Builder;

private:
    explicit ZipWriter(std::unique_ptr<Builder> builder);
    std::unique_ptr<Builder> m_builder;
};
