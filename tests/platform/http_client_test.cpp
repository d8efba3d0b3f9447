#include "platform/http/http_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <memory>

#include "hostile_server.h"
#include "platform/http/request_stop.h"
#include "run_task.h"
#include "stand_in_server.h"

namespace {

using namespace std::chrono_literals;

const QString kTimeoutText = QStringLiteral("O servidor nao respondeu a tempo.");
const QString kInvalidReplyText = QStringLiteral("A API retornou uma resposta invalida.");

HttpRequest getOf(const QString& url) {
    HttpRequest request;
    request.url = QUrl(url);
    return request;
}

// Short limits, so that every case ends in well under a second or two.
HttpLimits shortLimits() {
    HttpLimits limits;
    limits.stallTimeoutMs = 400;
    limits.totalTimeoutMs = 1200;
    limits.maxBodyBytes = 1024 * 1024;
    return limits;
}

// The size cap alone: time limits a busy machine cannot reach while a few megabytes pass.
HttpLimits capOnlyLimits() {
    HttpLimits limits = shortLimits();
    limits.stallTimeoutMs = 60'000;
    limits.totalTimeoutMs = 60'000;
    return limits;
}

bool isCancellation(const Result<HttpResponse>& result) {
    return !result && result.error().message == httpCancelledError().message && result.error().isCancelled();
}

TEST(HttpClientLifetime, DroppingTheClientAnswersAnUnfinishedRequest) {
    HostileServer silent(HostileServer::Behaviour::Silent);
    for (const bool streamed : {false, true}) {
        auto client = std::make_unique<HttpClient>();
        int chunks = 0;
        QCoro::Task<Result<HttpResponse>> task =
            streamed ? client->sendStreamed(getOf(silent.url()),
                                            [&chunks](qint64, std::optional<qint64>) { ++chunks; })
                     : client->send(getOf(silent.url()));
        ASSERT_TRUE(waitUntil([&] { return silent.requests() == (streamed ? 2 : 1); }));
        client.reset();
        const Result<HttpResponse> result = runTask(std::move(task));
        EXPECT_TRUE(isCancellation(result)) << streamed;
        EXPECT_EQ(chunks, 0);
    }
    // The aborted replies close their connections.
    EXPECT_TRUE(waitUntil([&] { return silent.openConnections() == 0; }));
}

TEST(HttpClientLifetime, DroppingTheClientWhileASinkDownloadRuns) {
    HostileServer drip(HostileServer::Behaviour::Drip, 20ms);
    auto client = std::make_unique<HttpClient>();
    qint64 passed = 0;
    ChunkSink sink = [&passed](const QByteArray& chunk, qint64,
                               std::optional<qint64>) -> std::optional<AppError> {
        passed += chunk.size();
        return std::nullopt;
    };
    auto task = client->sendToSink(getOf(drip.url()), sink);
    ASSERT_TRUE(waitUntil([&] { return passed >= 3; }));
    client.reset();
    const qint64 passedAtDrop = passed;
    EXPECT_TRUE(isCancellation(runTask(std::move(task))));
    spinFor(100ms);
    EXPECT_EQ(passed, passedAtDrop);  // nothing reaches the sink after the drop
}

// The client is dropped at every moment of a request's life: before it is sent, while it
// waits, after its reply finished but before the request resumed, and after. Each request
// answers exactly once, with its response or the cancellation, and nothing touches a freed
// reply (the address sanitizer build watches this).
TEST(HttpClientLifetime, DroppingTheClientAtAnyMomentIsSafe) {
    StandInServer server;
    server.reply("GET", "/fast", StandInReply::json(R"({"ok":true})"));
    int cancelled = 0;
    int answered = 0;
    for (int steps = 0; steps < 60; ++steps) {
        auto client = std::make_unique<HttpClient>();
        auto first = client->send(getOf(server.baseUrl() + "/fast"));
        auto second = client->sendStreamed(getOf(server.baseUrl() + "/fast"), {});
        for (int i = 0; i < steps; ++i) {
            QCoreApplication::processEvents();
            if (i % 4 == 0)
                QThread::usleep(200);
        }
        client.reset();
        for (auto* task : {&first, &second}) {
            Result<HttpResponse> result = runTask(std::move(*task));
            if (result) {
                EXPECT_EQ(result->status, 200);
                result->joinBody();
                EXPECT_EQ(result->body, R"({"ok":true})");
                ++answered;
            } else {
                EXPECT_TRUE(isCancellation(result)) << result.error().message.toStdString();
                ++cancelled;
            }
        }
    }
    EXPECT_GT(cancelled, 0);
    EXPECT_EQ(cancelled + answered, 120);
}

// A streamed reply comes in many chunks, left apart for a worker to join: joined, they are
// the body as sent, in order.
TEST(HttpClientStreamed, ThePartsJoinIntoTheWholeBody) {
    std::string sent;
    for (int i = 0; sent.size() < 6 * 1024 * 1024; ++i)
        sent += std::to_string(i) + ',';
    StandInServer server;
    StandInReply reply = StandInReply::json(sent);
    reply.contentType = "application/octet-stream";  // sent as it is
    server.reply("GET", "/big", reply);
    HttpClient client;
    qint64 reported = 0;
    Result<HttpResponse> result = runTask(
        client.sendStreamed(getOf(server.baseUrl() + "/big"),
                            [&reported](qint64 received, std::optional<qint64>) { reported = received; }),
        30s);
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(reported, static_cast<qint64>(sent.size()));
    result->joinBody();
    EXPECT_TRUE(result->bodyParts.isEmpty());
    EXPECT_EQ(result->body.size(), static_cast<qsizetype>(sent.size()));
    EXPECT_TRUE(result->body == QByteArray::fromStdString(sent));
}

// A large body that piles up while the loop is busy is read a piece at a time, each piece on
// a turn of the loop of its own, so the copying never holds the window for long; the pieces
// are the body as sent. A callback may drop the client at any piece.
TEST(HttpClientStreamed, ABodyThatPiledUpIsReadInPieces) {
    std::string sent;
    for (int i = 0; sent.size() < 8 * 1024 * 1024; ++i)
        sent += std::to_string(i) + ',';
    StandInServer server;
    StandInReply reply = StandInReply::json(sent);
    reply.contentType = "application/octet-stream";
    server.reply("GET", "/big", reply);
    for (const bool dropAtSecondPiece : {false, true}) {
        SCOPED_TRACE(dropAtSecondPiece);
        auto client = std::make_unique<HttpClient>();
        qint64 last = 0;
        qint64 largest = 0;
        int pieces = 0;
        auto task = client->sendStreamed(getOf(server.baseUrl() + "/big"),
                                         [&](qint64 received, std::optional<qint64>) {
                                             largest = std::max(largest, received - last);
                                             last = received;
                                             if (++pieces == 2 && dropAtSecondPiece)
                                                 client.reset();
                                         });
        // The loop is held while the body arrives.
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 1500)
            QThread::msleep(50);
        Result<HttpResponse> result = runTask(std::move(task));
        EXPECT_LE(largest, 256 * 1024 + 1);  // a piece that empties the buffer takes one byte more
        if (dropAtSecondPiece) {
            EXPECT_TRUE(isCancellation(result));
            EXPECT_EQ(pieces, 2);
            continue;
        }
        ASSERT_TRUE(result) << result.error().message.toStdString();
        EXPECT_EQ(last, static_cast<qint64>(sent.size()));
        result->joinBody();
        EXPECT_TRUE(result->body == QByteArray::fromStdString(sent));
    }
}

