#include "fiscal_report/fiscal_xml_batch.h"

#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <atomic>

#include "fiscal_xml/xml_bytes.h"
#include "platform/json/json_value.h"

namespace FiscalReport {

namespace {

// A number 7 is "7"; null and a missing key are empty.
QString manifestText(const JsonValue& value) {
    return value.isMissingOrNull() ? QString() : value.text().trimmed();
}

Result<XmlZipBatch> indexManifest(Result<ZipReader> reader) {
    if (!reader)
        return fail(AppError::parse(QStringLiteral("O ZIP de XMLs nao pode ser lido.")));
    const std::optional<ZipEntry> manifestEntry = reader->find(QStringLiteral("manifest.json"));
    if (!manifestEntry)
        return fail(AppError::parse(QStringLiteral("O ZIP de XMLs nao trouxe o manifest.json.")));
    const Result<QByteArray> manifestBytes = reader->readEntry(*manifestEntry);
    // Read as an XML entry is: UTF-8, else Latin-1.
    const std::optional<JsonValue> manifest =
        JsonValue::parse(FiscalXml::xmlBytesAsUtf8(manifestBytes ? *manifestBytes : QByteArray()));
    if (!manifest || !manifest->isObject() || !(*manifest)["items"].isArray())
        return fail(AppError::parse(QStringLiteral("O manifest do ZIP de XMLs esta invalido.")));

    XmlZipBatch batch;
    const JsonValue items = (*manifest)["items"];
    batch.entries.reserve(items.size());
    for (int i = 0; i < items.size(); ++i) {
        const JsonValue item = items.at(i);
        if (!item.isObject())
            continue;
        const int place = batch.itemCount++;
        const QString uid = manifestText(item["uid"]);
        const QString filename = manifestText(item["filename"]);
        if (uid.isEmpty() || filename.isEmpty())
            continue;
        // The name only looks an entry up; nothing is ever written under it.
        std::optional<ZipEntry> entry = reader->find(filename);
        if (entry) {
            batch.entries.insert(uid, *entry);
            batch.indexedItems.push_back(place);
        }
    }
    batch.archive = std::make_shared<const ZipReader>(std::move(*reader));
    return batch;
}

}  // namespace

Result<XmlZipBatch> decodeXmlZip(QByteArray zipBytes, qint64 entrySizeLimit) {
    return indexManifest(ZipReader::open(std::move(zipBytes), entrySizeLimit));
}

Result<XmlZipBatch> decodeXmlZipFile(const QString& path, std::shared_ptr<const void> holder,
                                     qint64 entrySizeLimit) {
    return indexManifest(ZipReader::openFile(path, entrySizeLimit, std::move(holder)));
}

bool isReportRow(const FiscalDocumentRow& row, bool entriesView) {
    if (!entriesView)
        return row.statusKey == DocumentStatus::Authorized;
    return row.sourceType == DocumentSource::PurchaseXmlEntry &&
           (row.hasXml || row.total > 0 || row.totalProducts > 0);
}

void sortReportRows(std::vector<FiscalDocumentRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const FiscalDocumentRow& a, const FiscalDocumentRow& b) {
        if (const int c = QString::compare(a.issueDate, b.issueDate); c != 0)
            return c < 0;
        if (const int c = QString::compare(a.model, b.model); c != 0)
            return c < 0;
        return a.number < b.number;
    });
}

void XmlBatchMap::add(XmlZipBatch batch) {
    // Uids that an earlier batch has too are counted once.
    for (auto it = batch.entries.cbegin(); it != batch.entries.cend(); ++it) {
        if (!contains(it.key()))
            ++m_size;
    }
    auto archive = std::make_shared<Archive>();
    archive->entries = std::move(batch.entries);
    archive->origin = std::move(batch.archive);
    // The first reader serves the first thread; other threads reopen it (which reads only
    // what never changes, so it may happen while the first reads).
    if (archive->origin)
        archive->idle.push_back(*archive->origin);
    m_archives.push_back(std::move(archive));
}

