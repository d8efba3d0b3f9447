#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "stand_in_server.h"

namespace {

// Prefix shared by every path the server is told to answer.
const std::string kApi = "/api/ovrin-pradelso";
// Both fields carry blanks on each side; the expected bodies show the user name trimmed to
// "contabil.recife" while the password goes out as typed, " s3nha ".
const PradelsoApiClient::LegacyLogin kLogin{" contabil.recife ", " s3nha "};

class SpedLegacyEndpoints : public ::testing::Test {
protected:
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("tok");
    }
    // Dereferences the parse result directly, so every literal passed here must be valid JSON.
    static JsonNode parsedNode(const char* json) { return JsonNode::fromValue(*JsonValue::parse(json)); }

    StandInServer server;
    // The default URL is replaced in SetUp before any request is made.
    PradelsoApiClient client{"https://default.invalid"};
};

// Config values are read from the reply's nested objects, and "tables_ready" becomes a boolean.
TEST_F(SpedLegacyEndpoints, SpedConfigAndCompanyExport) {
    server.reply(
        "GET", kApi + "/companies/7/sped/config",
        StandInReply::json(
            R"({"settings":{"profile":"A"},"accountant":{"crc":"PE-012345/O-1"},"tables_ready":true})"));
    const auto config = runTask(client.spedConfig(7));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->settings["profile"].text(), "A");
    EXPECT_EQ(config->accountant["crc"].text(), "PE-012345/O-1");
    EXPECT_TRUE(config->tablesReady);

    server.reply(
        "POST", kApi + "/companies/7/sped/export",
        StandInReply::json(R"({"filename":"efd.txt","content_base64":"fDAwMDB8","warnings":[" w "]})"));
    // The settings and accountant nodes are sent untouched (" Ana " keeps its blanks, 1.0 stays
    // 1.0), followed by the source, an empty legacy object and "save_config":true.
    const auto result = runTask(client.exportSpedOutOnly(
        7, "2025-03-01", "2025-03-31", "ovrin", parsedNode(R"({"profile":"A","b":1.0})"),
        parsedNode(R"({"name":" Ana "})"), JsonNode::object()));
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(
        server.lastRequest().body,
        R"({"date_from":"2025-03-01","date_to":"2025-03-31","source":"ovrin","settings":{"profile":"A","b":1.0},)"
        R"("accountant":{"name":" Ana "},"legacy":{},"save_config":true})");
    // The reply's "content_base64" comes back decoded as bytes, and each warning is trimmed, so "
    // w " becomes "w".
    EXPECT_EQ(result->filename, "efd.txt");
    EXPECT_EQ(result->bytes, "|0000|");
    EXPECT_EQ(result->warnings, QList<QString>{"w"});
}

// Neither path carries a company id.
TEST_F(SpedLegacyEndpoints, AccountantAndLegacySpedHaveNoCompanyInThePath) {
    server.reply("GET", kApi + "/sped/accountant",
                 StandInReply::json(R"({"accountant":{"cpf":"52998224725"}})"));
    const auto accountant = runTask(client.spedAccountantConfig());
    ASSERT_TRUE(accountant);
    EXPECT_EQ(accountant->accountant["cpf"].text(), "52998224725");

    // An empty reply still succeeds: the filename falls back to "efd_saidas.txt" and the bytes are
    // empty.
    server.reply("POST", kApi + "/legacy-systems/sped/export", StandInReply::json("{}"));
    const auto result = runTask(
        client.exportLegacySpedOutOnly("2024-11-01", "2024-11-30", JsonNode::object(), JsonNode::object(),
                                       parsedNode(R"({"legacy_user":"u","source_types":["a"]})")));
    ASSERT_TRUE(result);
    // Unlike the company export, this body has no "source" and no "save_config".
    EXPECT_EQ(server.lastRequest().body,
              R"({"date_from":"2024-11-01","date_to":"2024-11-30","settings":{},)"
              R"("accountant":{},"legacy":{"legacy_user":"u","source_types":["a"]}})");
    EXPECT_EQ(result->filename, "efd_saidas.txt");
    EXPECT_TRUE(result->bytes.isEmpty());
}

