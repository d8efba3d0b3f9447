// A flow a screen starts and nobody awaits (startOwnedFlow) still shows its failure, on that
// screen's own error display, unless its failure is meant to show nothing (a filter's write
// after each change): here the settings table refuses every write, so saving a screen's filter,
// or the monitor's station id, fails.
#include <QCoroTimer>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "legacy_state_fixture.h"
#include "local_database/local_database.h"
#include "monitor/accounting_identity/accounting_identity.h"
#include "monitor/pradelso_monitor_service/pradelso_monitor_service.h"
#include "monitor/pradelso_monitor_service/remote_message_ui.h"
#include "platform/owned_flow.h"
#include "platform/secret_protection.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "recording_notes_ui.h"
#include "run_task.h"
#include "screens/client_workspace_screen/client_workspace_state.h"
#include "screens/fiscal_report_screen/fiscal_report_screen_state.h"
#include "screens/legacy_systems_screen/legacy_systems_state.h"
#include "screens/notes_screen/notes_screen_state.h"
#include "stand_in_server.h"

using namespace std::chrono_literals;

namespace {

// Builds a company from its id, with a name made from the id ("Loja 7" for 7) and a fixed
// document; the cases use 7 and 8, so selecting 8 is a change of company.
PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Loja %1").arg(id);
    c.document = QStringLiteral("11222333000181");
    return c;
}

// Fiscal report dialogs that record each error message and answer the month and date pickers from
// monthAnswer and dateAnswer; the other dialogs return at once and chooseReport declines, so no
// flow waits on a user.
class RecordingFiscalReportUi : public FiscalReportScreenUi {
public:
    QStringList errors;
    QCoro::Task<void> showInfo(QString, QString) override { co_return; }
    // Only the message is kept, so comparing with QStringList{refusal} checks both the text and
    // that the failure was shown exactly once.
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    std::optional<PeriodMonth> monthAnswer;
    std::optional<QDate> dateAnswer;
    QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth, QList<int>) override {
        co_return monthAnswer;
    }
    QCoro::Task<std::optional<QDate>> pickDate(QDate, QDate, QDate) override { co_return dateAnswer; }
    QCoro::Task<std::optional<int>> chooseReport(QList<FiscalReport::SavedFiscalReport>) override {
        co_return std::nullopt;
    }
    QCoro::Task<void> showPdfViewer(QString, QString) override { co_return; }
    QCoro::Task<void> showWarning(QString, QString) override { co_return; }
    QCoro::Task<void> showXmlIssues(QList<XmlAnalysisIssue>) override { co_return; }
};

// The pickers always answer January 2025 and 20 January 2025, so pickMonth and pickDate in the
// notes case each change the filter and start its write.
class PickingNotesUi : public RecordingNotesUi {
public:
    QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth, QList<int>) override {
        co_return PeriodMonth{2025, 1};
    }
    QCoro::Task<std::optional<QDate>> pickDate(QDate, QDate, QDate) override { co_return QDate(2025, 1, 20); }
};

// Records error messages; askAccountingIdentity answers identityAnswer, which stays empty unless a
// test sets it, so the identity dialog is declined by default.
class RecordingWorkspaceUi : public ClientWorkspaceUi {
public:
    QStringList errors;
    std::optional<AccountingIdentity> identityAnswer;
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    QCoro::Task<void> showSuccess(QString, QString) override { co_return; }
    QCoro::Task<void> showWarning(QString, QString) override { co_return; }
    QCoro::Task<std::optional<AccountingIdentity>> askAccountingIdentity() override {
        co_return identityAnswer;
    }
};

// Every reply prompt gets an empty string at once, so the monitor never waits on a dialog.
class NoRemoteMessages : public RemoteMessageUi {
public:
    QCoro::Task<Result<QString>> askReply(QString, QString) override { co_return QString(); }
    void dismiss() override {}
};

