#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "platform/app_error.h"
#include "platform/link_launcher.h"

class PradelsoApiClient;
class SessionStore;

// An account the registration dialog created.
struct RegisteredAccount {
    QString email;
    QString serverMessage;
};

// What the login flows ask of the screen: its messages, the registration dialog and the end
// of the window. An implementation touches nothing of its own after its waits.
class LoginScreenUi {
public:
    virtual ~LoginScreenUi() = default;
    virtual QCoro::Task<void> showError(AppError error) = 0;
    virtual QCoro::Task<void> showWarning(QString message, QString title) = 0;
    virtual QCoro::Task<void> showSuccess(QString message, QString title) = 0;
    // The registration dialog, run to its end; `apiUrl` gives the server address when the
    // dialog sends. None unless an account was created.
    virtual QCoro::Task<std::optional<RegisteredAccount>> registerAccount(
        std::function<QString()> apiUrl) = 0;
    // Closes the window the screen is in (used when no window manager is registered).
    virtual void closeWindow() = 0;
};

// The state and the actions of the login screen: the saved login and its resume, the
// password login, registration, help and exit. The widget only shows this state and calls
// the actions, so every flow runs without pixels.
//
// Dialogs and messages go through `ui`. The client, the session store and the UI outlive the
// controller. Every action checks after each wait that the controller still exists; the
// shell may destroy the screen inside onLoggedIn.
class LoginScreenController : public QObject {
    Q_OBJECT
public:
    LoginScreenController(PradelsoApiClient& client, SessionStore& sessionStore,
                          std::function<void(LoginResult)> onLoggedIn, LoginScreenUi& ui,
                          LinkOpener linkOpener = openLinkInBrowser, QObject* parent = nullptr);

    const QString& identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier);
    // Never stored anywhere; sent as typed.
    const QString& password() const { return m_password; }
    void setPassword(const QString& password);
    // The server used for the login, the registration and the help; no control edits it.
    const QString& apiUrl() const { return m_apiUrl; }
    bool remember() const { return m_remember; }
    void setRemember(bool remember);
    // A password login or a resume is running; the login controls are disabled.
    bool busy() const { return m_busy; }

    // Fills the fields from the saved login and resumes it when the saved token and user
    // allow it. Started once by the screen.
    QCoro::Task<void> loadSavedLogin();
    // The saved login has been read, or has failed to be; its fields are applied.
    bool savedLoginRead() const { return m_savedLoginRead; }
    // The password login; does nothing while busy.
    QCoro::Task<void> login();
    // Opens the registration dialog and waits until it closes; a success fills the
    // identifier with the new account's e-mail.
    QCoro::Task<void> openRegisterDialog();
    // Opens the help page in the browser; works while busy.
    QCoro::Task<void> openHelp();
    // Closes the main window, which ends the application.
    void exitApp();

    // The help page of a server address: trimmed (empty gives the default server), one
    // trailing "/" removed, then "/ajuda/ovrin-pradelso/".
    static QString helpUrlFor(const QString& address, const QString& defaultServerUrl);

signals:
    void identifierChanged(const QString& identifier);
    void passwordChanged(const QString& password);
    void rememberChanged(bool remember);
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);

    PradelsoApiClient& m_client;
    SessionStore& m_sessionStore;
    std::function<void(LoginResult)> m_onLoggedIn;
    LoginScreenUi& m_ui;
    LinkOpener m_linkOpener;

    QString m_identifier;
    QString m_password;
    QString m_apiUrl;
    bool m_busy = false;
    bool m_remember = true;
    bool m_savedLoginRead = false;
};
