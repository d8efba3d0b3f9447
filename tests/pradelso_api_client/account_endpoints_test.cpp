/*
 * Drives the account and company endpoints of PradelsoApiClient against a local StandInServer,
 * checking both what is sent (method, path, exact JSON body, headers) and how each reply becomes a
 * result, an error or a stored token. The fixture gives every test a fresh server and a client
 * aimed at a reserved .invalid default address, so each call either passes the server's base URL
 * itself (login, registration) or sets it first with setBaseUrl. runTask waits for each
 * asynchronous operation and returns a result whose error carries the user-facing message. The
 * client's token is state shared across calls: login replaces it, logout clears it, and later
 * requests send it as a Bearer header.
 */
#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "stand_in_server.h"

namespace {

const std::string kLogin = "/api/ovrin-pradelso/login";
// The token is padded with spaces to show it gets trimmed; companies holds one record and one
// non-object entry, and items holds a record, to show which key login reads.
const char* kGoodLogin =
    R"({"ok":true,"token":" T0k3n ","user":{"id":5,"name":"Ana","profile":"Company_Admin","email":"ana@x.com"},)"
    R"("companies":[{"id":7,"name":"Loja A"},"not an object"],"items":[{"id":99}]})";

class AccountEndpoints : public ::testing::Test {
protected:
    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
};

TEST_F(AccountEndpoints, LoginSendsTheExactBodyAndThenUsesTheToken) {
    server.reply("POST", kLogin, StandInReply::json(kGoodLogin));
    server.reply("GET", "/api/ovrin-pradelso/companies", StandInReply::json(R"({"items":[]})"));
    // A stale token that must not be sent with the login and must not survive it.
    client.setToken("stale");
    // The address carries spaces and extra slashes; the client must strip them so that its stored
    // base URL equals the server's.
    const QString address = QStringLiteral("  http://127.0.0.1:%1// ").arg(server.port());

    const auto result = runTask(client.login(address, " ana@x.com ", " pw "));
    ASSERT_TRUE(result) << result.error().message.toStdString();

    const RecordedRequest login = server.lastRequest();
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.path, kLogin);
    // The identifier is trimmed but the password is sent exactly as given, and app, version, build
    // and channel follow in a fixed order, so the body can be compared as one exact string.
    EXPECT_EQ(login.body, R"({"identifier":"ana@x.com","password":" pw ","app":"ovrin-pradelso",)"
                          R"("version":"0.1.11","build":117,"channel":"homologacao"})");
    EXPECT_EQ(login.header("Accept"), "application/json");
    EXPECT_EQ(login.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(login.header("X-Ovrin-Pradelso-Version"), "0.1.11");
    EXPECT_EQ(login.header("X-Ovrin-Pradelso-Build"), "117");
    EXPECT_FALSE(login.hasHeader("Authorization"));

    EXPECT_EQ(client.baseUrl(), server.baseUrl());
    EXPECT_EQ(result->token, "T0k3n");
    EXPECT_EQ(result->user.id, 5);
    EXPECT_EQ(result->user.name, "Ana");
    ASSERT_EQ(result->companies.size(), 2);  // "items" is not read; a non-object is a default record
    EXPECT_EQ(result->companies[0].id, 7);
    EXPECT_EQ(result->companies[1].id, 0);

    // This authenticated call shows that login stored the trimmed token and now sends it.
    ASSERT_TRUE(runTask(client.companies()));
    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer T0k3n");
}

// Before each case the token is set to "earlier", so tokenAfter shows whether a failed login keeps
// the old token or has already cleared it. A blank token or an HTTP error keeps it. A refused
// profile clears it, including a user that is not an object and so has no profile. A failure with
// no message gives the fixed fallback text.
TEST_F(AccountEndpoints, LoginFailures) {
    const struct {
        const char* name;
        StandInReply reply;
        QString expected;
        QString tokenAfter;
    } cases[] = {
        {"blank token", StandInReply::json(R"({"token":"   ","user":{"profile":"pradelso"}})"),
         "A API nao retornou token de acesso.", "earlier"},
        {"refused profile", StandInReply::json(R"({"token":"new","user":{"profile":"admin"}})"),
         "Este usuario nao possui acesso ao modulo fiscal do Ovrin Pradelso.", ""},
        {"empty profile", StandInReply::json(R"({"token":"new","user":"x"})"),
         "Este usuario nao possui acesso ao modulo fiscal do Ovrin Pradelso.", ""},
        {"wrong password", StandInReply::json(R"({"ok":false,"message":"Senha invalida."})", 401),
         "Senha invalida.", "earlier"},
        {"no message", StandInReply::json("{}", 500), "Nao foi possivel entrar.", "earlier"},
    };
    for (const auto& c : cases) {
        server.reply("POST", kLogin, c.reply);
        client.setToken("earlier");
        const auto result = runTask(client.login(server.baseUrl(), "ana", "pw"));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.expected) << c.name;
        EXPECT_EQ(client.token(), c.tokenAfter) << c.name;
    }
}

