/*
 * Tests SqliteConnection against a real database file in a temporary folder, driving each
 * asynchronous call to its end with runTask. Each fixture test opens a fresh database whose
 * onCreate hook makes an items table with a unique name column. The cases check that bound values
 * keep their SQLite types, that errors carry SQLite's extended result code, and that statements
 * which cannot be fully bound are refused before running. They also check that a transaction
 * commits or rolls back as a unit, and that submitted jobs run on one worker thread whose replies
 * several coroutines can await. The last test checks that destroying the connection still
 * completes work already queued.
 */
#include "platform/sqlite/sqlite_connection.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "run_task.h"

namespace {

// Each test gets its own QTemporaryDir, so the database file starts out new, and every test body
// relies on the items table the onCreate hook made.
class SqliteConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        SqliteOpenOptions options;
        // An error from the CREATE statement is passed on through fail so that open reports it,
        // while returning {} counts as success.
        options.onCreate = [](SqliteSession& session) -> Result<void> {
            auto made = session.execute(QStringLiteral(
                "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, payload BLOB)"));
            if (!made)
                return fail(made.error());
            return {};
        };
        // runTask blocks until open has finished, so the database is ready before any test body
        // runs, and a fatal assertion here stops the test before its body.
        auto opened = runTask(m_connection.open(m_folder.filePath(QStringLiteral("test.db")), options));
        ASSERT_TRUE(opened.has_value()) << opened.error().detail.toStdString();
    }

    // Runs a query to its end and returns its rows; on failure it records a non-fatal failure with
    // the error detail and returns an empty SqlRows.
    SqlRows rows(const QString& sql, const SqlValues& values = {}) {
        auto result = runTask(m_connection.query(sql, values));
        // The streamed detail is only evaluated when the expectation fails, so error() is read
        // only when there is no value.
        EXPECT_TRUE(result.has_value()) << result.error().detail.toStdString();
        return result.value_or(SqlRows());
    }

    QTemporaryDir m_folder;
    SqliteConnection m_connection;
};

TEST_F(SqliteConnectionTest, BoundValuesKeepTheirTypes) {
    const struct {
        const char* name;
        QVariant value;
        const char* sqlType;
        QVariant readBack;
    } cases[] = {
        {"null", QVariant(), "null", QVariant()},
        {"true", QVariant(true), "integer", QVariant(qint64(1))},
        {"false", QVariant(false), "integer", QVariant(qint64(0))},
        {"large integer", QVariant(qint64(9007199254740993)), "integer", QVariant(qint64(9007199254740993))},
        {"double", QVariant(2.5), "real", QVariant(2.5)},
        {"text with quotes", QVariant(QStringLiteral("d'Avila \"x\"; DROP TABLE items;--")), "text",
         QVariant(QStringLiteral("d'Avila \"x\"; DROP TABLE items;--"))},
        {"unicode text", QVariant(QStringLiteral("S\u00e3o Jo\u00e3o \u20ac")), "text",
         QVariant(QStringLiteral("S\u00e3o Jo\u00e3o \u20ac"))},
        {"empty text", QVariant(QString()), "text", QVariant(QString())},
        // An empty blob must not turn into NULL (fiscal_reports.pdf is NOT NULL).
        {"empty blob", QVariant(QByteArray()), "blob", QVariant(QByteArray())},
        {"blob with zero bytes", QVariant(QByteArray("a\0b", 3)), "blob", QVariant(QByteArray("a\0b", 3))},
    };
    for (const auto& c : cases) {
        const SqlValues values{c.value};
        // ?1 appears twice, so the one bound value feeds both typeof and the echoed column; a bool
        // binds as integer and reads back as qint64 1 or 0, and an empty QString or QByteArray
        // must still come out as text or blob, not null.
        const SqlRows result = rows(QStringLiteral("SELECT typeof(?1) AS kind, ?1 AS value"), values);
        ASSERT_EQ(result.size(), 1) << c.name;
        EXPECT_EQ(result[0].value(QStringLiteral("kind")).toString(), QString::fromLatin1(c.sqlType))
            << c.name;
        EXPECT_EQ(result[0].value(QStringLiteral("value")), c.readBack) << c.name;
    }
}