// Both routes are registered so that each case can succeed and the recorded path shows which route
// was taken.
TEST_F(SpedLegacyEndpoints, SintegraPathAndBody) {
    server.reply("POST", kApi + "/legacy-systems/sintegra/export", StandInReply::json("{}"));
    server.reply("POST", kApi + "/companies/7/sintegra/export", StandInReply::json("{}"));
    const JsonNode filters = parsedNode(R"({"date_to":"2025-03-31","model":"55"})");
    const JsonNode legacy = parsedNode(R"({"legacy_user":"u","legacy_password":" p "})");
    const struct {
        const char* name;
        std::optional<qint64> companyId;
        std::optional<JsonNode> legacy;
        std::string path;
        std::string body;
    } cases[] = {
        {"legacy wins over the company", 7, legacy, kApi + "/legacy-systems/sintegra/export",
         R"({"filters":{"date_to":"2025-03-31","model":"55"},"date_from":null,"date_to":"2025-03-31",)"
         R"("legacy":{"legacy_user":"u","legacy_password":" p "}})"},
        {"legacy alone", std::nullopt, legacy, kApi + "/legacy-systems/sintegra/export",
         R"({"filters":{"date_to":"2025-03-31","model":"55"},"date_from":null,"date_to":"2025-03-31",)"
         R"("legacy":{"legacy_user":"u","legacy_password":" p "}})"},
        {"company", 7, std::nullopt, kApi + "/companies/7/sintegra/export",
         R"({"filters":{"date_to":"2025-03-31","model":"55"},"date_from":null,"date_to":"2025-03-31"})"},
    };
    for (const auto& c : cases) {
        const auto result = runTask(client.exportSintegra(filters, c.companyId, c.legacy));
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(server.lastRequest().path, c.path) << c.name;
        EXPECT_EQ(server.lastRequest().body, c.body) << c.name;
        // A reply without "filename" names a SINTEGRA file, not a SPED one.
        EXPECT_EQ(result->filename, "sintegra.txt") << c.name;
    }

    // Emptying the log lets the check below prove that the failing call sent nothing.
    server.clearRequests();
    // With neither a company nor legacy credentials, the call fails locally with its own message.
    const auto neither = runTask(client.exportSintegra(filters, std::nullopt, std::nullopt));
    ASSERT_FALSE(neither);
    EXPECT_EQ(neither.error().message, "Nao foi possivel gerar o SINTEGRA.");
    EXPECT_TRUE(server.requests().empty());
}

// A company id of 0 or below counts as absent, so the call goes to the path without a company, the
// same as std::nullopt.
TEST_F(SpedLegacyEndpoints, LegacyPathsFollowTheCompanyId) {
    const struct {
        std::optional<qint64> companyId;
        std::string path;
    } cases[] = {
        {std::nullopt, kApi + "/legacy-systems/auth"},
        {0, kApi + "/legacy-systems/auth"},
        {-4, kApi + "/legacy-systems/auth"},
        {12, kApi + "/companies/12/legacy-systems/auth"},
    };
    // Only the reply without a company carries a payload, which is read after the loop.
    server.reply("POST", kApi + "/legacy-systems/auth", StandInReply::json(R"({"legacy_user":{"id":88}})"));
    server.reply("POST", kApi + "/companies/12/legacy-systems/auth", StandInReply::json("{}"));
    for (const auto& c : cases) {
        // The source type " tolvar_nfe " reaches the body trimmed in every case.
        ASSERT_TRUE(runTask(client.validateLegacySystemAccess(c.companyId, kLogin, " tolvar_nfe ")));
        EXPECT_EQ(server.lastRequest().path, c.path);
        EXPECT_EQ(
            server.lastRequest().body,
            R"({"source_type":"tolvar_nfe","legacy_user":"contabil.recife","legacy_password":" s3nha "})");
    }
    // On success the result is the reply's JSON, so nested fields can be read from it.
    const auto payload = runTask(client.validateLegacySystemAccess(std::nullopt, kLogin, "tolvar_nfe"));
    ASSERT_TRUE(payload);
    EXPECT_EQ((*payload)["legacy_user"]["id"].integerValue(), 88);
}

