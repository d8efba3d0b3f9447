/*
 * Checks how fiscal and SPED records are read from server JSON: document rows with their aliases
 * and code enums, the issued and received list payloads, numbering groups and gaps, PDV
 * configurations, events, XML payloads, SPED export results and SPED config. The parsed helper
 * turns a literal into a JsonValue and substitutes an empty object on failure, so each fromJson
 * under test receives an object. Issued and received payloads go through separate readers, and
 * only the issued reader fills the PDV, numbering and outside-summary parts. List rows must read
 * as each would alone while sharing the storage of texts they repeat.
 */
#include <gtest/gtest.h>

#include "models/fiscal_records.h"
#include "models/sped_records.h"

namespace {

// Marks the test failed on a parse error but returns an empty object, so the defaults are still
// checked.
JsonValue parsed(const char* json) {
    const auto value = JsonValue::parse(QByteArray(json));
    EXPECT_TRUE(value.has_value()) << json;
    return value ? *value : JsonValue::emptyObject();
}

TEST(FiscalDocumentRow, AliasesAndDefaults) {
    // Each row holds the input, then the expected model text, model code, reform label, total and
    // status.
    const struct {
        const char* json;
        QString model;
        std::optional<DocumentModel> documentModel;
        QString taxReformLabel;
        double total;
        QString status;
    } cases[] = {
        {R"({"model":null,"document_model":"65"})", "65", DocumentModel::Nfce, "Normal", 0, ""},
        {R"({"model":"","document_model":"65"})", "", DocumentModel::Nfce, "Normal", 0, ""},
        {R"({"model":" NFC-e ","tax_reform_label":""})", "NFC-e", std::nullopt, "", 0, ""},
        {R"({"total_invoice":"10,50","status_label":"Autorizada"})", "", std::nullopt, "Normal", 10.5,
         "Autorizada"},
        {R"({"total":null,"total_invoice":7,"status":"","status_label":"x"})", "", std::nullopt, "Normal", 7,
         ""},
        {R"({"total":"1.234,56","tax_reform_label":null})", "", std::nullopt, "Normal", 0, ""},
    };
    // model falls back to document_model only when model is null, not when it is empty.
    // tax_reform_label defaults to "Normal" when absent or null but keeps an empty string. With
    // total absent or null, total_invoice fills it, and the comma decimal "10,50" reads 10.5,
    // while "1.234,56" with a thousands dot reads 0. status_label fills status when status is
    // absent, but an empty status stays empty.
    for (const auto& c : cases) {
        const FiscalDocumentRow row = FiscalDocumentRow::fromJson(parsed(c.json));
        EXPECT_EQ(row.model, c.model) << c.json;
        EXPECT_EQ(row.documentModel, c.documentModel) << c.json;
        EXPECT_EQ(row.taxReformLabel, c.taxReformLabel) << c.json;
        EXPECT_DOUBLE_EQ(row.total, c.total) << c.json;
        EXPECT_EQ(row.status, c.status) << c.json;
    }
}

TEST(FiscalDocumentRow, EveryFieldFromItsKey) {
    const FiscalDocumentRow row = FiscalDocumentRow::fromJson(parsed(R"({
        "uid":" 10231 ","source_type":"reservation","source_id":"77","issue_date":"2025-03-03T09:14:22-03:00",
        "model":"NFC-e","series_number":"1/4518","status":"Autorizada","status_key":"authorized",
        "raw_status":"AUTORIZADA","queue_status":"done","queue_message":"ok","offline_status":"online",
        "tax_reform_label":"Transicao","type":"Saida","origin_key":"pdv","origin_label":"PDV","pdv_label":"Caixa 01",
        "sale_cancelled":"sim","party_name":"Consumidor final","access_key":"2625","protocol":"1262",
        "sefaz_rejection_code":539,"sefaz_rejection_label":"Duplicidade","error_message":"Rejeicao",
        "document_model":"65","environment":"production","series":"1","number":4518.9,"type_key":"exit",
        "total_products":"87,40","total":87.4,"has_xml":true,"has_danfe":"1","can_reprocess":1.0,
        "event_count":"2","item_count":3})"));
    EXPECT_EQ(row.uid, "10231");
    EXPECT_EQ(row.sourceType, DocumentSource::Reservation);
    // The text "77" reads as the number 77.
    EXPECT_EQ(row.sourceId, 77);
    EXPECT_EQ(row.issueDate, "2025-03-03T09:14:22-03:00");
    EXPECT_EQ(row.seriesNumber, "1/4518");
    EXPECT_EQ(row.statusKey, DocumentStatus::Authorized);
    EXPECT_EQ(row.rawStatus, "AUTORIZADA");
    EXPECT_EQ(row.queueStatus, "done");
    EXPECT_EQ(row.queueMessage, "ok");
    EXPECT_EQ(row.offlineStatus, "online");
    EXPECT_EQ(row.taxReformLabel, "Transicao");
    EXPECT_EQ(row.type, "Saida");
    EXPECT_EQ(row.originKey, "pdv");
    EXPECT_EQ(row.originLabel, "PDV");
    EXPECT_EQ(row.pdvLabel, "Caixa 01");
    // The text "sim" reads as true.
    EXPECT_TRUE(row.saleCancelled);
    EXPECT_EQ(row.partyName, "Consumidor final");
    EXPECT_EQ(row.accessKey, "2625");
    EXPECT_EQ(row.protocol, "1262");
    // The numeric rejection code 539 reads as the text "539".
    EXPECT_EQ(row.sefazRejectionCode, "539");
    EXPECT_EQ(row.sefazRejectionLabel, "Duplicidade");
    EXPECT_EQ(row.errorMessage, "Rejeicao");
    EXPECT_EQ(row.environment, "production");
    EXPECT_EQ(row.series, "1");
    // 4518.9 reads as 4518: the fraction is dropped, not rounded up.
    EXPECT_EQ(row.number, 4518);
    EXPECT_EQ(row.typeKey, "exit");
    // "87,40" with a decimal comma reads 87.4.
    EXPECT_DOUBLE_EQ(row.totalProducts, 87.4);
    EXPECT_TRUE(row.hasXml);
    // The text "1" reads as true.
    EXPECT_TRUE(row.hasDanfe);
    EXPECT_FALSE(row.canReprocess);  // 1.0 reads false
    // The text "2" reads as 2.
    EXPECT_EQ(row.eventCount, 2);
    EXPECT_EQ(row.itemCount, 3);
}

// The rules decide by these three codes: an unlisted, missing or differently spelled code must
// not pass for a listed one.
TEST(FiscalDocumentRow, CodesReadIntoTheirValues) {
    const struct {
        const char* json;
        DocumentSource source;
        DocumentStatus status;
        std::optional<DocumentModel> model;
    } cases[] = {
        {R"({"source_type":"sale_fiscal_document","status_key":"error","document_model":"65"})",
         DocumentSource::SaleFiscalDocument, DocumentStatus::Error, DocumentModel::Nfce},
        {R"({"source_type":"purchase_xml_entry","status_key":"entry_confirmed","document_model":"55"})",
         DocumentSource::PurchaseXmlEntry, DocumentStatus::EntryConfirmed, DocumentModel::Nfe},
        {R"({"source_type":"reservation","status_key":"pending_invalidation"})", DocumentSource::Reservation,
         DocumentStatus::PendingInvalidation, std::nullopt},
        {R"({"source_type":" nfe_return ","status_key":" contingency ","document_model":" 65 "})",
         DocumentSource::NfeReturn, DocumentStatus::Contingency, DocumentModel::Nfce},
        {R"({"source_type":"dfe","status_key":"summary_only","document_model":55})", DocumentSource::Dfe,
         DocumentStatus::SummaryOnly, DocumentModel::Nfe},
        {R"({"source_type":"invalidation","status_key":"cancelled_internal"})", DocumentSource::Invalidation,
         DocumentStatus::CancelledInternal, std::nullopt},
        // Unlisted codes, codes in another case, absent and null keys.
        {R"({"source_type":"pdv_sale","status_key":"whatever","document_model":"57"})", DocumentSource::Other,
         DocumentStatus::Other, std::nullopt},
        {R"({"source_type":"Reservation","status_key":"ERROR","document_model":"NFC-e"})",
         DocumentSource::Other, DocumentStatus::Other, std::nullopt},
        {R"({})", DocumentSource::Other, DocumentStatus::Other, std::nullopt},
        {R"({"source_type":null,"status_key":"","document_model":null})", DocumentSource::Other,
         DocumentStatus::Other, std::nullopt},
    };
    // Codes are trimmed, and the number 55 reads as the model code "55", but matching is
    // case-exact, so "Reservation", "ERROR" and the label "NFC-e" give Other or no model. Absent,
    // null and empty keys also give Other.
    for (const auto& c : cases) {
        const FiscalDocumentRow row = FiscalDocumentRow::fromJson(parsed(c.json));
        EXPECT_EQ(row.sourceType, c.source) << c.json;
        EXPECT_EQ(row.statusKey, c.status) << c.json;
        EXPECT_EQ(row.documentModel, c.model) << c.json;
    }
    // A list reads each row's codes on its own, the shared texts notwithstanding.
    const FiscalDocumentResult result = issuedDocumentsFromPayload(parsed(R"({"items":[
        {"source_type":"reservation","status_key":"reserved"},{"source_type":"x","status_key":"open"},
        {"source_type":"reservation","status_key":"y"}]})"));
    // Rows one and three share the source text "reservation", yet row three's unknown status still
    // reads Other, and row two's unknown source does not affect its own known status.
    ASSERT_EQ(result.items.size(), 3);
    EXPECT_EQ(result.items[0].sourceType, DocumentSource::Reservation);
    EXPECT_EQ(result.items[0].statusKey, DocumentStatus::Reserved);
    EXPECT_EQ(result.items[1].sourceType, DocumentSource::Other);
    EXPECT_EQ(result.items[1].statusKey, DocumentStatus::Open);
    EXPECT_EQ(result.items[2].sourceType, DocumentSource::Reservation);
    EXPECT_EQ(result.items[2].statusKey, DocumentStatus::Other);
}