std::pair<XmlBatchMap::Archive*, const ZipEntry*> XmlBatchMap::find(const QString& uid) const {
    for (auto it = m_archives.crbegin(); it != m_archives.crend(); ++it) {
        const auto found = (*it)->entries.constFind(uid);
        if (found != (*it)->entries.cend())
            return {it->get(), &found.value()};
    }
    return {nullptr, nullptr};
}

std::optional<QByteArray> XmlBatchMap::bytes(const QString& uid) const {
    const auto [found, entry] = find(uid);
    if (!found)
        return std::nullopt;
    Archive& archive = *found;
    std::optional<ZipReader> reader;
    {
        const std::lock_guard lock(archive.mutex);
        if (!archive.idle.empty()) {
            reader = std::move(archive.idle.back());
            archive.idle.pop_back();
        }
    }
    if (!reader) {
        Result<ZipReader> opened = archive.origin->reopened();
        if (!opened)
            return std::nullopt;
        reader = std::move(*opened);
    }
    Result<QByteArray> bytes = reader->readEntry(*entry);
    {
        const std::lock_guard lock(archive.mutex);
        archive.idle.push_back(std::move(*reader));
    }
    // Too large, damaged or failing its checksum: the document is read one by one instead.
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::optional<QString> XmlBatchMap::text(const QString& uid) const {
    const std::optional<QByteArray> found = bytes(uid);
    if (!found)
        return std::nullopt;
    return FiscalXml::decodeXmlBytes(*found);
}

namespace {

// Whether the decoded text would be blank, mostly without decoding it.
bool isBlankXml(const QByteArray& bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            return FiscalXml::decodeXmlBytes(bytes).trimmed().isEmpty();
        if (!QChar(byte).isSpace())
            return false;
    }
    return true;
}

// Runs `work` on the calling thread and on as many of the pool's threads as are free, up to
// maxThreadCount() threads in all; returns when all are done. A helper is only started when a
// thread takes it at once, so nothing waits on a queue.
template <typename Work>
void runOnThreads(QThreadPool* pool, Work& work) {
    QSemaphore finished;
    int helpers = 0;
    for (int k = 1; k < pool->maxThreadCount(); ++k) {
        if (!pool->tryStart([&work, &finished] {
                work();
                finished.release();
            }))
            break;
        ++helpers;
    }
    work();
    finished.acquire(helpers);
}

}  // namespace

std::vector<BatchDocumentRead> readBatchDocuments(const XmlBatchMap& batch,
                                                  const std::vector<FiscalDocumentRow>& rows,
                                                  QThreadPool* pool) {
    std::vector<BatchDocumentRead> reads(rows.size());
    std::atomic<std::size_t> next{0};
    // Each thread takes the next row and touches only that row's slot.
    auto work = [&] {
        for (std::size_t i = next++; i < rows.size(); i = next++) {
            if (!rows[i].hasXml)
                continue;
            std::optional<QByteArray> bytes = batch.bytes(rows[i].uid);
            if (!bytes || isBlankXml(*bytes))
                continue;
            // Parsed where they lie; only a document the strict reading refuses is inflated
            // again, for the repair and the issue's text.
            std::optional<FiscalXmlMetrics> metrics = strictXmlMetricsOfOwnBytes(*std::move(bytes), rows[i]);
            if (metrics) {
                reads[i].metrics = std::move(*metrics);
                continue;
            }
            bytes = batch.bytes(rows[i].uid);
            if (!bytes)
                continue;  // no longer inflates: missing, as any entry that does not
            reads[i].metrics = parseXmlMetricsOfBytes(*bytes, rows[i]);
            if (!*reads[i].metrics)
                reads[i].text = FiscalXml::decodeXmlBytes(*bytes);
        }
    };
    runOnThreads(pool ? pool : QThreadPool::globalInstance(), work);
    return reads;
}

}  // namespace FiscalReport
