// ZIP packages downloaded to a file of the package folder, against the stand-in over HTTP, with
// the limits shortened through the client's settings.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#include <csignal>
#endif

#include "hostile_server.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "stand_in_server.h"

namespace {

using namespace std::chrono_literals;

const std::string kPath = "/api/ovrin-pradelso/pacote";
const QString kTimeoutText = QStringLiteral("O servidor nao respondeu a tempo.");
using Call = std::pair<qint64, std::optional<qint64>>;

// Bytes that start as a ZIP does; the transport looks no further.
QByteArray zipLikeBytes(qsizetype size) {
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    bytes[0] = 'P';
    bytes[1] = 'K';
    return bytes;
}

// Limits a test does not put to the proof stand a minute off, so that a busy machine never
// reaches them; the one a test puts to the proof is short, against a server that holds its
// reply for minutes.
constexpr int kOutOfReach = 60'000;
constexpr auto kHeld = std::chrono::minutes(10);

class PackageDownload : public ::testing::Test {
protected:
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("tok");
        client.setPackageSettings({folder.path(), kOutOfReach, kOutOfReach});
    }
    QCoro::Task<Result<DownloadedPackage>> download(DownloadProgress progress = {}) {
        return client.requestPackage("GET", "/pacote", {}, std::nullopt, "Falha do pacote.",
                                     std::move(progress));
    }
    QStringList leftovers() const {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir folder;
    StandInServer server;
    // Other requests: 400 ms without a byte, 300 ms in all.
    PradelsoApiClient client{"https://default.invalid", HttpLimits{400, 300, 64 * 1024 * 1024}};
};

// The server needs longer than any stall limit to build the ZIP, then sends it slower than the
// whole-exchange limit of other requests allows: the package still comes whole.
TEST_F(PackageDownload, ALateFirstByteAndATrickleAreSavedWhole) {
    const QByteArray bytes = zipLikeBytes(640 * 1024);
    server.reply(
        "GET", kPath,
        StandInReply::slowPackage(bytes.toStdString(),
                                  {.firstByteAfter = 1200ms, .chunkBytes = 32 * 1024, .pause = 40ms}));
    // The same reply read into memory fails at the limits of other requests.
    const Result<QByteArray> inMemory = runTask(client.requestBytes("GET", "/pacote", std::nullopt, "F"));
    ASSERT_FALSE(inMemory);
    EXPECT_EQ(inMemory.error().message, kTimeoutText);

    // The package's stall limit, shorter than the server's wait for its first byte, is held off
    // until that byte; the trickle's pauses are a twenty-fifth of it.
    client.setPackageSettings({folder.path(), kOutOfReach, 1000});
    std::vector<Call> calls;
    QElapsedTimer clock;
    clock.start();
    Result<DownloadedPackage> package =
        runTask(download([&calls](qint64 received, std::optional<qint64> total) {
            calls.push_back({received, total});
        }));
    ASSERT_TRUE(package) << ::testing::PrintToString(package.error());
    EXPECT_GT(clock.elapsed(), 1200);
    EXPECT_EQ((*package)->size(), bytes.size());
    EXPECT_EQ((*package)->readAll().value(), bytes);
    EXPECT_TRUE(QFileInfo((*package)->path()).absolutePath() == QDir(folder.path()).absolutePath());

    // Progress comes from the bytes received, with the announced length, up to the end.
    ASSERT_GT(calls.size(), 10u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].second, std::optional<qint64>(bytes.size())) << i;
        if (i > 0) {
            EXPECT_GE(calls[i].first, calls[i - 1].first) << i;
        }
    }
    EXPECT_EQ(calls.back(), (Call{bytes.size(), bytes.size()}));

    EXPECT_EQ(leftovers().size(), 1);
    package = tl::unexpected(AppError{});  // the last reference goes, and the file with it
    EXPECT_TRUE(leftovers().isEmpty());
}