TEST(FiscalDocumentResult, TotalAvailableIsTheTextParsedAsAWholeNumber) {
    const struct {
        const char* totalAvailable;
        qint64 expected;
    } cases[] = {
        {"25", 25},      {"\"25\"", 25}, {"25.0", 0}, {"25.5", 0}, {"\" 25 \"", 25},
        {"\"25,0\"", 0}, {"null", 0},    {"true", 0}, {"[25]", 0}, {"-3", -3},
    };
    // Quoted and padded "25" reads 25, and -3 reads -3; 25.0 and 25.5 read 0, even though 25.0 is
    // whole, as do "25,0", null, true and a list.
    for (const auto& c : cases) {
        const QByteArray json = QByteArray(R"({"total_available":)") + c.totalAvailable + "}";
        EXPECT_EQ(issuedDocumentsFromPayload(*JsonValue::parse(json)).totalAvailable, c.expected)
            << c.totalAvailable;
    }
    // With total_available missing, the total is 0.
    EXPECT_EQ(issuedDocumentsFromPayload(parsed("{}")).totalAvailable, 0);
}

TEST(FiscalDocumentResult, SummariesKeepTheReplyOrder) {
    const JsonValue payload = parsed(R"({
        "summary":{"error":3.0,"authorized":"7","open":2,"x":null},
        "outside_summary":{"pending_invalidation":{"total":"4"},"error":{"total":1},"open":"not an object"}})");
    const FiscalDocumentResult result = issuedDocumentsFromPayload(payload);
    // Summary values must be whole numbers: 2 and "7" count, while 3.0 and null give 0, and every
    // key keeps its place in the reply.
    const IntMap summary{{"error", 0}, {"authorized", 7}, {"open", 2}, {"x", 0}};
    EXPECT_EQ(result.summary, summary);
    // Each outside_summary entry takes its object's total; a value that is not an object still
    // gives an entry, with total 0.
    ASSERT_EQ(result.outsideSummary.size(), 3);
    EXPECT_EQ(result.outsideSummary[0].first, "pending_invalidation");
    EXPECT_EQ(result.outsideSummary[0].second.total, 4);
    EXPECT_EQ(result.outsideSummary[1].first, "error");
    EXPECT_EQ(result.outsideSummary[2].second.total, 0);

    // When outside_summary is a list instead of an object, there are no entries.
    EXPECT_TRUE(issuedDocumentsFromPayload(parsed(R"({"summary":[1],"outside_summary":[{"total":1}]})"))
                    .outsideSummary.isEmpty());

    // A repeated key keeps its first place and takes the later value.
    const FiscalDocumentResult repeated = issuedDocumentsFromPayload(parsed(R"({
        "summary":{"open":1,"error":2,"open":5},
        "outside_summary":{"error":{"total":1},"open":{"total":2},"error":{"total":9}}})"));
    // For example, open arrives as 1, then error as 2, then open again as 5, so open stays first
    // and holds 5; in outside_summary, error arrives as 1 and later as 9, so two entries remain
    // and error leads with 9.
    EXPECT_EQ(repeated.summary, (IntMap{{"open", 5}, {"error", 2}}));
    ASSERT_EQ(repeated.outsideSummary.size(), 2);
    EXPECT_EQ(repeated.outsideSummary[0].first, "error");
    EXPECT_EQ(repeated.outsideSummary[0].second.total, 9);
}