// A companies value that is an object rather than an array gives an empty list instead of an
// error.
TEST_F(AccountEndpoints, LoginWithCompaniesThatAreNotAList) {
    server.reply("POST", kLogin,
                 StandInReply::json(R"({"token":"t","user":{"profile":"pradelso"},"companies":{"id":1}})"));
    const auto result = runTask(client.login(server.baseUrl(), "ana", "pw"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->companies.isEmpty());
}

// The server answers 500 with HTML, yet logout succeeds and the token is cleared. A second logout,
// with no token, sends nothing.
TEST_F(AccountEndpoints, LogoutSendsTheTokenOnceAndClearsIt) {
    client.setBaseUrl(server.baseUrl());
    client.setToken("T");
    server.reply("POST", "/api/ovrin-pradelso/logout", StandInReply::html("not json", 500));
    ASSERT_TRUE(runTask(client.logout()));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer T");
    EXPECT_TRUE(server.lastRequest().body.empty());
    EXPECT_TRUE(client.token().isEmpty());

    ASSERT_TRUE(runTask(client.logout()));
    EXPECT_EQ(server.requests().size(), 1u);  // nothing sent without a token
}

// With the server stopped, the request fails before any reply; that error is returned and the
// token stays set, so the logout can be tried again.
TEST_F(AccountEndpoints, LogoutPassesATransportFailureBeforeClearingTheToken) {
    client.setBaseUrl(server.baseUrl());
    client.setToken("T");
    server.stop();
    const auto result = runTask(client.logout());
    ASSERT_FALSE(result);
    EXPECT_EQ(client.token(), "T");
}

// The arguments arrive as cpf, email, name, password, confirmation, whatsapp, but the body starts
// with name. Unlike login, the passwords are trimmed here. The trailing slash of the base URL is
// dropped, and the existing token is neither sent nor changed.
TEST_F(AccountEndpoints, RegistrationTrimsEveryFieldAndKeepsAnEmptyMessage) {
    server.reply("POST", "/api/ovrin-pradelso/register", StandInReply::json(R"({"message":""})"));
    client.setToken("kept");
    const auto result = runTask(
        client.registerPradelso(server.baseUrl() + "/", " 529 ", " a@b.c ", " Ana ", " pw ", " pw ", " 81 "));
    ASSERT_TRUE(result);
    // An empty message from the server is returned as it is; only a missing message falls back to
    // the default text, as the second call shows.
    EXPECT_EQ(*result, "");
    const RecordedRequest request = server.lastRequest();
    EXPECT_EQ(request.body, R"({"name":"Ana","cpf":"529","email":"a@b.c","whatsapp":"81","password":"pw",)"
                            R"("password_confirmation":"pw","app":"ovrin-pradelso","version":"0.1.11",)"
                            R"("build":117,"channel":"homologacao"})");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_EQ(client.token(), "kept");

    server.reply("POST", "/api/ovrin-pradelso/register", StandInReply::json("{}"));
    EXPECT_EQ(runTask(client.registerPradelso(server.baseUrl(), "", "", "", "", "", "")).value(),
              "Cadastro criado.");
}

// items is used whenever it is an array, even if companies is one too. A null or non-array items
// falls back to companies. A string id such as "4" is read as a number, and no usable list gives
// an empty result rather than an error.
TEST_F(AccountEndpoints, CompaniesReadItemsOrElseCompanies) {
    client.setBaseUrl(server.baseUrl());
    const struct {
        const char* body;
        qint64 firstId;
        int count;
    } cases[] = {
        {R"({"items":[{"id":1}],"companies":[{"id":2},{"id":3}]})", 1, 1},
        {R"({"items":null,"companies":[{"id":2},{"id":3}]})", 2, 2},
        {R"({"companies":[{"id":"4"}]})", 4, 1},
        {R"({"items":"none"})", 0, 0},
    };
    for (const auto& c : cases) {
        server.reply("GET", "/api/ovrin-pradelso/companies", StandInReply::json(c.body));
        const auto result = runTask(client.companies());
        ASSERT_TRUE(result) << c.body;
        ASSERT_EQ(result->size(), c.count) << c.body;
        if (c.count > 0) {
            EXPECT_EQ(result->first().id, c.firstId);
        }
    }
}

// createCompany sends the given JsonNode unchanged and reads the new company from the "company"
// key. checkCompanyDocument returns the raw reply object, and the document and message texts are
// trimmed.
TEST_F(AccountEndpoints, CompanyRequestsSendTheirBodies) {
    client.setBaseUrl(server.baseUrl());
    client.setToken("T");
    server.reply("POST", "/api/ovrin-pradelso/companies",
                 StandInReply::json(R"({"company":{"id":9,"name":"Nova"}})"));
    JsonNode map = JsonNode::object({{"legal_name", "Nova Ltda"}, {"module_nfe_enabled", 1}});
    const auto created = runTask(client.createCompany(map));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->id, 9);
    EXPECT_EQ(server.lastRequest().body, R"({"legal_name":"Nova Ltda","module_nfe_enabled":1})");

    server.reply("POST", "/api/ovrin-pradelso/companies/check-document",
                 StandInReply::json(R"({"status":"needs_access","message":"Pedir acesso"})"));
    const auto checked = runTask(client.checkCompanyDocument(" 11222333000181 "));
    ASSERT_TRUE(checked);
    EXPECT_EQ((*checked)["status"].stringValue(), "needs_access");
    EXPECT_EQ(server.lastRequest().body, R"({"document":"11222333000181"})");

    server.reply("POST", "/api/ovrin-pradelso/access-requests",
                 StandInReply::json(R"({"status":"pending"})"));
    ASSERT_TRUE(runTask(client.requestCompanyAccess(" 1 ", " Oi ")));
    EXPECT_EQ(server.lastRequest().body, R"({"document":"1","message":"Oi"})");

    server.reply("POST", "/api/ovrin-pradelso/certificates/validate", StandInReply::json(R"({"ok":true})"));
    // The certificate name is trimmed but both passwords go out untrimmed; the raw bytes are sent
    // as base64 under pfx_base64, with save set to true.
    const auto certificate =
        runTask(client.updateCompanyCertificate(9, " cert.pfx ", " s ", " s ", "\x01\x02\x03\xff"));
    ASSERT_TRUE(certificate);
    EXPECT_EQ(certificate->id, 0);  // no "company" object: a record of defaults
    EXPECT_EQ(certificate->accessLevel, "pradelso");
    EXPECT_EQ(server.lastRequest().body,
              R"({"company_id":9,"save":true,"certificate_name":"cert.pfx",)"
              R"("pfx_base64":"AQID/w==","password":" s ","password_confirmation":" s "})");
}