TEST_F(SqliteConnectionTest, ErrorsCarryTheExtendedCode) {
    const SqlValues first{QStringLiteral("a")};
    // The first insert must succeed so that the second, with the same name, breaks the UNIQUE
    // constraint.
    ASSERT_TRUE(runTask(m_connection.execute(QStringLiteral("INSERT INTO items (name) VALUES (?)"), first)));
    auto duplicate =
        runTask(m_connection.execute(QStringLiteral("INSERT INTO items (name) VALUES (?)"), first));
    ASSERT_FALSE(duplicate.has_value());
    EXPECT_EQ(duplicate.error().kind, AppError::Kind::Storage);
    EXPECT_EQ(sqliteErrorCode(duplicate.error()), 2067);  // SQLITE_CONSTRAINT_UNIQUE
    EXPECT_FALSE(duplicate.error().message.isEmpty());

    // A syntax error on the query path reports the plain code 1, so both execute and query carry
    // SQLite's code.
    auto syntax = runTask(m_connection.query(QStringLiteral("SELEKT 1")));
    ASSERT_FALSE(syntax.has_value());
    EXPECT_EQ(sqliteErrorCode(syntax.error()), 1);
}

TEST_F(SqliteConnectionTest, RefusesWhatWouldNotBeFullyBound) {
    // Too few or too many values, and a second statement after the first, all fail before
    // anything runs.
    const SqlValues one{QStringLiteral("x")};
    const SqlValues none;
    EXPECT_FALSE(runTask(m_connection.execute(QStringLiteral("INSERT INTO items (name) VALUES (?)"), none)));
    // SELECT 1 has no parameter, so the one value is too many.
    EXPECT_FALSE(runTask(m_connection.execute(QStringLiteral("SELECT 1"), one)));
    EXPECT_FALSE(runTask(
        m_connection.execute(QStringLiteral("INSERT INTO items (name) VALUES (?); DROP TABLE items"), one)));
    // A count of zero shows that none of the three refused calls inserted a row, not even the one
    // whose first statement alone was valid.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM items"))[0].values[0].toLongLong(), 0);
}

TEST_F(SqliteConnectionTest, TransactionRollsBackAFailedBatch) {
    // This batch inserts a row and then fails on purpose, so the transaction must hand back that
    // error unchanged and undo the insert.
    std::function<Result<int>(SqliteSession&)> failing = [](SqliteSession& session) -> Result<int> {
        const SqlValues kept{QStringLiteral("lost")};
        if (auto inserted = session.execute(QStringLiteral("INSERT INTO items (name) VALUES (?)"), kept);
            !inserted) {
            return fail(inserted.error());
        }
        return fail(AppError::storage(QStringLiteral("falhou")));
    };
    auto failed = runTask(m_connection.transaction(failing));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "falhou");
    EXPECT_TRUE(rows(QStringLiteral("SELECT name FROM items")).isEmpty());

    std::function<Result<qint64>(SqliteSession&)> succeeding = [](SqliteSession& session) -> Result<qint64> {
        const SqlValues kept{QStringLiteral("kept")};
        auto inserted = session.execute(QStringLiteral("INSERT INTO items (name) VALUES (?)"), kept);
        if (!inserted)
            return fail(inserted.error());
        return inserted->lastInsertRowId;
    };
    auto done = runTask(m_connection.transaction(succeeding));
    ASSERT_TRUE(done.has_value());
    // The rollback left the table empty, so the first committed insert into the INTEGER PRIMARY
    // KEY column gets row id 1.
    EXPECT_EQ(*done, 1);
    // The batch committed and left no transaction open behind it.
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM items")).size(), 1);
    // BEGIN EXCLUSIVE fails while another transaction is open on the connection, so its success
    // proves the batch closed its own; the ROLLBACK ends it again.
    EXPECT_TRUE(runTask(m_connection.execute(QStringLiteral("BEGIN EXCLUSIVE"))));
    EXPECT_TRUE(runTask(m_connection.execute(QStringLiteral("ROLLBACK"))));
}