class FlowFailure : public ::testing::Test {
public:  // the cases of the table reach the fixture
    // The order matters: the identity is saved before the trigger exists, because afterwards every
    // insert into app_settings aborts.
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
        // The auth and pulse posts are answered with success, so the refused settings write is the
        // only failure the flows can meet.
        server.reply("POST", legacy_test::kAuth7,
                     StandInReply::json(R"({"ok":true,"legacy_user":{"id":"41"},"companies":[]})"));
        server.reply("POST", "/api/ovrin-pradelso/monitor/pulse",
                     StandInReply::json(R"({"ok":true,"commands":[]})"));
        // The workspace's monitor runs only with an identity; it is stored while writes work.
        ASSERT_TRUE(runTask(AccountingIdentityStore(database).save({"11222333000181", "Escritorio"})));
        // The raw connection is needed to create the trigger, which the store's own calls do not
        // offer.
        auto db = runTask(database.database());
        ASSERT_TRUE(db);
        // A BEFORE INSERT trigger with RAISE(ABORT) makes each insert into app_settings fail while
        // reads keep working.
        ASSERT_TRUE(runTask(
            (*db)->execute(QStringLiteral("CREATE TRIGGER refuse_settings BEFORE INSERT ON app_settings "
                                          "BEGIN SELECT RAISE(ABORT, 'gravacao recusada'); END"))));
        // A probe write proves the refusal and captures the message the screens must show, so the
        // tests do not spell the text out themselves.
        const Result<void> probe = runTask(database.setSetting(QStringLiteral("probe"), QStringLiteral("x")));
        ASSERT_FALSE(probe);
        refusal = probe.error().message;
    }
    // The errors `errors` holds once the flows had time to end.
    static QStringList settled(const QStringList& errors) {
        // The result of waitUntil is ignored: if no error ever comes, the empty list is returned
        // and the caller's comparison fails.
        waitUntil([&] { return !errors.isEmpty(); });
        spinFor(30ms);  // a second report of the same failure would come by now
        return errors;
    }

    // Declaration order matters: folder comes before database and protector, so the directory
    // exists when their paths are built and is removed only after they are destroyed.
    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    LocalDatabase database{folder.path() + "/dados"};
    SecretProtector protector{folder.path() + "/config/secret.key"};
    QString refusal;
};

// Each case builds a workspace and expects exactly one error, the refusal, coming from a flow that
// no caller awaits.
TEST_F(FlowFailure, EachScreensUnawaitedFlowShowsItsFailureOnItsOwnDisplay) {
    struct Case {
        const char* name;
        // run returns the settled errors of its case, so the loop can compare every case the same
        // way.
        std::function<QStringList(FlowFailure&)> run;
    };
    const Case cases[] = {
        {"workspace: the monitor's context after another company",
         [](FlowFailure& f) {
             RecordingWorkspaceUi ui;
             PradelsoMonitorService monitor{f.client, std::make_shared<NoRemoteMessages>(), f.database,
                                            PradelsoMonitorService::Timing{150ms, 60s}};
             PradelsoUser user;
             user.id = 12;
             // Two companies, so that selectCompany(company(8)) below is a real change of company.
             ClientWorkspaceState state(f.client, user, {company(7), company(8)}, monitor, f.database, ui);
             state.start();
             // The identity is read; the station id it needs cannot be written (shown by
             // the identity step itself, see the next case).
             runTask(state.loadAccountingIdentity());
             // The identity step's own report is dropped, so only what the company change shows is
             // counted.
             ui.errors.clear();
             // The change starts the monitor's context flow without awaiting it; its refused
             // station-id write must still reach this ui.
             state.selectCompany(company(8));
             const QStringList errors = settled(ui.errors);
             // The state is disposed while ui and monitor are still alive in this scope.
             state.dispose();
             return errors;
         }},
        {"workspace: the monitor's context with the stored identity at start",
         [](FlowFailure& f) {
             RecordingWorkspaceUi ui;
             PradelsoMonitorService monitor{f.client, std::make_shared<NoRemoteMessages>(), f.database,
                                            PradelsoMonitorService::Timing{150ms, 60s}};
             PradelsoUser user;
             user.id = 12;
             ClientWorkspaceState state(f.client, user, {company(7), company(8)}, monitor, f.database, ui);
             state.start();
             // startOwnedFlow ties the startup dialogs to the state the way the screen does, with
             // no one awaiting them.
             startOwnedFlow(&state, state.runStartupDialogs());
             const QStringList errors = settled(ui.errors);
             state.dispose();
             return errors;
         }},
    };
    // Both cases share this fixture, its database and its server; a failure reported twice, or not
    // at all, fails with the case's name.
    for (const Case& c : cases)
        EXPECT_EQ(c.run(*this), QStringList{refusal}) << c.name;
}

