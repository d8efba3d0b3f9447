/*
 * Turns the server's JSON replies for fiscal document lists, numbering checks, terminal settings,
 * events and XML downloads into the plain records of fiscal_records.h, reading every field through
 * the lenient helpers of json_conversions. A list's rows are decoded by documentRowsOf with one
 * SharedTexts pool per answer, so equal texts across rows share storage; a row read alone by
 * fromJson gets a pool of its own. receivedDocumentsFromPayload reads items, total and summary,
 * and issuedDocumentsFromPayload starts from it and adds terminals, numbering groups and the
 * outside summary. Source, status and model codes become enums here, unknown ones falling back to
 * Other or none.
 */
#include "models/fiscal_records.h"

#include <QSet>
#include <algorithm>

#include "models/fiscal_codes.h"

namespace {

// The rows of one answer repeat most of their texts (status, model, series, terminal,
// "Consumidor final", the day): each distinct text is kept once and shared by the rows that
// hold it. A list of 50,000 rows then holds a fraction of the blocks, which its decoding
// makes, its freeing walks and the allocator's give-back of its pages has to return.
class SharedTexts {
public:
    // Reads the value with asText and, when an equal text was seen before, hands back the stored
    // copy and drops the fresh one, so the row holds the pooled string's shared data. Example:
    // 50,000 rows that all have the status "Autorizada" keep a single buffer. Empty texts are
    // returned at once, since there is nothing to pool.
    QString operator()(const JsonValue& value, const QString& defaultText = {}) {
        QString text = asText(value, defaultText);
        if (text.isEmpty())
            return text;
        const auto found = m_texts.constFind(text);
        if (found != m_texts.cend())
            return *found;
        m_texts.insert(text);
        return text;
    }

private:
    // Lives only while one answer is decoded and only grows, one entry per distinct non-empty
    // text.
    QSet<QString> m_texts;
};

// Texts of one document of its own (its uid, number, key, protocol) are read as they are.
FiscalDocumentRow documentRowFromJson(const JsonValue& json, SharedTexts& shared) {
    // Aliases are tried in the order given, so "model" wins over "document_model" for the model
    // text. documentModel reads "document_model" alone, so a row with both keys can show one
    // model's text and hold another model's enum.
    FiscalDocumentRow row;
    row.uid = asText(json["uid"]);
    row.sourceType = documentSourceFromCode(asText(json["source_type"]));
    row.sourceId = asInt(json["source_id"]);
    row.issueDate = shared(json["issue_date"]);
    row.model = shared(firstPresent(json, {"model", "document_model"}));
    row.seriesNumber = asText(firstPresent(json, {"series_number", "number_label"}));
    row.status = shared(firstPresent(json, {"status", "status_label"}));
    row.statusKey = documentStatusFromCode(asText(json["status_key"]));
    row.rawStatus = shared(json["raw_status"]);
    row.queueStatus = shared(json["queue_status"]);
    row.queueMessage = shared(json["queue_message"]);
    row.offlineStatus = shared(json["offline_status"]);
    // "Normal" is used only when the key is absent or null; a present empty text stays empty.
    row.taxReformLabel = shared(json["tax_reform_label"], QStringLiteral("Normal"));
    row.type = shared(firstPresent(json, {"type", "type_label"}));
    row.originKey = shared(json["origin_key"]);
    row.originLabel = shared(json["origin_label"]);
    row.pdvLabel = shared(json["pdv_label"]);
    row.saleCancelled = asBool(json["sale_cancelled"]);
    row.partyName = shared(json["party_name"]);
    row.accessKey = asText(json["access_key"]);
    row.protocol = asText(json["protocol"]);
    row.sefazRejectionCode = shared(json["sefaz_rejection_code"]);
    row.sefazRejectionLabel = shared(json["sefaz_rejection_label"]);
    row.errorMessage = shared(json["error_message"]);
    // "55" gives Nfe and "65" gives Nfce; any other text, or none, leaves the optional empty.
    row.documentModel = documentModelFromCode(asText(json["document_model"]));
    row.environment = shared(json["environment"]);
    row.series = shared(json["series"]);
    row.number = asInt(json["number"]);
    row.typeKey = shared(json["type_key"]);
    row.totalProducts = asDouble(json["total_products"]);
    // "total" is tried first, else "total_invoice"; a text that is not a plain decimal gives 0
    // through asDouble.
    row.total = asDouble(firstPresent(json, {"total", "total_invoice"}));
    row.hasXml = asBool(json["has_xml"]);
    row.hasDanfe = asBool(json["has_danfe"]);
    row.canReprocess = asBool(json["can_reprocess"]);
    row.eventCount = asInt(json["event_count"]);
    row.itemCount = asInt(json["item_count"]);
    return row;
}

// As asRecordList, the rows sharing their repeated texts.
QList<FiscalDocumentRow> documentRowsOf(const JsonValue& value) {
    QList<FiscalDocumentRow> rows;
    // Anything but an array, null included, gives an empty list.
    if (!value.isArray())
        return rows;
    // One pool serves the whole answer, so sharing spans rows; the pool is freed when this
    // returns, while the rows keep their strings.
    SharedTexts shared;
    rows.reserve(value.size());
    for (int i = 0; i < value.size(); ++i)
        rows.append(documentRowFromJson(asMap(value.at(i)), shared));
    return rows;
}

}  // namespace

