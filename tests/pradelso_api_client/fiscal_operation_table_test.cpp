// Every fiscal, SPED and legacy operation against the same hostile and canned replies.
#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "stand_in_server.h"

namespace {

// Path prefix every operation's route starts with on the server.
const std::string kApi = "/api/ovrin-pradelso";
// Legacy-system login passed to every legacy operation.
const PradelsoApiClient::LegacyLogin kLogin{"contabil.recife", "s3nha"};

// The outcome of an operation, whatever its result type: empty text for success.
template <typename T>
QString outcome(QCoro::Task<Result<T>> task) {
    // `runTask` drives the coroutine to completion. Failure gives the error's message, and success
    // gives an empty string, so any result type compares as text.
    auto result = runTask(std::move(task));
    return result ? QString() : result.error().message;
}

// One table row: the route the operation must hit, the text it falls back to when the server gives
// none, and a call that returns its outcome.
struct Operation {
    const char* name;
    std::string method;
    std::string path;
    QString fallback;
    std::function<QString(PradelsoApiClient&)> run;
};

// Builds the table. The legacy routes in `l` carry `/companies/<id>` only when `legacyCompany` is
// set. The query and the no-op progress callback are captured by value in the lambdas that use
// them.
std::vector<Operation> operations(std::optional<qint64> legacyCompany) {
    const std::string c = kApi + "/companies/7";
    const std::string d = c + "/nfe/documents/10231";
    const std::string l =
        kApi + (legacyCompany ? "/companies/" + std::to_string(*legacyCompany) : "") + "/legacy-systems";
    // Progress is ignored here, since the reports are checked in the endpoint tests.
    const auto progress = [](qint64, std::optional<qint64>) {};
    const QueryItems query{{"limit", "1000"}};
    return {
        {"fiscalDocuments", "GET", c + "/nfe/documents", "Nao foi possivel listar notas.",
         [=](PradelsoApiClient& a) { return outcome(a.fiscalDocuments(7, query)); }},
        {"dfeDocuments", "GET", c + "/dfe/documents", "Nao foi possivel listar as notas destinadas.",
         [=](PradelsoApiClient& a) { return outcome(a.dfeDocuments(7, query)); }},
        {"fiscalDocumentXml", "GET", d + "/xml", "Nao foi possivel carregar o XML.",
         [](PradelsoApiClient& a) { return outcome(a.fiscalDocumentXml(7, "10231")); }},
        {"fiscalDocumentDanfe", "GET", d + "/danfe", "Nao foi possivel gerar a DANFE.",
         [](PradelsoApiClient& a) { return outcome(a.fiscalDocumentDanfe(7, "10231")); }},
        {"fiscalDocumentEvents", "GET", d + "/events", "Nao foi possivel carregar os eventos.",
         [](PradelsoApiClient& a) { return outcome(a.fiscalDocumentEvents(7, "10231")); }},
        {"fiscalEventXml", "GET", c + "/nfe/events/9001/xml", "Nao foi possivel carregar o XML do evento.",
         [](PradelsoApiClient& a) { return outcome(a.fiscalEventXml(7, 9001)); }},
        {"fiscalEventPdf", "GET", c + "/nfe/events/9001/pdf", "Nao foi possivel gerar a impressao do evento.",
         [](PradelsoApiClient& a) { return outcome(a.fiscalEventPdf(7, 9001)); }},
        {"fiscalDocumentsXmlZip", "GET", c + "/nfe/documents/xml-zip",
         "Nao foi possivel baixar o pacote de XMLs.",
         [=](PradelsoApiClient& a) { return outcome(a.fiscalDocumentsXmlZip(7, query, progress)); }},
        {"dfeDocumentsXmlZip", "GET", c + "/dfe/documents/xml-zip",
         "Nao foi possivel baixar o pacote de XMLs destinados.",
         [=](PradelsoApiClient& a) { return outcome(a.dfeDocumentsXmlZip(7, {"50001"}, query, progress)); }},
        {"invalidateFiscalDocument", "POST", d + "/invalidate", "Nao foi possivel inutilizar a numeracao.",
         [](PradelsoApiClient& a) { return outcome(a.invalidateFiscalDocument(7, "10231", "r")); }},
        {"confirmFiscalDocumentInvalidated", "POST", d + "/confirm-invalidated",
         "Nao foi possivel confirmar a inutilizacao.",
         [](PradelsoApiClient& a) {
             // Each row's lambda takes the client by reference, so one fixture client serves the
             // whole table.
             return outcome(a.confirmFiscalDocumentInvalidated(7, "10231", "p", "r"));
         }},
        {"reprocessFiscalDocument", "POST", d + "/reprocess",
         "Nao foi possivel regerar e reenfileirar a NFC-e.",
         [](PradelsoApiClient& a) { return outcome(a.reprocessFiscalDocument(7, "10231", true)); }},
        {"requestPdvFiscalNumber", "POST", d + "/request-pdv-number",
         "Nao foi possivel solicitar novo numero ao PDV.",
         [](PradelsoApiClient& a) { return outcome(a.requestPdvFiscalNumber(7, "10231")); }},
        {"deleteFiscalErrorAttempt", "POST", d + "/delete-attempt",
         "Nao foi possivel excluir a tentativa fiscal.",
         [](PradelsoApiClient& a) { return outcome(a.deleteFiscalErrorAttempt(7, "10231", "r")); }},
        {"importFiscalDocumentExternalXml", "POST", d + "/external-xml",
         "Nao foi possivel inserir o XML externo.",
         [](PradelsoApiClient& a) {
             return outcome(a.importFiscalDocumentExternalXml(7, "10231", "<a/>", "r"));
         }},
        {"recoverFiscalDocumentXml", "POST", d + "/recover-xml", "Nao foi possivel recuperar o XML.",
         [](PradelsoApiClient& a) { return outcome(a.recoverFiscalDocumentXml(7, "10231", "2625")); }},
        {"justifySequenceBreak", "POST", c + "/nfe/sequence-breaks/justify",
         "Nao foi possivel justificar a quebra.",
         [](PradelsoApiClient& a) {
             return outcome(a.justifySequenceBreak(7, "65", "production", "1", 1, 2, "r"));
         }},
        {"invalidateFiscalRange", "POST", c + "/nfe/invalidations/range",
         "Nao foi possivel inutilizar a faixa.",
         [](PradelsoApiClient& a) {
             return outcome(a.invalidateFiscalRange(7, "65", "production", "1", 1, 2, "r"));
         }},
        {"spedConfig", "GET", c + "/sped/config", "Nao foi possivel carregar a configuracao SPED.",
         [](PradelsoApiClient& a) { return outcome(a.spedConfig(7)); }},
        {"exportSpedOutOnly", "POST", c + "/sped/export", "Nao foi possivel gerar o SPED de saidas.",
         [](PradelsoApiClient& a) {
             // The three `JsonNode::object()` arguments are empty objects, enough for the call to
             // be sent.
             return outcome(a.exportSpedOutOnly(7, "2025-03-01", "2025-03-31", "ovrin", JsonNode::object(),
                                                JsonNode::object(), JsonNode::object()));
         }},
        {"exportSintegra company", "POST", c + "/sintegra/export", "Nao foi possivel gerar o SINTEGRA.",
         [](PradelsoApiClient& a) { return outcome(a.exportSintegra(JsonNode::object(), 7, std::nullopt)); }},
        {"exportSintegra legacy", "POST", kApi + "/legacy-systems/sintegra/export",
         "Nao foi possivel gerar o SINTEGRA.",
         [](PradelsoApiClient& a) {
             // With no company id, `exportSintegra` uses the legacy route, while `exportSintegra
             // company` above uses the company route.
             return outcome(a.exportSintegra(JsonNode::object(), std::nullopt, JsonNode::object()));
         }},
        {"spedAccountantConfig", "GET", kApi + "/sped/accountant",
         "Nao foi possivel carregar o cadastro do contabilista.",
         [](PradelsoApiClient& a) { return outcome(a.spedAccountantConfig()); }},
        {"exportLegacySpedOutOnly", "POST", kApi + "/legacy-systems/sped/export",
         "Nao foi possivel gerar o SPED de saidas do modulo antigo.",
         [](PradelsoApiClient& a) {
             return outcome(a.exportLegacySpedOutOnly("2024-11-01", "2024-11-30", JsonNode::object(),
                                                      JsonNode::object(), JsonNode::object()));
         }},
        {"validateLegacySystemAccess", "POST", l + "/auth",
         "Nao foi possivel validar o acesso ao sistema antigo.",
         [=](PradelsoApiClient& a) {
             return outcome(a.validateLegacySystemAccess(legacyCompany, kLogin, "t"));
         }},
        {"legacySystemDocuments", "POST", l + "/documents",
         "Nao foi possivel consultar as notas do sistema antigo.",
         [=](PradelsoApiClient& a) {
             return outcome(a.legacySystemDocuments(legacyCompany, kLogin, "t", "11222333000181", "", ""));
         }},
        {"legacySystemDocumentXml", "POST", l + "/documents/xml",
         "Nao foi possivel carregar o XML do sistema antigo.",
         [=](PradelsoApiClient& a) {
             return outcome(a.legacySystemDocumentXml(legacyCompany, kLogin, "L-3310"));
         }},
        {"legacySystemDocumentDanfe", "POST", l + "/documents/danfe",
         "Nao foi possivel gerar a DANFE oficial do sistema antigo.",
         [=](PradelsoApiClient& a) {
             return outcome(a.legacySystemDocumentDanfe(legacyCompany, kLogin, "L-3310"));
         }},
        {"legacySystemDocumentsXmlZip", "POST", l + "/documents/xml-zip",
         "Nao foi possivel baixar o pacote de XMLs antigos.",
         [=](PradelsoApiClient& a) {
             return outcome(a.legacySystemDocumentsXmlZip(legacyCompany, kLogin, "t", "11222333000181", "",
                                                          "", true, progress));
         }},
        {"removeLegacySystemCompany", "POST", l + "/companies/remove",
         "Nao foi possivel remover a empresa do usuario antigo.",
         [=](PradelsoApiClient& a) {
             return outcome(a.removeLegacySystemCompany(legacyCompany, kLogin, "11222333000181"));
         }},
        {"createLegacySystemAccessRequest", "POST", l + "/access-requests",
         "Nao foi possivel enviar a solicitacao de acesso.",
         [=](PradelsoApiClient& a) {
             return outcome(a.createLegacySystemAccessRequest(legacyCompany, kLogin, "12ABC34501DE35", "m"));
         }},
        {"checkLegacySystemAccessRequest", "POST", l + "/access-requests/check",
         "Nao foi possivel validar o CPF/CNPJ no sistema antigo.",
         [=](PradelsoApiClient& a) {
             return outcome(a.checkLegacySystemAccessRequest(legacyCompany, kLogin, "12ABC34501DE35"));
         }},
    };
}

// Points one client at a local server and runs table rows against it.
class FiscalOperationTable : public ::testing::Test {
protected:
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("tok");
    }
    // Every operation answered with the same reply; each operation's outcome.
    void expectEvery(const StandInReply& reply, const std::function<QString(const Operation&)>& expected) {
        for (const Operation& op : operations(std::nullopt)) {
            server.reply(op.method, op.path, reply);
            // Clearing before each call makes the count below refer to this operation only.
            server.clearRequests();
            EXPECT_EQ(op.run(client), expected(op)) << op.name;
            // Exactly one request reaches the route, so the reply causes no retry or follow-up
            // call.
            EXPECT_EQ(server.requestsTo(op.method, op.path).size(), 1u) << op.name;
        }
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
};

TEST_F(FiscalOperationTable, EachOperationHasItsOwnFallbackText) {
    // An `ok:false` with no message gives each operation its own fallback, whatever the error
    // status.
    for (const int status : {400, 404, 500}) {
        expectEvery(StandInReply::json(R"({"ok":false})", status),
                    [](const Operation& op) { return op.fallback; });
    }
    // A null message and a blank technical text count as absent, so the fallback is used here too.
    expectEvery(StandInReply::json(R"({"message":null,"technical_message":"  "})", 422),
                [](const Operation& op) { return op.fallback; });
}

TEST_F(FiscalOperationTable, BodiesThatAreNotAJsonObject) {
    const struct {
        const char* name;
        StandInReply reply;
        // File operations are included. A body that is not a JSON object gives the same texts for
        // them as for JSON operations.
        QString expected;
    } cases[] = {
        {"JSON array", StandInReply::json("[{\"ok\":true}]"), "A API retornou uma resposta invalida."},
        {"JSON number", StandInReply::json("42", 500), "A API retornou uma resposta invalida."},
        {"empty body", StandInReply::json("", 502), "A API retornou uma resposta invalida."},
        {"HTML error page", StandInReply::html("<html><h1>504 Gateway Time-out</h1></html>", 504),
         "A API retornou resposta tecnica: 504 Gateway Time-out"},
    };
    for (const auto& c : cases) {
        // Tags each failure with the case name, since `expectEvery` already tags it with the
        // operation.
        SCOPED_TRACE(c.name);
        expectEvery(c.reply, [&](const Operation&) { return c.expected; });
    }
}

TEST_F(FiscalOperationTable, MissingNullAndWrongTypedKeysNeverFailAJsonOperation) {
    // Every key the JSON operations read has the wrong type or is null. Each operation must still
    // succeed, with that key treated as empty.
    const char* hostile =
        R"({"items":"x","total_available":{"a":1},"pdv_configurations":{},"summary":[1],"numbering":[null,3],)"
        R"("outside_summary":"x","events":5,"xml":null,"filename":7,"settings":"x","accountant":[],)"
        R"("tables_ready":null,"content_base64":12,"summary_x":null,"warnings":{},"data":[1],"message":null})";
    for (const Operation& op : operations(std::nullopt)) {
        // DANFE, PDF and zip routes are recognised by their path endings.
        const bool file =
            op.path.ends_with("/danfe") || op.path.ends_with("/pdf") || op.path.ends_with("/xml-zip");
        if (file)
            continue;  // files are judged by their signature, covered elsewhere
        server.reply(op.method, op.path, StandInReply::json(hostile));
        EXPECT_EQ(op.run(client), "") << op.name;
        // An empty object must also succeed, so every key is optional.
        server.reply(op.method, op.path, StandInReply::json("{}"));
        EXPECT_EQ(op.run(client), "") << op.name;
    }
}

TEST_F(FiscalOperationTable, EveryOperationWorksAgainstTheSampleFixtures) {
    // `OVRIN_TEST_FIXTURES` is a build-time macro giving the directory the server answers from.
    server.serveFixtures(OVRIN_TEST_FIXTURES);
    // Each operation is run once without a legacy company and once with company 12, so both legacy
    // route forms are served by the fixtures.
    for (const std::optional<qint64> legacyCompany : {std::optional<qint64>(), std::optional<qint64>(12)}) {
        for (const Operation& op : operations(legacyCompany)) {
            server.clearRequests();
            EXPECT_EQ(op.run(client), "") << op.name;
            EXPECT_EQ(server.requestsTo(op.method, op.path).size(), 1u) << op.name;
        }
    }

    const auto list = runTask(client.fiscalDocuments(7, {{"limit", "1000"}}));
    ASSERT_TRUE(list);
    // In the fixture list, the available total equals the number of items returned.
    EXPECT_EQ(list->totalAvailable, list->items.size());
    ASSERT_GE(list->numbering.size(), 1);
    ASSERT_GE(list->numbering[0].gaps.size(), 1);
    // The fixture's first gap gives the same `4520-4521` label as the hand-written reply in the
    // endpoint tests.
    EXPECT_EQ(list->numbering[0].gaps[0].rangeLabel(), "4520-4521");
    const auto danfe = runTask(client.fiscalDocumentDanfe(7, "20117"));
    ASSERT_TRUE(danfe);
    // The fixture DANFE passes the signature check, so its bytes start with `%PDF-`.
    EXPECT_TRUE(danfe->startsWith("%PDF-"));
    const auto sped = runTask(client.exportSpedOutOnly(
        7, "2025-03-01", "2025-03-31", "ovrin", JsonNode::object(), JsonNode::object(), JsonNode::object()));
    ASSERT_TRUE(sped);
    // The SPED export returns the file's bytes, and the fixture's text starts with `|0000|`.
    EXPECT_TRUE(sped->bytes.startsWith("|0000|"));
}

}  // namespace
