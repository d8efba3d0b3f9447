// Replies a broken or hostile server can send, and a client dropped while it waits.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <memory>

#include "hostile_server.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "stand_in_server.h"

namespace {

using namespace std::chrono_literals;

const std::string kCompanies = "/api/ovrin-pradelso/companies";
// The message expected for any reply that does not parse or exceeds the parser's limits.
const QString kInvalidReply = QStringLiteral("A API retornou uma resposta invalida.");

// Builds depth copies of open, then inner, then depth copies of close; for example, depth 3 with
// "[", "]" and "1" gives [[[1]]].
QByteArray nested(const char* open, const char* close, int depth, const char* inner) {
    return QByteArray(open).repeated(depth) + inner + QByteArray(close).repeated(depth);
}

// Every body is sent with status 200, so only its content can make the call fail. Very long
// fractions, nesting far past JsonValue::kMaxDepth, an unpaired surrogate escape, and deep nesting
// inside an error message all give kInvalidReply. The outer object plus kMaxDepth - 1 arrays
// reaches exactly the limit, so that message still parses and its text is kept.
TEST(ApiHostileReplies, JsonBuiltToHurtIsAnInvalidReply) {
    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    client.setBaseUrl(server.baseUrl());
    const struct {
        const char* name;
        QByteArray body;
        QString expected;
    } cases[] = {
        {"long fraction", "[0." + QByteArray(340, '0') + "12345678901234567]", kInvalidReply},
        {"a million nested arrays", nested("[", "]", 1000000, "1"), kInvalidReply},
        {"lone surrogate", R"(["\udc00"])", kInvalidReply},
        {"deep error message", R"({"ok":false,"message":)" + nested("{\"m\":", "}", 100000, "1") + "}",
         kInvalidReply},
        {"deepest error message kept",
         R"({"ok":false,"message":)" + nested("[", "]", JsonValue::kMaxDepth - 1, "1") + "}",
         QString::fromLatin1(nested("[", "]", JsonValue::kMaxDepth - 1, "1"))},
        // Invalid UTF-8 is shown as the server's technical text, as any other unreadable body.
        {"truncated UTF-8", QByteArray("\"\xF3", 2), "A API retornou resposta tecnica: \""},
    };
    for (const auto& c : cases) {
        server.reply("GET", kCompanies, StandInReply::json(c.body.toStdString(), 200));
        const auto result = runTask(client.companies());
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message.toStdString(), c.expected.toStdString()) << c.name;
    }
}

// The server takes three requests and never answers them; destroying the client must then finish
// every pending task with the cancellation error instead of leaving it waiting.
TEST(ApiHostileReplies, DroppingTheClientAnswersEveryWaitingOperation) {
    HostileServer silent(HostileServer::Behaviour::Silent);
    auto client = std::make_unique<PradelsoApiClient>("https://default.invalid");
    client->setBaseUrl(silent.baseUrl());
    client->setToken("tok");
    auto companies = client->companies();
    auto login = client->login(silent.baseUrl(), "ana@exemplo.com.br", "segredo");
    auto bytes = client->requestBytes("GET", "/danfe", std::nullopt, "Falha.", "%PDF-");
    // Waiting for all three requests makes sure each operation is really in flight before the
    // client is dropped.
    ASSERT_TRUE(waitUntil([&] { return silent.requests() == 3; }));
    client.reset();
    EXPECT_EQ(runTask(std::move(companies)).error().message, httpCancelledError().message);
    EXPECT_EQ(runTask(std::move(login)).error().message, httpCancelledError().message);
    EXPECT_EQ(runTask(std::move(bytes)).error().message, httpCancelledError().message);
}

// With a 300 ms stall limit and a server that sends nothing, the call must end with the timeout
// message long before the total limit could end it.
TEST(ApiHostileReplies, RequestsHaveAStallLimitAndTheHeartbeatATotalOne) {
    HttpLimits limits;
    limits.stallTimeoutMs = 300;
    HostileServer silent(HostileServer::Behaviour::Silent);
    PradelsoApiClient client{"https://default.invalid", limits};
    client.setBaseUrl(silent.baseUrl());
    QElapsedTimer clock;
    clock.start();
    const auto companies = runTask(client.companies());
    ASSERT_FALSE(companies);
    EXPECT_EQ(companies.error().message, "O servidor nao respondeu a tempo.");
    EXPECT_LT(clock.elapsed(), 20'000);  // the total limit is 5 min

    // One byte every 100 ms never trips the stall limit, here a minute off so that a drip held
    // up on a busy machine cannot either; the pulse's own limit still ends it.
    HostileServer drip(HostileServer::Behaviour::Drip, 100ms);
    limits.stallTimeoutMs = 60'000;
    PradelsoApiClient patient{"https://default.invalid", limits};
    patient.setBaseUrl(drip.baseUrl());
    clock.restart();
    // 800 is the pulse's own limit in milliseconds; since the drip keeps the connection alive,
    // only that limit can end the call, so the result is a Timeout no sooner than 800 ms.
    const auto pulse = runTask(patient.monitorPulse(JsonNode::object(), 800));
    const qint64 elapsed = clock.elapsed();
    ASSERT_FALSE(pulse);
    EXPECT_EQ(pulse.error().kind, AppError::Kind::Timeout);
    EXPECT_GE(elapsed, 800);
    EXPECT_LT(elapsed, 20'000);
}

}  // namespace