// Every call here has a company id, so each goes under the company's path; the body starts with
// the login and then adds the fields of its own endpoint.
TEST_F(SpedLegacyEndpoints, LegacyBodies) {
    const std::string base = kApi + "/companies/12/legacy-systems";
    const std::string login = R"("legacy_user":"contabil.recife","legacy_password":" s3nha ")";
    const struct {
        const char* name;
        std::string path;
        std::function<QCoro::Task<Result<JsonValue>>()> run;
        std::string body;
    } cases[] = {
        {"documents", base + "/documents",
         [&] {
             // The document number is trimmed, and the empty "date_to" is still sent as an empty
             // string.
             return client.legacySystemDocuments(12, kLogin, "tolvar_nfe", " 11222333000181 ", "2024-11-01",
                                                 "");
         },
         R"({"source_type":"tolvar_nfe",)" + login +
             R"(,"legacy_company_document":"11222333000181","date_from":"2024-11-01","date_to":""})"},
        {"remove company", base + "/companies/remove",
         [&] { return client.removeLegacySystemCompany(12, kLogin, " 07526557000100 "); },
         "{" + login + R"(,"legacy_company_document":"07526557000100"})"},
        {"access request", base + "/access-requests",
         [&] {
             // Both the company document and the message are trimmed before sending.
             return client.createLegacySystemAccessRequest(12, kLogin, " 12ABC34501DE35 ",
                                                           " Preciso do acesso. ");
         },
         "{" + login + R"(,"company_document":"12ABC34501DE35","message":"Preciso do acesso."})"},
        {"access request check", base + "/access-requests/check",
         [&] { return client.checkLegacySystemAccessRequest(12, kLogin, "12ABC34501DE35"); },
         "{" + login + R"(,"company_document":"12ABC34501DE35"})"},
    };
    for (const auto& c : cases) {
        // Each case registers its own path; every reply returns the same message, which is read
        // back as a check that the payload is parsed.
        server.reply("POST", c.path, StandInReply::json(R"({"message":"m","companies":[]})"));
        const auto payload = runTask(c.run());
        ASSERT_TRUE(payload) << c.name;
        EXPECT_EQ((*payload)["message"].text(), "m") << c.name;
        EXPECT_EQ(server.lastRequest().body, c.body) << c.name;
    }
}

// Cases cover both reply shapes. A bare body is accepted only when it looks like XML and has a
// success status; it is trimmed and gets "documento_antigo.xml". A JSON reply prefers a "data"
// object holding the xml and filename, and otherwise uses the top-level "xml" with
// "documento.xml".
TEST_F(SpedLegacyEndpoints, LegacyXmlAcceptsABareXmlBody) {
    const std::string path = kApi + "/legacy-systems/documents/xml";
    const struct {
        const char* name;
        StandInReply reply;
        QString xml;
        QString filename;
        QString error;
    } cases[] = {
        {"bare XML with blanks", StandInReply::html("\n  <?xml version=\"1.0\"?><nfeProc/>\n\n", 200),
         "<?xml version=\"1.0\"?><nfeProc/>", "documento_antigo.xml", ""},
        {"bare XML, malformed UTF-8", StandInReply::html("<a>\xC3\x28</a>", 200),
         QString::fromUtf8("<a>\xEF\xBF\xBD(</a>"), "documento_antigo.xml", ""},
        {"XML body with status 500", StandInReply::html("<erro>Falha no banco PRADELSO_DB</erro>", 500), "",
         "", "A API retornou resposta tecnica: Falha no banco PRADELSO_DB"},
        {"text that is no XML", StandInReply::html("Erro interno", 200), "", "",
         "A API retornou resposta tecnica: Erro interno"},
        {"JSON with data",
         StandInReply::json(R"({"data":{"xml":"<a/>","filename":"nfe-3310.xml"},"xml":"<b/>"})"), "<a/>",
         "nfe-3310.xml", ""},
        {"JSON without data", StandInReply::json(R"({"data":[1],"xml":"<b/>"})"), "<b/>", "documento.xml",
         ""},
        {"JSON refusal", StandInReply::json(R"({"ok":false,"message":"Documento nao encontrado."})", 200), "",
         "", "Documento nao encontrado."},
        {"JSON array", StandInReply::json("[]"), "", "", "A API retornou uma resposta invalida."},
    };
    for (const auto& c : cases) {
        server.reply("POST", path, c.reply);
        // With no company id, every case goes to the path without a company.
        const auto result = runTask(client.legacySystemDocumentXml(std::nullopt, kLogin, "L-3310"));
        if (c.error.isEmpty()) {
            ASSERT_TRUE(result) << c.name << ": " << result.error().message.toStdString();
            EXPECT_EQ(result->xml, c.xml) << c.name;
            EXPECT_EQ(result->filename, c.filename) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().message, c.error) << c.name;
        }
    }
    // Every case sends the same request, so the body is checked once, after the loop; it holds the
    // login and document id with no source type.
    EXPECT_EQ(server.lastRequest().body,
              R"({"legacy_user":"contabil.recife","legacy_password":" s3nha ","document_id":"L-3310"})");
}

