/*
 * Runs every SQLite call on one dedicated worker thread so callers never block on the database.
 * The constructor moves a context QObject onto that thread and starts it, and post queues each job
 * through the context, so jobs run one at a time in submission order. The coroutine wrappers
 * submit a job and co_await its WorkerReply. insert builds a parameterized statement from checked
 * names and goes through execute. The destructor queues the close and the thread's quit behind any
 * pending jobs.
 */
#include "platform/sqlite/sqlite_connection.h"

#include <QRegularExpression>

namespace {

// Table and column names are spliced into the SQL text, not bound, so only a letter or underscore
// followed by letters, digits or underscores passes: "order_items" passes, "my table" or "a;b"
// fails.
bool isPlainIdentifier(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

}  // namespace

// The context is created here and then moved, so every job queued on it runs on m_thread; the
// thread must be started for those queued calls to be processed.
SqliteConnection::SqliteConnection() : m_context(new QObject), m_session(std::make_unique<SqliteSession>()) {
    m_thread.setObjectName(QStringLiteral("sqlite-worker"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

SqliteConnection::~SqliteConnection() {
    // Queued after every job already submitted, so those still run and get their replies.
    SqliteSession* session = m_session.get();
    // The raw session pointer stays valid inside the lambda because m_session is destroyed only
    // after this destructor has waited for the thread.
    QMetaObject::invokeMethod(
        m_context,
        [session] {
            session->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // The context is deleted only after the event loop has ended, so no queued call can still
    // reach it.
    m_thread.wait();
    delete m_context;
}

// Every job goes through this one queue, which is what keeps statements ordered and on the worker.
void SqliteConnection::post(std::function<void(SqliteSession&)> job) {
    SqliteSession* session = m_session.get();
    QMetaObject::invokeMethod(
        m_context, [session, job = std::move(job)] { job(*session); }, Qt::QueuedConnection);
}

QCoro::Task<Result<void>> SqliteConnection::open(QString path, SqliteOpenOptions options) {
    // The lambda copies path and options because it runs later on the worker, after this call has
    // suspended.
    WorkerReply<Result<void>> reply =
        submit<Result<void>>([path, options](SqliteSession& session) { return session.open(path, options); });
    co_return co_await reply;
}

QCoro::Task<Result<SqlExecResult>> SqliteConnection::execute(QString sql, SqlValues values) {
    WorkerReply<Result<SqlExecResult>> reply = submit<Result<SqlExecResult>>(
        [sql, values](SqliteSession& session) { return session.execute(sql, values); });
    co_return co_await reply;
}

QCoro::Task<Result<SqlRows>> SqliteConnection::query(QString sql, SqlValues values) {
    WorkerReply<Result<SqlRows>> reply =
        submit<Result<SqlRows>>([sql, values](SqliteSession& session) { return session.query(sql, values); });
    co_return co_await reply;
}

QCoro::Task<Result<SqlExecResult>> SqliteConnection::insert(QString table,
                                                            QList<std::pair<QString, QVariant>> row,
                                                            bool replace) {
    QStringList columns;
    QStringList placeholders;
    SqlValues values;
    // An empty row would produce "INSERT INTO t () VALUES ()", which is not valid SQL, so it is
    // refused together with bad names.
    bool plain = isPlainIdentifier(table) && !row.isEmpty();
    for (const auto& [column, value] : row) {
        plain = plain && isPlainIdentifier(column);
        columns.append(column);
        placeholders.append(QStringLiteral("?"));
        values.append(value);
    }
    if (!plain) {
        co_return fail(
            AppError::storage(QStringLiteral("Nao foi possivel acessar o banco de dados local."),
                              QStringLiteral("SQLite 21: invalid table or column name in insert")));
    }
    // Example: table "notes", row {("id", 1), ("text", "a")}, replace true gives "INSERT OR
    // REPLACE INTO notes (id, text) VALUES (?, ?)", with values [1, "a"] bound.
    const QString sql = QStringLiteral("INSERT %1INTO %2 (%3) VALUES (%4)")
                            .arg(replace ? QStringLiteral("OR REPLACE ") : QString(), table,
                                 columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
    co_return co_await execute(sql, values);
}
