/*
 * Checks the tax-review calls of PradelsoApiClient against a StandInServer that serves the fixture
 * files. For each call it checks the recorded method, the company-scoped path, the query or JSON
 * body and the bearer header, then how the reply is read into products, NCM info, audit entries or
 * sessions. The POST calls return Result<QString>, whose text is the reply's message or a default
 * of the operation. Several tests run a table of lambdas so that every call gets the same checks.
 * server.reply replaces the fixture answer for one method and path, and a later reply to the same
 * route replaces the earlier one.
 */
#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "stand_in_server.h"

namespace {

// Company 3's tax-review base; most calls pass company 3 and append a sub-path to this.
const std::string kTaxReview = "/api/ovrin-pradelso/companies/3/tax-review";

class TaxReviewEndpoints : public ::testing::Test {
protected:
    void SetUp() override {
        server.serveFixtures(OVRIN_TEST_FIXTURES);
        // Overrides the constructor's URL before any call, so requests reach the local server with
        // the token below.
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
};

TEST_F(TaxReviewEndpoints, ProductsSendTheCallersQueryAndReadTheSampleAnswer) {
    // Query items pass through as given: {limit, 1800} becomes limit=1800.
    const auto result = runTask(client.taxReviewProducts(3, {{"limit", "1800"}}));
    // gtest builds the streamed text only on failure, so error() is read only when the call
    // failed.
    ASSERT_TRUE(result) << result.error().message.toStdString();

    const RecordedRequest request = server.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, kTaxReview + "/products");
    EXPECT_EQ(request.query, "limit=1800");
    EXPECT_EQ(request.header("Authorization"), "Bearer T0k3n");

    // Each part of the sample answer lands in its own member: items, tax and reform profiles,
    // summary, catalogs and review sessions.
    ASSERT_EQ(result->items.size(), 4);
    EXPECT_EQ(result->items[1].name, "Refrigerante cola garrafa PET 2 L");
    EXPECT_EQ(result->items[1].cestCode, "0300700");
    EXPECT_TRUE(result->items[1].hasAlert());
    EXPECT_FALSE(result->items[3].isActive);
    EXPECT_EQ(result->taxProfiles.size(), 2);
    ASSERT_EQ(result->reformProfiles.size(), 2);
    EXPECT_EQ(result->reformProfiles[0].type, TaxRuleType::Reform);
    EXPECT_DOUBLE_EQ(result->reformProfiles[0].ibsReductionRate, 60);
    EXPECT_EQ(result->summary.value("total"), 4);
    // The keys are compared as an ordered list, so the catalog must yield 102, 500, 40 in exactly
    // this order.
    EXPECT_EQ(result->catalogs.icmsForMode("current").keys(), (QList<QString>{"102", "500", "40"}));
    EXPECT_EQ(result->reviewSessions.size(), 2);
}

TEST_F(TaxReviewEndpoints, ProductsKeepTheQueryOrderAndEncodeIt) {
    // The caller's order is kept, not sorted; "pao frances" goes as pao%20frances and "5405+6404"
    // as 5405%2B6404.
    const QueryItems query{
        {"q", "pao frances"}, {"ncm_status", "attention"}, {"cfop", "5405+6404"}, {"limit", "200"}};
    ASSERT_TRUE(runTask(client.taxReviewProducts(7, query)));
    // The company id given to the call is the one in the path, here 7 instead of 3.
    EXPECT_EQ(server.lastRequest().path, "/api/ovrin-pradelso/companies/7/tax-review/products");
    EXPECT_EQ(server.lastRequest().query, "q=pao%20frances&ncm_status=attention&cfop=5405%2B6404&limit=200");
}

TEST_F(TaxReviewEndpoints, NcmLookupSendsTheTrimmedCode) {
    // The code is trimmed before it becomes the query: " 22021000 " gives code=22021000.
    const auto info = runTask(client.taxReviewNcmLookup(" 22021000 ", 3));
    ASSERT_TRUE(info);
    EXPECT_EQ(server.lastRequest().path, kTaxReview + "/ncm");
    EXPECT_EQ(server.lastRequest().query, "code=22021000");
    EXPECT_EQ(info->statusLabel, "Vigente");
    EXPECT_TRUE(info->isValid());

    // With ncm a bare string rather than an object, the call still succeeds but yields an info
    // with an empty code that isValid rejects.
    server.reply("GET", kTaxReview + "/ncm", StandInReply::json(R"({"ok":true,"ncm":"22021000"})"));
    const auto none = runTask(client.taxReviewNcmLookup("22021000", 3));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->code, "");
    EXPECT_FALSE(none->isValid());
}