// Each limit ends a server that holds the package for minutes, the other limit out of reach:
// the time tells which one did (at least its own, far from the held reply).
TEST_F(PackageDownload, AServerThatStopsSendingFailsTheDownloadAndLeavesNothing) {
    const QByteArray bytes = zipLikeBytes(256 * 1024);
    const struct {
        const char* name;
        StandInReply::Pacing pacing;
        PackageDownloadSettings limits;
        qint64 least;
    } cases[] = {
        {"no first byte within its wait", {.firstByteAfter = kHeld}, {folder.path(), 1500, 400}, 1500},
        {"a stall once bytes flowed",
         {.chunkBytes = 16 * 1024, .pause = 10ms, .stallAfterBytes = 64 * 1024, .stallFor = kHeld},
         {folder.path(), kOutOfReach, 400},
         400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.setPackageSettings(c.limits);
        server.reply("GET", kPath, StandInReply::slowPackage(bytes.toStdString(), c.pacing));
        qint64 received = 0;
        QElapsedTimer clock;
        clock.start();
        const Result<DownloadedPackage> package =
            runTask(download([&received](qint64 bytes, std::optional<qint64>) { received = bytes; }));
        const qint64 elapsed = clock.elapsed();
        ASSERT_FALSE(package);
        EXPECT_EQ(package.error().kind, AppError::Kind::Timeout);
        EXPECT_EQ(package.error().message, kTimeoutText);
        EXPECT_GE(elapsed, c.least);
        EXPECT_LT(elapsed, 30'000);  // not the held reply, nor the limit out of reach
        EXPECT_LT(received, bytes.size());
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

TEST_F(PackageDownload, ARefusalIsReadForItsTextAndLeavesNothing) {
    StandInReply lone = StandInReply::json("P");
    lone.contentType = "application/zip";
    const struct {
        const char* name;
        StandInReply reply;
        QString expected;
    } cases[] = {
        {"a refusal in JSON with status 200", StandInReply::json(R"({"ok":false,"message":"Sem XML."})"),
         "Sem XML."},
        {"a refusal with status 404", StandInReply::json(R"({"message":"Empresa sem notas."})", 404),
         "Empresa sem notas."},
        {"a refusal without text", StandInReply::json(R"({"ok":false})", 500), "Falha do pacote."},
        {"an error page", StandInReply::html("<h1>502 Bad Gateway</h1>", 502),
         "A API retornou resposta tecnica: 502 Bad Gateway"},
        {"a single byte", lone, "A API retornou resposta tecnica: P"},
    };
    for (const auto& c : cases) {
        server.reply("GET", kPath, c.reply);
        const Result<DownloadedPackage> package = runTask(download());
        ASSERT_FALSE(package) << c.name;
        EXPECT_EQ(package.error().message, c.expected) << c.name;
        EXPECT_TRUE(leftovers().isEmpty()) << c.name;
    }
}

TEST_F(PackageDownload, AnAnnouncedSizePastTheFreeSpaceFailsAtOnce) {
    HostileServer huge(HostileServer::Behaviour::HugeZip);
    client.setBaseUrl(huge.baseUrl());
    QElapsedTimer clock;
    clock.start();
    const Result<DownloadedPackage> package = runTask(download());
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error().kind, AppError::Kind::Storage);
    EXPECT_TRUE(package.error().message.startsWith(QStringLiteral("O disco esta cheio")))
        << package.error().message.toStdString();
    EXPECT_LT(clock.elapsed(), 30'000);  // not at the stall limit, a minute off
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return huge.openConnections() == 0; }));
}

#ifndef _WIN32
// The process may write no file past 100 KB: the package's file fails as on a full disk.
TEST_F(PackageDownload, AFailedWriteEndsTheDownloadAndLeavesNothing) {
    const QByteArray bytes = zipLikeBytes(512 * 1024);
    server.reply("GET", kPath, StandInReply::slowPackage(bytes.toStdString(), {.pause = 5ms}));
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = previous;
    capped.rlim_cur = 100 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    const Result<DownloadedPackage> package = runTask(download());
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error().kind, AppError::Kind::Storage);
    EXPECT_TRUE(package.error().message.startsWith(QStringLiteral("Nao foi possivel gravar o download em")))
        << package.error().message.toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
}
#endif

TEST_F(PackageDownload, DroppingTheClientMidWayLeavesNothing) {
    const QByteArray bytes = zipLikeBytes(1024 * 1024);
    server.reply("GET", kPath,
                 StandInReply::slowPackage(bytes.toStdString(), {.chunkBytes = 16 * 1024, .pause = 30ms}));
    auto owned = std::make_unique<PradelsoApiClient>("https://default.invalid");
    owned->setBaseUrl(server.baseUrl());
    owned->setPackageSettings({folder.path(), kOutOfReach, kOutOfReach});
    qint64 received = 0;
    auto task = owned->requestPackage("GET", "/pacote", {}, std::nullopt, "F",
                                      [&received](qint64 bytes, std::optional<qint64>) { received = bytes; });
    ASSERT_TRUE(waitUntil([&] { return received > 64 * 1024; }));
    EXPECT_EQ(leftovers().size(), 1);
    owned.reset();
    const Result<DownloadedPackage> package = runTask(std::move(task));
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error().message, httpCancelledError().message);
    EXPECT_TRUE(leftovers().isEmpty());
}

// Without a length, every chunk is reported with no total, then the end with the size.
TEST_F(PackageDownload, WithoutALengthEveryChunkThenTheEndAreReported) {
    StandInReply reply;
    reply.contentType = "application/zip";
    reply.chunks = {"PK\x03",
                    "\x04"
                    "abc"};
    // The second chunk goes once the first was reported (a busy client would read both at once).
    std::atomic<int> reported{0};
    reply.beforeChunk = [&reported](std::size_t index) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reported.load() < int(index) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    server.reply("GET", kPath, reply);
    std::vector<Call> calls;
    const Result<DownloadedPackage> package =
        runTask(download([&calls, &reported](qint64 received, std::optional<qint64> total) {
            calls.push_back({received, total});
            ++reported;
        }));
    ASSERT_TRUE(package);
    EXPECT_EQ((*package)->readAll().value(), QByteArray("PK\x03\x04"
                                                        "abc"));
    const std::vector<Call> expected = {{3, std::nullopt}, {7, std::nullopt}, {7, 7}, {7, 7}};
    EXPECT_EQ(calls, expected);
}

}  // namespace