TEST(FiscalDocumentResult, ReceivedListsReadOnlyItemsTotalAndSummary) {
    const JsonValue payload = parsed(R"({"items":[{"uid":"1"},"x"],"total_available":2,"summary":{"aware":1},
        "pdv_configurations":[{"label":"Caixa"}],"numbering":[{}],"outside_summary":{"error":{"total":1}}})");
    // The received reader fills items, total_available and summary but leaves PDV configurations,
    // numbering and outside summary empty, even though the payload has them.
    const FiscalDocumentResult received = receivedDocumentsFromPayload(payload);
    ASSERT_EQ(received.items.size(), 2);  // a non-object item is a row of defaults, not dropped
    // The text item "x" reads as a row of defaults, so its reform label is "Normal".
    EXPECT_EQ(received.items[1].taxReformLabel, "Normal");
    EXPECT_EQ(received.totalAvailable, 2);
    EXPECT_EQ(received.summary.size(), 1);
    EXPECT_TRUE(received.pdvConfigurations.isEmpty());
    EXPECT_TRUE(received.numbering.isEmpty());
    EXPECT_TRUE(received.outsideSummary.isEmpty());

    // The issued reader fills all three parts from the same payload.
    const FiscalDocumentResult issued = issuedDocumentsFromPayload(payload);
    EXPECT_EQ(issued.pdvConfigurations.size(), 1);
    EXPECT_EQ(issued.numbering.size(), 1);
    EXPECT_EQ(issued.outsideSummary.size(), 1);
}

