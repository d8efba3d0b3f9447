/*
 * Runs the client's HTTP transport layer against a local test server and checks what it sends and
 * what it returns. The `ApiTransport` fixture points one `PradelsoApiClient` at a fresh
 * `StandInServer` with a token set. Each test registers a canned reply for a method and path,
 * drives a client coroutine to completion with `runTask`, then inspects the result and the request
 * the server recorded. The static helpers `plainText`, `decode`, `documentPath` and
 * `legacySystemsPath` are called directly without any server.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "stand_in_server.h"
#include "thread_cpu_timer.h"

namespace {

// Full server path that `companies()` and `getJson("/companies")` reach: the client puts the
// `/api/ovrin-pradelso` prefix after the base URL's own path.
const std::string kCompanies = "/api/ovrin-pradelso/companies";

class ApiTransport : public ::testing::Test {
protected:
    // Runs before every test. Base URL and token must be in place before any call, or requests go
    // to the constructor's address without an `Authorization` header.
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("tok-123");
    }
    // The error text of a companies() call answered with the given reply.
    QString errorFor(StandInReply reply) {
        // The reply must be registered before the call starts. A later `reply` on the same method
        // and path replaces the earlier one, which lets the table below reuse one route.
        server.reply("GET", kCompanies, std::move(reply));
        const auto result = runTask(client.companies());
        EXPECT_FALSE(result.has_value());
        // `EXPECT_FALSE` only records a failure, so a success returns an empty string and the
        // table goes on to its next case.
        return result ? QString() : result.error().message;
    }

    StandInServer server;
    // The constructor's address is what `cleanBaseUrl` falls back to when given blank or
    // slash-only input.
    PradelsoApiClient client{"https://default.invalid"};
};

TEST_F(ApiTransport, ErrorTextsForBadReplies) {
    // The page holds 300 `x` characters, more than the 240-character cap on technical text, so the
    // expected text is 240 `x` followed by `...`.
    const std::string longPage = "<html><body><p>" + std::string(300, 'x') + "</p></body></html>";
    // These are the rules shown case by case. A non-JSON body is flattened to one line under a
    // fixed prefix, whatever its status. An empty body or JSON that is not an object gives the
    // "invalid reply" text, while JSON that fails to parse is shown as technical text. Entities
    // are decoded once, so `&amp;lt;` becomes `&lt;`. A failure text is built from the message,
    // then "Detalhe tecnico" with the technical text, then the help message and its steps, with
    // parts separated by blank lines. Steps are trimmed, empty steps are dropped and a number
    // becomes its digits. A technical text equal to the operation's fallback is not repeated.
    const struct {
        const char* name;
        StandInReply reply;
        QString expected;
    } cases[] = {
        {"HTML 502",
         StandInReply::html("<html><body><h1>502 Bad Gateway</h1><br/>nginx &amp;lt; ok</body></html>", 502),
         "A API retornou resposta tecnica: 502 Bad Gateway nginx &lt; ok"},
        {"long HTML page", StandInReply::html(longPage, 502),
         "A API retornou resposta tecnica: " + QString(240, 'x') + "..."},
        {"no-break spaces collapse to one blank",
         StandInReply::html("<p>Servico\xA0\xA0 &nbsp;indisponivel\xA0"
                            "agora</p>",
                            503),
         "A API retornou resposta tecnica: Servico indisponivel agora"},
        {"HTML page with status 200", StandInReply::html("<p>Manutencao</p>", 200),
         "A API retornou resposta tecnica: Manutencao"},
        {"empty 200 body", StandInReply::json("", 200), "A API retornou uma resposta invalida."},
        {"JSON array", StandInReply::json("[1,2]", 200), "A API retornou uma resposta invalida."},
        {"JSON text", StandInReply::json("\"ok\"", 200), "A API retornou uma resposta invalida."},
        {"truncated body", StandInReply::json(R"({"ok":true,"items":[)", 200),
         R"(A API retornou resposta tecnica: {"ok":true,"items":[)"},
        {"invalid UTF-8", StandInReply::json("{\"items\":\"\xC3\x28\"}", 200),
         QString::fromUtf8("A API retornou resposta tecnica: {\"items\":\"\xEF\xBF\xBD(\"}")},
        {"ok false", StandInReply::json(R"({"ok":false,"message":"M"})", 200), "M"},
        {"404 without message", StandInReply::json("{}", 404), "Nao foi possivel listar clientes."},
        {"technical and help steps",
         StandInReply::json(R"({"ok":false,"message":"M","technical_message":"T",)"
                            R"("help":{"message":"H","steps":["  a ","",3]}})",
                            500),
         "M\n\nDetalhe tecnico: T\n\nH\n\n- a\n- 3"},
        {"blank message keeps only the technical part",
         StandInReply::json(R"({"message":"","technical_message":"T"})", 500), "Detalhe tecnico: T"},
        {"technical equal to the fallback",
         StandInReply::json(R"({"technical_message":"Nao foi possivel listar clientes."})", 500),
         "Nao foi possivel listar clientes."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorFor(c.reply), c.expected) << c.name;
}

// Calls the static `plainText` directly, so no server or client is needed.
TEST(ApiPlainText, TagsEntitiesAndBlanksAsOneLine) {
    // Used where a body carries non-ASCII UTF-8. With no charset the bytes are read as Latin-1, as
    // the `S\xE3o` case shows.
    const QByteArray utf8 = "text/html; charset=utf-8";
    // Tags are found on decoded characters, not bytes, and entities are decoded after tags are
    // removed. For `<<a>x>y` the tag runs from the first `<` to the first `>`, leaving `x>y`.
    // Exactly 240 characters get no ellipsis, while 241 are cut to 240 plus `...`. Blanks beyond
    // the cap do not count toward it.
    const struct {
        const char* name;
        QByteArray body;
        QByteArray contentType;
        QString expected;
    } cases[] = {
        {"tags and line breaks are blanks", "<p>a</p><br/>b<BR>c", "text/html", "a b c"},
        {"a decoded entity is text, not a tag", "&lt;b&gt;x&lt;/b&gt;", "text/html", "<b>x</b>"},
        {"entities are read once", "&amp;lt; &amp;amp;", "text/html", "&lt; &amp;"},
        {"entities inside a tag go with it", "a<p title='&gt;'>b", "text/html", "a b"},
        {"unknown entities stay", "&copy; &NBSP; &#39;", "text/html", "&copy; &NBSP; &#39;"},
        {"no-break space entity", "a&nbsp;&nbsp;b", "text/html", "a b"},
        {"an empty pair of brackets is text", "a<>b", "text/html", "a<>b"},
        {"a bracket never closed is text", "a < b", "text/html", "a < b"},
        {"a tag ends at its first bracket", "<<a>x>y", "text/html", "x>y"},
        {"Unicode blanks",
         "a\xC2\xA0\xE3\x80\x80"
         "b\xEF\xBB\xBF",
         utf8, "a b"},
        {"Latin-1 by default", "S\xE3o", "text/html", QString::fromUtf8("S\xC3\xA3o")},
        // In UTF-16 a ">" byte can be half of another character, and a real ">" a byte pair.
        {"UTF-16 tags", QByteArray("<\0p\0>\0a\0 \0<\0>\0", 14), "text/html; charset=utf-16le", "a <>"},
        {"a UTF-16 character whose byte is a bracket", QByteArray("<\0>>x\0", 6),
         "text/html; charset=utf-16le", QString::fromUtf16(u"<\u3E3Ex")},
        // A character split between two pieces of the reading comes out whole.
        {"a character across pieces",
         QByteArray(4095, ' ') + "\xC3\xA7"
                                 "a",
         utf8,
         QString::fromUtf8("\xC3\xA7"
                           "a")},
        {"exactly 240", QByteArray(240, 'x'), "text/html", QString(240, 'x')},
        {"241", QByteArray(241, 'x'), "text/html", QString(240, 'x') + "..."},
        {"blanks past the end do not count", QByteArray(240, 'x') + "   <p> </p>", "text/html",
         QString(240, 'x')},
        {"nothing", "<p> </p>", "text/html", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PradelsoApiClient::plainText(c.body, c.contentType), c.expected) << c.name;
}

// The text of a reply that is not JSON is read only as far as its 240 characters need, on
// the thread that awaited it: megabytes of it cost no more than a page. A bracket never
// closed is looked for once, whatever follows it.
TEST(ApiPlainText, ALargePageCostsWhatItsStartCosts) {
    // That is 8 MiB. `"<a"` repeated `size / 2` times gives the third body the same 8 MiB.
    const qsizetype size = 8 * 1024 * 1024;
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"a page of text", "<html><body>" + QByteArray(size, 'x')},
        {"one bracket never closed", "<" + QByteArray(size, 'x')},
        {"brackets never closed", QByteArray("<a").repeated(size / 2)},
    };
    for (const auto& c : cases) {
        HttpResponse response;
        response.status = 502;
        response.contentType = "text/html";
        response.body = c.body;
        // The timer measures CPU time of this thread only. `decode` does its work synchronously
        // here, so the reading cost is charged to this measurement.
        ThreadCpuTimer cpu;
        const auto decoded = PradelsoApiClient::decode(response);
        const qint64 spent = cpu.elapsedMs();
        ASSERT_FALSE(decoded);
        // 243 is the 240 kept characters plus the three dots, so each large body was cut at the
        // cap.
        EXPECT_EQ(decoded.error().message.size(), QString("A API retornou resposta tecnica: ").size() + 243)
            << c.name;
        // Reading the whole 8 MB took seconds; now about 35 ms under the sanitizers.
        EXPECT_LT(spent, 400) << c.name;
    }
}

TEST_F(ApiTransport, OkIsJudgedOnlyWhenItIsTheBooleanFalse) {
    // A string `"false"`, the number `0` and a missing key all count as success. Only the JSON
    // boolean `false` marks a refusal.
    for (const char* body : {R"({"ok":"false","items":[]})", R"({"ok":0,"items":[]})", R"({"items":[]})"}) {
        server.reply("GET", kCompanies, StandInReply::json(body));
        EXPECT_TRUE(runTask(client.companies()).has_value()) << body;
    }
}

TEST_F(ApiTransport, EveryRequestCarriesTheFixedHeadersAndTheToken) {
    // Every request carries the fixed `Accept`, `Content-Type` and version and build headers, plus
    // the token as a `Bearer` credential.
    server.reply("GET", kCompanies, StandInReply::json(R"({"items":[]})"));
    ASSERT_TRUE(runTask(client.companies()));
    const RecordedRequest request = server.lastRequest();
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(request.header("X-Ovrin-Pradelso-Version"), "0.1.11");
    EXPECT_EQ(request.header("X-Ovrin-Pradelso-Build"), "117");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok-123");

    // An empty token removes the `Authorization` header entirely instead of sending an empty
    // `Bearer` value.
    client.setToken("");
    ASSERT_TRUE(runTask(client.companies()));
    EXPECT_FALSE(server.lastRequest().hasHeader("Authorization"));
}

TEST_F(ApiTransport, QueryIsEncodedInTheCallersOrder) {
    server.reply("GET", kCompanies, StandInReply::json("{}"));
    // Pairs are sent in the caller's order, not sorted. `+` becomes `%2B` and a space becomes
    // `%20`, so `a+b c` is not read back as `a b c` by the server.
    const auto result = runTask(client.getJson("/companies", {{"q", "a+b c"}, {"limit", "10"}}, "x"));
    ASSERT_TRUE(result);
    EXPECT_EQ(server.lastRequest().query, "q=a%2Bb%20c&limit=10");
}

TEST_F(ApiTransport, PathsOfDocumentsAndTheLegacySystem) {
    // The uid is percent-encoded as one segment, so `a/b c` becomes `a%2Fb%20c` instead of adding
    // a path level.
    EXPECT_EQ(PradelsoApiClient::documentPath(7, "a/b c") + "/xml",
              "/companies/7/nfe/documents/a%2Fb%20c/xml");
    // With no company, or company `0`, the path has no company prefix. A leading slash on the
    // subpath is optional, since `auth` and `/auth` give the same result.
    EXPECT_EQ(PradelsoApiClient::legacySystemsPath(std::nullopt, "auth"), "/legacy-systems/auth");
    EXPECT_EQ(PradelsoApiClient::legacySystemsPath(0, "/auth"), "/legacy-systems/auth");
    EXPECT_EQ(PradelsoApiClient::legacySystemsPath(12, "/auth"), "/companies/12/legacy-systems/auth");

    server.reply("GET", "/api/ovrin-pradelso/companies/7/nfe/documents/a%2Fb%20c/xml",
                 StandInReply::json("{}"));
    ASSERT_TRUE(runTask(client.getJson(PradelsoApiClient::documentPath(7, "a/b c") + "/xml", {}, "x")));
    // The server receives the path still encoded, so the uid stays one segment all the way
    // through.
    EXPECT_EQ(server.lastRequest().path, "/api/ovrin-pradelso/companies/7/nfe/documents/a%2Fb%20c/xml");
}

TEST_F(ApiTransport, ABaseUrlWithAPathKeepsIt) {
    // A base URL path such as `/tenant` is kept in front of the API prefix instead of being
    // replaced by it.
    client.setBaseUrl(server.baseUrl() + "/tenant");
    server.reply("GET", "/tenant/api/ovrin-pradelso/companies", StandInReply::json("{}"));
    EXPECT_TRUE(runTask(client.companies()));
}

TEST_F(ApiTransport, CleaningTheServerAddress) {
    // Surrounding spaces and trailing slashes are removed. Input left empty after that falls back
    // to the constructor's address.
    EXPECT_EQ(client.cleanBaseUrl("  https://api.exemplo.test//  "), "https://api.exemplo.test");
    EXPECT_EQ(client.cleanBaseUrl("   "), "https://default.invalid");
    EXPECT_EQ(client.cleanBaseUrl("///"), "https://default.invalid");
}

TEST_F(ApiTransport, SameOriginRedirectsAreFollowedWithTheToken) {
    // The redirect target has the same scheme, host and port as the base URL. The client follows
    // it, keeps the token, and decodes the second reply as the result.
    server.reply("GET", kCompanies, StandInReply::redirect(server.baseUrl().toStdString() + "/moved"));
    server.reply("GET", "/moved", StandInReply::json(R"({"items":[{"id":1}]})"));
    const auto result = runTask(client.companies());
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(result->size(), 1);
    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer tok-123");
}

TEST_F(ApiTransport, ACrossOriginRedirectNeverCarriesTheToken) {
    StandInServer other;
    other.reply("GET", "/steal", StandInReply::json(R"({"items":[]})"));
    // The target is a second server on another port, so it is a different origin.
    server.reply("GET", kCompanies, StandInReply::redirect(other.baseUrl().toStdString() + "/steal"));
    const auto result = runTask(client.companies());
    EXPECT_FALSE(result);
    // This loop passes trivially when `other` received nothing. The check below it is the stronger
    // one: the cross-origin redirect is not followed at all.
    for (const RecordedRequest& request : other.requests()) {
        EXPECT_FALSE(request.hasHeader("Authorization"));
    }
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(ApiTransport, AnHttpAddressOfAnotherHostIsRefusedBeforeSending) {
    // Plain `http` is accepted only for loopback hosts (`localhost`, `127.x` and `[::1]`). `https`
    // is accepted for any host, while other schemes and an empty address are refused.
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"http://api.exemplo.test", false}, {"http://10.0.0.5:8080", false},
        {"ftp://127.0.0.1", false},         {"https://api.exemplo.test", true},
        {"http://localhost:1", true},       {"http://127.0.0.2:1", true},
        {"http://[::1]:1", true},           {"", false},
    };
    for (const auto& c : cases) {
        client.setBaseUrl(c.address);
        const auto result = runTask(client.getJson("/companies", {}, "x"));
        // Refused addresses fail with a validation error before any connection. Allowed ones fail
        // later, on connecting, with an error of another kind.
        ASSERT_FALSE(result);  // none of them answers
        EXPECT_EQ(result.error().isValidation(), !c.allowed) << c.address;
    }
    client.setBaseUrl(server.baseUrl());
    server.clearRequests();
    // `login` takes its own address and applies the same refusal to it.
    const auto login = runTask(client.login("http://api.exemplo.test", "ana", "pw"));
    ASSERT_FALSE(login);
    EXPECT_EQ(login.error().kind, AppError::Kind::Validation);
    EXPECT_FALSE(login.error().message.contains(QChar(0xE9)));  // no accents in user texts
    // The refused address still becomes the client's base URL, even though nothing was sent to it.
    EXPECT_EQ(client.baseUrl(), "http://api.exemplo.test");
}

TEST_F(ApiTransport, ARefusedConnectionIsANetworkError) {
    const QString address = server.baseUrl();
    // Stopping the server leaves its address pointing at a port that is no longer listening, so
    // the connection attempt is refused.
    server.stop();
    client.setBaseUrl(address);
    const auto result = runTask(client.companies());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, AppError::Kind::Network);
    // The user reads our text; Qt's English one is kept for diagnostics only.
    EXPECT_EQ(result.error().message,
              QStringLiteral("O servidor recusou a conexao. Tente novamente em alguns minutos."));
    // Qt's own error text goes into `detail`, so it must be present and differ from the Portuguese
    // message shown to the user.
    EXPECT_FALSE(result.error().detail.isEmpty());
    EXPECT_NE(result.error().detail, result.error().message);
}

TEST_F(ApiTransport, BytesPassOnAnyTwoHundredAndDecodeFailures) {
    const std::string path = "/api/ovrin-pradelso/file";
    // A `200` body is passed through as bytes without being parsed, even when it is labelled as
    // JSON.
    server.reply("GET", path, StandInReply::json("%PDF-1.4 body", 200));
    auto bytes = runTask(client.requestBytes("GET", "/file", std::nullopt, "F"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "%PDF-1.4 body");

    // A non-`2xx` status is decoded like a JSON error, so the server's message becomes the failure
    // text.
    server.reply("GET", path, StandInReply::json(R"({"message":"M"})", 403));
    bytes = runTask(client.requestBytes("GET", "/file", std::nullopt, "F"));
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, "M");

    // An empty body on an error status gives the "invalid reply" text, not the `F` fallback.
    server.reply("GET", path, StandInReply::json("", 403));
    bytes = runTask(client.requestBytes("GET", "/file", std::nullopt, "F"));
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, "A API retornou uma resposta invalida.");
}

}  // namespace