TEST_F(SqliteConnectionTest, InsertBindsValuesAndRefusesOddNames) {
    QList<std::pair<QString, QVariant>> row{
        {QStringLiteral("name"), QStringLiteral("x'); DROP TABLE items;--")},
        {QStringLiteral("payload"), QByteArray("pdf")}};
    // The name value is bound, not spliced into the SQL, so its quotes and semicolons are stored
    // as they are.
    ASSERT_TRUE(runTask(m_connection.insert(QStringLiteral("items"), row)));
    EXPECT_FALSE(runTask(m_connection.insert(QStringLiteral("items"), row)));  // unique name
    // With the third argument true the duplicate call succeeds, and the table below still holds a
    // single row.
    EXPECT_TRUE(runTask(m_connection.insert(QStringLiteral("items"), row, true)));

    QList<std::pair<QString, QVariant>> oddColumn{{QStringLiteral("name) VALUES ('x'); --"), 1}};
    // A column name holding SQL punctuation is refused, and nothing is inserted.
    EXPECT_FALSE(runTask(m_connection.insert(QStringLiteral("items"), oddColumn)));
    const SqlRows stored = rows(QStringLiteral("SELECT name, payload FROM items"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value(QStringLiteral("name")).toString(), "x'); DROP TABLE items;--");
}

// Wraps a WorkerReply in a QCoro task so that runTask can wait for its value.
QCoro::Task<Qt::HANDLE> awaitThread(WorkerReply<Qt::HANDLE> reply) {
    co_return co_await reply;
}

TEST_F(SqliteConnectionTest, EveryStatementRunsOnOneWorkerThread) {
    std::function<Qt::HANDLE(SqliteSession&)> where = [](SqliteSession&) {
        return QThread::currentThreadId();
    };
    // Both jobs report the id of the thread they ran on; equal ids that differ from the test
    // thread show one worker thread away from the caller.
    WorkerReply<Qt::HANDLE> first = m_connection.submit(where);
    WorkerReply<Qt::HANDLE> second = m_connection.submit(where);
    const Qt::HANDLE firstThread = runTask(awaitThread(first));
    EXPECT_EQ(firstThread, runTask(awaitThread(second)));
    EXPECT_NE(firstThread, QThread::currentThreadId());
}

// Many coroutines awaiting one answer each resume once, on their own thread's loop.
QCoro::Task<int> countResume(WorkerReply<int> reply, int* resumes) {
    // Each resumption bumps the shared counter, so a waiter resumed more than once would raise the
    // count past the number of tasks.
    const int value = co_await reply;
    ++*resumes;
    co_return value;
}

TEST_F(SqliteConnectionTest, EveryWaiterOfOneAnswerResumesOnceOnItsOwnThread) {
    // The 20 ms sleep keeps the answer pending while a and b are created, so both await a reply
    // that is not ready yet.
    std::function<int(SqliteSession&)> slow = [](SqliteSession&) {
        QThread::msleep(20);
        return 7;
    };
    // The reply is passed by value to each task, yet both get 7, so the copies share one answer.
    WorkerReply<int> reply = m_connection.submit(slow);
    int resumes = 0;
    QCoro::Task<int> a = countResume(reply, &resumes);
    QCoro::Task<int> b = countResume(reply, &resumes);
    EXPECT_EQ(runTask(std::move(a)), 7);
    EXPECT_EQ(runTask(std::move(b)), 7);
    EXPECT_EQ(resumes, 2);
    // Awaiting an answer that is already there does not wait for the loop.
    EXPECT_TRUE(reply.isReady());
    // A third await on the ready reply still resumes exactly once, taking the count to 3.
    EXPECT_EQ(runTask(countResume(reply, &resumes)), 7);
    EXPECT_EQ(resumes, 3);
}

// The connection is destroyed at the end of the inner block with the open job and twenty queries
// submitted; every reply must then be ready and hold rows, so destruction finishes queued work
// rather than dropping it.
TEST(SqliteConnection, DestroyingItFinishesTheStatementsAlreadySubmitted) {
    QTemporaryDir folder;
    QList<WorkerReply<Result<SqlRows>>> replies;
    {
        SqliteConnection connection;
        SqliteOpenOptions options;
        (void)connection.submit<Result<void>>(
            [path = folder.filePath(QStringLiteral("d.db")), options](SqliteSession& session) {
                // The open is submitted first, ahead of the queries, and its own reply is
                // discarded.
                return session.open(path, options);
            });
        for (int i = 0; i < 20; ++i) {
            replies.append(connection.submit<Result<SqlRows>>(
                [](SqliteSession& session) { return session.query(QStringLiteral("SELECT 1")); }));
        }
    }
    for (const auto& reply : replies) {
        ASSERT_TRUE(reply.isReady());
        EXPECT_TRUE(reply.value().has_value());
    }
}

}  // namespace