// A list's rows read as each would alone (an element that is no object gives defaults), and
// a text that rows repeat is held once: 50,000 rows would otherwise keep 50,000 copies of
// "Autorizada".
TEST(FiscalDocumentResult, RowsOfAListShareTheTextsTheyRepeat) {
    // first has an empty tax_reform_label and second has none, so the two rows reach their labels
    // by different paths.
    const char* first =
        R"({"uid":"a","status":"Autorizada","party_name":"Consumidor final","issue_date":"2025-03-03",)"
        R"("model":"NFC-e","tax_reform_label":"","protocol":"1262"})";
    const char* second =
        R"({"uid":"b","status":"Autorizada","party_name":" Consumidor final ","issue_date":"2025-03-03",)"
        R"("model":"NF-e","protocol":"1262"})";
    // The trailing 7 is an element that is not an object.
    const QByteArray list = QByteArray("{\"items\":[") + first + "," + second + ",7]}";
    const FiscalDocumentResult result = receivedDocumentsFromPayload(parsed(list.constData()));
    ASSERT_EQ(result.items.size(), 3);
    const FiscalDocumentRow& a = result.items[0];
    const FiscalDocumentRow& b = result.items[1];
    // Each list row must match the same object read alone by fromJson, so sharing storage changes
    // no value.
    for (const auto& [row, alone] : {std::pair{a, parsed(first)}, std::pair{b, parsed(second)}}) {
        const FiscalDocumentRow expected = FiscalDocumentRow::fromJson(alone);
        EXPECT_EQ(row.uid, expected.uid);
        EXPECT_EQ(row.status, expected.status);
        EXPECT_EQ(row.partyName, expected.partyName);
        EXPECT_EQ(row.model, expected.model);
        EXPECT_EQ(row.taxReformLabel, expected.taxReformLabel);
    }
    EXPECT_EQ(a.taxReformLabel, "") << "an empty label stays empty";
    EXPECT_EQ(b.taxReformLabel, "Normal");
    EXPECT_EQ(result.items[2].uid, "");
    EXPECT_EQ(result.items[2].taxReformLabel, "Normal");

    // Equal constData pointers show that both rows hold one buffer; the party name is shared even
    // though the second is padded, because it matches once trimmed.
    EXPECT_EQ(a.status.constData(), b.status.constData());
    EXPECT_EQ(a.partyName.constData(), b.partyName.constData());
    EXPECT_EQ(a.issueDate.constData(), b.issueDate.constData());
    // Different texts stay distinct values.
    EXPECT_NE(a.model, b.model);
}

