#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/fiscal_records.h"
#include "platform/app_error.h"
#include "platform/zip/zip_archive.h"
#include "platform/zip/zip_paths.h"
#include "screens/notes_screen/bulk_save/xml_batch_save_options.h"

// The worker side of the bulk XML save: unpacking the server's package and writing the XMLs
// as loose files or into one ZIP. Nothing here touches widgets or the network. One job at a
// time uses an XmlBatchOutput; jobs run on a worker thread and hand their news to the UI
// thread through an XmlBatchEventQueue.

// What a job tells the run about one document.
struct XmlBatchEvent {
    enum class Kind { Started, Saved, Failed };
    Kind kind = Kind::Started;
    int index = -1;  // position in the run's documents
    QString text;    // Started: the detail line; Saved: the relative path; Failed: the error
    int item = 0;    // Started: the manifest item counted from 1
    int items = 0;   // Started: the manifest's item count
};

// Filled by a worker, drained by the UI thread.
class XmlBatchEventQueue {
public:
    void push(XmlBatchEvent event);
    std::vector<XmlBatchEvent> take();

private:
    QMutex m_mutex;
    std::vector<XmlBatchEvent> m_events;
};

// The relative "/"-joined path of one XML (see DownloadNames::xmlBatchRelativePath).
using XmlBatchNaming =
    std::function<QString(const FiscalDocumentRow& row, const DocumentXmlPayload& payload)>;

// Where the XMLs of one run go. Fixed when the run starts.
class XmlBatchOutput {
public:
    // Loose files under `baseFolder`, or one ZIP at `zipPath`. The writer is created by
    // open().
    XmlBatchOutput(XmlBatchFormat format, QString baseFolder, QString zipPath, XmlBatchNaming naming);

    // Makes the base folder and checks that a file can be written in it; for the compact
    // format also starts the ZIP, which takes its name only when finished. A failure means
    // nothing can be saved.
    Result<void> open();

    XmlBatchFormat format() const { return m_format; }
    const QString& baseFolder() const { return m_baseFolder; }
    // Compact: the path the ZIP takes, once finish() wrote it; before that the name it would
    // take now (the next free "(n)" form when its own is taken). Else empty.
    const QString& zipPath() const { return m_zipPath; }

    // The path this document's XML takes: the naming's path (a payload without a name of its
    // own takes the document's download name), the document's own file name when that path is
    // unsafe, and "-<uid>" (then "-<uid>-2"...) before ".xml" when the path is taken already:
    // in this run (compared without regard to case) or, loose, by a file on disk that is not
    // this document's (one whose own access key, FiscalXml::ownAccessKey, is not the
    // document's). A file of this document's is written over: saving a document again keeps
    // one file of it.
    QString claimRelativePath(const FiscalDocumentRow& row, const DocumentXmlPayload& payload);

    // Saves the bytes as given, under the claimed relative path. Loose: written whole (a
    // temporary file renamed over any earlier file), inside the base folder only. Compact:
    // deflated into the ZIP's spool at once, nothing kept in memory.
    Result<void> saveBytes(const QString& relativePath, const QByteArray& bytes);
    // Saves a package entry: compact checks it (it must inflate to its size, checksum
    // matching) and copies it as stored, so that the package may go once it is unpacked;
    // loose reads and writes its bytes. A damaged entry fails and is not saved.
    Result<void> saveEntry(const QString& relativePath, const ZipReader& reader, const ZipEntry& entry);

    // Compact: writes the ZIP when it holds an entry, else drops it (no file); it goes to its
    // own name or to the next free one, never over what is there, also what appeared while the
    // run went on (ZipWriter::commit). Loose: nothing.
    Result<void> finish();

private:
    // Loose: a file is at that path and was not written for this document.
    bool heldByAnotherDocument(const QString& relativePath, const FiscalDocumentRow& row) const;

    XmlBatchFormat m_format;
    QString m_baseFolder;
    QString m_zipName;  // the ZIP's own path, before any "(n)"
    QString m_zipPath;
    XmlBatchNaming m_naming;
    UsedPathSet m_used;
    std::optional<ZipWriter> m_zip;
};

// What unpacking one package gave.
struct XmlPackageOutcome {
    std::optional<AppError> packageError;  // not a ZIP, no manifest, invalid manifest
    QSet<QString> returnedUids;
    bool cancelled = false;  // stopped before a manifest item
};

// One package of the run (opened from its file, or failed to open): "manifest.json" read,
// then each item's XML saved through `output`, checking `cancel` before each item. `uidIndex`
// maps a uid to its position in `documents`.
XmlPackageOutcome unpackXmlPackage(Result<ZipReader> package, const QHash<QString, int>& uidIndex,
                                   const QList<FiscalDocumentRow>& documents, XmlBatchOutput& output,
                                   const std::atomic<bool>& cancel, XmlBatchEventQueue& events);