// The filter is written after each change of it (a list's without waiting, a picker's
// awaited), and a failure then shows nothing (a full disk would put a dialog on every
// change); the write at the start or the end
// of a query is awaited and reports, once. The database runs its writes in order, so the
// query's failure comes after those of the changes.
TEST_F(FlowFailure, AFilterChangesWriteFailsSilentlyAndTheQuerysWriteReports) {
    // Each case changes the filter several ways, expects silence, then runs the query and expects
    // one refusal.
    struct Case {
        const char* name;
        std::function<QStringList(FlowFailure&)> run;
    };
    // A fixed today makes the periods predictable: from 15 February 2025, the previous month is
    // January 2025.
    const QDate today(2025, 2, 15);
    const Case cases[] = {
        {"notes",
         [today](FlowFailure& f) {
             PickingNotesUi ui;
             NotesFakeUis flows;
             NotesScreenState state(f.client, company(7), false, ui, flows.flows(),
                                    NotesScreenServices::withDatabase(f.database, [today] { return today; }));
             // A list choice and a period change: their writes are not awaited, and their refusals
             // must show nothing.
             state.setChoice(NotesChoiceFilter::Model, QStringLiteral("65"));
             state.changePeriod(PeriodChoice::Last30);
             // The pickers' writes are awaited but still silent; the ui answers January 2025 and
             // then 20 January 2025.
             runTask(state.pickMonth());
             runTask(state.pickDate(PeriodEnd::To));
             // Four refused filter writes so far and still no dialog.
             EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
             // The query's write is awaited and reports; its failure also sets the screen's status
             // message.
             runTask(state.submitFilters());
             EXPECT_EQ(state.fields().statusMessage, "Falha na consulta.");
             return settled(ui.errors);
         }},
        {"legacy systems",
         [today](FlowFailure& f) {
             // Both replies list the same two companies, 301 and 302, so the login and the
             // document query agree.
             const std::string legacy = "/api/ovrin-pradelso/companies/7/legacy-systems";
             const char* companies =
                 R"("companies":[{"legacy_id":"301","name":"A"},{"legacy_id":"302","name":"B"}])";
             f.server.reply(
                 "POST", legacy + "/auth",
                 StandInReply::json(std::string(R"({"legacy_user":{"id":41},)") + companies + "}"));
             f.server.reply("POST", legacy + "/documents",
                            StandInReply::json(std::string(R"({"items":[],)") + companies + "}"));
             // The login row goes in by plain SQL into legacy_tolvar_accounts, which the trigger
             // does not guard, giving start() a stored login to use.
             auto db = runTask(f.database.database());
             EXPECT_TRUE(db && runTask((*db)->execute(
                                   QStringLiteral("INSERT INTO legacy_tolvar_accounts (source_type, email, "
                                                  "password, legacy_user_id, updated_at) VALUES ('tolvar', "
                                                  "'contab@x.com', 's3nha', 41, '2025-01-01T10:00:00')"))));
             legacy_test::ScriptedLegacyUi ui;
             ui.dateAnswer = QDate(2025, 1, 20);
             // The literal true is passed as the state's third argument, as in the legacy tour.
             LegacySystemsScreenState state(
                 f.client, company(7), true, legacy_test::uisOf(ui),
                 LegacySystemsServices::withDatabase(f.database, &f.protector, [today] { return today; }));
             state.start();
             // The login's companies are applied, and so written, while the page is shown.
             EXPECT_TRUE(waitUntil([&] { return state.companies().size() == 2 && !state.busy(); }));
             state.selectCompany(QStringLiteral("302"));
             state.changePeriod(PeriodChoice::PreviousMonth);
             runTask(state.pickMonth());
             runTask(state.pickDate(PeriodEnd::From));
             EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
             // refreshLegacyData is this page's query, whose write reports the refusal.
             runTask(state.refreshLegacyData());
             return settled(ui.errors);
         }},
        {"fiscal report",
         [](FlowFailure& f) {
             RecordingFiscalReportUi ui;
             ui.monthAnswer = PeriodMonth{2025, 1};
             ui.dateAnswer = QDate(2025, 1, 20);
             FiscalReportScreenState state(f.client, company(7), ui,
                                           FiscalReportServices::withDatabase(
                                               f.database, [] { return QDateTime(QDate(2025, 2, 15), {}); }));
             state.setModel(QStringLiteral("65"));
             state.setEnvironment(QStringLiteral("homologation"));
             // PreviousMonth gives January; pickMonth answers January 2025 and pickDate sets the
             // end to the 20th, which makes the period Custom from 1 to 20 January.
             state.changePeriod(PeriodChoice::PreviousMonth);
             runTask(state.pickMonth());
             runTask(state.pickDate(PeriodEnd::To));
             EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
             // The picks still apply though they could not be written.
             EXPECT_EQ(state.period(), PeriodChoice::Custom);
             EXPECT_EQ(state.dateFrom(), QDate(2025, 1, 1));
             EXPECT_EQ(state.dateTo(), QDate(2025, 1, 20));
             // After the reported failure, canGenerate is still true, so the screen is not left
             // blocked.
             runTask(state.generatePdfReport());
             EXPECT_TRUE(state.canGenerate());
             return settled(ui.errors);
         }},
    };
    // Every case must end with exactly the single refusal message.
    for (const Case& c : cases)
        EXPECT_EQ(c.run(*this), QStringList{refusal}) << c.name;
}