TEST(FiscalNumbering, GroupsGapsAndEndpoints) {
    const FiscalNumberingGroup group = FiscalNumberingGroup::fromJson(parsed(R"({
        "document_model":" 65 ","environment":"production","series":"1","first_number":4518,"last_number":"4522",
        "covered_total":3,"gap_total":2,"justified_total":1,"invalidated":0,"cancelled_internal":1,
        "authorized":1,"errors":1,
        "gaps":[{"from":4520,"to":4521,"next":{"number":4522,"date":"2025-03-03","status_key":"error",
                  "type_label":"Saida"}}, 7]})"));
    // The padded " 65 " is trimmed, so the label reads NFC-e.
    EXPECT_EQ(group.modelLabel(), "NFC-e");
    // The text "4522" reads as a number.
    EXPECT_EQ(group.lastNumber, 4522);
    EXPECT_EQ(group.justifiedTotal, 1);
    EXPECT_EQ(group.cancelledInternal, 1);
    ASSERT_EQ(group.gaps.size(), 2);
    EXPECT_EQ(group.gaps[0].rangeLabel(), "4520-4521");
    EXPECT_EQ(group.gaps[0].previous.number, 0);  // absent: an endpoint of defaults
    EXPECT_TRUE(group.gaps[0].previous.date.isEmpty());
    EXPECT_EQ(group.gaps[0].next.number, 4522);
    EXPECT_EQ(group.gaps[0].next.statusKey, "error");
    EXPECT_EQ(group.gaps[0].next.typeLabel, "Saida");
    // The element 7 becomes a gap of defaults, with from and to both 0, so its label is "0".
    EXPECT_EQ(group.gaps[1].rangeLabel(), "0");

    // gaps given as one object, not a list, yields no gaps.
    EXPECT_TRUE(FiscalNumberingGroup::fromJson(parsed(R"({"gaps":{"from":1,"to":2}})")).gaps.isEmpty());

    const struct {
        const char* model;
        const char* label;
    } models[] = {
        {R"("55")", "NF-e"}, {R"("")", "NF-e"}, {"65", "NFC-e"}, {R"("65 ")", "NFC-e"}, {R"("065")", "NF-e"}};
    // Only a code that reads 65, trimmed or numeric, labels NFC-e; "065" and an empty code both
    // fall to NF-e.
    for (const auto& m : models) {
        const QByteArray json = QByteArray(R"({"document_model":)") + m.model + "}";
        EXPECT_EQ(FiscalNumberingGroup::fromJson(*JsonValue::parse(json)).modelLabel(), m.label) << m.model;
    }

    FiscalNumberingGap single;
    // When from equals to, the label is one number; otherwise it is from-to.
    single.from = single.to = 120;
    EXPECT_EQ(single.rangeLabel(), "120");
    FiscalNumberingGap run;
    run.from = 120;
    run.to = 125;
    EXPECT_EQ(run.rangeLabel(), "120-125");
}

