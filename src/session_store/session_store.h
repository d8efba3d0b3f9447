#pragma once

#include <QString>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "platform/app_error.h"

class LocalDatabase;
class SecretProtector;

// The one remembered login of this computer. The password is never part of it.
struct SavedLogin {
    QString apiUrl;      // the server address, cleaned
    QString identifier;  // trimmed
    QString token;       // empty when none is saved
    bool remember = true;
    std::optional<PradelsoUser> user;  // id, name and profile; e-mail and WhatsApp empty

    // A token and a user are both saved: the login screen may resume without a password.
    bool hasSavedSession() const { return !token.isEmpty() && user.has_value(); }
};

// Keeps the saved login in the row with id 1 of saved_login. The token is stored only in
// protected form, bound to the server address it was issued by; one that cannot be
// unprotected under the row's address (another user, another key, another address, a plain
// text) reads as no token. Database failures reach the caller. The store, its database and
// its protector must outlive the coroutines awaiting it.
class SessionStore {
public:
    // An empty defaultServerUrl means the installation's default server address.
    explicit SessionStore(LocalDatabase& database, const SecretProtector& protector,
                          QString defaultServerUrl = {});

    QCoro::Task<Result<SavedLogin>> load();
    // Replaces the row. With remember off, or when the token cannot be protected, no token
    // is stored; with remember off, no user either.
    QCoro::Task<Result<void>> saveLogin(QString apiUrl, QString identifier, bool remember, QString token,
                                        PradelsoUser user);
    // Keeps everything but the token.
    QCoro::Task<Result<void>> clearToken();

    // Trimmed, every trailing "/" removed; empty gives the default server address.
    QString cleanBaseUrl(const QString& address) const;

private:
    LocalDatabase& m_database;
    const SecretProtector& m_protector;
    QString m_defaultServerUrl;
};
