/*
 * Exercises PradelsoMonitorService end to end against a StandInServer. Each test builds a service
 * through the fixture and feeds it an identity, company and user via updateContext, then spins the
 * event loop until the pulse and command-result endpoints have recorded the expected requests.
 * SetUp makes both endpoints answer success with no commands, so a test overrides only the reply
 * it needs. Remote messages go through a shared RemoteMessagePrompt whose link opener only records
 * the link, so dialogs can be clicked in-process. The tests cover the pulse body and timer count,
 * reuse of the station id, held ticks while a message is open, results for commands not carried
 * out, and offline status on errors and timeouts.
 */
#include "monitor/pradelso_monitor_service/pradelso_monitor_service.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "stand_in_server.h"
#include "widgets/remote_message/remote_message_dialog.h"
#include "widgets/remote_message/remote_message_prompt.h"

using namespace std::chrono_literals;

namespace {

// Paths that requestsTo filters on; pulses() and results() count the POSTs recorded to each since
// the last clearRequests.
const std::string kPulse = "/api/ovrin-pradelso/monitor/pulse";
const std::string kResult = "/api/ovrin-pradelso/monitor/command-result";

class MonitorService : public ::testing::Test {
protected:
    void SetUp() override {
        // Every request from the client lands on the server, and the token "T" is what makes the
        // Authorization header "Bearer T".
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        server.reply("POST", kPulse, StandInReply::json(R"({"ok":true,"commands":[]})"));
        server.reply("POST", kResult, StandInReply::json(R"({"ok":true})"));
        // Each field is non-blank, because blanking the trade name or dropping the user stops
        // pulses; the regexes below expect these values verbatim.
        identity.document = "11222333000181";
        identity.tradeName = "Escritorio Contabil";
        user.id = 5;
        user.name = "Ana";
        company.id = 7;
        company.name = "Loja A";
        company.document = "12ABC34501DE35";
    }
    // Pulses every 200 ms; a request is given up after a minute (no busy machine gets there),
    // unless the test puts a shorter limit to the proof.
    std::unique_ptr<PradelsoMonitorService> makeService(
        PradelsoMonitorService::Timing timing = PradelsoMonitorService::Timing{200ms, 60s}) {
        // The prompt is rebuilt for each service and parents its dialogs on the fixture window;
        // the opener returns nullopt, which the dialog treats as a successful open.
        prompt = std::make_shared<RemoteMessagePrompt>([this] { return &window; },
                                                       [this](const QString& link) -> std::optional<QString> {
                                                           opened.append(link);
                                                           return std::nullopt;
                                                       });
        // The service is handed the fixture's client, prompt and database, so a test's service
        // must be gone before the fixture is torn down, which locals in the test body guarantee.
        return std::make_unique<PradelsoMonitorService>(client, prompt, database, timing);
    }
    size_t pulses() const { return server.requestsTo("POST", kPulse).size(); }
    size_t results() const { return server.requestsTo("POST", kResult).size(); }