TEST(HttpClientLimits, ASilentServerFailsAtTheStallLimit) {
    HostileServer silent(HostileServer::Behaviour::Silent);
    // No total limit: only the stall limit can end the request before the watchdog does.
    HttpClient client(shortLimits());
    HttpRequest request = getOf(silent.url());
    request.totalTimeoutMs = -1;
    QElapsedTimer clock;
    clock.start();
    const Result<HttpResponse> result = runTask(client.send(request));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, AppError::Kind::Timeout);
    EXPECT_EQ(result.error().message, kTimeoutText);
    EXPECT_GE(clock.elapsed(), 400);
}

TEST(HttpClientLimits, ADripCannotHoldARequestPastItsTotalLimit) {
    HostileServer drip(HostileServer::Behaviour::Drip, 100ms);
    // A byte every 100 ms; the total limit ends it. The stall limit stands a minute off, so that
    // a drip held up for a while on a busy machine does not end the request first.
    HttpLimits limits = shortLimits();
    limits.stallTimeoutMs = 60'000;
    HttpClient client(limits);
    // A request's own limit replaces the client's, also when longer: it lasts past 1200 ms.
    for (const int ownLimit : {0, 2500}) {
        HttpRequest request = getOf(drip.url());
        request.totalTimeoutMs = ownLimit;
        QElapsedTimer clock;
        clock.start();
        const Result<HttpResponse> result = runTask(client.send(request));
        const qint64 elapsed = clock.elapsed();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, kTimeoutText);
        const int limit = ownLimit > 0 ? ownLimit : 1200;
        EXPECT_GE(elapsed, limit);
        EXPECT_LT(elapsed, limit + 20'000);  // the drip itself would go on for hours
    }
}

