#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "fiscal_report/fiscal_xml_metrics.h"
#include "models/fiscal_records.h"
#include "platform/app_error.h"
#include "platform/zip/zip_archive.h"

class QThreadPool;

// The XML batches of a report run: the server's ZIPs indexed by document uid. Entries are
// inflated only when their document is read. Widget-free.
namespace FiscalReport {

// One ZIP of one status view.
struct XmlZipBatch {
    std::shared_ptr<const ZipReader> archive;
    QHash<QString, ZipEntry> entries;  // document uid -> its XML file
    int itemCount = 0;                 // the manifest's items that are objects
    std::vector<int> indexedItems;     // the place among them of each item indexed, in order
};

// Reads the manifest of the server's ZIP. The manifest's file names are lookup keys into
// the archive, never paths. An entry larger than the reader's limit stays in the index and
// counts as missing when it is read. Fails with the user's text when the bytes are no ZIP,
// "manifest.json" is missing or the manifest is not an object with an "items" list.
Result<XmlZipBatch> decodeXmlZip(QByteArray zipBytes,
                                 qint64 entrySizeLimit = ZipReader::kDefaultEntrySizeLimit);
// The same from a downloaded file, read as its entries are needed; `holder` (the download)
// is kept alive while the batch is.
Result<XmlZipBatch> decodeXmlZipFile(const QString& path, std::shared_ptr<const void> holder,
                                     qint64 entrySizeLimit = ZipReader::kDefaultEntrySizeLimit);

// The batches of a run; a uid found in a later batch takes the later entry.
class XmlBatchMap {
public:
    void add(XmlZipBatch batch);
    int size() const { return m_size; }
    bool contains(const QString& uid) const { return find(uid).first != nullptr; }
    // The inflated bytes of the uid's entry; none when it is missing or does not inflate.
    // Safe to call from several threads at once.
    std::optional<QByteArray> bytes(const QString& uid) const;
    // The decoded text of the uid's entry; none when it is missing or does not inflate.
    std::optional<QString> text(const QString& uid) const;

private:
    // One ZIP: its index, its first reader and the readers idle between reads (the first among
    // them). A reader serves one thread at a time, so each thread reading at once gets its own
    // over the same bytes.
    struct Archive {
        QHash<QString, ZipEntry> entries;
        std::shared_ptr<const ZipReader> origin;
        std::mutex mutex;
        std::vector<ZipReader> idle;
    };
    // The uid's entry in the latest batch that has it, with its archive; nulls when none has.
    std::pair<Archive*, const ZipEntry*> find(const QString& uid) const;

    // Each batch keeps its own index (looked up latest first): nothing is copied when one is added.
    std::vector<std::shared_ptr<Archive>> m_archives;
    int m_size = 0;  // distinct uids
};

// Rows whose batch XMLs are read in one go: bounds the texts held at once.
constexpr std::size_t kBatchReadWindow = 256;

// Whether a listing row belongs in the report: an authorized document of the outgoing view;
// a purchase entry with an XML or an amount in the entries view.
bool isReportRow(const FiscalDocumentRow& row, bool entriesView);

// The report's order: issue date, model, number (stable).
void sortReportRows(std::vector<FiscalDocumentRow>& rows);

// A document read from the batch.
struct BatchDocumentRead {
    // Read from a non-blank text of the batch; none when the batch had no such text.
    std::optional<Result<FiscalXmlMetrics>> metrics;
    QString text;  // kept only when reading failed (for the snippet)

    bool found() const { return metrics.has_value(); }
};

// Reads the batch documents of the rows (those with an XML): each is inflated, decoded and
// parsed by one of the pool's maxThreadCount() threads, the calling thread being one of them;
// a blank text counts as not found. One result per row, in row order, whatever thread read
// it. Blocking: run it on a worker (not a thread of `pool`; null: the global pool).
std::vector<BatchDocumentRead> readBatchDocuments(const XmlBatchMap& batch,
                                                  const std::vector<FiscalDocumentRow>& rows,
                                                  QThreadPool* pool);

}  // namespace FiscalReport