// An identity typed in when none is stored cannot be saved, yet it is kept and the failure shows
// once.
TEST_F(FlowFailure, AnEnteredIdentityThatCannotBeSavedIsReportedOnceAndServesTheSession) {
    auto db = runTask(database.database());
    ASSERT_TRUE(db);
    // Emptying app_settings removes the stored identity; the trigger still refuses inserts, so
    // saving the entered one fails.
    ASSERT_TRUE(runTask((*db)->execute(QStringLiteral("DELETE FROM app_settings"))));
    RecordingWorkspaceUi ui;
    // The dialog's answer is the identity that the screen will try to save.
    ui.identityAnswer = AccountingIdentity{"11222333000181", "Escritorio"};
    PradelsoMonitorService monitor{client, std::make_shared<NoRemoteMessages>(), database,
                                   PradelsoMonitorService::Timing{150ms, 60s}};
    PradelsoUser user;
    user.id = 12;
    ClientWorkspaceState state(client, user, {company(7)}, monitor, database, ui);
    // With no stored identity, the dialog is asked, its answer is saved and refused, and the
    // monitor's write is refused as well.
    runTask(state.loadAccountingIdentity());
    // The monitor's sync is refused by the same settings: one dialog says so, not two.
    EXPECT_EQ(settled(ui.errors), QStringList{refusal});
    // The identity is still held for the session although it was never saved.
    EXPECT_TRUE(state.accountingIdentity());
    state.dispose();
}

}  // namespace