TEST_F(TaxReviewEndpoints, PostsSendTheirBodiesInOrder) {
    // Fields go out exactly as built, icms_rate 0.0 included with its decimal.
    JsonNode fields =
        JsonNode::object({{"cfop_inside_state", "5405"}, {"icms_code", "500"}, {"icms_rate", 0.0}});
    // The name keeps its spaces because saveTaxReviewRule sends the rule object unchanged, unlike
    // the trimmed reason of the bulk update.
    JsonNode rule = JsonNode::object({{"id", 0}, {"name", " Revenda tributada "}, {"icms_mode", "csosn"}});
    // The session call takes checked first, then company, product ids and session id: (false, 3,
    // {}, 5) posts to /reviews/5/mark with an empty id list and checked false.
    const struct {
        const char* name;
        std::function<Result<QString>()> run;
        std::string path;
        std::string body;
    } cases[] = {
        {"reviewed",
         [&] {
             // Marking as reviewed sends the ids followed by an empty notes string.
             return runTask(client.markTaxReviewProductsReviewed(3, {1, 2}));
         },
         "/product-review", R"({"product_ids":[1,2],"notes":""})"},
        {"bulk update",
         [&] {
             // The reason "  Ajuste de ST \n" is trimmed to "Ajuste de ST", and the fields object
             // sits between product_ids and reason.
             return runTask(client.updateTaxReviewProducts(3, fields, {101, 104}, "  Ajuste de ST \n"));
         },
         "/bulk-update",
         R"({"product_ids":[101,104],"fields":{"cfop_inside_state":"5405","icms_code":"500","icms_rate":0.0},)"
         R"("reason":"Ajuste de ST"})"},
        {"rule sent unchanged", [&] { return runTask(client.saveTaxReviewRule(3, rule)); }, "/rules",
         R"({"id":0,"name":" Revenda tributada ","icms_mode":"csosn"})"},
        {"session marks", [&] { return runTask(client.markTaxReviewSessionProducts(false, 3, {}, 5)); },
         "/reviews/5/mark", R"({"product_ids":[],"checked":false})"},
    };
    // Every case gets the same four checks; c.name labels any failure.
    for (const auto& c : cases) {
        const auto result = c.run();
        ASSERT_TRUE(result) << c.name << ": " << result.error().message.toStdString();
        const RecordedRequest request = server.lastRequest();
        EXPECT_EQ(request.method, "POST") << c.name;
        EXPECT_EQ(request.path, kTaxReview + c.path) << c.name;
        EXPECT_EQ(request.body, c.body) << c.name;
        EXPECT_EQ(request.header("Authorization"), "Bearer T0k3n") << c.name;
    }
}

// For each POST, message:null under ok:true gives the operation's default text, while any message
// string is returned exactly, spaces and empty string included.
TEST_F(TaxReviewEndpoints, MessageOrTheOperationsOwnText) {
    const struct {
        const char* name;
        std::string path;
        std::function<Result<QString>()> run;
        QString defaultText;
    } cases[] = {
        {"reviewed", "/product-review", [&] { return runTask(client.markTaxReviewProductsReviewed(3, {1})); },
         "Produtos revisados."},
        {"bulk", "/bulk-update",
         [&] { return runTask(client.updateTaxReviewProducts(3, JsonNode::object(), {1}, "")); },
         "Alteracao em lote aplicada."},
        {"rule", "/rules", [&] { return runTask(client.saveTaxReviewRule(3, JsonNode::object())); },
         "Regra tributaria salva."},
        {"mark", "/reviews/9/mark",
         [&] { return runTask(client.markTaxReviewSessionProducts(true, 3, {1}, 9)); },
         "Conferencia atualizada."},
    };
    for (const auto& c : cases) {
        server.reply("POST", kTaxReview + c.path, StandInReply::json(R"({"ok":true,"message":null})"));
        // value_or("failed") turns an error into a text that matches no expected one.
        EXPECT_EQ(c.run().value_or("failed"), c.defaultText) << c.name;
        // The server's text is passed on as written, even when empty.
        server.reply("POST", kTaxReview + c.path, StandInReply::json(R"({"message":" Feito "})"));
        EXPECT_EQ(c.run().value_or("failed"), " Feito ") << c.name;
        server.reply("POST", kTaxReview + c.path, StandInReply::json(R"({"message":""})"));
        EXPECT_EQ(c.run().value_or("failed"), "") << c.name;
    }
}

// product_id is sent only for an id above zero; no value, 0 and -4 all send an empty query.
TEST_F(TaxReviewEndpoints, AuditAsksForOneProductOnlyAboveZero) {
    const struct {
        std::optional<qint64> productId;
        std::string query;
    } cases[] = {{std::nullopt, ""}, {0, ""}, {-4, ""}, {104, "product_id=104"}};
    for (const auto& c : cases) {
        const auto entries = runTask(client.taxReviewAudit(3, c.productId));
        ASSERT_TRUE(entries);
        EXPECT_EQ(server.lastRequest().path, kTaxReview + "/audit");
        EXPECT_EQ(server.lastRequest().query, c.query) << c.productId.value_or(-99);
        ASSERT_EQ(entries->size(), 3);
        // Each entry keeps its own fields, and an entry without any gives an empty list rather
        // than failing the read.
        EXPECT_EQ(entries->first().fields.size(), 3);
        EXPECT_TRUE(entries->last().fields.isEmpty());
    }
}

