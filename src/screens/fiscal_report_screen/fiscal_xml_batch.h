#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "models/fiscal_records.h"
#include "platform/app_error.h"
#include "platform/zip/zip_archive.h"
#include "screens/fiscal_report_screen/fiscal_xml_metrics.h"

class QThreadPool;

// The XML batches of a report run: the server's ZIPs indexed by document uid. Entries are
// inflated only when their document is read. Widget-free.
namespace FiscalReport {

// One ZIP of one status view.
struct XmlZipBatch {
    std::shared_ptr<const ZipReader> archive;
    QHash<QString, ZipEntry> entries;  // document uid -> its XML file
};

// Reads the manifest of the server's ZIP. The manifest's file names are lookup keys into
// the archive, never paths. An entry larger than the reader's limit stays in the index and
// counts as missing when it is read. Fails with the user's text when the bytes are no ZIP,
// "manifest.json" is missing or the manifest is not an object with an "items" list.
Result<XmlZipBatch> decodeXmlZip(QByteArray zipBytes,
                                 qint64 entrySizeLimit = ZipReader::kDefaultEntrySizeLimit);

// The batches of a run; a uid found in a later batch takes the later entry.
class XmlBatchMap {
public:
    void add(XmlZipBatch batch);
    int size() const { return static_cast<int>(m_byUid.size()); }
    bool contains(const QString& uid) const { return m_byUid.contains(uid); }
    // The inflated bytes of the uid's entry; none when it is missing or does not inflate.
    std::optional<QByteArray> bytes(const QString& uid) const;
    // The decoded text of the uid's entry; none when it is missing or does not inflate.
    std::optional<QString> text(const QString& uid) const;

private:
    struct Ref {
        int archive = 0;
        ZipEntry entry;
    };
    std::vector<std::shared_ptr<const ZipReader>> m_archives;
    QHash<QString, Ref> m_byUid;
};

// A document read from the batch.
struct BatchDocumentRead {
    bool found = false;  // a non-blank text was in the batch
    QString text;        // kept only when reading failed (for the snippet)
    Result<FiscalXmlMetrics> metrics = tl::unexpected(AppError{});
};

// Reads the batch documents of the rows (those with an XML): entries are inflated one after
// another on the calling thread (an archive is never used by two threads), then decoded and
// parsed on the pool; a blank text counts as not found. One result per row, in row order. Blocking: run it on
// a worker.
std::vector<BatchDocumentRead> readBatchDocuments(const XmlBatchMap& batch,
                                                  const std::vector<FiscalDocumentRow>& rows,
                                                  QThreadPool* pool);

}  // namespace FiscalReport