FiscalDocumentRow FiscalDocumentRow::fromJson(const JsonValue& json) {
    // A single row gets its own short-lived pool, so it shares nothing with other rows.
    SharedTexts shared;
    return documentRowFromJson(json, shared);
}

FiscalOutsideBucket FiscalOutsideBucket::fromJson(const JsonValue& json) {
    FiscalOutsideBucket bucket;
    bucket.total = asInt(json["total"]);
    return bucket;
}

FiscalNumberingEndpoint FiscalNumberingEndpoint::fromJson(const JsonValue& json) {
    FiscalNumberingEndpoint endpoint;
    endpoint.number = asInt(json["number"]);
    endpoint.date = asText(json["date"]);
    endpoint.statusKey = asText(json["status_key"]);
    endpoint.typeLabel = asText(json["type_label"]);
    return endpoint;
}

FiscalNumberingGap FiscalNumberingGap::fromJson(const JsonValue& json) {
    FiscalNumberingGap gap;
    gap.from = asInt(json["from"]);
    gap.to = asInt(json["to"]);
    // A missing or non-object neighbour becomes an endpoint of defaults: number 0 and empty texts.
    gap.previous = FiscalNumberingEndpoint::fromJson(asMap(json["previous"]));
    gap.next = FiscalNumberingEndpoint::fromJson(asMap(json["next"]));
    return gap;
}

QString FiscalNumberingGap::rangeLabel() const {
    if (from == to)
        return QString::number(from);
    return QString::number(from) + QLatin1Char('-') + QString::number(to);
}

FiscalNumberingGroup FiscalNumberingGroup::fromJson(const JsonValue& json) {
    FiscalNumberingGroup group;
    group.documentModel = asText(json["document_model"]);
    group.environment = asText(json["environment"]);
    group.series = asText(json["series"]);
    group.firstNumber = asInt(json["first_number"]);
    group.lastNumber = asInt(json["last_number"]);
    group.coveredTotal = asInt(json["covered_total"]);
    group.gapTotal = asInt(json["gap_total"]);
    group.justifiedTotal = asInt(json["justified_total"]);
    group.invalidated = asInt(json["invalidated"]);
    group.cancelledInternal = asInt(json["cancelled_internal"]);
    group.authorized = asInt(json["authorized"]);
    group.errors = asInt(json["errors"]);
    group.gaps = asRecordList<FiscalNumberingGap>(json["gaps"]);
    return group;
}

QString FiscalNumberingGroup::modelLabel() const {
    // "65" gives "NFC-e"; "55", an empty code or any unlisted one falls back to Nfe and reads
    // "NF-e".
    return documentModelLabel(documentModelFromCode(documentModel).value_or(DocumentModel::Nfe));
}

QString FiscalNumberingGroup::environmentLabel() const {
    // The leading :: reaches the free environmentLabel, which this member of the same name would
    // otherwise hide. An unlisted code falls back to Homologation, so "" reads "Homologacao".
    return ::environmentLabel(environmentFromCode(environment).value_or(FiscalEnvironment::Homologation));
}

