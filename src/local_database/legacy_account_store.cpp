/*
 * Reads and writes the saved legacy logins through LocalDatabase's shared connection. Each method
 * first awaits database() and returns its error unchanged if it fails, then binds its values to
 * fixed statements. rewritePasswords and removeAccountsOf send their statements as one batch that
 * runs in a transaction on the connection's session. save relies on the unique index on
 * (source_type, email) for its upsert.
 */
#include "local_database/legacy_account_store.h"

#include <functional>
#include <memory>

#include "local_database/local_database.h"
#include "platform/local_time_stamp.h"
#include "platform/sqlite/sqlite_connection.h"
#include "platform/sqlite/sqlite_session.h"

namespace {

// Reads the columns by name. Only the e-mail is trimmed; the password is kept exactly as stored.
LegacyAccount accountOf(const SqlRow& row) {
    LegacyAccount account;
    account.id = row.value(QStringLiteral("id")).toLongLong();
    account.email = row.value(QStringLiteral("email")).toString().trimmed();
    account.password = row.value(QStringLiteral("password")).toString();
    account.legacyUserId = row.value(QStringLiteral("legacy_user_id")).toLongLong();
    return account;
}

}  // namespace

QCoro::Task<Result<QList<LegacyAccount>>> LegacyAccountStore::newest(int limit) {
    auto connection = co_await m_database.database();
    if (!connection)
        co_return fail(connection.error());
    std::shared_ptr<SqliteConnection> db = *connection;
    SqlValues values{limit};
    // Rows with the same updated_at are ordered by e-mail, so the result is the same on every
    // call. In SQLite, a negative bound LIMIT sets no limit.
    auto rows = co_await db->query(
        QStringLiteral("SELECT * FROM legacy_tolvar_accounts ORDER BY updated_at DESC, email ASC LIMIT ?"),
        values);
    if (!rows)
        co_return fail(rows.error());
    QList<LegacyAccount> accounts;
    for (const SqlRow& row : *rows)
        accounts.append(accountOf(row));
    co_return accounts;
}

QCoro::Task<Result<void>> LegacyAccountStore::rewritePasswords(QList<std::pair<qint64, QString>> passwords) {
    auto connection = co_await m_database.database();
    if (!connection)
        co_return fail(connection.error());
    std::shared_ptr<SqliteConnection> db = *connection;
    // The pairs are captured by value, so the batch has its own list. The first failed update
    // stops the loop and returns its error.
    std::function<Result<void>(SqliteSession&)> batch = [passwords](SqliteSession& session) -> Result<void> {
        for (const auto& [id, password] : passwords) {
            SqlValues values{password, id};
            auto updated = session.execute(
                QStringLiteral("UPDATE legacy_tolvar_accounts SET password = ? WHERE id = ?"), values);
            if (!updated)
                return fail(updated.error());
        }
        return {};
    };
    co_return co_await db->transaction<void>(std::move(batch));
}

QCoro::Task<Result<void>> LegacyAccountStore::save(QString email, qint64 legacyUserId, QString password) {
    // Taken before the wait, so the stamp is the time of the call. The same value goes into both
    // last_validated_at and updated_at.
    const QString now = localTimeStamp();
    auto connection = co_await m_database.database();
    if (!connection)
        co_return fail(connection.error());
    std::shared_ptr<SqliteConnection> db = *connection;
    SqlValues values{email.trimmed(), password, legacyUserId, now, now};
    // On a conflict, only the password, user id and stamps change; the e-mail keeps the text of
    // the first insert. SQLite's default comparison is case-sensitive, so "A@x" and "a@x" become
    // two rows.
    auto written = co_await db->execute(
        QStringLiteral(
            "INSERT INTO legacy_tolvar_accounts "
            "(source_type, email, password, legacy_user_id, last_validated_at, updated_at) "
            "VALUES ('tolvar', ?, ?, ?, ?, ?) "
            "ON CONFLICT (source_type, email) DO UPDATE SET password = excluded.password, "
            "legacy_user_id = excluded.legacy_user_id, last_validated_at = excluded.last_validated_at, "
            "updated_at = excluded.updated_at"),
        values);
    if (!written)
        co_return fail(written.error());
    co_return Result<void>();
}

QCoro::Task<Result<void>> LegacyAccountStore::removeAccountsOf(QString email, qint64 id) {
    auto connection = co_await m_database.database();
    if (!connection)
        co_return fail(connection.error());
    std::shared_ptr<SqliteConnection> db = *connection;
    // Both this key and each row's e-mail go through the same trim and lower-casing, so " A@x"
    // matches "a@x".
    const QString key = email.trimmed().toLower();
    std::function<Result<void>(SqliteSession&)> batch = [key, id](SqliteSession& session) -> Result<void> {
        SqlValues byId{id};
        auto removed =
            session.execute(QStringLiteral("DELETE FROM legacy_tolvar_accounts WHERE id = ?"), byId);
        if (!removed)
            return fail(removed.error());
        // With a blank e-mail, only row `id` is removed.
        if (key.isEmpty())
            return {};
        // Every letter-case variant goes with it: a hidden older row would come back otherwise.
        auto rows = session.query(QStringLiteral("SELECT id, email FROM legacy_tolvar_accounts"));
        if (!rows)
            return fail(rows.error());
        // Row `id` is already deleted, so it is not listed again. Deleting a row more than once
        // does no harm.
        for (const SqlRow& row : *rows) {
            if (row.value(QStringLiteral("email")).toString().trimmed().toLower() != key)
                continue;
            SqlValues other{row.value(QStringLiteral("id"))};
            auto gone =
                session.execute(QStringLiteral("DELETE FROM legacy_tolvar_accounts WHERE id = ?"), other);
            if (!gone)
                return fail(gone.error());
        }
        return {};
    };
    co_return co_await db->transaction<void>(std::move(batch));
}
