/*
 * Wraps a raw sqlite3 handle for synchronous use on one thread. open checks that the library
 * works, opens the file read-write, turns on extended result codes, then runOpenSteps reads
 * user_version and runs the migration steps in a transaction. Every statement goes through query:
 * it prepares exactly one statement, checks the parameter count, binds each value, then steps and
 * collects the rows. execute reuses query and then reads the change count and the last row id.
 * Errors carry a detail starting "SQLite <code>:", which sqliteErrorCode parses back, and open
 * turns such errors into messages that name the file.
 */
#include "platform/sqlite/sqlite_session.h"

#include <QByteArray>
#include <QRegularExpression>
#include <limits>

#include <sqlite3.h>

namespace {

const QString kStatementFailed = QStringLiteral("Nao foi possivel acessar o banco de dados local.");

// The detail starts with "SQLite <code>:" so that sqliteErrorCode can read the code back.
QString errorDetail(int code, const QString& message, const QString& sql = {}) {
    QString detail = QStringLiteral("SQLite %1: %2").arg(code).arg(message);
    if (!sql.isEmpty())
        detail += QStringLiteral(" [") + sql + QLatin1Char(']');
    return detail;
}

AppError sessionError(sqlite3* db, int code, const QString& sql) {
    // With a connection handle, the extended code and that connection's own message are used;
    // without one, only the generic text for the code is available.
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    return AppError::storage(kStatementFailed, errorDetail(extended, message, sql));
}

// The user's text for an open that failed with `code`; `detail` already has the "SQLite N:" form.
AppError openErrorWithDetail(const QString& path, int code, const QString& detail) {
    // Extended codes keep their primary code in the low 8 bits, so masking groups, for example,
    // every read-only variant under SQLITE_READONLY.
    const int primary = code & 0xff;
    QString text;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        text =
            QStringLiteral("O arquivo do banco de dados local esta danificado ou nao e um banco de dados: %1")
                .arg(path);
    } else if (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM) {
        text = QStringLiteral("Nao foi possivel abrir o banco de dados local para leitura e gravacao: %1")
                   .arg(path);
    } else {
        text = QStringLiteral("Nao foi possivel abrir o banco de dados local: %1").arg(path);
    }
    return AppError::storage(text, detail);
}

AppError openError(const QString& path, int code, const QString& message) {
    return openErrorWithDetail(path, code, errorDetail(code, message));
}

// Finalizes on every path out of a statement's use.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    // Finalizing a null handle does nothing, so an early return after a failed prepare needs no
    // special case.
    ~Statement() { sqlite3_finalize(handle); }
};

// Only blanks or a final ";" may follow the statement, so that nothing after the first
// statement is silently dropped.
bool onlyEndOfStatement(const char* tail) {
    // Example: "SELECT 1;" leaves at most ";" and passes, while "SELECT 1; SELECT 2" leaves
    // "SELECT 2" and is refused.
    const QByteArray rest = QByteArray(tail).trimmed();
    return rest.isEmpty() || rest == ";";
}

