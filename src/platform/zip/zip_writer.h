#pragma once

#include "platform/app_error.h"
#include "platform/zip/zip_reader.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Builds an archive file over libzip. Nothing appears at the destination until commit(), which
// writes the archive to a temporary file of its own beside it and moves that to the
// destination, or to its next free name (moveToFreePath), never replacing a file, a folder or
// a link there nor writing through one. Destroying an uncommitted writer abandons it; a failed or
// abandoned writer leaves no file behind. Entries of bytes and copied entries wait in one
// spool file until commit(): however many there are, the writer holds two files open at
// most (the spool, and at commit() the archive).
//
// A writer is not safe to share between threads; it may be created on one thread and then
// handed to a worker that alone uses it. A reader it copies from is used only during
// addStoredEntry.
class ZipWriter {
public:
    // Fails when the destination's folder cannot be made or written in. The destination may be
    // taken already: commit() then takes its next free name.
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
    // The destination given to create(), made absolute.
    QString path() const;

    // Writes the archive, with the mode a new file of the process gets (the process's umask
    // is neither read nor changed), and gives the path it took: the destination or, when
    // something is there (also something that appeared while the archive was built), its next
    // free name. An archive without entries is still a valid (empty) ZIP file. A failure
    // leaves nothing behind.
    Result<QString> commit();
    // Drops everything; the destination is not touched.
    void abandon();

    struct Builder;

private:
    explicit ZipWriter(std::unique_ptr<Builder> builder);
    std::unique_ptr<Builder> m_builder;
};
