#pragma once

#include "platform/app_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// ZIP archives read over libzip. Entry names are always "/"-separated UTF-8 text.
//
// A reader is not safe to share between threads; it may be created on one thread and then
// handed to a worker that alone uses it (reopened() gives another thread its own).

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
    // checksum does not match (an empty entry too: its checksum is 0). A deflated entry is read
    // as stored and inflated whole, with libdeflate; other entries (stored ones too) through
    // libzip, piece by piece. ZipWriter::addStoredEntry refuses exactly the entries this refuses.
    Result<QByteArray> readEntry(const ZipEntry& entry) const;
    // The same under a limit of its own (a manifest may be larger than the entries it names).
    Result<QByteArray> readEntry(const ZipEntry& entry, qint64 sizeLimit) const;

    struct Archive;

private:
    explicit ZipReader(std::shared_ptr<Archive> archive);
    // Opens the archive's libzip handle and lists its entries.
    static Result<ZipReader> indexed(std::shared_ptr<Archive> archive);
    // Hands the entry's content to `take` piece by piece, through libzip, and checks its size
    // and checksum at the end; stops with take's error.
    Result<void> inflate(const ZipEntry& entry, qint64 limit,
                         const std::function<Result<void>(const char* data, qint64 size)>& take) const;
    // The entry's data as stored, checked as readEntry checks it; a view into this reader's
    // buffer, valid until its next read.
    Result<QByteArrayView> checkedStoredData(const ZipEntry& entry, qint64 limit) const;
    std::shared_ptr<Archive> m_archive;
    friend class ZipWriter;
};
