#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <utility>

#include <QCoroTask>

#include "platform/sqlite/sqlite_session.h"
#include "platform/sqlite/worker_reply.h"

// An SQLite file behind one background worker thread. Every statement runs on that worker,
// one at a time in the order submitted; callers on the user-interface thread co_await the
// reply. Destroying it waits for the statements already submitted, then closes the file.
//
//     auto rows = co_await connection->query(sql, values);   // values are always bound
//
// GCC 12 rejects a braced list inside a co_await expression: build SqlValues in a local.
class SqliteConnection {
public:
    SqliteConnection();
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    QCoro::Task<Result<void>> open(QString path, SqliteOpenOptions options);

    QCoro::Task<Result<SqlExecResult>> execute(QString sql, SqlValues values = {});
    QCoro::Task<Result<SqlRows>> query(QString sql, SqlValues values = {});

    // Inserts one row given as column/value pairs; with `replace`, a conflicting row is
    // replaced. Table and column names must be plain identifiers; the values are bound.
    QCoro::Task<Result<SqlExecResult>> insert(QString table, QList<std::pair<QString, QVariant>> row,
                                              bool replace = false);

    // Runs `batch` on the worker inside BEGIN EXCLUSIVE ... COMMIT. When the batch fails, or
    // the commit does, everything it did is rolled back and the error is returned.
    template <typename T>
    QCoro::Task<Result<T>> transaction(std::function<Result<T>(SqliteSession&)> batch) {
        WorkerReply<Result<T>> reply =
            submit<Result<T>>([batch = std::move(batch)](SqliteSession& session) -> Result<T> {
                SqliteTransaction transaction(session);
                if (auto begun = transaction.begin(); !begun)
                    return fail(begun.error());
                Result<T> result = batch(session);
                if (!result)
                    return result;
                if (auto committed = transaction.commit(); !committed)
                    return fail(committed.error());
                return result;
            });
        co_return co_await reply;
    }

    // Any job on the worker, for work that needs several statements in a row.
    template <typename T>
    WorkerReply<T> submit(std::function<T(SqliteSession&)> job) {
        WorkerReply<T> reply;
        post([reply, job = std::move(job)](SqliteSession& session) { reply.deliver(job(session)); });
        return reply;
    }

private:
    void post(std::function<void(SqliteSession&)> job);

    QThread m_thread;
    QObject* m_context = nullptr;              // lives on m_thread; queued jobs run through it
    std::unique_ptr<SqliteSession> m_session;  // touched only on m_thread
};