int bindValue(sqlite3_stmt* statement, int index, const QVariant& value) {
    // This check comes before the type switch, so a null QString binds NULL, not empty text.
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
        case QMetaType::Bool:
            // SQLite has no boolean type, so true and false are stored as the integers 1 and 0 and
            // come back as qint64.
            return sqlite3_bind_int64(statement, index, value.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return sqlite3_bind_int64(statement, index, value.toLongLong());
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            // Above the signed range SQLite could not keep it exactly: refuse rather than wrap.
            if (value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
                return SQLITE_RANGE;
            return sqlite3_bind_int64(statement, index, value.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return sqlite3_bind_double(statement, index, value.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // A null data pointer would bind NULL; an empty blob must stay an empty blob.
            if (bytes.isEmpty())
                return sqlite3_bind_zeroblob(statement, index, 0);
            return sqlite3_bind_blob64(statement, index, bytes.constData(),
                                       static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
        }
        default: {
            // Any other type goes through toString. SQLITE_TRANSIENT makes SQLite copy the bytes
            // because `text` is a local, and "" keeps an empty string from binding as NULL.
            const QByteArray text = value.toString().toUtf8();
            return sqlite3_bind_text64(statement, index, text.isEmpty() ? "" : text.constData(),
                                       static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        }
    }
}

QVariant columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            // Every stored integer comes back as qint64, whatever type was bound, so a bool reads
            // back as 0 or 1.
            return QVariant(static_cast<qint64>(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(statement, column));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
            // A zero-length blob gives a null data pointer; "" turns it into an empty QByteArray.
            return QVariant(QByteArray(data ? data : "", sqlite3_column_bytes(statement, column)));
        }
        default:
            // SQLITE_NULL lands here and gives a null QVariant.
            return QVariant();
    }
}

}  // namespace

QVariant SqlRow::value(const QString& column) const {
    // The first column with that name wins when the names repeat; values.value gives a null
    // QVariant if the index is out of range.
    const qsizetype index = columns.indexOf(column);
    return index < 0 ? QVariant() : values.value(index);
}

int sqliteErrorCode(const AppError& error) {
    // Errors that do not come from this layer have no such prefix and read as 0.
    static const QRegularExpression pattern(QStringLiteral("^SQLite (\\d+):"));
    const auto match = pattern.match(error.detail);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

SqliteSession::~SqliteSession() {
    close();
}

void SqliteSession::close() {
    if (!m_db)
        return;
    sqlite3_close_v2(m_db);
    // Clearing the handle makes a second close do nothing and makes isOpen false.
    m_db = nullptr;
}

Result<void> SqliteSession::open(const QString& path, const SqliteOpenOptions& options) {
    // Opening again first releases any earlier handle.
    close();

    // The library loads and works at all: an in-memory database opened and closed once.
    sqlite3* probe = nullptr;
    const int probeCode =
        sqlite3_open_v2(":memory:", &probe, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_close_v2(probe);
    if (probeCode != SQLITE_OK)
        return fail(openError(path, probeCode, QString::fromUtf8(sqlite3_errstr(probeCode))));

    const QByteArray nativePath = path.toUtf8();
    // SQLite can return a handle even when the open fails, so the message is read from it before
    // close releases it.
    const int code =
        sqlite3_open_v2(nativePath.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        const QString message = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code));
        const int extended = m_db ? sqlite3_extended_errcode(m_db) : code;
        close();
        return fail(openError(path, extended, message));
    }
    m_path = path;
    // Turned on before any statement, so every later error and sqliteErrorCode carry the extended
    // code.
    sqlite3_extended_result_codes(m_db, 1);

    Result<void> steps = runOpenSteps(options);
    if (!steps) {
        // Statement errors of the open become open errors for the user, code kept.
        const int failedCode = sqliteErrorCode(steps.error());
        AppError error =
            failedCode != 0 ? openErrorWithDetail(path, failedCode, steps.error().detail) : steps.error();
        close();
        return fail(error);
    }
    return {};
}

Result<void> SqliteSession::runOpenSteps(const SqliteOpenOptions& options) {
    // The first read is what reveals a file that is not a database.
    Result<SqlRows> versionRows = query(QStringLiteral("PRAGMA user_version"));
    if (!versionRows)
        return fail(versionRows.error());
    // SQLite quietly opens a write-protected file read-only even when read-write was asked for, so
    // this case is refused here.
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        return fail(openError(m_path, SQLITE_READONLY, QStringLiteral("the file opened read-only")));
    }
    // An empty result counts as version 0.
    const qint64 version = versionRows->isEmpty() ? 0 : versionRows->first().values.value(0).toLongLong();

    // Example: a file at version 0 opened with version 3 runs onCreate and then sets 3. A file at
    // version 2 only gets 3 set; a file at 5 is set to 3 without onCreate.
    if (version != options.version) {
        SqliteTransaction transaction(*this);
        if (auto begun = transaction.begin(); !begun)
            return begun;
        if (version == 0 && options.onCreate) {
            if (auto created = options.onCreate(*this); !created)
                return created;
        }
        // PRAGMA takes no bound values; the number is our own constant.
        const QString setVersion = QStringLiteral("PRAGMA user_version = %1").arg(options.version);
        if (auto set = execute(setVersion); !set)
            return fail(set.error());
        if (auto committed = transaction.commit(); !committed)
            return committed;
    }
    // onOpen runs outside the transaction and on every open, even when the versions already match.
    if (options.onOpen)
        return options.onOpen(*this);
    return {};
}

