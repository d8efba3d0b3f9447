/*
 * Holds the login form's state (identifier, password, remember flag and busy flag) and runs the
 * screen's asynchronous flows as QCoro tasks: resuming a saved session, logging in, registering an
 * account and opening help. Each setter emits its change signal only when the value really
 * changes, which the screen relies on for two-way binding. Each task that awaits builds an
 * AsyncScope from the controller and checks it after each co_await, returning when it tests false.
 * Dialogs go through the LoginScreenUi reference. The resume and login flows end in one call of
 * onLoggedIn when they succeed.
 */
#include "screens/login_screen/login_screen_controller.h"

#include <QPointer>

#include "platform/plugins/plugin_registry.h"
#include "platform/text_rules.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/async_scope.h"
#include "session_store/session_store.h"

LoginScreenController::LoginScreenController(PradelsoApiClient& client, SessionStore& sessionStore,
                                             std::function<void(LoginResult)> onLoggedIn, LoginScreenUi& ui,
                                             LinkOpener linkOpener, QObject* parent)
    : QObject(parent),
      m_client(client),
      m_sessionStore(sessionStore),
      m_onLoggedIn(std::move(onLoggedIn)),
      m_ui(ui),
      m_linkOpener(linkOpener ? std::move(linkOpener) : LinkOpener(openLinkInBrowser)),
      m_apiUrl(client.defaultServerUrl()) {}

void LoginScreenController::setIdentifier(const QString& identifier) {
    // Returning on an equal value keeps the change signal quiet, which ends the round trip with
    // the bound field.
    if (identifier == m_identifier)
        return;
    m_identifier = identifier;
    emit identifierChanged(m_identifier);
}

void LoginScreenController::setPassword(const QString& password) {
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged(m_password);
}

void LoginScreenController::setRemember(bool remember) {
    if (remember == m_remember)
        return;
    m_remember = remember;
    emit rememberChanged(m_remember);
}

void LoginScreenController::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged(m_busy);
}

QCoro::Task<void> LoginScreenController::loadSavedLogin() {
    const AsyncScope scope(this);
    SessionStore& store = m_sessionStore;
    auto loaded = co_await store.load();
    if (!scope)
        co_return;
    if (!loaded) {
        // The flag is set on both paths before any dialog or early return, so it marks that the
        // read has finished, not that it succeeded.
        m_savedLoginRead = true;
        co_await m_ui.showError(loaded.error());
        co_return;
    }
    const SavedLogin saved = *loaded;
    m_apiUrl = saved.apiUrl;
    setIdentifier(saved.identifier);
    setRemember(saved.remember);
    m_savedLoginRead = true;
    // Only a saved session whose user passes canUsePradelsoApp is resumed. Otherwise the form is
    // simply prefilled.
    if (!saved.hasSavedSession() || !saved.user->canUsePradelsoApp())
        co_return;

    setBusy(true);
    PradelsoApiClient& client = m_client;
    client.setBaseUrl(saved.apiUrl);
    client.setToken(saved.token);
    // The companies request also checks that the saved token is still accepted. A failure takes
    // the clearing path below.
    auto companies = co_await client.companies();
    if (!scope)
        co_return;
    if (companies) {
        // The shell may destroy this screen inside the callback: call a copy.
        const auto onLoggedIn = m_onLoggedIn;
        onLoggedIn(LoginResult{saved.token, *saved.user, *companies});
        // The callback may have destroyed this controller, so the busy flag is reset only while
        // the scope still holds.
        if (scope)
            setBusy(false);
        co_return;
    }

    // The client drops the token before the store is asked, so it holds no rejected token even
    // when clearing the store fails.
    client.setToken(QString());
    auto cleared = co_await store.clearToken();
    if (!scope)
        co_return;
    // The token is gone from the client either way; a database that can't forget it is a
    // failure of its own.
    if (!cleared) {
        co_await m_ui.showError(cleared.error());
    } else {
        co_await m_ui.showWarning(QStringLiteral("O login salvo expirou ou nao foi aceito pela retaguarda. "
                                                 "Informe a senha novamente."),
                                  QStringLiteral("Login salvo"));
    }
    if (scope)
        setBusy(false);
}

QCoro::Task<void> LoginScreenController::login() {
    if (m_busy)
        co_return;
    const AsyncScope scope(this);
    setBusy(true);
    const QString apiUrl = m_apiUrl;
    // The address, identifier and remember flag are taken before the first await, so edits made
    // during the request do not change what gets saved.
    const QString identifier = m_identifier;
    const bool remember = m_remember;
    PradelsoApiClient& client = m_client;
    SessionStore& store = m_sessionStore;

    auto loggedIn = co_await client.login(apiUrl, identifier, m_password);
    if (!scope)
        co_return;
    if (loggedIn) {
        // The login is saved only after the server accepts it, and onLoggedIn runs only after the
        // save succeeds. If the save fails, the error is shown and the user stays on this screen.
        auto saved = co_await store.saveLogin(apiUrl, identifier, remember, loggedIn->token, loggedIn->user);
        if (!scope)
            co_return;
        if (saved) {
            const auto onLoggedIn = m_onLoggedIn;
            onLoggedIn(*loggedIn);
            if (scope)
                setBusy(false);
            co_return;
        }
        co_await m_ui.showError(saved.error());
    } else {
        co_await m_ui.showError(loggedIn.error());
    }
    if (scope)
        setBusy(false);
}

QCoro::Task<void> LoginScreenController::openRegisterDialog() {
    const AsyncScope scope(this);
    QPointer<LoginScreenController> self(this);
    // The dialog gets a function rather than a value, so it reads the current API address when it
    // needs it, or an empty string once the controller is gone.
    const std::function<QString()> apiUrl = [self] { return self ? self->apiUrl() : QString(); };
    const std::optional<RegisteredAccount> created = co_await m_ui.registerAccount(apiUrl);
    if (!scope || !created)
        co_return;
    // The new account's email fills the identifier, so only the password is left to type.
    setIdentifier(created->email);
    co_await m_ui.showSuccess(created->serverMessage, QStringLiteral("Cadastro criado"));
}

QCoro::Task<void> LoginScreenController::openHelp() {
    // The help address is built from the current API address, falling back to the client's
    // default.
    const QString address = helpUrlFor(m_apiUrl, m_client.defaultServerUrl());
    if (!m_linkOpener(address))
        co_return;
    co_await m_ui.showWarning(
        QStringLiteral("Nao foi possivel abrir a ajuda automaticamente. Acesse %1 no navegador.")
            .arg(address),
        QStringLiteral("Ajuda Ovrin Pradelso"));
}

void LoginScreenController::exitApp() {
    // A registered window manager plugin closes the window; without one, the UI's closeWindow is
    // used.
    if (WindowManager* windows = PlatformPlugins::windowManager()) {
        windows->close();
    } else {
        m_ui.closeWindow();
    }
}

QString LoginScreenController::helpUrlFor(const QString& address, const QString& defaultServerUrl) {
    // Worked case: "host:8080/" with spaces around it trims and loses its trailing slash, giving
    // "host:8080/ajuda/ovrin-pradelso/". Only one slash is chopped, and when both inputs are blank
    // the result is "/ajuda/ovrin-pradelso/".
    QString base = trimText(address);
    if (base.isEmpty())
        base = trimText(defaultServerUrl);
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/ajuda/ovrin-pradelso/");
}
