#pragma once

#include <QList>
#include <QString>
#include <utility>

#include <QCoroTask>

#include "platform/app_error.h"

class LocalDatabase;

// One saved login of the legacy module. `password` is the clear password, in memory only;
// empty when the stored one cannot be unprotected on this computer.
struct LegacyAccount {
    qint64 id = 0;
    QString email;  // trimmed
    QString password;
    qint64 legacyUserId = 0;
};

// The saved logins of the legacy module (table legacy_tolvar_accounts), every value bound.
// The store protects nothing: it keeps the password text it is given and reads back what is
// stored. User-interface thread; the database must outlive the calls, and nothing else of the
// store is used after a call's first wait.
class LegacyAccountStore {
public:
    explicit LegacyAccountStore(LocalDatabase& database) : m_database(database) {}

    // At most `limit` rows, the most recently updated first (then by e-mail), as stored:
    // `password` is the column's text, protected or not.
    QCoro::Task<Result<QList<LegacyAccount>>> newest(int limit);
    // Replaces the password of each (id, password) pair; all of them are written or none.
    QCoro::Task<Result<void>> rewritePasswords(QList<std::pair<qint64, QString>> passwords);
    // Inserts or updates the login of `email` (trimmed), stamped with the local time.
    QCoro::Task<Result<void>> save(QString email, qint64 legacyUserId, QString password);
    // Deletes row `id` and every row whose trimmed e-mail is `email` in any letter case (none
    // when `email` is blank), in one transaction.
    QCoro::Task<Result<void>> removeAccountsOf(QString email, qint64 id);

private:
    LocalDatabase& m_database;
};