// Each operation has its own fallback message, used when the server fails with an empty JSON
// object, so the user still learns which step failed.
TEST_F(AccountEndpoints, FallbackTextsOfEachOperation) {
    client.setBaseUrl(server.baseUrl());
    server.reply("POST", "/api/ovrin-pradelso/companies", StandInReply::json("{}", 500));
    server.reply("POST", "/api/ovrin-pradelso/companies/check-document", StandInReply::json("{}", 500));
    server.reply("POST", "/api/ovrin-pradelso/access-requests", StandInReply::json("{}", 500));
    server.reply("POST", "/api/ovrin-pradelso/certificates/validate", StandInReply::json("{}", 500));
    server.reply("POST", "/api/ovrin-pradelso/register", StandInReply::json("{}", 500));
    EXPECT_EQ(runTask(client.createCompany(JsonNode::object())).error().message,
              "Nao foi possivel cadastrar a empresa.");
    EXPECT_EQ(runTask(client.checkCompanyDocument("1")).error().message,
              "Nao foi possivel validar o documento da empresa.");
    EXPECT_EQ(runTask(client.requestCompanyAccess("1", "")).error().message,
              "Nao foi possivel enviar o pedido de acesso.");
    EXPECT_EQ(runTask(client.updateCompanyCertificate(1, "", "", "", {})).error().message,
              "Nao foi possivel atualizar o certificado.");
    EXPECT_EQ(runTask(client.registerPradelso(server.baseUrl(), "", "", "", "", "", "")).error().message,
              "Nao foi possivel criar o cadastro.");
}

}  // namespace