TEST_F(TaxReviewEndpoints, CreateSessionGivesNoneWithoutASessionObject) {
    // The session name is trimmed before it is sent.
    const auto created = runTask(client.createTaxReviewSession(3, "  Conferencia junho/2025 "));
    ASSERT_TRUE(created);
    EXPECT_EQ(server.lastRequest().body, R"({"name":"Conferencia junho/2025"})");
    ASSERT_TRUE(created->has_value());
    EXPECT_EQ((*created)->id, 6);
    EXPECT_EQ((*created)->statusLabel, "Em andamento");

    // A reply whose session is missing, an array or null is still a success, with an empty
    // optional.
    for (const char* body : {R"({"ok":true})", R"({"session":[6]})", R"({"session":null})"}) {
        server.reply("POST", kTaxReview + "/reviews", StandInReply::json(body));
        const auto none = runTask(client.createTaxReviewSession(3, "x"));
        ASSERT_TRUE(none) << body;
        EXPECT_FALSE(none->has_value()) << body;
    }
}

// HTTP 500, 404, 422, 403 and 409 and ok:false each give the operation's own text; message:null
// under 400 counts as no message.
TEST_F(TaxReviewEndpoints, FailuresUseEachOperationsFallback) {
    auto errorOf = [](const auto& result) { return result ? QString("no error") : result.error().message; };
    server.reply("GET", kTaxReview + "/products", StandInReply::json("{}", 500));
    server.reply("GET", kTaxReview + "/ncm", StandInReply::json("{}", 404));
    server.reply("POST", kTaxReview + "/product-review", StandInReply::json(R"({"ok":false})"));
    server.reply("POST", kTaxReview + "/bulk-update", StandInReply::json("{}", 422));
    server.reply("POST", kTaxReview + "/rules", StandInReply::json(R"({"message":null})", 400));
    server.reply("GET", kTaxReview + "/audit", StandInReply::json("{}", 403));
    server.reply("POST", kTaxReview + "/reviews", StandInReply::json("{}", 500));
    server.reply("POST", kTaxReview + "/reviews/5/mark", StandInReply::json("{}", 409));

    EXPECT_EQ(errorOf(runTask(client.taxReviewProducts(3, {}))),
              "Nao foi possivel conferir a tributacao dos produtos.");
    EXPECT_EQ(errorOf(runTask(client.taxReviewNcmLookup("1", 3))),
              "Nao foi possivel validar o NCM informado.");
    EXPECT_EQ(errorOf(runTask(client.markTaxReviewProductsReviewed(3, {1}))),
              "Nao foi possivel marcar produtos como revisados.");
    EXPECT_EQ(errorOf(runTask(client.updateTaxReviewProducts(3, JsonNode::object(), {1}, "x"))),
              "Nao foi possivel aplicar a alteracao em lote.");
    EXPECT_EQ(errorOf(runTask(client.saveTaxReviewRule(3, JsonNode::object()))),
              "Nao foi possivel salvar a regra tributaria.");
    EXPECT_EQ(errorOf(runTask(client.taxReviewAudit(3, std::nullopt))),
              "Nao foi possivel carregar a auditoria tributaria.");
    EXPECT_EQ(errorOf(runTask(client.createTaxReviewSession(3, "x"))),
              "Nao foi possivel iniciar a conferencia tributaria.");
    EXPECT_EQ(errorOf(runTask(client.markTaxReviewSessionProducts(true, 3, {1}, 5))),
              "Nao foi possivel marcar a conferencia dos produtos.");
}

TEST_F(TaxReviewEndpoints, ServerMessageAndHtmlPagesReachTheUser) {
    server.reply("GET", kTaxReview + "/products",
                 StandInReply::json(R"({"ok":false,"message":"Empresa sem permissao para a conferencia."})"));
    const auto refused = runTask(client.taxReviewProducts(3, {{"limit", "1800"}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Empresa sem permissao para a conferencia.");

    // An HTML error page gives a fixed prefix followed by the page's text without tags: "<h1>502
    // Bad Gateway</h1>" ends as "...: 502 Bad Gateway".
    server.reply("GET", kTaxReview + "/products", StandInReply::html("<h1>502 Bad Gateway</h1>", 502));
    const auto gateway = runTask(client.taxReviewProducts(3, {}));
    ASSERT_FALSE(gateway);
    EXPECT_EQ(gateway.error().message, "A API retornou resposta tecnica: 502 Bad Gateway");
}

}  // namespace