TEST(PdvAndEvents, FieldsAndAliases) {
    const PdvFiscalConfiguration pdv =
        PdvFiscalConfiguration::fromJson(parsed(R"({"label":"Caixa 01","model":65,
        "environment":"production","series":"1","next_number":"4523","last_number":4522,"status":"online",
        "version":"3.8.2","last_seen_at":"2025-03-31T21:58:12-03:00"})"));
    EXPECT_EQ(pdv.label, "Caixa 01");
    // The number 65 reads as the text "65".
    EXPECT_EQ(pdv.model, "65");
    // The text "4523" reads as a number.
    EXPECT_EQ(pdv.nextNumber, 4523);
    EXPECT_EQ(pdv.lastNumber, 4522);
    EXPECT_EQ(pdv.status, "online");
    EXPECT_EQ(pdv.version, "3.8.2");
    EXPECT_EQ(pdv.lastSeenAt, "2025-03-31T21:58:12-03:00");

    const struct {
        const char* json;
        QString typeLabel;
    } events[] = {
        {R"({"type_label":"Carta de correcao","event_type":"x"})", "Carta de correcao"},
        {R"({"type_label":null,"event_type":" Cancelamento "})", "Cancelamento"},
        {R"({"type_label":"","event_type":"Cancelamento"})", ""},
    };
    // type_label wins whenever it is text, even empty text; event_type, trimmed, fills it only
    // when type_label is null.
    for (const auto& e : events) {
        EXPECT_EQ(FiscalDocumentEvent::fromJson(parsed(e.json)).typeLabel, e.typeLabel) << e.json;
    }
    const FiscalDocumentEvent event =
        FiscalDocumentEvent::fromJson(parsed(R"({"id":"9001","sequence_number":1,
        "protocol":"1262","protocol_datetime":"2025-03-06T16:30:11-03:00","status_message":"Registrado",
        "correction_text":" Onde se le 6, leia-se 8. ","has_xml":"yes","has_pdf":false})"));
    // The text "9001" reads as 9001.
    EXPECT_EQ(event.id, 9001);
    EXPECT_EQ(event.sequenceNumber, 1);
    EXPECT_EQ(event.protocolDatetime, "2025-03-06T16:30:11-03:00");
    EXPECT_EQ(event.statusMessage, "Registrado");
    EXPECT_EQ(event.correctionText, "Onde se le 6, leia-se 8.");
    // The text "yes" reads as true.
    EXPECT_TRUE(event.hasXml);
    EXPECT_FALSE(event.hasPdf);
}

