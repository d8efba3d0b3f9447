#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "platform/app_error.h"

struct sqlite3;

// Values bound to the "?" placeholders of a statement, in order. A null QVariant binds
// NULL, a bool binds 1 or 0, integers bind as 64-bit integers, a double as a real, a
// QByteArray as a blob (an empty one as an empty blob, never NULL) and anything else as text.
using SqlValues = QVariantList;

// One result row. Column values come back as qint64, double, QString, QByteArray or a null
// QVariant; a column that the query did not select reads as a null QVariant.
struct SqlRow {
    QStringList columns;
    QVariantList values;

    QVariant value(const QString& column) const;
    bool contains(const QString& column) const { return columns.contains(column); }
};
using SqlRows = QList<SqlRow>;

struct SqlExecResult {
    qint64 changes = 0;
    qint64 lastInsertRowId = 0;
};

class SqliteSession;
using SqliteStep = std::function<Result<void>(SqliteSession&)>;

// How a database file is opened: when its user_version differs from `version`, an exclusive
// transaction runs `onCreate` (only for a version 0 file) and sets the version; `onOpen`
// runs after that at every open. Both steps must be safe to repeat.
struct SqliteOpenOptions {
    int version = 1;
    SqliteStep onCreate;
    SqliteStep onOpen;
};

// A connection to one SQLite file, used synchronously. It belongs to the worker thread of a
// SqliteConnection and is only ever touched there. Every statement is prepared and its
// values are bound; a statement text is one statement, never a script.
class SqliteSession {
public:
    SqliteSession() = default;
    ~SqliteSession();
    SqliteSession(const SqliteSession&) = delete;
    SqliteSession& operator=(const SqliteSession&) = delete;

    // Opens read-write, creating the file; a file that SQLite can only open read-only, or
    // that is not a database, fails. A failed open leaves the session closed.
    Result<void> open(const QString& path, const SqliteOpenOptions& options);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    Result<SqlExecResult> execute(const QString& sql, const SqlValues& values = {});
    Result<SqlRows> query(const QString& sql, const SqlValues& values = {});

    qint64 lastInsertRowId() const;
    qint64 changes() const;
    bool isAutocommit() const;

private:
    Result<void> runOpenSteps(const SqliteOpenOptions& options);

    sqlite3* m_db = nullptr;
    QString m_path;
};

// An exclusive transaction on the worker: begin() starts it, commit() ends it, and the
// destructor rolls back whatever was not committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteSession& session) : m_session(session) {}
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    Result<void> begin();
    Result<void> commit();

private:
    SqliteSession& m_session;
    bool m_active = false;
};

// The SQLite result code (extended) carried by a storage error of this layer, or 0.
int sqliteErrorCode(const AppError& error);
