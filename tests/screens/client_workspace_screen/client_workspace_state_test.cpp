// The workspace state without widgets: its dialogs answered by a script, its server the
// stand-in one.
#include <QTemporaryDir>
#include <deque>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "monitor/pradelso_monitor_service/pradelso_monitor_service.h"
#include "monitor/pradelso_monitor_service/remote_message_ui.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/client_workspace_screen/client_workspace_state.h"
#include "stand_in_server.h"

using namespace std::chrono_literals;

namespace {

// The paths the fixture's server answers. The pulse always gets an ok reply with no commands.
const std::string kPulse = "/api/ovrin-pradelso/monitor/pulse";
const std::string kCompanies = "/api/ovrin-pradelso/companies";

// Records every dialog request in shown, in order, and answers askAccountingIdentity from a queue.
// An empty queue answers with no identity, the same as a cancel.
class ScriptedWorkspaceUi : public ClientWorkspaceUi {
public:
    QStringList shown;  // "kind: title: message" in order
    // Each ask takes the front answer off the queue; a nullopt answer is a cancelled dialog.
    std::deque<std::optional<AccountingIdentity>> identityAnswers;

    QCoro::Task<void> showError(AppError error) override {
        shown << "error: " + error.message;
        co_return;
    }
    QCoro::Task<void> showSuccess(QString message, QString title) override {
        shown << "success: " + title + ": " + message;
        co_return;
    }
    QCoro::Task<void> showWarning(QString message, QString title) override {
        shown << "warning: " + title + ": " + message;
        co_return;
    }
    QCoro::Task<std::optional<AccountingIdentity>> askAccountingIdentity() override {
        shown << "identity";
        std::optional<AccountingIdentity> answer;
        if (!identityAnswers.empty()) {
            answer = identityAnswers.front();
            identityAnswers.pop_front();
        }
        co_return answer;
    }
};

// Replies with an empty text and ignores dismissal, so the monitor never waits on a prompt.
class NoRemoteMessages : public RemoteMessageUi {
public:
    QCoro::Task<Result<QString>> askReply(QString, QString) override { co_return QString(); }
    void dismiss() override {}
};

PradelsoCompany company(qint64 id, QString name) {
    PradelsoCompany c;
    c.id = id;
    c.name = std::move(name);
    // Every company gets the same fourteen-digit document.
    c.document = "11222333000181";
    return c;
}

class WorkspaceState : public ::testing::Test {
protected:
    // The client points at the test server before the state is built, and the pulse reply is
    // registered so a started monitor gets answers.
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        server.reply("POST", kPulse, StandInReply::json(R"({"ok":true,"commands":[]})"));
        user.id = 12;
        user.name = "Ana";
        // The state takes the fixture's client, user, companies, monitor, database and UI. The
        // module count of 5 bounds the valid tab indexes.
        state = std::make_unique<ClientWorkspaceState>(client, user, companies, monitor, database, ui);
        state->setModuleCount(5);
    }
    void TearDown() override {
        state.reset();
        // The state is destroyed first, then queued events and late replies get time to run before
        // the other members go.
        spinFor(20ms);
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    PradelsoMonitorService monitor{client, std::make_shared<NoRemoteMessages>(), database,
                                   PradelsoMonitorService::Timing{150ms, 60s}};
    ScriptedWorkspaceUi ui;
    PradelsoUser user;
    QList<PradelsoCompany> companies{company(7, "Loja A"), company(8, "Mercado B")};
    std::unique_ptr<ClientWorkspaceState> state;
};

TEST_F(WorkspaceState, TheIdentityIsAskedThroughTheUiAndACancelWarnsOnce) {
    state->start();
    ui.identityAnswers = {std::nullopt};
    // The cancelled answer leaves the identity unset and the monitor stopped, after exactly one
    // ask and one warning.
    runTask(state->runStartupDialogs());
    EXPECT_EQ(ui.shown,
              (QStringList{"identity",
                           "warning: Contabilidade: O monitoramento no Durare REDo ficara pausado ate "
                           "informar CPF/CNPJ e nome fantasia da contabilidade."}));
    EXPECT_FALSE(state->accountingIdentity());
    EXPECT_FALSE(monitor.isRunning());

    ui.shown.clear();
    ui.identityAnswers = {AccountingIdentity{"11222333000181", "Escritorio"}};
    // loadAccountingIdentity asks again. This time the answer is stored in the database and the
    // monitor starts.
    runTask(state->loadAccountingIdentity());
    EXPECT_EQ(ui.shown, QStringList{"identity"});
    ASSERT_TRUE(state->accountingIdentity());
    EXPECT_TRUE(monitor.isRunning());
    // load returns a result holding an optional identity: the outer check is that the read worked,
    // the inner one that something was stored.
    const auto stored = runTask(AccountingIdentityStore(database).load());
    ASSERT_TRUE(stored) << ::testing::PrintToString(stored);
    ASSERT_TRUE(*stored);
    EXPECT_EQ((*stored)->tradeName, "Escritorio");
}

TEST_F(WorkspaceState, ACompanyScopeEndsWithAnotherCompanyButNotWithANewRecordOfTheSameOne) {
    state->start();
    // A scope tied to the selected company. It stays valid through replaceCompany and through
    // selecting the same id again. It ends when another id is selected or the state is disposed.
    const AsyncScope first = state->companyScope();
    PradelsoCompany renamed = companies[0];
    renamed.name = "Loja A nova";
    state->replaceCompany(renamed);
    EXPECT_TRUE(first);
    state->selectCompany(companies[0]);
    EXPECT_TRUE(first);

    state->selectCompany(companies[1]);
    EXPECT_FALSE(first);
    const AsyncScope second = state->companyScope();
    EXPECT_TRUE(second);
    state->dispose();
    EXPECT_FALSE(second);
}

TEST_F(WorkspaceState, ARefreshAnsweredAfterDisposeChangesAndShowsNothing) {
    state->start();
    StandInReply slow = StandInReply::json(R"({"items":[{"id":9,"name":"Nova"}]})");
    slow.delay = 300ms;
    server.reply("GET", kCompanies, slow);
    // QCoro::connect starts the refresh without waiting, so dispose runs while the 300 ms reply is
    // still pending. After 600 ms nothing was shown, and the two companies and the selection of 7
    // are unchanged.
    QCoro::connect(state->refreshCompanies(), state.get(), [] {});
    EXPECT_TRUE(state->refreshingCompanies());
    state->dispose();
    spinFor(600ms);
    EXPECT_EQ(ui.shown, QStringList{});
    EXPECT_EQ(state->companies().size(), 2);
    EXPECT_EQ(state->selectedCompany()->id, 7);
}

TEST_F(WorkspaceState, ARefreshFailureGoesToTheUiAndMarksTheApiOffline) {
    state->start();
    // A 401 reply makes the refresh report exactly one error, mark the monitor offline and clear
    // the refreshing flag.
    server.reply("GET", kCompanies, StandInReply::json(R"({"message":"Sessao expirada."})", 401));
    runTask(state->refreshCompanies());
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_TRUE(ui.shown[0].startsWith("error: ")) << ui.shown[0].toStdString();
    EXPECT_FALSE(monitor.status().online);
    EXPECT_FALSE(state->refreshingCompanies());
}

TEST_F(WorkspaceState, TheModuleTabStaysInsideTheTable) {
    // With five modules, -1, 5 and 9 are all out of range and refused, so the tab stays 0. Index 4
    // is the last valid one.
    for (int index : {-1, 5, 9})
        state->setSelectedModule(index);
    EXPECT_EQ(state->selectedModule(), 0);
    state->setSelectedModule(4);
    EXPECT_EQ(state->selectedModule(), 4);
}

}  // namespace