TEST(HttpClientLimits, ASinkDownloadHasOnlyTheStallLimit) {
    HostileServer drip(HostileServer::Behaviour::Drip, 100ms);
    // A stall limit a minute off the drip's pace, the total limit below its length.
    HttpLimits limits = shortLimits();
    limits.stallTimeoutMs = 60'000;
    HttpClient client(limits);
    qint64 passed = 0;
    ChunkSink sink = [&passed](const QByteArray& chunk, qint64,
                               std::optional<qint64>) -> std::optional<AppError> {
        passed += chunk.size();
        return passed >= 20 ? std::optional(AppError::storage("enough")) : std::nullopt;
    };
    // 20 bytes at one per 100 ms outlast the total limit of replies read into memory.
    const Result<HttpResponse> result = runTask(client.sendToSink(getOf(drip.url()), sink));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "enough");
    EXPECT_EQ(passed, 20);
}

TEST(HttpClientLimits, AnEndlessBodyFailsAtItsCapAndStopsTheTransfer) {
    HostileServer endless(HostileServer::Behaviour::Endless);
    HttpClient client(capOnlyLimits());
    for (const bool streamed : {false, true}) {
        qint64 reported = 0;
        auto task = streamed ? client.sendStreamed(getOf(endless.url()),
                                                   [&reported](qint64 received, std::optional<qint64>) {
                                                       reported = received;
                                                   })
                             : client.send(getOf(endless.url()));
        const Result<HttpResponse> result = runTask(std::move(task));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, AppError::Kind::Parse);
        EXPECT_EQ(result.error().message, kInvalidReplyText);
        EXPECT_LE(reported, 1024 * 1024);
    }
    // The connections are closed: the server sends nothing more.
    ASSERT_TRUE(waitUntil([&] { return endless.openConnections() == 0; }));
    const qint64 sent = endless.bytesSent();
    spinFor(200ms);
    EXPECT_EQ(endless.bytesSent(), sent);
    // Two requests capped at 1 MB, each with at most 256 KB read ahead, plus what the loopback
    // sockets' kernel buffers took in (several MB each); without the cap it never ends.
    EXPECT_LT(sent, 48 * 1024 * 1024);
}

TEST(HttpClientLimits, AnAnnouncedLengthPastTheCapFailsAtOnce) {
    HostileServer huge(HostileServer::Behaviour::HugeAnnounced);
    HttpLimits limits = shortLimits();
    limits.stallTimeoutMs = 60'000;
    limits.totalTimeoutMs = 60'000;
    HttpClient client(limits);
    QElapsedTimer clock;
    clock.start();
    const Result<HttpResponse> result = runTask(client.send(getOf(huge.url())));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, kInvalidReplyText);
    EXPECT_LT(clock.elapsed(), 30'000);  // not at a time limit
}

