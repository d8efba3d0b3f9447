// The login controller without widgets: its dialogs answered by a script.
#include <QTemporaryDir>
#include <deque>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "platform/secret_protection.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/login_screen/login_screen_controller.h"
#include "session_store/session_store.h"
#include "stand_in_server.h"

namespace {

// Each dialog call is appended to shown as one tagged string, in call order, so a test can compare
// the whole sequence at once. registerAccount returns whatever account the test put in beforehand.
class ScriptedLoginUi : public LoginScreenUi {
public:
    QStringList shown;
    std::optional<RegisteredAccount> account;
    QString apiUrlSeen;
    int windowsClosed = 0;

    QCoro::Task<void> showError(AppError error) override {
        shown << "error: " + error.message;
        co_return;
    }
    QCoro::Task<void> showWarning(QString message, QString title) override {
        shown << "warning: " + title + ": " + message;
        co_return;
    }
    QCoro::Task<void> showSuccess(QString message, QString title) override {
        shown << "success: " + title + ": " + message;
        co_return;
    }
    // apiUrl is read while the dialog runs, so the test sees the server address the controller
    // hands over at that moment.
    QCoro::Task<std::optional<RegisteredAccount>> registerAccount(std::function<QString()> apiUrl) override {
        shown << "register";
        apiUrlSeen = apiUrl();
        co_return account;
    }
    void closeWindow() override { ++windowsClosed; }
};

// Members are built in declaration order, and later members keep references to earlier ones. The
// server therefore comes before the client and the store, the folder before the database and the
// protector, and ui before the controller. The link opener always returns "sem navegador", so
// every help request fails.
class LoginController : public ::testing::Test {
protected:
    StandInServer server;
    PradelsoApiClient client{server.baseUrl()};
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    SecretProtector protector{folder.path() + "/key"};
    SessionStore store{database, protector, server.baseUrl()};
    ScriptedLoginUi ui;
    QList<LoginResult> loggedIn;
    LoginScreenController controller{
        client, store, [this](LoginResult r) { loggedIn.append(r); }, ui,
        [](const QString&) -> std::optional<QString> { return QString("sem navegador"); }};
};

// A returned account sets the identifier and shows a success message titled "Cadastro criado" with
// the server's text. A dialog that returns no account shows nothing more and keeps the earlier
// identifier.
TEST_F(LoginController, ACreatedAccountFillsTheIdentifierAndIsAnnouncedWithTheServersText) {
    ui.account = RegisteredAccount{"nova@exemplo.com.br", "Conta criada."};
    runTask(controller.openRegisterDialog());
    EXPECT_EQ(ui.apiUrlSeen, controller.apiUrl());
    EXPECT_EQ(controller.identifier(), "nova@exemplo.com.br");
    EXPECT_EQ(ui.shown, (QStringList{"register", "success: Cadastro criado: Conta criada."}));

    ui.shown.clear();
    ui.account.reset();
    runTask(controller.openRegisterDialog());
    EXPECT_EQ(ui.shown, QStringList{"register"});
    EXPECT_EQ(controller.identifier(), "nova@exemplo.com.br");
}

// The failed opener makes openHelp show a single warning that names the help address, so the user
// can open it by hand.
TEST_F(LoginController, AHelpPageThatCannotBeOpenedIsNamedInAWarning) {
    runTask(controller.openHelp());
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_TRUE(ui.shown[0].startsWith("warning: Ajuda Ovrin Pradelso: Nao foi possivel abrir a ajuda"));
    EXPECT_TRUE(ui.shown[0].contains("/ajuda/ovrin-pradelso/")) << ui.shown[0].toStdString();
}

// No window manager is registered in this fixture, so exitApp closes through the UI, exactly once.
TEST_F(LoginController, ExitWithoutAWindowManagerClosesTheScreensWindow) {
    controller.exitApp();
    EXPECT_EQ(ui.windowsClosed, 1);
}

}  // namespace
