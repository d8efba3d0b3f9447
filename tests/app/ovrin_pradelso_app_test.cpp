#include "app/ovrin_pradelso_app.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "monitor/pradelso_monitor_service/pradelso_monitor_service.h"
#include "platform/secret_protection.h"
#include "run_task.h"
#include "session_store/session_store.h"
#include "stand_in_server.h"
#include "theme/ovrin_pradelso_palette.h"

using namespace std::chrono_literals;

namespace {

// The monitor service posts here while it runs; tests count these requests to see whether it is
// still working.
const std::string kPulse = "/api/ovrin-pradelso/monitor/pulse";

class AppShell : public ::testing::Test {
protected:
    // Both endpoints answer with ok, so login and logout succeed unless a test stops the server or
    // blocks the database.
    void SetUp() override {
        server.reply("POST", "/api/ovrin-pradelso/logout", StandInReply::json(R"({"ok":true})"));
        server.reply("POST", kPulse, StandInReply::json(R"({"ok":true})"));
    }

    // Each error the app reports is collected into reported, so tests can count what reached the
    // user.
    OvrinPradelsoAppState::Dependencies dependencies() {
        OvrinPradelsoAppState::Dependencies deps;
        deps.database = &database;
        deps.sessionStore = &sessionStore;
        deps.defaultServerUrl = "https://default.invalid";
        deps.monitorFactory = [](PradelsoApiClient& client, std::shared_ptr<RemoteMessageUi> messageUi,
                                 LocalDatabase& database) {
            // The monitor is built with Timing {100ms, 60s}; the pulse wait in logIn and the 350
            // ms pause in the logout test depend on it.
            return std::make_unique<PradelsoMonitorService>(client, std::move(messageUi), database,
                                                            PradelsoMonitorService::Timing{100ms, 60s});
        };
        deps.reportError = [this](const AppError& error) { reported.append(error.message); };
        return deps;
    }
    static OvrinPradelsoApp::HomeFactories labelledHomes() {
        OvrinPradelsoApp::HomeFactories homes;
        homes.loginScreen = [](OvrinPradelsoAppState&, QWidget* parent) {
            return new QLabel("login", parent);
        };
        homes.workspace = [](OvrinPradelsoAppState&, QWidget* parent) {
            return new QLabel("workspace", parent);
        };
        return homes;
    }
    // Returns an empty text when the current home is not a QLabel.
    static QString homeText(const OvrinPradelsoApp& app) {
        auto* label = qobject_cast<QLabel*>(app.currentHome());
        return label ? label->text() : QString();
    }
    // Logs in through the state as the login screen would, with a saved token.
    void logIn(OvrinPradelsoAppState& state) {
        state.client().setBaseUrl(server.baseUrl());
        state.client().setToken("T0k3n");
        PradelsoUser user;
        user.id = 5;
        user.name = "Ana";
        user.profile = "pradelso";
        ASSERT_TRUE(runTask(sessionStore.saveLogin(server.baseUrl(), "ana", true, "T0k3n", user)));
        state.onLoggedIn({"T0k3n", user, {}});
        AccountingIdentity identity{"11222333000181", "Escritorio"};
        // Setting an identity lets the monitor start; logIn then waits for its first pulse, so
        // logout tests can check that pulses stop.
        ASSERT_TRUE(runTask(state.monitorService().updateContext(identity, std::nullopt, user)));
        ASSERT_TRUE(waitUntil([&] { return !server.requestsTo("POST", kPulse).empty(); }));
    }