TEST_F(SpedLegacyEndpoints, LegacyDanfeAndZip) {
    StandInReply pdf = StandInReply::json("%PDF-1.7 x");
    pdf.contentType = "application/pdf";
    server.reply("POST", kApi + "/legacy-systems/documents/danfe", pdf);
    // A company id of 0 goes to the path without a company.
    const auto danfe = runTask(client.legacySystemDocumentDanfe(0, kLogin, "L-3310"));
    ASSERT_TRUE(danfe);
    EXPECT_EQ(*danfe, "%PDF-1.7 x");
    EXPECT_EQ(server.lastRequest().body,
              R"({"legacy_user":"contabil.recife","legacy_password":" s3nha ","document_id":"L-3310"})");
    // The same path answering with JSON is read as a refusal, and its message becomes the error.
    server.reply("POST", kApi + "/legacy-systems/documents/danfe",
                 StandInReply::json(R"({"message":"Sem DANFE no modulo antigo."})"));
    const auto refused = runTask(client.legacySystemDocumentDanfe(0, kLogin, "L-3310"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Sem DANFE no modulo antigo.");

    // The ZIP is sent in two chunks with no stated length, so progress cannot know the total until
    // the end.
    StandInReply zip;
    zip.contentType = "application/zip";
    zip.chunks = {"PK", "\x03\x04"};
    server.reply("POST", kApi + "/companies/12/legacy-systems/documents/xml-zip", zip);
    const std::string head =
        R"({"source_type":"tolvar_nfe","legacy_user":"contabil.recife","legacy_password":" s3nha ",)"
        R"("legacy_company_document":"11222333000181","date_from":"2024-11-01","date_to":"2024-11-30",)";
    const struct {
        bool structured;
        QList<QString> ids;
        std::string tail;
    } cases[] = {
        {true, {}, R"("structured":true,"document_ids":[]})"},
        {false, {"L-3310", "L-3311"}, R"("structured":false,"document_ids":["L-3310","L-3311"]})"},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<qint64, std::optional<qint64>>> calls;
        // The company document's trailing blank is trimmed in the body; the document ids come
        // after the progress callback, and an empty list is sent as [].
        const auto bytes = runTask(client.legacySystemDocumentsXmlZip(
            12, kLogin, "tolvar_nfe", "11222333000181 ", "2024-11-01", "2024-11-30", c.structured,
            [&](qint64 r, std::optional<qint64> t) {
                calls.push_back({r, t});
            },
            c.ids));
        ASSERT_TRUE(bytes) << bytes.error().message.toStdString();
        EXPECT_EQ((*bytes)->readAll().value(), QByteArray("PK\x03\x04"));
        EXPECT_EQ(server.lastRequest().method, "POST");
        // All the parameters travel in the body; the query string stays empty.
        EXPECT_EQ(server.lastRequest().query, "");
        EXPECT_EQ(server.lastRequest().body, head + c.tail);
        ASSERT_FALSE(calls.empty());
        // The last progress call reports all 4 bytes received, with 4 as the total.
        EXPECT_EQ(calls.back(), (std::pair<qint64, std::optional<qint64>>{4, 4}));
    }
}

}  // namespace
