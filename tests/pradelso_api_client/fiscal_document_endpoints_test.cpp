/*
 * Checks the fiscal document endpoints of `PradelsoApiClient`: listing, per-document reads, POST
 * actions, PDF downloads and XML zip packages. The `FiscalDocumentEndpoints` fixture connects the
 * client to a local test server and records every progress callback into `calls`. Each test
 * registers replies on company 7's paths, runs a client coroutine to completion, and compares the
 * parsed result, the recorded request's path, query and body, and the sequence of progress
 * reports.
 */
#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "stand_in_server.h"

namespace {

// Server-side prefix of every company-7 route. It includes the API prefix that the client adds
// after the base URL.
const std::string kCompany = "/api/ovrin-pradelso/companies/7";
using Call = std::pair<qint64, std::optional<qint64>>;

class FiscalDocumentEndpoints : public ::testing::Test {
protected:
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("tok");
    }
    // Returns a progress callback that appends each `(received, total)` report to `calls`. It
    // captures `this`, so it must not outlive the fixture.
    DownloadProgress recorder() {
        return [this](qint64 received, std::optional<qint64> total) { calls.push_back({received, total}); };
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    // The order of entries matters: tests compare the whole sequence, including repeated final
    // reports.
    std::vector<Call> calls;
};

TEST_F(FiscalDocumentEndpoints, ListQueryAndEveryRecordOfTheReply) {
    // The reply mixes types on purpose: `total_invoice` is `"87,40"` with a comma,
    // `total_available` is a string, `summary` has a string and a fractional number, and `model`
    // is null beside `document_model`.
    server.reply("GET", kCompany + "/nfe/documents", StandInReply::json(R"({"ok":true,
        "items":[{"uid":"10231","model":null,"document_model":"65","series_number":"1/4518","status_key":"authorized",
                  "total_invoice":"87,40","has_xml":true,"number":4518}],
        "total_available":"25",
        "pdv_configurations":[{"label":"Caixa 01","model":"65","next_number":4523}],
        "summary":{"authorized":"1","error":2.0},
        "numbering":[{"document_model":"65","series":"1","gap_total":2,
                      "gaps":[{"from":4520,"to":4521,"previous":{"number":4519,"status_key":"cancelled"}}]}],
        "outside_summary":{"error":{"total":2},"pending_invalidation":{"total":"1"}}})"));
    // Empty values (`model`) and blank ones (`q` with two spaces) are dropped from the query. The
    // remaining pairs keep their order.
    const QueryItems query{{"date_from", "2025-03-01"},
                           {"date_to", "2025-03-31"},
                           {"status_view", "all"},
                           {"model", ""},
                           {"q", "  "},
                           {"limit", "1000"}};

    const auto result = runTask(client.fiscalDocuments(7, query));
    ASSERT_TRUE(result) << result.error().message.toStdString();
    const RecordedRequest request = server.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, kCompany + "/nfe/documents");
    EXPECT_EQ(request.query, "date_from=2025-03-01&date_to=2025-03-31&limit=1000");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok");

    ASSERT_EQ(result->items.size(), 1);
    EXPECT_EQ(result->items[0].uid, "10231");
    // A null `model` falls back to `document_model`, giving `65`.
    EXPECT_EQ(result->items[0].model, "65");
    // The comma decimal `87,40` is parsed as 87.4.
    EXPECT_DOUBLE_EQ(result->items[0].total, 87.4);
    EXPECT_EQ(result->totalAvailable, 25);
    ASSERT_EQ(result->pdvConfigurations.size(), 1);
    EXPECT_EQ(result->pdvConfigurations[0].nextNumber, 4523);
    // `"1"` parses as the integer 1, but `2.0` gives 0. An integer written with a fraction is not
    // accepted as a count.
    EXPECT_EQ(result->summary, (IntMap{{"authorized", 1}, {"error", 0}}));
    ASSERT_EQ(result->numbering.size(), 1);
    // `modelLabel` maps model `65` to the label `NFC-e`.
    EXPECT_EQ(result->numbering[0].modelLabel(), "NFC-e");
    ASSERT_EQ(result->numbering[0].gaps.size(), 1);
    // `rangeLabel` joins `from` and `to` with a hyphen: 4520 and 4521 become `4520-4521`.
    EXPECT_EQ(result->numbering[0].gaps[0].rangeLabel(), "4520-4521");
    EXPECT_EQ(result->numbering[0].gaps[0].previous.statusKey, "cancelled");
    ASSERT_EQ(result->outsideSummary.size(), 2);
    // Entries keep the reply's key order, so `pending_invalidation` stays second after `error`.
    EXPECT_EQ(result->outsideSummary[1].first, "pending_invalidation");
    EXPECT_EQ(result->outsideSummary[1].second.total, 1);