    StandInServer server;
    // Declared before database and sessionStore, which are built from it in that order.
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    SessionStore sessionStore{database, SecretProtector::forCurrentUser(), "https://default.invalid"};
    QStringList reported;
};

TEST_F(AppShell, AStoredGrayThemeStartsGrayAndAChoiceIsStored) {
    // The stored value has spaces and a capital letter, so a pass shows the setting is read
    // leniently. The theme loads asynchronously, which is why the test waits for it.
    ASSERT_TRUE(runTask(database.setSetting("theme_variant", " Cinza ")));
    OvrinPradelsoApp app(dependencies(), labelledHomes());
    ASSERT_TRUE(waitUntil([&] { return app.state().themeVariant() == PradelsoThemeVariant::Cinza; }));
    EXPECT_EQ(homeText(app), "login");

    runTask(app.state().setThemeVariant(PradelsoThemeVariant::Claro));
    EXPECT_EQ(runTask(database.settingValue("theme_variant")).value(), std::optional<QString>("claro"));
    // Choosing the variant already shown still rewrites the setting.
    ASSERT_TRUE(runTask(database.setSetting("theme_variant", "x")));
    runTask(app.state().setThemeVariant(PradelsoThemeVariant::Claro));
    EXPECT_EQ(runTask(database.settingValue("theme_variant")).value(), std::optional<QString>("claro"));
}

// After logout the server gets one logout request carrying the old bearer token. The token is
// cleared from the client and from the saved login, but the saved identifier stays. The user is
// gone, the monitor is stopped and no error is reported.
TEST_F(AppShell, LoginShowsTheWorkspaceAndLogoutEndsEverything) {
    OvrinPradelsoApp app(dependencies(), labelledHomes());
    OvrinPradelsoAppState& state = app.state();
    logIn(state);
    EXPECT_EQ(homeText(app), "workspace");

    runTask(state.logout());
    const auto logout = server.requestsTo("POST", "/api/ovrin-pradelso/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].header("Authorization"), "Bearer T0k3n");
    EXPECT_EQ(homeText(app), "login");
    EXPECT_TRUE(state.client().token().isEmpty());
    EXPECT_FALSE(state.user().has_value());
    const auto saved = runTask(sessionStore.load());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->token.isEmpty());
    EXPECT_EQ(saved->identifier, "ana");
    EXPECT_FALSE(state.monitorService().isRunning());
    // The pulse count taken now must not change over the next 350 ms, which shows that no monitor
    // timer is still firing.
    const size_t pulses = server.requestsTo("POST", kPulse).size();
    spinFor(350ms);
    EXPECT_EQ(server.requestsTo("POST", kPulse).size(), pulses);
    EXPECT_TRUE(reported.isEmpty());
}

// The logout request cannot reach the server, yet the local logout still completes and the failure
// is not reported as an error.
TEST_F(AppShell, LogoutWithTheServerStoppedStillReturnsToLogin) {
    OvrinPradelsoApp app(dependencies(), labelledHomes());
    logIn(app.state());
    server.stop();
    runTask(app.state().logout());
    EXPECT_EQ(homeText(app), "login");
    EXPECT_TRUE(app.state().client().token().isEmpty());
    EXPECT_TRUE(runTask(sessionStore.load())->token.isEmpty());
    EXPECT_TRUE(reported.isEmpty());
}

// The database triggers make clearing the saved token fail. Logout still returns to the login
// screen, empties the client token and stops the monitor, and exactly one error is reported.
TEST_F(AppShell, LogoutWhoseTokenCannotBeClearedStillLogsOutAndSaysSo) {
    OvrinPradelsoApp app(dependencies(), labelledHomes());
    logIn(app.state());
    // The saved login refuses every write from now on.
    auto connection = runTask(database.database());
    ASSERT_TRUE(connection);
    // One trigger per kind of write, so clearing the token fails whichever statement the store
    // uses.
    for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
        const QString trigger = QStringLiteral(
                                    "CREATE TRIGGER refuse_%1 BEFORE %1 ON saved_login "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                    .arg(event);
        ASSERT_TRUE(runTask((*connection)->execute(trigger, {})));
    }
    runTask(app.state().logout());
    EXPECT_EQ(homeText(app), "login");
    EXPECT_TRUE(app.state().client().token().isEmpty());
    EXPECT_FALSE(app.state().monitorService().isRunning());
    EXPECT_EQ(reported.size(), 1);
}

}  // namespace