Result<SqlExecResult> SqliteSession::execute(const QString& sql, const SqlValues& values) {
    Result<SqlRows> rows = query(sql, values);
    if (!rows)
        return fail(rows.error());
    // The counts are read from the connection after the statement is finalized; they stay valid
    // until the next statement.
    return SqlExecResult{changes(), lastInsertRowId()};
}

Result<SqlRows> SqliteSession::query(const QString& sql, const SqlValues& values) {
    if (!m_db)
        return fail(AppError::storage(kStatementFailed, errorDetail(SQLITE_MISUSE, "not open", sql)));

    const QByteArray text = sql.toUtf8();
    Statement statement;
    const char* tail = nullptr;
    int code = sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size() + 1),
                                  &statement.handle, &tail);
    if (code != SQLITE_OK)
        return fail(sessionError(m_db, code, sql));
    // The handle is null when the text holds only blanks or comments, which is refused like a
    // second statement.
    if (!statement.handle || (tail && !onlyEndOfStatement(tail))) {
        return fail(AppError::storage(kStatementFailed,
                                      errorDetail(SQLITE_MISUSE, "exactly one statement is expected", sql)));
    }

    const int parameters = sqlite3_bind_parameter_count(statement.handle);
    // A mismatch is refused before any binding: 2 values for 3 placeholders gives "2 values for 3
    // parameters" with SQLITE_RANGE. Placeholders are numbered from 1, hence i + 1.
    if (parameters != values.size()) {
        return fail(AppError::storage(
            kStatementFailed,
            errorDetail(SQLITE_RANGE,
                        QStringLiteral("%1 values for %2 parameters").arg(values.size()).arg(parameters),
                        sql)));
    }
    for (int i = 0; i < parameters; ++i) {
        code = bindValue(statement.handle, i + 1, values.at(i));
        if (code != SQLITE_OK) {
            return fail(AppError::storage(kStatementFailed,
                                          errorDetail(code, QString::fromUtf8(sqlite3_errstr(code)), sql)));
        }
    }

    SqlRows rows;
    QStringList columns;
    // Column names are read once and the list is shared by every row.
    const int columnCount = sqlite3_column_count(statement.handle);
    for (int c = 0; c < columnCount; ++c)
        columns.append(QString::fromUtf8(sqlite3_column_name(statement.handle, c)));

    // A statement without result rows, such as INSERT, goes straight to SQLITE_DONE and gives an
    // empty list.
    while ((code = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        SqlRow row;
        row.columns = columns;
        row.values.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c)
            row.values.append(columnValue(statement.handle, c));
        rows.append(std::move(row));
    }
    // Errors such as busy or constraint failures only show up while stepping, and they surface
    // here.
    if (code != SQLITE_DONE)
        return fail(sessionError(m_db, code, sql));
    return rows;
}

qint64 SqliteSession::lastInsertRowId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

qint64 SqliteSession::changes() const {
    return m_db ? sqlite3_changes64(m_db) : 0;
}

bool SqliteSession::isAutocommit() const {
    // A closed session reports false, so a transaction destructor never tries to roll back on a
    // closed handle.
    return m_db && sqlite3_get_autocommit(m_db) != 0;
}

SqliteTransaction::~SqliteTransaction() {
    // Only roll back what is still ours: a failed COMMIT may already have ended it.
    if (m_active && !m_session.isAutocommit())
        (void)m_session.execute(QStringLiteral("ROLLBACK"));
}

Result<void> SqliteTransaction::begin() {
    // EXCLUSIVE takes the write lock at once, so a conflict shows up here rather than partway
    // through the batch.
    auto begun = m_session.execute(QStringLiteral("BEGIN EXCLUSIVE"));
    if (!begun)
        return fail(begun.error());
    m_active = true;
    return {};
}

Result<void> SqliteTransaction::commit() {
    auto committed = m_session.execute(QStringLiteral("COMMIT"));
    if (!committed)
        return fail(committed.error());
    // This is cleared only on success, so after a failed COMMIT that leaves the transaction open,
    // the destructor still rolls it back.
    m_active = false;
    return {};
}