    server.reply("GET", kCompany + "/nfe/documents", StandInReply::json(R"({"total_available":25.0})"));
    const auto fractional = runTask(client.fiscalDocuments(7, {}));
    ASSERT_TRUE(fractional);
    // A `total_available` of `25.0` gives 0 by the same rule as `summary`. An empty query list
    // sends no query string at all.
    EXPECT_EQ(fractional->totalAvailable, 0);
    EXPECT_EQ(server.lastRequest().query, "");
}

TEST_F(FiscalDocumentEndpoints, ReceivedListIgnoresTerminalAndNumberingParts) {
    // The received-documents list reads only `items`, `total_available` and `summary`. The
    // terminal, numbering and outside-summary keys are ignored even when present.
    server.reply(
        "GET", kCompany + "/dfe/documents",
        StandInReply::json(R"({"items":[{"uid":"50001"}],"total_available":2,"summary":{"aware":1},)"
                           R"("pdv_configurations":[{}],"numbering":[{}],"outside_summary":{"a":{}}})"));
    const auto result = runTask(client.dfeDocuments(7, {{"limit", "50000"}, {"q", "Laticinios Garanhuns"}}));
    ASSERT_TRUE(result);
    // A non-blank `q` is kept, and its space is sent as `%20`.
    EXPECT_EQ(server.lastRequest().query, "limit=50000&q=Laticinios%20Garanhuns");
    EXPECT_EQ(result->items.size(), 1);
    EXPECT_EQ(result->totalAvailable, 2);
    EXPECT_TRUE(result->pdvConfigurations.isEmpty());
    EXPECT_TRUE(result->numbering.isEmpty());
    EXPECT_TRUE(result->outsideSummary.isEmpty());
}

TEST_F(FiscalDocumentEndpoints, TheUidIsEncodedInsideThePath) {
    const std::string document = kCompany + "/nfe/documents/a%2Fb%20c";
    // All three routes are registered with the encoded uid, so a match also proves the client
    // encoded `a/b c` as one path segment.
    server.reply("GET", document + "/xml", StandInReply::json(R"({"xml":"<NFe/>\n"})"));
    server.reply("GET", document + "/events",
                 StandInReply::json(R"({"events":[{"id":9001,"event_type":"CC-e"}]})"));
    server.reply("POST", document + "/invalidate", StandInReply::json("{}"));

    const auto xml = runTask(client.fiscalDocumentXml(7, "a/b c"));
    ASSERT_TRUE(xml) << xml.error().message.toStdString();
    EXPECT_EQ(xml->xml, "<NFe/>\n");
    // The reply has no filename, so `documento.xml` is used.
    EXPECT_EQ(xml->filename, "documento.xml");
    const auto events = runTask(client.fiscalDocumentEvents(7, "a/b c"));
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 1);
    // `typeLabel` comes from the event's `event_type`.
    EXPECT_EQ((*events)[0].typeLabel, "CC-e");
    // The reason `" motivo "` is passed untrimmed; only the path is checked here, since the body
    // is covered by the next test.
    EXPECT_TRUE(runTask(client.invalidateFiscalDocument(7, "a/b c", " motivo ")));
    EXPECT_EQ(server.lastRequest().path, document + "/invalidate");
}

