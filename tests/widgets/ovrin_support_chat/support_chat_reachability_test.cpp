#include "widgets/ovrin_support_chat/support_chat_reachability.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "hostile_server.h"
#include "run_task.h"
#include "stand_in_server.h"

namespace {

TEST(ChatScriptReachability, StatusesFailuresAndTimeLimit) {
    StandInServer server;
    auto script = [](int status) {
        StandInReply reply;
        reply.status = status;
        reply.body = "window.x = 1;";
        reply.contentType = "application/javascript";
        return reply;
    };
    server.reply("GET", "/ok.js", script(200));
    server.reply("GET", "/no-content.js", script(204));
    server.reply("GET", "/moved.js", StandInReply::redirect("/ok.js"));
    server.reply("GET", "/missing.js", script(404));
    server.reply("GET", "/broken.js", script(500));
    StandInReply slow = script(200);
    slow.delay = std::chrono::seconds(60);
    server.reply("GET", "/slow.js", slow);

    StandInServer stopped;
    const QString stoppedUrl = stopped.baseUrl() + QStringLiteral("/ok.js");
    stopped.stop();

    const struct {
        QString url;
        bool reachable;
    } cases[] = {
        {server.baseUrl() + QStringLiteral("/ok.js"), true},
        {QStringLiteral("  ") + server.baseUrl() + QStringLiteral("/ok.js "), true},
        {server.baseUrl() + QStringLiteral("/no-content.js"), true},
        {server.baseUrl() + QStringLiteral("/moved.js"), true},
        {server.baseUrl() + QStringLiteral("/missing.js"), false},
        {server.baseUrl() + QStringLiteral("/broken.js"), false},
        {server.baseUrl() + QStringLiteral("/slow.js"), false},
        {stoppedUrl, false},
        {QStringLiteral("nao e endereco"), false},
        {QStringLiteral(""), false},
        {QStringLiteral("file:///etc/hostname"), false},
    };
    // A busy machine may take more than half a second to answer at once; only the held
    // reply is timed out at that.
    for (const auto& c : cases) {
        const int limitMs = c.url.endsWith(QStringLiteral("/slow.js")) ? 500 : 10000;
        const bool reachable = runTask(isChatScriptReachable(c.url, limitMs));
        EXPECT_EQ(reachable, c.reachable) << c.url.toStdString();
    }
    // A server that drips its script, or never answers, is given up at the time limit.
    HostileServer drip(HostileServer::Behaviour::Drip, std::chrono::milliseconds(100));
    HostileServer silent(HostileServer::Behaviour::Silent);
    for (const QString& url :
         {drip.url(QStringLiteral("/chat.js")), silent.url(QStringLiteral("/chat.js"))}) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(runTask(isChatScriptReachable(url, 500))) << url.toStdString();
        EXPECT_GE(clock.elapsed(), 500);
        EXPECT_LT(clock.elapsed(), 20'000);  // the drip never ends, the silence not for 60 s
    }

    // The check sends no headers of ours (no token, no API headers).
    const RecordedRequest request = server.requestsTo("GET", "/ok.js").front();
    EXPECT_FALSE(request.hasHeader("Authorization"));
}

}  // namespace