PdvFiscalConfiguration PdvFiscalConfiguration::fromJson(const JsonValue& json) {
    PdvFiscalConfiguration pdv;
    pdv.label = asText(json["label"]);
    pdv.model = asText(json["model"]);
    pdv.environment = asText(json["environment"]);
    pdv.series = asText(json["series"]);
    pdv.nextNumber = asInt(json["next_number"]);
    pdv.lastNumber = asInt(json["last_number"]);
    pdv.status = asText(json["status"]);
    pdv.version = asText(json["version"]);
    pdv.lastSeenAt = asText(json["last_seen_at"]);
    return pdv;
}

namespace {

// Unlike asInt, a number with a fraction (even 25.0) counts 0: the text is what is parsed.
qint64 totalAvailableOf(const JsonValue& value) {
    // An absent or null total counts 0 without being parsed.
    if (value.isMissingOrNull())
        return 0;
    qint64 total = 0;
    // Example: "25" gives 25 and " 0x19 " also gives 25, while "25.5" and a number past the qint64
    // range give 0.
    return parseWholeNumber(value.text(), &total) ? total : 0;
}

FiscalOutsideSummary outsideSummaryOf(const JsonValue& value) {
    FiscalOutsideSummary summary;
    // A non-object, an array included, gives an empty summary.
    if (!value.isObject())
        return summary;
    summary.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        // A repeated key keeps its place and takes the later value, as a map would.
        const QString key = value.keyAt(i);
        FiscalOutsideBucket bucket = FiscalOutsideBucket::fromJson(asMap(value.at(i)));
        // A linear search keeps the reply's key order without a separate index; its cost grows
        // with the square of the key count.
        const auto same = std::find_if(summary.begin(), summary.end(),
                                       [&key](const auto& item) { return item.first == key; });
        if (same != summary.end())
            same->second = std::move(bucket);
        else
            summary.append({key, std::move(bucket)});
    }
    return summary;
}

}  // namespace

FiscalDocumentResult receivedDocumentsFromPayload(const JsonValue& payload) {
    FiscalDocumentResult result;
    // The terminal, numbering and outside parts stay empty here.
    result.items = documentRowsOf(payload["items"]);
    result.totalAvailable = totalAvailableOf(payload["total_available"]);
    result.summary = asIntMap(payload["summary"]);
    return result;
}

FiscalDocumentResult issuedDocumentsFromPayload(const JsonValue& payload) {
    // Starts from the received reading, so both lists decode items, total and summary the same
    // way, then adds the three parts only issued lists have.
    FiscalDocumentResult result = receivedDocumentsFromPayload(payload);
    result.pdvConfigurations = asRecordList<PdvFiscalConfiguration>(payload["pdv_configurations"]);
    result.numbering = asRecordList<FiscalNumberingGroup>(payload["numbering"]);
    result.outsideSummary = outsideSummaryOf(payload["outside_summary"]);
    return result;
}

FiscalDocumentEvent FiscalDocumentEvent::fromJson(const JsonValue& json) {
    FiscalDocumentEvent event;
    event.id = asInt(json["id"]);
    event.typeLabel = asText(firstPresent(json, {"type_label", "event_type"}));
    event.sequenceNumber = asInt(json["sequence_number"]);
    event.protocol = asText(json["protocol"]);
    event.protocolDatetime = asText(json["protocol_datetime"]);
    event.statusMessage = asText(json["status_message"]);
    event.correctionText = asText(json["correction_text"]);
    event.hasXml = asBool(json["has_xml"]);
    event.hasPdf = asBool(json["has_pdf"]);
    return event;
}

DocumentXmlPayload DocumentXmlPayload::fromJson(const JsonValue& json) {
    DocumentXmlPayload payload;
    const JsonValue xml = json["xml"];
    // The XML is kept as sent: its surrounding blank lines belong to the file.
    payload.xml = xml.isMissingOrNull() ? QString() : xml.text();
    // The default name is used only for an absent or null key; a name that is given is trimmed by
    // asText.
    payload.filename = asText(json["filename"], QStringLiteral("documento.xml"));
    return payload;
}