TEST(HttpClientLimits, TheCapIsPerRequestAndSinksHaveNone) {
    StandInServer server;
    StandInReply large;
    large.contentType = "application/octet-stream";
    large.body = std::string(3 * 1024 * 1024, 'x');
    server.reply("GET", "/large", large);
    StandInReply chunked = large;
    chunked.body.clear();
    chunked.chunks = {std::string(1024 * 1024, 'a'), std::string(1024 * 1024, 'b'),
                      std::string(1024 * 1024, 'c')};
    chunked.chunkPause = 5ms;
    server.reply("GET", "/chunked", chunked);
    HttpClient client(capOnlyLimits());

    for (const char* path : {"/large", "/chunked"}) {
        const QString url = server.baseUrl() + path;
        const Result<HttpResponse> capped = runTask(client.send(getOf(url)));
        ASSERT_FALSE(capped) << path;
        EXPECT_EQ(capped.error().message, kInvalidReplyText);

        HttpRequest roomier = getOf(url);
        roomier.maxBodyBytes = 4 * 1024 * 1024;
        const Result<HttpResponse> whole = runTask(client.send(roomier));
        ASSERT_TRUE(whole) << path;
        EXPECT_EQ(whole->body.size(), 3 * 1024 * 1024);

        qint64 passed = 0;
        ChunkSink sink = [&passed](const QByteArray& chunk, qint64,
                                   std::optional<qint64>) -> std::optional<AppError> {
            passed += chunk.size();
            return std::nullopt;
        };
        const Result<HttpResponse> sunk = runTask(client.sendToSink(getOf(url), sink));
        ASSERT_TRUE(sunk) << path;
        EXPECT_EQ(passed, 3 * 1024 * 1024);
    }
}