TEST(DocumentXmlPayload, KeepsTheXmlAsSentAndTrimsTheName) {
    const DocumentXmlPayload kept =
        DocumentXmlPayload::fromJson(parsed(R"({"xml":"\n\n<NFe/>\n ","filename":" a.xml "})"));
    // The XML is not trimmed: its leading newlines and trailing space stay.
    EXPECT_EQ(kept.xml, "\n\n<NFe/>\n ");
    EXPECT_EQ(kept.filename, "a.xml");
    const DocumentXmlPayload defaults =
        DocumentXmlPayload::fromJson(parsed(R"({"xml":null,"filename":null})"));
    EXPECT_EQ(defaults.xml, "");
    // A null filename gives "documento.xml", yet the next check shows an empty string stays empty.
    EXPECT_EQ(defaults.filename, "documento.xml");
    EXPECT_EQ(DocumentXmlPayload::fromJson(parsed(R"({"filename":""})")).filename, "");
}

TEST(SpedRecords, ExportResultContentAndWarnings) {
    const struct {
        const char* content;
        QByteArray bytes;
    } cases[] = {
        {R"(" UEsDBA== ")", QByteArray("PK\x03\x04")},
        {R"("fHwwMDAwfA==")", QByteArray("||0000|")},
        {R"("fHwwMDAw\nfA==")", QByteArray()},  // wrapped over lines
        {R"("abc")", QByteArray()},
        {R"("_-8=")", QByteArray("\xff\xef", 2)},  // URL-safe alphabet
        {R"("")", QByteArray()},
        {"null", QByteArray()},
    };
    // content_base64 is trimmed and decoded with the standard or the URL-safe alphabet. A line
    // break, text that does not decode in full, an empty string or null gives empty bytes.
    for (const auto& c : cases) {
        const QByteArray json = QByteArray(R"({"content_base64":)") + c.content + "}";
        EXPECT_EQ(SpedExportResult::fromJson(*JsonValue::parse(json)).bytes, c.bytes) << c.content;
    }

    const SpedExportResult result = SpedExportResult::fromJson(
        parsed(R"({"filename":" efd_032025.txt ","summary":{"documents":4},"warnings":["  a ","",3,"  "]})"));
    EXPECT_EQ(result.filename, "efd_032025.txt");
    EXPECT_EQ(result.summary["documents"].integerValue(), 4);
    // Warnings are trimmed, blank ones are dropped, and the number 3 becomes "3".
    EXPECT_EQ(result.warnings, (QList<QString>{"a", "3"}));

    // A list summary and text warnings fall back to an empty object and no warnings. The filename
    // defaults to "efd_saidas.txt" unless a second argument names another default, and a filename
    // in the reply overrides either default.
    const SpedExportResult defaults = SpedExportResult::fromJson(parsed(R"({"summary":[1],"warnings":"x"})"));
    EXPECT_EQ(defaults.filename, "efd_saidas.txt");
    EXPECT_EQ(SpedExportResult::fromJson(parsed("{}"), "sintegra.txt").filename, "sintegra.txt");
    EXPECT_EQ(SpedExportResult::fromJson(parsed(R"({"filename":"s.txt"})"), "sintegra.txt").filename,
              "s.txt");
    EXPECT_TRUE(defaults.summary.isObject());
    EXPECT_EQ(defaults.summary.size(), 0);
    EXPECT_TRUE(defaults.warnings.isEmpty());
}

TEST(SpedRecords, ConfigMaps) {
    const SpedConfig config =
        SpedConfig::fromJson(parsed(R"({"settings":{"profile":"A"},"accountant":"x","tables_ready":"1"})"));
    EXPECT_EQ(config.settings["profile"].text(), "A");
    // An accountant given as text becomes an empty object.
    EXPECT_TRUE(config.accountant.isObject());
    EXPECT_EQ(config.accountant.size(), 0);
    EXPECT_TRUE(config.tablesReady);
    // The text "1" reads as true but the number 2 reads as false, just as the number 1.0 does for
    // can_reprocess.
    EXPECT_FALSE(SpedConfig::fromJson(parsed(R"({"tables_ready":2})")).tablesReady);
}

}  // namespace