    // Member order matters: folder is built before database, which opens inside its path, and
    // destroyed after it.
    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    QWidget window;
    QStringList opened;
    std::shared_ptr<RemoteMessagePrompt> prompt;
    AccountingIdentity identity;
    PradelsoUser user;
    PradelsoCompany company;
};

TEST_F(MonitorService, PulsesAtOnceThenOnEveryTickWithTheStationId) {
    auto service = makeService();
    ASSERT_TRUE(runTask(service->updateContext(identity, company, user)));
    // The stand-in records the pulse before the service has read the reply: wait for the status.
    ASSERT_TRUE(waitUntil([&] { return service->status().online; }));
    const RecordedRequest first = server.requestsTo("POST", kPulse).front();
    // Anchored at both ends, so key order and the absence of extra keys are checked too; group 1
    // is the station id, the prefix plus 22 letters, digits, '_' or '-'.
    const QRegularExpression keys(
        R"re(^\{"station_uuid":"(ovrinpradelso-[A-Za-z0-9_-]{22})","station_name":"[^"]+","app_versao":"0\.1\.11\+117",)re"
        R"re("usuario_id":5,"usuario_nome":"Ana","contabilidade_documento":"11222333000181",)re"
        R"re("contabilidade_nome":"Escritorio Contabil","empresa_id":7,"empresa_nome":"Loja A",)re"
        R"re("empresa_documento":"12ABC34501DE35","rota":"Modulo pradelso"\}$)re");
    const auto match = keys.match(first.bodyText());
    ASSERT_TRUE(match.hasMatch()) << first.body;
    EXPECT_EQ(first.header("Authorization"), "Bearer T");
    EXPECT_EQ(service->stationUuid(), match.captured(1));
    // The id is also stored under monitor_station_uuid, which is where a restarted service finds
    // it again.
    EXPECT_EQ(runTask(database.settingValue("monitor_station_uuid")).value(), match.captured(1));
    EXPECT_TRUE(service->status().online);
    EXPECT_EQ(service->status().message, "API online");

    // At one pulse per 200 ms tick, three pulses come within well under a second.
    ASSERT_TRUE(waitUntil([&] { return pulses() >= 3; }));

    // A restart keeps the id; a second context never starts a second timer.
    service.reset();
    auto again = makeService();
    ASSERT_TRUE(runTask(again->updateContext(identity, std::nullopt, user)));
    EXPECT_EQ(again->stationUuid(), match.captured(1));
    server.clearRequests();
    // The same context a second time must not start another timer, which the count below checks.
    ASSERT_TRUE(runTask(again->updateContext(identity, std::nullopt, user)));
    ASSERT_TRUE(waitUntil([&] { return pulses() >= 1; }));
    // With no company, the company fields are still sent, as 0 and empty strings.
    EXPECT_TRUE(server.lastRequest().bodyText().contains(
        R"("empresa_id":0,"empresa_nome":"","empresa_documento":"")"));
    // One timer: a pulse per tick at most (a tick may come 5% early), and one already on its
    // way when counting starts. Two timers would give about twice as many.
    server.clearRequests();
    QElapsedTimer counting;
    counting.start();
    spinFor(1s);
    // Worked example: about 1000 ms elapsed gives 1000 / 190 + 2 = 7 allowed; one timer sends
    // about 5, two would send about 10.
    EXPECT_LE(pulses(), static_cast<size_t>(counting.elapsed() / 190 + 2));
}

TEST_F(MonitorService, AServiceLetGoWhileItReadsItsStationIdWritesNone) {
    auto service = makeService();
    // The task is created but not yet run, so the service is destroyed before it reads or writes
    // the station id.
    auto context = service->updateContext(identity, company, user);
    service.reset();
    // The task still finishes with success rather than failing on the missing service.
    EXPECT_TRUE(runTask(std::move(context)));
    EXPECT_EQ(runTask(database.settingValue("monitor_station_uuid")).value(), std::nullopt);
    EXPECT_EQ(pulses(), 0u);
}

TEST_F(MonitorService, NoPulseWithoutLoginOrACompleteIdentity) {
    auto service = makeService();
    // An empty token counts as not logged in.
    client.setToken("");
    ASSERT_TRUE(runTask(service->updateContext(identity, company, user)));
    client.setToken("T");
    AccountingIdentity blankName = identity;
    // A whitespace-only trade name counts as missing.
    blankName.tradeName = "  ";
    ASSERT_TRUE(runTask(service->updateContext(blankName, company, user)));
    ASSERT_TRUE(runTask(service->updateContext(identity, company, std::nullopt)));
    // 450 ms covers two ticks of 200 ms, so a running timer would have pulsed at least once.
    spinFor(450ms);
    EXPECT_EQ(pulses(), 0u);
    // Status keeps its initial message when no pulse was ever sent.
    EXPECT_EQ(service->status().message, "Verificando API");
}

TEST_F(MonitorService, OverlappingFirstContextsShareOneStationId) {
    auto service = makeService();
    // Both tasks exist before either runs, so neither finds a stored id; every pulse carrying
    // service->stationUuid() shows they settled on one.
    auto first = service->updateContext(identity, company, user);
    auto second = service->updateContext(identity, company, user);
    ASSERT_TRUE(runTask(std::move(first)));
    ASSERT_TRUE(runTask(std::move(second)));
    ASSERT_TRUE(waitUntil([&] { return pulses() >= 2; }));
    for (const RecordedRequest& pulse : server.requestsTo("POST", kPulse)) {
        EXPECT_TRUE(pulse.bodyText().contains(service->stationUuid()));
    }
}

TEST_F(MonitorService, ARemoteMessageHoldsThePulsesUntilAnswered) {
    server.reply(
        "POST", kPulse,
        StandInReply::json(
            R"({"commands":[{"id":9,"type":"mensagem_pdv","payload":{"m":"Veja www.Exemplo.com/promo)."}}]})"));
    auto service = makeService();
    ASSERT_TRUE(runTask(service->updateContext(identity, company, user)));
    ASSERT_TRUE(waitUntil([&] { return prompt->openDialog() != nullptr; }));
    // Swapped once the dialog is up so a pulse after the answer does not bring command 9 again.
    server.reply("POST", kPulse, StandInReply::json(R"({"commands":[]})"));
    RemoteMessageDialog* dialog = prompt->openDialog();
    EXPECT_EQ(dialog->windowTitle(), "Mensagem da Ovrin");
    ASSERT_NE(dialog->openLinkButton(), nullptr);
    dialog->openLinkButton()->click();
    EXPECT_EQ(opened, QStringList{"https://www.exemplo.com/promo"});