TEST_F(FiscalDocumentEndpoints, ActionBodiesAndSuccessTexts) {
    // Each case gives the endpoint, the call, the exact JSON body expected and the default success
    // text. Reasons, protocol, access key and XML are trimmed. In `justify` the series is trimmed,
    // but model and environment are sent as given.
    const std::string d = kCompany + "/nfe/documents/20118";
    const struct {
        const char* name;
        std::string path;
        std::function<QCoro::Task<Result<QString>>()> run;
        std::string body;
        QString successDefault;
    } cases[] = {
        {"invalidate", d + "/invalidate",
         [&] { return client.invalidateFiscalDocument(7, "20118", "  erro  "); }, R"({"reason":"erro"})",
         "Numeracao inutilizada."},
        {"confirm", d + "/confirm-invalidated",
         [&] { return client.confirmFiscalDocumentInvalidated(7, "20118", " 1262 ", " r "); },
         R"({"protocol":"1262","reason":"r"})", "Inutilizacao confirmada."},
        {"reprocess same key", d + "/reprocess",
         [&] { return client.reprocessFiscalDocument(7, "20118", false); }, R"({"mode":"same_key"})",
         "NFC-e regerada e reenfileirada."},
        {"reprocess new key", d + "/reprocess",
         [&] { return client.reprocessFiscalDocument(7, "20118", true); }, R"({"mode":"new_key"})",
         "NFC-e regerada e reenfileirada."},
        {"pdv number", d + "/request-pdv-number", [&] { return client.requestPdvFiscalNumber(7, "20118"); },
         "{}", "Solicitacao enviada ao PDV."},
        {"delete attempt", d + "/delete-attempt",
         [&] { return client.deleteFiscalErrorAttempt(7, "20118", "\tx\n"); }, R"({"reason":"x"})",
         "Tentativa fiscal excluida."},
        {"external xml", d + "/external-xml",
         [&] { return client.importFiscalDocumentExternalXml(7, "20118", "\n<nfeProc/>\n", " r "); },
         R"({"xml":"<nfeProc/>","reason":"r"})", "XML externo inserido."},
        {"recover", d + "/recover-xml", [&] { return client.recoverFiscalDocumentXml(7, "20118", " 2625 "); },
         R"({"access_key":"2625"})", "XML recuperado."},
        {"justify", kCompany + "/nfe/sequence-breaks/justify",
         [&] { return client.justifySequenceBreak(7, " 65 ", " production ", " 1 ", 4520, 4521, " pulo "); },
         R"({"model":" 65 ","environment":" production ","series":"1","number_from":4520,"number_to":4521,)"
         R"("reason":"pulo"})",
         "Quebra justificada."},
        {"range", kCompany + "/nfe/invalidations/range",
         [&] { return client.invalidateFiscalRange(7, "55", "homologation", "2", 10, 12, "r"); },
         R"({"model":"55","environment":"homologation","series":"2","number_from":10,"number_to":12,"reason":"r"})",
         "Faixa inutilizada."},
    };
    for (const auto& c : cases) {
        // `{"ok":true}` has no message, so the operation's default success text is returned.
        server.reply("POST", c.path, StandInReply::json(R"({"ok":true})"));
        auto result = runTask(c.run());
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(*result, c.successDefault) << c.name;
        EXPECT_EQ(server.lastRequest().path, c.path) << c.name;
        EXPECT_EQ(server.lastRequest().body, c.body) << c.name;

        // The server's own text wins, untrimmed, even when empty.
        server.reply("POST", c.path, StandInReply::json(R"({"message":" Feito "})"));
        result = runTask(c.run());
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(*result, " Feito ") << c.name;
        server.reply("POST", c.path, StandInReply::json(R"({"message":""})"));
        // `value_or("x")` would give `x` on failure, so an empty result proves success carrying
        // the empty server message.
        EXPECT_EQ(runTask(c.run()).value_or("x"), "") << c.name;
    }
}

