/*
 * Turns the server's ZIPs of XML documents into an index by document uid and reads documents
 * through it. decodeXmlZip reads manifest.json and keeps the archive entry named by each item's
 * filename under its uid. XmlBatchMap gathers these batches, keeps each archive alive through a
 * shared pointer and points every uid at its archive's position and entry. readBatchDocuments
 * inflates the wanted rows' entries one after another, then decodes and parses them in parallel,
 * one result slot per row.
 */
#include "screens/fiscal_report_screen/fiscal_xml_batch.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include "fiscal_xml/xml_bytes.h"
#include "platform/json/json_value.h"

namespace FiscalReport {

namespace {

// A number 7 is "7"; null and a missing key are empty.
QString manifestText(const JsonValue& value) {
    return value.isMissingOrNull() ? QString() : value.text().trimmed();
}

}  // namespace

Result<XmlZipBatch> decodeXmlZip(QByteArray zipBytes, qint64 entrySizeLimit) {
    Result<ZipReader> reader = ZipReader::open(std::move(zipBytes), entrySizeLimit);
    if (!reader)
        return tl::unexpected(AppError::parse(QStringLiteral("O ZIP de XMLs nao pode ser lido.")));
    const std::optional<ZipEntry> manifestEntry = reader->find(QStringLiteral("manifest.json"));
    if (!manifestEntry)
        return tl::unexpected(AppError::parse(QStringLiteral("O ZIP de XMLs nao trouxe o manifest.json.")));
    const Result<QByteArray> manifestBytes = reader->readEntry(*manifestEntry);
    // An entry that fails to read is decoded from empty bytes instead of failing here, so it
    // reaches the validity check below.
    const QString manifestText_ = FiscalXml::decodeXmlBytes(manifestBytes ? *manifestBytes : QByteArray());
    const std::optional<JsonValue> manifest = JsonValue::parse(manifestText_.toUtf8());
    if (!manifest || !manifest->isObject() || !(*manifest)["items"].isArray())
        return tl::unexpected(AppError::parse(QStringLiteral("O manifest do ZIP de XMLs esta invalido.")));

    XmlZipBatch batch;
    const JsonValue items = (*manifest)["items"];
    // Items that are not objects, lack a uid or filename, or name a file absent from the archive
    // are skipped silently; a repeated uid keeps the later item's entry.
    for (int i = 0; i < items.size(); ++i) {
        const JsonValue item = items.at(i);
        if (!item.isObject())
            continue;
        const QString uid = manifestText(item["uid"]);
        const QString filename = manifestText(item["filename"]);
        if (uid.isEmpty() || filename.isEmpty())
            continue;
        // The name only looks an entry up; nothing is ever written under it.
        std::optional<ZipEntry> entry = reader->find(filename);
        if (entry)
            batch.entries.insert(uid, *entry);
    }
    // The reader is moved only after the loop, because find runs on it inside the loop.
    batch.archive = std::make_shared<const ZipReader>(std::move(*reader));
    return batch;
}

void XmlBatchMap::add(XmlZipBatch batch) {
    // The archive's position in m_archives is stored in each Ref: the third batch added gets index
    // 2. A uid already present is replaced, while the earlier archive stays in m_archives.
    const int index = static_cast<int>(m_archives.size());
    m_archives.push_back(std::move(batch.archive));
    for (auto it = batch.entries.cbegin(); it != batch.entries.cend(); ++it)
        m_byUid.insert(it.key(), Ref{index, it.value()});
}

std::optional<QByteArray> XmlBatchMap::bytes(const QString& uid) const {
    const auto found = m_byUid.constFind(uid);
    if (found == m_byUid.cend())
        return std::nullopt;
    Result<QByteArray> bytes = m_archives[found->archive]->readEntry(found->entry);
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

std::vector<BatchDocumentRead> readBatchDocuments(const XmlBatchMap& batch,
                                                  const std::vector<FiscalDocumentRow>& rows,
                                                  QThreadPool* pool) {
    // Both vectors are sized to rows, so each row has a slot; a row without XML or without an
    // entry keeps a default read, with found false and failed metrics.
    std::vector<BatchDocumentRead> reads(rows.size());
    std::vector<QByteArray> inflated(rows.size());
    // Indices of the rows whose bytes were inflated; only these go to the workers.
    std::vector<std::size_t> present;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].hasXml)
            continue;
        std::optional<QByteArray> bytes = batch.bytes(rows[i].uid);
        if (!bytes)
            continue;
        inflated[i] = std::move(*bytes);
        present.push_back(i);
    }
    // Each worker touches only its own rows' slots.
    auto parse = [&](std::size_t i) {
        const QString text = FiscalXml::decodeXmlBytes(inflated[i]);
        // The inflated buffer is released as soon as it is decoded, so a row's bytes and text are
        // not held together past this point.
        inflated[i] = QByteArray();
        if (text.trimmed().isEmpty())
            return;
        reads[i].found = true;
        reads[i].metrics = parseXmlMetrics(text, rows[i]);
        if (!reads[i].metrics)
            reads[i].text = text;
    };
    // Without a pool, blockingMap runs on Qt's global pool; either call waits for every row, so
    // the references captured by parse stay valid.
    if (pool)
        QtConcurrent::blockingMap(pool, present, parse);
    else
        QtConcurrent::blockingMap(present, parse);
    return reads;
}

}  // namespace FiscalReport