    spinFor(600ms);
    // 600 ms spans three ticks, yet the count stays at the first pulse.
    EXPECT_EQ(pulses(), 1u);  // ticks while the operator reads are dropped

    // The padded reply is sent trimmed, as "ok".
    dialog->replyField()->setPlainText(" ok ");
    dialog->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return results() == 1; }));
    const QString body = server.requestsTo("POST", kResult).front().bodyText();
    // The timestamp may carry three or six fractional digits.
    const QRegularExpression expected(
        R"re(^\{"station_uuid":"ovrinpradelso-[A-Za-z0-9_-]{22}","command_id":9,"ok":true,"message":"Resposta recebida\.",)re"
        R"re("result":\{"mensagem_enviada":"Veja www\.Exemplo\.com/promo\)\.","link":"https://www\.exemplo\.com/promo",)re"
        R"re("resposta":"ok","respondido_em":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?","modulo":"pradelso"\}\}$)re");
    EXPECT_TRUE(expected.match(body).hasMatch()) << body.toStdString();
    // Sending the answer releases the held pulses.
    ASSERT_TRUE(waitUntil([&] { return pulses() >= 2; }));
}

TEST_F(MonitorService, CommandsThatAreNotCarriedOut) {
    const struct {
        const char* name;
        const char* reply;
        std::vector<std::string> resultMessages;
    } cases[] = {
        {"unknown kind",
         R"({"commands":[{"id":5,"type":"atualizar"}]})",
         {R"({"station_uuid":"S","command_id":5,"ok":false,"message":"Comando nao suportado pelo Modulo pradelso."})"}},
        {"message without text",
         R"({"commands":["texto",{"id":6,"type":"mensagem_pdv","payload":"x"}]})",
         {R"({"station_uuid":"S","command_id":6,"ok":false,"message":"Mensagem nao informada."})"}},
        {"commands not a list", R"({"commands":{"id":7,"type":"atualizar"}})", {}},
        {"no id or no kind", R"({"commands":[{"id":0,"type":"atualizar"},{"id":8,"type":""}]})", {}},
    };
    for (const auto& c : cases) {
        server.reply("POST", kPulse, StandInReply::json(c.reply));
        server.clearRequests();
        auto service = makeService();
        // Only the results of this case's commands: the service of the case before may still
        // have had one on its way when the requests were cleared.
        QList<int> ids;
        const QRegularExpression idPattern(QStringLiteral(R"("id":(\d+))"));
        // Collects every id in this case's reply, so ownResults keeps only results for these
        // commands.
        for (const QRegularExpressionMatch& match : idPattern.globalMatch(QString::fromUtf8(c.reply)))
            ids.append(match.captured(1).toInt());
        const QRegularExpression commandPattern(QStringLiteral(R"("command_id":(\d+))"));
        const auto ownResults = [&] {
            std::vector<std::string> own;
            for (const RecordedRequest& result : server.requestsTo("POST", kResult)) {
                if (!ids.contains(commandPattern.match(result.bodyText()).captured(1).toInt()))
                    continue;
                std::string body = result.body;
                const std::string station = service->stationUuid().toStdString();
                // The station id is replaced by "S" so the expected bodies can be fixed strings.
                body.replace(body.find(station), station.size(), "S");
                own.push_back(body);
            }
            return own;
        };
        ASSERT_TRUE(runTask(service->updateContext(identity, company, user)));
        ASSERT_TRUE(waitUntil([&] {
            // For cases expecting no result, the second condition is true at once and only going
            // online is awaited.
            return service->status().online && ownResults().size() >= c.resultMessages.size();
        })) << c.name;
        spinFor(300ms);  // time for a result that should not be sent
        service->stop();
        std::vector<std::string> seen = ownResults();
        // One pulse, maybe two: every one of them gets the same results.
        if (!seen.empty())
            seen.resize(c.resultMessages.size());
        EXPECT_EQ(seen, c.resultMessages) << c.name;
        EXPECT_EQ(prompt->openDialog(), nullptr) << c.name;
        // Commands that are refused or skipped do not mark the monitor offline.
        EXPECT_TRUE(service->status().online) << c.name;
    }
}