TEST_F(FiscalDocumentEndpoints, FilesAreCheckedForTheirSignature) {
    const std::string danfe = kCompany + "/nfe/documents/20117/danfe";
    const std::string eventPdf = kCompany + "/nfe/events/9001/pdf";
    // The body starts with the `%PDF-` signature. The content type is changed to PDF, but the
    // cases below show the signature is what decides.
    StandInReply pdf = StandInReply::json("%PDF-1.4\n%%EOF\n");
    pdf.contentType = "application/pdf";
    server.reply("GET", danfe, pdf);
    auto bytes = runTask(client.fiscalDocumentDanfe(7, "20117"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "%PDF-1.4\n%%EOF\n");

    const struct {
        const char* name;
        StandInReply reply;
        QString expected;
    } cases[] = {
        {"JSON refusal with 200", StandInReply::json(R"({"ok":false,"message":"XML ainda nao autorizado."})"),
         "XML ainda nao autorizado."},
        {"JSON without message", StandInReply::json(R"({"ok":true})"), ""},
        {"HTML page with 200", StandInReply::html("<h1>Sessao expirada</h1>", 200),
         "A API retornou resposta tecnica: Sessao expirada"},
        {"empty 200 body", StandInReply::json(""), "A API retornou uma resposta invalida."},
        {"403 with message", StandInReply::json(R"({"message":"Sem permissao."})", 403), "Sem permissao."},
    };
    for (const auto& c : cases) {
        server.reply("GET", danfe, c.reply);
        // Both file endpoints get the same reply, so the same outcome rules are checked for the
        // DANFE and the event PDF.
        server.reply("GET", eventPdf, c.reply);
        bytes = runTask(client.fiscalDocumentDanfe(7, "20117"));
        ASSERT_FALSE(bytes) << c.name;
        EXPECT_EQ(bytes.error().message,
                  c.expected.isEmpty() ? "Nao foi possivel gerar a DANFE." : c.expected)
            << c.name;
        bytes = runTask(client.fiscalEventPdf(7, 9001));
        ASSERT_FALSE(bytes) << c.name;
        EXPECT_EQ(bytes.error().message,
                  c.expected.isEmpty() ? "Nao foi possivel gerar a impressao do evento." : c.expected)
            << c.name;
    }
}

TEST_F(FiscalDocumentEndpoints, AChunkedZipWithoutALengthReportsEveryChunk) {
    StandInReply reply;
    reply.contentType = "application/zip";
    // Sent as two chunks, 3 and 4 bytes long, with no length header. The pause between them makes
    // the client see them separately.
    reply.chunks = {"PK\x03",
                    "\x04"
                    "abc"};
    reply.chunkPause = std::chrono::milliseconds(60);
    server.reply("GET", kCompany + "/nfe/documents/xml-zip", reply);

    const auto package = runTask(client.fiscalDocumentsXmlZip(7, {{"date_from", "2025-03-01"}}, recorder()));
    ASSERT_TRUE(package) << package.error().message.toStdString();
    EXPECT_EQ((*package)->readAll().value(), QByteArray("PK\x03\x04"
                                                        "abc"));
    // The first two reports are 3 and 7 received with the total unknown. Then 7 of 7 is reported
    // twice: once when the transfer ends and once when the package is accepted.
    const std::vector<Call> expected = {{3, std::nullopt}, {7, std::nullopt}, {7, 7}, {7, 7}};
    EXPECT_EQ(calls, expected);
}

TEST_F(FiscalDocumentEndpoints, AZipWithALengthReportsItFromTheFirstChunk) {
    QByteArray body("PK\x03\x04");
    body += QByteArray(300000, 'x');
    // The body is 4 + 300000 = 300004 bytes. `json()` gives it a known length, which the client
    // reports as the total.
    StandInReply reply = StandInReply::json(body.toStdString());
    reply.contentType = "application/zip";
    server.reply("GET", kCompany + "/dfe/documents/xml-zip", reply);

    const auto package = runTask(client.dfeDocumentsXmlZip(7, {}, {}, recorder()));
    ASSERT_TRUE(package);
    EXPECT_EQ((*package)->readAll().value(), body);
    ASSERT_GE(calls.size(), 3u);
    for (const Call& call : calls)
        EXPECT_EQ(call.second, std::optional<qint64>(body.size()));
    EXPECT_EQ(calls.back().first, body.size());
    // Once per chunk, never once per byte.
    EXPECT_LT(calls.size(), 200u);
}

TEST_F(FiscalDocumentEndpoints, AZipReplyThatIsNoZipFailsWithTheServerText) {
    // The body is JSON instead of a zip, so it fails with the server's message.
    server.reply("GET", kCompany + "/nfe/documents/xml-zip",
                 StandInReply::json(R"({"ok":false,"message":"Nenhum XML no filtro."})"));
    auto bytes = runTask(client.fiscalDocumentsXmlZip(7, {}, recorder()));
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, "Nenhum XML no filtro.");
    ASSERT_FALSE(calls.empty());
    // The end-of-transfer report (received equal to total) still happens. The extra report on
    // success does not, because the package was refused.
    EXPECT_EQ(calls.back().first, calls.back().second);  // the end was reported, the success call was not
}

TEST_F(FiscalDocumentEndpoints, ZipQueryFromTheFiltersAndTheIds) {
    StandInReply zip = StandInReply::json("PK\x05\x06");
    zip.contentType = "application/zip";
    server.reply("GET", kCompany + "/nfe/documents/xml-zip", zip);
    server.reply("GET", kCompany + "/dfe/documents/xml-zip", zip);
    // `document_ids` already sits in the middle of the filters. The cases show what happens to it
    // when explicit ids are or are not passed.
    const QueryItems filters{{"date_from", "2025-03-01"}, {"document_ids", "1,2"}, {"limit", "50000"}};
    const struct {
        const char* name;
        QList<QString> ids;
        std::string query;
    } cases[] = {
        {"no ids keep the filters' value", {}, "date_from=2025-03-01&document_ids=1%2C2&limit=50000"},
        {"ids replace it in place",
         {"a/b c", "10231"},
         "date_from=2025-03-01&document_ids=a%2Fb%20c%2C10231&limit=50000"},
    };
    for (const auto& c : cases) {
        // The two zip calls take ids and filters in different argument orders, but produce the
        // same query.
        ASSERT_TRUE(runTask(client.fiscalDocumentsXmlZip(7, filters, recorder(), c.ids))) << c.name;
        EXPECT_EQ(server.lastRequest().query, c.query) << c.name;
        ASSERT_TRUE(runTask(client.dfeDocumentsXmlZip(7, c.ids, filters, recorder()))) << c.name;
        EXPECT_EQ(server.lastRequest().query, c.query) << c.name;
        // Both zip downloads are GET requests with the ids in the query, so the body stays empty.
        EXPECT_EQ(server.lastRequest().body, "") << c.name;
    }
    ASSERT_TRUE(runTask(client.fiscalDocumentsXmlZip(7, {{"limit", "1000"}}, recorder(), {"9"})));
    // When the filters have no `document_ids`, the ids are added after the existing pairs.
    EXPECT_EQ(server.lastRequest().query, "limit=1000&document_ids=9");
}

}  // namespace
