/*
 * Drives the real login screen through LoginScreenFixture. The fixture provides a local HTTP
 * server with scripted replies, a database in a temporary folder, and a watcher that records each
 * message dialog and then dismisses it. The tests cover the first start, keyboard login, resuming
 * a saved token, failed resumes and logins, refusing a plain http address elsewhere, the remember
 * box, help, exit, the layout breakpoint and tab order. Most tests wait with waitUntil for one
 * state change, then spin the event loop briefly to check that no request, login or dialog
 * follows.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include "login_screen_fixture.h"
#include "platform/plugins/plugin_registry.h"
#include "screens/login_screen/login_panels.h"
#include "screens/login_screen/login_screen_controller.h"

namespace {

using namespace std::chrono_literals;

const std::string kLoginPath = "/api/ovrin-pradelso/login";
const std::string kCompaniesPath = "/api/ovrin-pradelso/companies";
// A successful login reply carries a token, the full user including email and whatsapp, and one
// company. The profile "Company_Admin" is accepted for access.
const char* kGoodLogin =
    R"({"token":"tok-123","user":{"id":5,"name":"Ana","profile":"Company_Admin","email":"ana@x.com",)"
    R"("whatsapp":"81 9999"},"companies":[{"id":7,"name":"Loja A"}]})";
// Every failed resume in RefusedOrUnreachableResumeWarnsAndForgetsOnlyTheToken shows this same
// text, whatever the status.
const QString kExpiredWarning =
    QStringLiteral("O login salvo expirou ou nao foi aceito pela retaguarda. Informe a senha novamente.");

// panel() and controller() dereference screen, so they are only valid between openScreen and the
// screen's reset.
class LoginScreenTest : public LoginScreenFixture, public ::testing::Test {
protected:
    LoginPanel* panel() { return screen->loginPanel(); }
    LoginScreenController& controller() { return screen->controller(); }

    // Waits until the saved login has been read and applied, then a while for anything that
    // should not follow (a request, a message).
    void settle() {
        // savedLoginRead turns true once the saved login has been read and applied. Checking it
        // first keeps the later quiet period from starting too early.
        ASSERT_TRUE(waitUntil([&] { return controller().savedLoginRead(); }));
        spinFor(300ms);
    }

    // Types as a person would, into whatever has the focus.
    static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    // Both helpers send keys to whatever widget has focus, so the window must be active first.
    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
};

// With no saved login, nothing is sent, the remember box starts checked, and apiUrl defaults to
// the server address the store was given.
TEST_F(LoginScreenTest, FreshDataFolderShowsTheEmptyFormAndSendsNothing) {
    openScreen();
    settle();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(panel()->identifierField()->text(), "");
    EXPECT_EQ(panel()->passwordField()->text(), "");
    EXPECT_TRUE(panel()->rememberBox()->isChecked());
    EXPECT_EQ(panel()->loginButton()->text(), "Entrar");
    EXPECT_EQ(screen->brandPanel()->versionLabel()->text(), "Versao 0.1.11+117");
    EXPECT_FALSE(screen->brandPanel()->busyBar()->isVisible());
    EXPECT_EQ(controller().apiUrl(), server.baseUrl());
    EXPECT_TRUE(messages.seen.isEmpty());
}

// The 300 ms delay keeps the login running long enough to see the busy state.
TEST_F(LoginScreenTest, KeyboardLoginSendsTrimmedIdentifierAndRawPasswordAndSavesProtectedToken) {
    StandInReply reply = StandInReply::json(kGoodLogin);
    reply.delay = 300ms;
    server.reply("POST", kLoginPath, reply);
    openScreen();
    settle();
    screen->activateWindow();
    // The identifier field takes the focus when the window is activated, so typing goes straight
    // into it.
    ASSERT_EQ(QApplication::focusWidget(), panel()->identifierField());

    type(" ana@x.com ");
    press(Qt::Key_Return);  // Enter in the identifier does nothing
    spinFor(50ms);
    EXPECT_TRUE(server.requests().empty());
    press(Qt::Key_Tab);
    // The spaces around the password are kept and sent as typed.
    type(" s3nha ");
    press(Qt::Key_Return);

    // While busy, every input and the register button are disabled, the busy bar shows, and help
    // stays usable.
    ASSERT_TRUE(waitUntil([&] { return controller().busy(); }));
    EXPECT_EQ(panel()->loginButton()->text(), "Entrando...");
    EXPECT_FALSE(panel()->identifierField()->isEnabled());
    EXPECT_FALSE(panel()->passwordField()->isEnabled());
    EXPECT_FALSE(panel()->rememberBox()->isEnabled());
    EXPECT_FALSE(panel()->registerButton()->isEnabled());
    EXPECT_TRUE(screen->brandPanel()->busyBar()->isVisible());
    EXPECT_TRUE(screen->brandPanel()->helpButton()->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return !loggedIn.isEmpty(); }));
    const auto requests = server.requestsTo("POST", kLoginPath);
    ASSERT_EQ(requests.size(), 1u);
    // The identifier is trimmed and the password is raw. The body also carries the app name,
    // version, build and channel, matching the "0.1.11+117" version label. No Authorization header
    // is sent.
    EXPECT_EQ(requests[0].body, R"({"identifier":"ana@x.com","password":" s3nha ","app":"ovrin-pradelso",)"
                                R"("version":"0.1.11","build":117,"channel":"homologacao"})");
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));

    // The full user of the reply reaches the shell.
    EXPECT_EQ(loggedIn[0].token, "tok-123");
    EXPECT_EQ(loggedIn[0].user.email, "ana@x.com");
    EXPECT_EQ(loggedIn[0].user.whatsapp, "81 9999");
    ASSERT_EQ(loggedIn[0].companies.size(), 1);

    // The stored token column is neither empty nor the plain token. SessionStore::load still
    // returns "tok-123", so the stored value is a protected form that only the store reads back.
    auto handle = runTask(m_database.database());
    ASSERT_TRUE(handle.has_value());
    auto rows = runTask((*handle)->query(QStringLiteral("SELECT * FROM saved_login")));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1);
    const SqlRow row = rows->value(0);
    EXPECT_EQ(row.value(QStringLiteral("identifier")).toString(), "ana@x.com");
    EXPECT_EQ(row.value(QStringLiteral("user_profile")).toString(), "Company_Admin");
    EXPECT_FALSE(row.value(QStringLiteral("token")).toString().isEmpty());
    EXPECT_FALSE(row.value(QStringLiteral("token")).toString().contains("tok-123"));
    EXPECT_EQ(savedLogin().token, "tok-123");
    EXPECT_FALSE(controller().busy());
}

// A saved login with remember on resumes by calling only the companies endpoint with the saved
// token as Bearer. Email and whatsapp are empty because the saved user had none. The companies
// come from the reply, and the client keeps the token afterwards.
TEST_F(LoginScreenTest, LaterStartResumesWithTheBearerTokenAndNoLoginCall) {
    saveLogin(QStringLiteral("ana@x.com"), true, QStringLiteral("tok-9"),
              savedUser(5, QStringLiteral("Ana"), QStringLiteral("PRADELSO")));
    server.reply("GET", kCompaniesPath, StandInReply::json(R"({"items":[{"id":3,"name":"Loja B"}]})"));
    openScreen();

    ASSERT_TRUE(waitUntil([&] { return !loggedIn.isEmpty(); }));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.lastRequest().path, kCompaniesPath);
    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer tok-9");
    EXPECT_EQ(loggedIn[0].token, "tok-9");
    EXPECT_EQ(loggedIn[0].user.id, 5);
    EXPECT_EQ(loggedIn[0].user.email, "");
    EXPECT_EQ(loggedIn[0].user.whatsapp, "");
    ASSERT_EQ(loggedIn[0].companies.size(), 1);
    EXPECT_EQ(loggedIn[0].companies[0].id, 3);
    EXPECT_EQ(client.token(), "tok-9");
    EXPECT_TRUE(messages.seen.isEmpty());
}

// The login is saved for one address, and then its row is pointed at the server's address. The
// screen still shows that address and fills the identifier. No request goes out, so the token
// saved for the other address never reaches it.
TEST_F(LoginScreenTest, TokenSavedForAnotherAddressIsNotSentToTheAddressInTheDatabase) {
    auto saved = runTask(m_store.saveLogin(QStringLiteral("https://a.example"), QStringLiteral("ana@x.com"),
                                           true, QStringLiteral("tok-9"),
                                           savedUser(5, QStringLiteral("Ana"), QStringLiteral("PRADELSO"))));
    ASSERT_TRUE(saved.has_value());
    // Somebody points the saved login at another server.
    auto handle = runTask(m_database.database());
    ASSERT_TRUE(handle.has_value());
    const SqlValues values{server.baseUrl()};
    ASSERT_TRUE(runTask((*handle)->execute(QStringLiteral("UPDATE saved_login SET api_url = ?"), values)));
    server.reply("GET", kCompaniesPath, StandInReply::json(R"({"items":[{"id":3,"name":"Loja B"}]})"));

    openScreen();
    ASSERT_TRUE(waitUntil([&] { return panel()->identifierField()->text() == "ana@x.com"; }));
    settle();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(loggedIn.isEmpty());
    EXPECT_EQ(client.token(), "");
    EXPECT_FALSE(controller().busy());
    EXPECT_EQ(controller().apiUrl(), server.baseUrl());
}

// With destroyOnLogin set, the login callback deletes the screen. Both a password login and a
// resume must finish without touching it. The short spins give any remaining continuation time to
// run, and no dialog may appear.
TEST_F(LoginScreenTest, ScreenDestroyedByTheShellInsideTheCallbackIsLeftAlone) {
    destroyOnLogin = true;
    server.reply("POST", kLoginPath, StandInReply::json(kGoodLogin));
    openScreen();
    settle();
    panel()->loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !loggedIn.isEmpty(); }));
    EXPECT_EQ(screen, nullptr);
    spinFor(50ms);

    saveLogin(QStringLiteral("ana@x.com"), true, QStringLiteral("tok-9"),
              savedUser(5, QStringLiteral("Ana"), QStringLiteral("pradelso")));
    server.reply("GET", kCompaniesPath, StandInReply::json(R"({"items":[]})"));
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return loggedIn.size() == 2; }));
    EXPECT_EQ(screen, nullptr);
    spinFor(50ms);
    EXPECT_TRUE(messages.seen.isEmpty());
}

// Status 0 stands for an address where nothing listens. Each case warns and keeps the identifier
// and the user. It clears the password field, the client's token and only the token in the saved
// login.
TEST_F(LoginScreenTest, RefusedOrUnreachableResumeWarnsAndForgetsOnlyTheToken) {
    const struct {
        const char* name;
        int status;  // 0: the server is gone
    } cases[] = {{"401", 401}, {"500", 500}, {"no server", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.seen.clear();
        loggedIn.clear();
        saveLogin(QStringLiteral("ana@x.com"), true, QStringLiteral("tok-9"),
                  savedUser(5, QStringLiteral("Ana"), QStringLiteral("pradelso")));
        // The dead address is read before the server stops, so the resume reaches a closed port.
        // This second save replaces the address saved just above.
        if (c.status == 0) {
            StandInServer gone;
            const QString address = gone.baseUrl();
            gone.stop();
            auto saved =
                runTask(m_store.saveLogin(address, QStringLiteral("ana@x.com"), true, QStringLiteral("tok-9"),
                                          savedUser(5, QStringLiteral("Ana"), QStringLiteral("pradelso"))));
            ASSERT_TRUE(saved.has_value());
        } else {
            server.reply("GET", kCompaniesPath,
                         StandInReply::json(R"({"message":"Token invalido"})", c.status));
        }
        openScreen();

        ASSERT_TRUE(waitUntil([&] { return !messages.seen.isEmpty(); }));
        EXPECT_EQ(messages.seen[0].kind, AppMessageKind::Warning);
        EXPECT_EQ(messages.seen[0].title, "Login salvo");
        EXPECT_EQ(messages.seen[0].message, kExpiredWarning);
        ASSERT_TRUE(waitUntil([&] { return !controller().busy(); }));
        EXPECT_TRUE(loggedIn.isEmpty());
        EXPECT_EQ(panel()->identifierField()->text(), "ana@x.com");
        EXPECT_EQ(panel()->passwordField()->text(), "");
        EXPECT_EQ(client.token(), "");

        const SavedLogin after = savedLogin();
        EXPECT_EQ(after.token, "");
        EXPECT_EQ(after.identifier, "ana@x.com");
        EXPECT_TRUE(after.user.has_value());
        // Resetting the screen here lets the next case start a fresh screen and a fresh resume.
        screen.reset();
    }
}

// None of these saved logins resume: a user id of 0, an empty name, a profile without access, or
// remember off. Each only fills the form and sends nothing. The first three keep "tok-9" on disk.
// With remember off the token was never saved, so it reads back empty.
TEST_F(LoginScreenTest, SavedLoginsThatMayNotResumeOnlyFillTheForm) {
    const struct {
        const char* name;
        PradelsoUser user;
        bool remember;
        const char* tokenOnDisk;  // nothing is cleared without a resume
    } cases[] = {
        {"user id 0", savedUser(0, QStringLiteral("Ana"), QStringLiteral("pradelso")), true, "tok-9"},
        {"empty user name", savedUser(5, QString(), QStringLiteral("pradelso")), true, "tok-9"},
        {"profile without access", savedUser(5, QStringLiteral("Ana"), QStringLiteral("viewer")), true,
         "tok-9"},
        {"remember off", savedUser(5, QStringLiteral("Ana"), QStringLiteral("pradelso")), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        saveLogin(QStringLiteral("ana@x.com"), c.remember, QStringLiteral("tok-9"), c.user);
        openScreen();
        ASSERT_TRUE(waitUntil([&] { return panel()->identifierField()->text() == "ana@x.com"; }));
        spinFor(100ms);
        EXPECT_TRUE(server.requests().empty());
        EXPECT_TRUE(loggedIn.isEmpty());
        EXPECT_EQ(panel()->rememberBox()->isChecked(), c.remember);
        EXPECT_TRUE(messages.seen.isEmpty());
        screen.reset();
        EXPECT_EQ(savedLogin().token, c.tokenOnDisk);
    }
}

// The error shown is the server's "message" for a refusal. A reply without an accepted profile or
// without a token gets the controller's own text. The fields keep what was typed and the button
// returns to "Entrar". Nothing is saved, because hasSavedSession stays false.
TEST_F(LoginScreenTest, FailedLoginShowsTheCleanedErrorAndKeepsEveryText) {
    const struct {
        const char* name;
        StandInReply reply;
        QString expected;
    } cases[] = {
        {"server refuses", StandInReply::json(R"({"message":"Usuario ou senha invalidos."})", 401),
         QStringLiteral("Usuario ou senha invalidos.")},
        {"profile without access",
         StandInReply::json(R"({"token":"t","user":{"id":1,"name":"Ana","profile":"viewer"}})"),
         QStringLiteral("Este usuario nao possui acesso ao modulo fiscal do Ovrin Pradelso.")},
        {"no token", StandInReply::json(R"({"user":{"id":1}})"),
         QStringLiteral("A API nao retornou token de acesso.")},
    };
    openScreen();
    settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.seen.clear();
        server.reply("POST", kLoginPath, c.reply);
        panel()->identifierField()->setText(QStringLiteral("ana"));
        panel()->passwordField()->setText(QStringLiteral("errada"));
        panel()->loginButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !messages.seen.isEmpty(); }));
        EXPECT_EQ(messages.seen[0].kind, AppMessageKind::Error);
        EXPECT_EQ(messages.seen[0].message, c.expected);
        ASSERT_TRUE(waitUntil([&] { return !controller().busy(); }));
        EXPECT_EQ(panel()->identifierField()->text(), "ana");
        EXPECT_EQ(panel()->passwordField()->text(), "errada");
        EXPECT_EQ(panel()->loginButton()->text(), "Entrar");
        EXPECT_TRUE(panel()->passwordField()->isEnabled());
    }
    EXPECT_TRUE(loggedIn.isEmpty());
    EXPECT_FALSE(savedLogin().hasSavedSession());
}

// A saved http address that is not this computer is rejected before any request, so the password
// is never sent anywhere.
TEST_F(LoginScreenTest, PlainHttpServerElsewhereNeverReceivesThePassword) {
    auto saved = runTask(m_store.saveLogin(QStringLiteral("http://srv.example"), QStringLiteral("ana"), true,
                                           QString(),
                                           savedUser(5, QStringLiteral("Ana"), QStringLiteral("pradelso"))));
    ASSERT_TRUE(saved.has_value());
    openScreen();
    // Waiting for apiUrl to match makes sure the saved address has been applied before the click.
    ASSERT_TRUE(waitUntil([&] { return controller().apiUrl() == "http://srv.example"; }));
    panel()->passwordField()->setText(QStringLiteral("s3nha"));
    panel()->loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !messages.seen.isEmpty(); }));
    EXPECT_EQ(messages.seen[0].message,
              QStringLiteral("Endereco do servidor invalido. Use um endereco https:// "
                             "(http:// so e aceito para este proprio computador)."));
    EXPECT_TRUE(loggedIn.isEmpty());
    EXPECT_TRUE(server.requests().empty());
}

// Space on the focused box turns remember off, and Return on the focused button starts the login.
// On the next start the identifier is filled, the box stays unchecked, and no resume request is
// made.
TEST_F(LoginScreenTest, LoginWithRememberOffFillsTheIdentifierNextTimeButDoesNotResume) {
    server.reply("POST", kLoginPath, StandInReply::json(kGoodLogin));
    openScreen();
    settle();
    panel()->identifierField()->setText(QStringLiteral("ana@x.com"));
    panel()->passwordField()->setText(QStringLiteral("s3nha"));
    panel()->rememberBox()->setFocus();
    QTest::keyClick(panel()->rememberBox(), Qt::Key_Space);
    EXPECT_FALSE(controller().remember());
    panel()->loginButton()->setFocus();
    QTest::keyClick(panel()->loginButton(), Qt::Key_Return);  // Enter on the focused button
    ASSERT_TRUE(waitUntil([&] { return !loggedIn.isEmpty(); }));
    screen.reset();

    server.clearRequests();
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return panel()->identifierField()->text() == "ana@x.com"; }));
    spinFor(100ms);
    EXPECT_FALSE(panel()->rememberBox()->isChecked());
    EXPECT_EQ(panel()->passwordField()->text(), "");
    EXPECT_TRUE(server.requests().empty());
}

// helpUrlFor trims the address and drops one trailing slash before appending the help path. A
// double slash keeps one of its slashes. A blank address uses the default, which also loses its
// trailing slash.
TEST(LoginScreenHelp, HelpAddressDropsOneTrailingSlash) {
    const struct {
        const char* address;
        const char* expected;
    } cases[] = {
        {"https://srv.example", "https://srv.example/ajuda/ovrin-pradelso/"},
        {" https://srv.example/ ", "https://srv.example/ajuda/ovrin-pradelso/"},
        {"https://srv.example//", "https://srv.example//ajuda/ovrin-pradelso/"},
        {"   ", "https://padrao.example/ajuda/ovrin-pradelso/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoginScreenController::helpUrlFor(QString::fromUtf8(c.address),
                                                    QStringLiteral("https://padrao.example/")),
                  QString::fromUtf8(c.expected))
            << c.address;
    }
}

// Help opens even while a login runs, with the server's address plus the help path. Once the
// opener returns an error, a warning gives that same address to copy.
TEST_F(LoginScreenTest, HelpOpensWhileLoggingInAndTellsTheAddressWhenTheBrowserFails) {
    StandInReply slow = StandInReply::json(kGoodLogin);
    slow.delay = 400ms;
    server.reply("POST", kLoginPath, slow);
    openScreen();
    settle();
    panel()->loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return controller().busy(); }));
    screen->brandPanel()->helpButton()->click();
    const QString help = server.baseUrl() + QStringLiteral("/ajuda/ovrin-pradelso/");
    EXPECT_EQ(openedLinks, QStringList{help});
    ASSERT_TRUE(waitUntil([&] { return !loggedIn.isEmpty(); }));

    // The opener's error text does not appear in the warning. The warning only names the address.
    linkFailure = QStringLiteral("xdg-open not found");
    screen->brandPanel()->helpButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !messages.seen.isEmpty(); }));
    EXPECT_EQ(messages.seen[0].kind, AppMessageKind::Warning);
    EXPECT_EQ(messages.seen[0].title, "Ajuda Ovrin Pradelso");
    EXPECT_EQ(messages.seen[0].message,
              QStringLiteral("Nao foi possivel abrir a ajuda automaticamente. Acesse ") + help +
                  QStringLiteral(" no navegador."));
}

// Every method does nothing except close, which counts how often the screen asked to close the
// main window.
class CountingWindowManager : public WindowManager {
public:
    int closes = 0;
    QWidget* contentParent() override { return nullptr; }
    void setNormalTitleBar(bool) override {}
    bool isFullScreen() override { return false; }
    void leaveFullScreen() override {}
    bool isMaximized() override { return false; }
    void unmaximize() override {}
    bool isMinimized() override { return false; }
    void restore() override {}
    void setSize(QSizeF) override {}
    QSizeF size() override { return {}; }
    void setPosition(QPointF) override {}
    void setMinimumSize(QSizeF) override {}
    void setTitle(const QString&) override {}
    void show() override {}
    void maximize() override {}
    void focus() override {}
    void close() override { ++closes; }
};

// Once this window manager is registered, the exit button closes through it at once, with no
// confirmation dialog. PlatformPlugins::reset keeps the manager from leaking into other tests.
TEST_F(LoginScreenTest, SairClosesTheMainWindowWithoutAsking) {
    auto windows = std::make_shared<CountingWindowManager>();
    PlatformPlugins::setWindowManager(windows);
    openScreen();
    settle();
    panel()->exitButton()->click();
    EXPECT_EQ(windows->closes, 1);
    EXPECT_TRUE(messages.seen.isEmpty());
    PlatformPlugins::reset();
}

// At width 876 the content is min(876, 980) - 56 = 820, which puts the panels side by side. At 875
// it is 819, which stacks them: the brand panel becomes 360 high, and the login panel sits at
// least 18 below it.
TEST_F(LoginScreenTest, PanelsSitSideBySideFrom820OfContentWidth) {
    openScreen();
    // Content width = min(window, 980) - 2 * 28.
    screen->resize(876, 900);
    spinFor(20ms);
    EXPECT_TRUE(screen->isSideBySide());
    EXPECT_EQ(panel()->width(), 390);
    EXPECT_GT(panel()->x(), screen->brandPanel()->x() + screen->brandPanel()->width());
    EXPECT_EQ(panel()->y(), screen->brandPanel()->y());

    screen->resize(875, 900);
    spinFor(20ms);
    EXPECT_FALSE(screen->isSideBySide());
    EXPECT_EQ(screen->brandPanel()->height(), 360);
    EXPECT_LE(panel()->width(), 390);
    EXPECT_GE(panel()->y(), screen->brandPanel()->y() + 360 + 18);

    screen->resize(2000, 900);
    spinFor(20ms);
    EXPECT_TRUE(screen->isSideBySide());
    // At width 2000 the content is capped at 980 - 56 = 924, so both panels together span no more
    // than that.
    EXPECT_LE(panel()->x() + panel()->width() - screen->brandPanel()->x(), 980 - 2 * 28);
}

// Seven Tab stops are recorded, starting from help. Each stop is named by its accessible name, or
// by its text when that name is empty.
TEST_F(LoginScreenTest, TabWalksTheControlsInReadingOrder) {
    openScreen();
    settle();
    screen->activateWindow();
    screen->brandPanel()->helpButton()->setFocus();
    QStringList order;
    for (int i = 0; i < 7; ++i) {
        QWidget* focused = QApplication::focusWidget();
        order << (focused->accessibleName().isEmpty() ? focused->property("text").toString()
                                                      : focused->accessibleName());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(order, QStringList({"Abrir ajuda", "Usuario ou e-mail", "Senha",
                                  "Salvar login neste computador", "Entrar", "Criar cadastro", "Sair"}));
}

}  // namespace