TEST_F(MonitorService, FailedAndHangingPulsesMarkTheMonitorOffline) {
    server.reply("POST", kPulse,
                 StandInReply::html("<html><body><h1>502 Bad Gateway</h1></body></html>", 502));
    auto service = makeService();
    ASSERT_TRUE(runTask(service->updateContext(identity, company, user)));
    // Waits until the status leaves its initial "Verificando" message, whether online or not.
    ASSERT_TRUE(waitUntil([&] { return !service->status().message.startsWith("Verificando"); }));
    EXPECT_FALSE(service->status().online);
    EXPECT_EQ(service->status().message, "A API retornou resposta tecnica: 502 Bad Gateway");
    service.reset();

    // A pulse that hangs is given up at its limit (400 ms), long before the reply would come.
    StandInReply hang = StandInReply::json(R"({"commands":[]})");
    hang.delay = 60s;
    server.reply("POST", kPulse, hang);
    // Ticks stay at 200 ms but each request is given up after 400 ms, far short of the 60 s delay.
    auto hanging = makeService(PradelsoMonitorService::Timing{200ms, 400ms});
    ASSERT_TRUE(runTask(hanging->updateContext(identity, company, user)));
    ASSERT_TRUE(waitUntil([&] { return !hanging->status().message.startsWith("Verificando"); }, 30s));
    EXPECT_FALSE(hanging->status().online);
    EXPECT_TRUE(hanging->status().message.startsWith("O tempo de conexao com o Ovrin expirou"))
        << hanging->status().message.toStdString();
    hanging->stop();
}