// A server that builds its answer first: the stall limit waits for the first byte of the body
// when the request gives that byte its own limit, and holds again once bytes flow.
TEST(HttpClientLimits, AFirstByteWaitHoldsOffTheStallLimitUntilTheBodyStarts) {
    StandInServer server;
    server.reply("GET", "/tarde",
                 StandInReply::slowPackage(std::string(1000, 'x'), {.firstByteAfter = 700ms}, "text/plain"));
    server.reply("GET", "/montando",
                 StandInReply::slowPackage(std::string(1000, 'x'), {.firstByteAfter = 10min}, "text/plain"));
    server.reply("GET", "/parado",
                 StandInReply::slowPackage(std::string(100000, 'x'),
                                           {.firstByteAfter = 700ms,
                                            .chunkBytes = 10000,
                                            .pause = 10ms,
                                            .stallAfterBytes = 20000,
                                            .stallFor = 10min},
                                           "text/plain"));
    HttpClient client(shortLimits());
    // Each outcome tells which limit ended the request: a failure comes at least at its limit
    // and long before a reply held for minutes, a whole reply only when no limit stood in the
    // way of one that came after 700 ms (past the client's stall limit).
    const struct {
        const char* name;
        const char* path;
        int firstByteLimit;
        int stallLimit;  // 0: the client's 400 ms; -1: none
        bool whole;
        qint64 least;
    } cases[] = {
        {"the stall limit alone", "/montando", 0, 0, false, 400},
        {"a first-byte wait that is long enough", "/tarde", 60'000, 0, true, 700},
        {"a first-byte wait that is too short", "/montando", 300, -1, false, 300},
        {"a stall after the first byte", "/parado", 60'000, 0, false, 1050},
    };
    for (const auto& c : cases) {
        HttpRequest request = getOf(server.baseUrl() + c.path);
        request.firstByteTimeoutMs = c.firstByteLimit;
        request.stallTimeoutMs = c.stallLimit;
        qint64 passed = 0;
        ChunkSink sink = [&passed](const QByteArray& chunk, qint64,
                                   std::optional<qint64>) -> std::optional<AppError> {
            passed += chunk.size();
            return std::nullopt;
        };
        QElapsedTimer clock;
        clock.start();
        const Result<HttpResponse> result = runTask(client.sendToSink(request, sink));
        const qint64 elapsed = clock.elapsed();
        EXPECT_EQ(bool(result), c.whole) << c.name;
        if (!c.whole && !result) {
            EXPECT_EQ(result.error().message, kTimeoutText) << c.name;
            EXPECT_LT(elapsed, 30'000) << c.name << ": not the reply held for minutes";
        }
        EXPECT_GE(elapsed, c.least) << c.name;
        if (c.whole) {
            EXPECT_EQ(passed, 1000) << c.name;
        }
    }
}

// Its owner ends a request through its stop: while the server still builds the answer (no
// limit would end it for minutes), after bytes began, and before it is sent, when nothing goes out.
TEST(HttpClientStop, AStopEndsTheRequestWhereverItIs) {
    StandInServer server;
    server.reply("GET", "/pacote",
                 StandInReply::slowPackage(std::string(200000, 'x'),
                                           {.firstByteAfter = 500ms, .chunkBytes = 1000, .pause = 50ms},
                                           "application/zip"));
    server.reply(
        "GET", "/montando",
        StandInReply::slowPackage(std::string(1000, 'x'), {.firstByteAfter = 600'000ms}, "application/zip"));
    HttpClient client;
    const struct {
        const char* name;
        const char* path;
        qint64 stopAfterBytes;  // -1: stopped before the request starts
    } cases[] = {
        {"before the first byte", "/montando", 0},
        {"while bytes come", "/pacote", 5000},
        {"before it is sent", "/pacote", -1},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        HttpRequest request = getOf(server.baseUrl() + c.path);
        request.stallTimeoutMs = -1;
        request.stop = std::make_shared<RequestStop>();
        qint64 passed = 0;
        ChunkSink sink = [&passed](const QByteArray& chunk, qint64,
                                   std::optional<qint64>) -> std::optional<AppError> {
            passed += chunk.size();
            return std::nullopt;
        };
        if (c.stopAfterBytes < 0)
            request.stop->stop();
        const std::shared_ptr<RequestStop> stop = request.stop;
        QCoro::Task<Result<HttpResponse>> task = client.sendToSink(request, sink);
        if (c.stopAfterBytes >= 0) {
            ASSERT_TRUE(waitUntil([&] {
                return server.requests().size() == 1u && passed >= c.stopAfterBytes;
            })) << c.name;
            stop->stop();
        }
        const Result<HttpResponse> result = runTask(std::move(task));
        ASSERT_FALSE(result) << c.name;
        EXPECT_TRUE(result.error().isCancelled()) << c.name;
        EXPECT_EQ(result.error().message, httpStoppedError().message) << c.name;
        EXPECT_LT(passed, 200000) << c.name;
        if (c.stopAfterBytes < 0) {
            EXPECT_TRUE(server.requests().empty()) << c.name;
        }
    }
}

// A download to a sink keeps the start of a refusal's body for its error text, never all of it.
TEST(HttpClientSink, TheBodyOfAnotherStatusIsKeptForItsText) {
    StandInServer server;
    server.reply("GET", "/recusa", StandInReply::json(R"({"message":"Sem acesso."})", 403));
    StandInReply large = StandInReply::html(std::string(3 * 1024 * 1024, 'x'), 500);
    server.reply("GET", "/pagina", large);
    HttpClient client;
    int sunk = 0;
    ChunkSink sink = [&sunk](const QByteArray&, qint64, std::optional<qint64>) -> std::optional<AppError> {
        ++sunk;
        return std::nullopt;
    };
    const Result<HttpResponse> refusal =
        runTask(client.sendToSink(getOf(server.baseUrl() + "/recusa"), sink));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->status, 403);
    EXPECT_EQ(refusal->body, R"({"message":"Sem acesso."})");
    const Result<HttpResponse> page = runTask(client.sendToSink(getOf(server.baseUrl() + "/pagina"), sink));
    ASSERT_TRUE(page) << ::testing::PrintToString(page.error());
    EXPECT_EQ(page->body.size(), HttpClient::kRefusalBodyBytes);
    EXPECT_EQ(sunk, 0);
}

}  // namespace