TEST_F(MonitorService, StopClosesAnOpenMessageWithoutAResult) {
    server.reply(
        "POST", kPulse,
        StandInReply::json(
            R"({"commands":[{"id":9,"type":"mensagem_pdv","payload":{"mensagem":"Oi"}},{"id":10,"type":"atualizar"}]})"));
    auto service = makeService();
    ASSERT_TRUE(runTask(service->updateContext(identity, company, user)));
    ASSERT_TRUE(waitUntil([&] { return prompt->openDialog() != nullptr; }));
    // QPointer becomes null if the dialog is deleted, so the wait below cannot touch a freed
    // widget.
    QPointer<RemoteMessageDialog> dialog = prompt->openDialog();
    service->stop();
    ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
    spinFor(500ms);
    EXPECT_EQ(results(), 0u);
    // Only the first pulse went out: the open message held the ticks and stop ended the timer.
    EXPECT_EQ(pulses(), 1u);
    EXPECT_FALSE(service->isRunning());
}

TEST_F(MonitorService, RefusedResultIsFollowedByAFailureResult) {
    server.reply("POST", kPulse, StandInReply::json(R"({"commands":[{"id":5,"type":"atualizar"}]})"));
    server.replyWith("POST", kResult, [](const RecordedRequest& request) {
        // Only the failure result for an unsupported command is refused, with 422 and its own
        // message.
        return request.body.find("\"ok\":false,\"message\":\"Comando") != std::string::npos
                   ? StandInReply::json(R"({"ok":false,"message":"Comando desconhecido"})", 422)
                   : StandInReply::json(R"({"ok":true})");
    });
    auto service = makeService();
    ASSERT_TRUE(runTask(service->updateContext(identity, company, user)));
    ASSERT_TRUE(waitUntil([&] { return results() >= 2; }));
    service->stop();
    const auto sent = server.requestsTo("POST", kResult);
    // The second result reports the server's refusal message for the same command, still with ok
    // false.
    EXPECT_TRUE(sent[1].bodyText().endsWith(R"("command_id":5,"ok":false,"message":"Comando desconhecido"})"))
        << sent[1].body;
}

}  // namespace

namespace {

// A remote message dialog destroyed while open (its window went) used to leave the command
// waiting for ever and the pulses held; now it ends without a reply.
TEST_F(MonitorService, AMessageWhoseDialogIsDestroyedEndsWithoutAReplyAndThePulsesGoOn) {
    server.reply(
        "POST", kPulse,
        StandInReply::json(R"({"commands":[{"id":9,"type":"mensagem_pdv","payload":{"mensagem":"Oi"}}]})"));
    auto service = makeService();
    ASSERT_TRUE(runTask(service->updateContext(identity, company, user)));
    ASSERT_TRUE(waitUntil([&] { return prompt->openDialog() != nullptr; }));
    server.reply("POST", kPulse, StandInReply::json(R"({"commands":[]})"));
    // Deletes the open dialog directly instead of answering or dismissing it.
    delete prompt->openDialog();

    ASSERT_TRUE(waitUntil([&] { return results() == 1; }));
    // The command ends with the "Mensagem sem resposta." result.
    EXPECT_EQ(server.requestsTo("POST", kResult)
                  .front()
                  .bodyText()
                  .contains(R"("message":"Mensagem sem resposta.")"),
              true);
    // Pulses resume after the dialog is gone.
    ASSERT_TRUE(waitUntil([&] { return pulses() >= 2; }));
    service->stop();
}

// The prompt outlives a service destroyed while the operator reads; the dialog is dismissed.
TEST_F(MonitorService, DestroyingTheServiceWhileAMessageIsOpenDismissesIt) {
    server.reply(
        "POST", kPulse,
        StandInReply::json(R"({"commands":[{"id":9,"type":"mensagem_pdv","payload":{"mensagem":"Oi"}}]})"));
    auto service = makeService();
    ASSERT_TRUE(runTask(service->updateContext(identity, company, user)));
    ASSERT_TRUE(waitUntil([&] { return prompt->openDialog() != nullptr; }));
    QPointer<RemoteMessageDialog> dialog = prompt->openDialog();
    // The service goes while the prompt, owned by the fixture, still holds the dialog.
    service.reset();
    ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
    spinFor(200ms);
    // Dismissing on destruction sends no result for the open message.
    EXPECT_EQ(results(), 0u);
}

}  // namespace
