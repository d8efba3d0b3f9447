#include "local_database/local_database.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <vector>

#include <gtest/gtest.h>

#include "older_database_files.h"
#include "run_task.h"

namespace {

// Runs database() to completion and returns null when it failed. The streamed message of
// EXPECT_TRUE is built only when the check fails, so error() is read only when there is an error.
std::shared_ptr<SqliteConnection> openedHandle(LocalDatabase& database) {
    auto handle = runTask(database.database());
    EXPECT_TRUE(handle.has_value()) << handle.error().message.toStdString() << " / "
                                    << handle.error().detail.toStdString();
    return handle.value_or(nullptr);
}

// An unavailable handle and a failed query both give an empty list, each already reported as a
// test failure, so callers such as userVersion only need to test for emptiness.
SqlRows query(LocalDatabase& database, const QString& sql, const SqlValues& values = {}) {
    auto handle = openedHandle(database);
    if (!handle)
        return {};
    auto rows = runTask(handle->query(sql, values));
    EXPECT_TRUE(rows.has_value()) << rows.error().detail.toStdString();
    return rows.value_or(SqlRows());
}

// The type is bound as a value rather than written into the SQL. Names starting with sqlite_, such
// as the sequence table that AUTOINCREMENT creates, are left out. The sort by name lets the result
// be compared with a fixed list.
QStringList schemaNames(LocalDatabase& database, const char* type) {
    QStringList names;
    const SqlValues values{QString::fromLatin1(type)};
    for (const SqlRow& row : query(database,
                                   QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? "
                                                  "AND name NOT LIKE 'sqlite_%' ORDER BY name"),
                                   values)) {
        names.append(row.value(QStringLiteral("name")).toString());
    }
    return names;
}

qint64 userVersion(LocalDatabase& database) {
    const SqlRows rows = query(database, QStringLiteral("PRAGMA user_version"));
    return rows.isEmpty() ? -1 : rows[0].values[0].toLongLong();
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array; callers assert non-emptiness where that matters.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a database file by hand, as another version of the application would have left it.
void writeFile(const QString& path, const QStringList& statements) {
    SqliteConnection connection;
    SqliteOpenOptions options;
    options.version = 0;  // leave user_version to the statements
    // An ASSERT inside a void helper returns only from writeFile, so the calling test goes on
    // after a failure here.
    ASSERT_TRUE(runTask(connection.open(path, options)));
    for (const QString& sql : statements) {
        auto done = runTask(connection.execute(sql));
        ASSERT_TRUE(done.has_value()) << sql.toStdString() << ": " << done.error().detail.toStdString();
    }
}

// The data folder lies three levels down inside the temporary folder, so LocalDatabase must create
// every missing parent before it can make the file.
class LocalDatabaseTest : public ::testing::Test {
protected:
    QString folder() const { return m_temporary.filePath(QStringLiteral("deep/er/dados")); }
    QString filePath() const { return QDir(folder()).filePath(QStringLiteral("ovrin_pradelso.db")); }
    QTemporaryDir m_temporary;
};

TEST_F(LocalDatabaseTest, NewFolderGetsTheWholeSchemaAndASecondStartChangesNothing) {
    {
        // Each LocalDatabase lives only inside its braces, so the file is closed before its bytes
        // are read.
        LocalDatabase database(folder());
        EXPECT_EQ(schemaNames(database, "table"),
                  QStringList({"app_settings", "fiscal_reports", "legacy_tolvar_accounts", "saved_login",
                               "xml_analysis_issues"}));
        EXPECT_EQ(
            schemaNames(database, "index"),
            QStringList({"idx_fiscal_reports_company_created", "idx_legacy_tolvar_accounts_source_email",
                         "idx_xml_analysis_issues_company_document", "idx_xml_analysis_issues_status"}));
        EXPECT_EQ(userVersion(database), 1);
    }
    const QByteArray before = fileBytes(filePath());
    ASSERT_FALSE(before.isEmpty());
    {
        LocalDatabase database(folder());
        EXPECT_EQ(userVersion(database), 1);
    }
    // Byte-identical contents show that a second start on a version-1 file writes nothing at all.
    EXPECT_EQ(fileBytes(filePath()), before);
}

TEST_F(LocalDatabaseTest, OldFiscalReportsGainWarningDetails) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    writeFile(filePath(),
              {
                  "CREATE TABLE fiscal_reports (id INTEGER PRIMARY KEY AUTOINCREMENT, company_id INTEGER "
                  "NOT NULL, pdf BLOB NOT NULL, created_at TEXT NOT NULL)",
                  "INSERT INTO fiscal_reports (company_id, pdf, created_at) VALUES (7, x'25', 'c')",
                  "PRAGMA user_version = 1",
              });
    // Two starts: the first must add warning_details, filled with '[]' for the existing row; the
    // second must find the column already there, add nothing and lose nothing, so the row with
    // company_id 7 is still the only one.
    for (int start = 0; start < 2; ++start) {
        LocalDatabase database(folder());
        const SqlRows rows =
            query(database, QStringLiteral("SELECT company_id, warning_details FROM fiscal_reports"));
        ASSERT_EQ(rows.size(), 1) << start;
        EXPECT_EQ(rows[0].value(QStringLiteral("warning_details")).toString(), "[]") << start;
        EXPECT_EQ(rows[0].value(QStringLiteral("company_id")).toLongLong(), 7) << start;
        EXPECT_EQ(userVersion(database), 1) << start;
    }
}

// Issues kept by an older version gain the company document, and their key takes it in: two
// companies of one id (the legacy ones have 0) keep their issues of the same document apart.
TEST_F(LocalDatabaseTest, OldXmlIssuesGainTheCompanyDocumentInTheirKey) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    // The older table and its key come from older_database_files.h; the row has company_id 0, as
    // legacy rows do.
    writeFile(filePath(),
              {
                  kOlderXmlIssuesTable,
                  kOlderXmlIssuesKey,
                  "INSERT INTO xml_analysis_issues (company_id, document_uid, created_at, updated_at) VALUES "
                  "(0, 'n1', 'c', 'u')",
                  "PRAGMA user_version = 1",
              });
    for (int start = 0; start < 2; ++start) {
        LocalDatabase database(folder());
        const SqlRows rows = query(
            database,
            QStringLiteral("SELECT company_id, company_document, document_uid FROM xml_analysis_issues"));
        ASSERT_EQ(rows.size(), 1) << start;
        // Rows kept from before the upgrade get an empty company_document, and the old unique
        // index is gone after each start.
        EXPECT_EQ(rows[0].value(QStringLiteral("company_document")).toString(), "") << start;
        EXPECT_FALSE(schemaNames(database, "index").contains("idx_xml_analysis_issues_unique")) << start;
    }
    LocalDatabase database(folder());
    auto handle = openedHandle(database);
    ASSERT_TRUE(handle);
    const QString insert = QStringLiteral(
        "INSERT INTO xml_analysis_issues (company_id, company_document, document_uid, created_at, "
        "updated_at) "
        "VALUES (0, '%1', 'n1', 'c', 'u')");
    // The first insert uses the same company_id 0 and document uid 'n1' as the old row, but
    // document '302' instead of ''; it is accepted because the key now includes the company
    // document. The identical second insert is refused with 2067, SQLite's extended code for a
    // unique constraint.
    EXPECT_TRUE(runTask(handle->execute(insert.arg("302"))));
    auto again = runTask(handle->execute(insert.arg("302")));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(sqliteErrorCode(again.error()), 2067);
}

TEST_F(LocalDatabaseTest, NewerFileIsSetBackToVersionOneWithItsTablesKept) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    // A file left at version 4, holding a table and a column this version does not know about.
    writeFile(filePath(), {
                              "CREATE TABLE app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, "
                              "updated_at TEXT NOT NULL, origin TEXT)",
                              "INSERT INTO app_settings VALUES ('theme_variant', 'cinza', 't', 'future')",
                              "CREATE TABLE future_table (x TEXT)",
                              "INSERT INTO future_table VALUES ('kept')",
                              "PRAGMA user_version = 4",
                          });
    LocalDatabase database(folder());
    // The version is set back to 1, while the unknown table, the extra origin column and their
    // rows all stay.
    EXPECT_EQ(userVersion(database), 1);
    EXPECT_EQ(query(database, QStringLiteral("SELECT x FROM future_table"))[0].values[0].toString(), "kept");
    const SqlRows settings = query(database, QStringLiteral("SELECT value, origin FROM app_settings"));
    ASSERT_EQ(settings.size(), 1);
    EXPECT_EQ(settings[0].value(QStringLiteral("origin")).toString(), "future");
}

TEST_F(LocalDatabaseTest, ConcurrentFirstCallersShareOneOpen) {
    LocalDatabase database(folder());
    // Both calls are made before either one is awaited, so the second starts while the first open
    // is still pending. Both must end up with the same connection, and so must a later call.
    auto both = [](LocalDatabase* db) -> QCoro::Task<std::pair<SqliteConnection*, SqliteConnection*>> {
        auto first = db->database();
        auto second = db->database();
        auto a = co_await std::move(first);
        auto b = co_await std::move(second);
        co_return std::make_pair(a ? a->get() : nullptr, b ? b->get() : nullptr);
    };
    const auto [a, b] = runTask(both(&database));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(openedHandle(database).get(), a);
}

// Regression: the call that found the handle open moved it out, so the next call opened the
// file a second time and failed with "database is locked".
TEST_F(LocalDatabaseTest, TheOpenHandleSurvivesRepeatedCalls) {
    LocalDatabase database(folder());
    // Each later call must return the same connection, compared by pointer, rather than opening
    // the file again.
    const auto first = runTask(database.database());
    ASSERT_TRUE(first);
    for (int i = 0; i < 3; ++i) {
        const auto again = runTask(database.database());
        ASSERT_TRUE(again) << again.error().detail.toStdString();
        EXPECT_EQ(again->get(), first->get());
    }
}

TEST_F(LocalDatabaseTest, ConstraintsOfTheSchema) {
    LocalDatabase database(folder());
    auto handle = openedHandle(database);
    ASSERT_TRUE(handle);
    const struct {
        const char* name;
        const char* sql;
        int code;
    } cases[] = {
        {"second saved_login row",
         "INSERT INTO saved_login (id, api_url, updated_at) VALUES (2, 'https://x', 't')", 275},
        {"same legacy source and e-mail",
         "INSERT INTO legacy_tolvar_accounts (source_type, email, updated_at) VALUES ('tolvar_nfe', 'a@b', "
         "'t')",
         2067},
        {"same company, source and document uid",
         "INSERT INTO xml_analysis_issues (company_id, document_uid, created_at, updated_at) VALUES (1, 'u', "
         "'t', 't')",
         2067},
    };
    // saved_login gets its row with id 1 first, so the insert with id 2 in the first case is
    // refused with 275, SQLite's extended code for a CHECK constraint.
    ASSERT_TRUE(runTask(handle->execute(
        QStringLiteral("INSERT INTO saved_login (id, api_url, updated_at) VALUES (1, 'https://x', 't')"))));
    for (const auto& c : cases) {
        // The unique cases are inserted once so that the repeat collides. The saved_login case
        // needs no such step, because the row inserted above already fills the table.
        if (c.code == 2067) {
            ASSERT_TRUE(runTask(handle->execute(QString::fromLatin1(c.sql)))) << c.name;
        }
        auto refused = runTask(handle->execute(QString::fromLatin1(c.sql)));
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(sqliteErrorCode(refused.error()), c.code) << c.name;
    }
}

TEST_F(LocalDatabaseTest, SettingsAreWrittenWithReplaceAndATimeStamp) {
    LocalDatabase database(folder());
    // A key made of quotes and SQL text must be stored and found exactly as given; a key that was
    // never set reads back as nullopt.
    const QString key = QStringLiteral("odd'key\"; DROP TABLE app_settings;--");
    EXPECT_EQ(runTask(database.settingValue(key)).value(), std::nullopt);

    ASSERT_TRUE(runTask(database.setSetting(key, QStringLiteral("first"))));
    // A second write to the same key replaces the first, so the query below finds exactly one row.
    ASSERT_TRUE(runTask(database.setSetting(key, QStringLiteral("second"))));
    EXPECT_EQ(runTask(database.settingValue(key)).value(), QStringLiteral("second"));
    // An empty value reads back as an empty string, not as nullopt.
    ASSERT_TRUE(runTask(database.setSetting(QStringLiteral("blank"), QString())));
    EXPECT_EQ(runTask(database.settingValue(QStringLiteral("blank"))).value(), QString());

    const SqlValues values{key};
    const SqlRows rows =
        query(database, QStringLiteral("SELECT updated_at FROM app_settings WHERE key = ?"), values);
    ASSERT_EQ(rows.size(), 1);
    // updated_at must be an ISO date and time with milliseconds, optionally followed by three more
    // digits of microseconds.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(\\d{3})?$"));
    EXPECT_TRUE(form.match(rows[0].values[0].toString()).hasMatch())
        << rows[0].values[0].toString().toStdString();
}

// Writes started together all wait for the file to open and may resume in any order; the
// value kept is still the one written last, as when a filter is changed several times quickly.
TEST_F(LocalDatabaseTest, TheLastStartedWriteOfAKeyIsTheOneKept) {
    LocalDatabase database(folder());
    // 40 writes, 20 per key, all started before any of them is awaited, then awaited in reverse
    // order. Every write must succeed, and the values started last, v19 and w19, must be the ones
    // kept.
    auto writeAll = [](LocalDatabase* db) -> QCoro::Task<bool> {
        std::vector<QCoro::Task<Result<void>>> writes;
        for (int i = 0; i < 20; ++i) {
            writes.push_back(db->setSetting(QStringLiteral("filter"), QStringLiteral("v%1").arg(i)));
            writes.push_back(db->setSetting(QStringLiteral("other"), QStringLiteral("w%1").arg(i)));
        }
        bool all = true;
        for (auto it = writes.rbegin(); it != writes.rend(); ++it)
            all = (co_await std::move(*it)).has_value() && all;
        co_return all;
    };
    EXPECT_TRUE(runTask(writeAll(&database)));
    EXPECT_EQ(runTask(database.settingValue(QStringLiteral("filter"))).value(), QStringLiteral("v19"));
    EXPECT_EQ(runTask(database.settingValue(QStringLiteral("other"))).value(), QStringLiteral("w19"));
}

TEST_F(LocalDatabaseTest, AnOpenThatFailsGivesAClearErrorAndKeepsTheFile) {
    // A folder where the file belongs, a file where the folder belongs, a file that is not
    // a database, and a place where nothing can be created.
    const QString blockedFolder = m_temporary.filePath(QStringLiteral("blocked"));
    // A directory sits where the database file belongs.
    ASSERT_TRUE(QDir().mkpath(blockedFolder + QStringLiteral("/ovrin_pradelso.db")));
    // A plain file sits where the data folder belongs.
    const QString fileAsFolder = m_temporary.filePath(QStringLiteral("plain-file"));
    QFile plain(fileAsFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString corruptFolder = m_temporary.filePath(QStringLiteral("corrupt"));
    ASSERT_TRUE(QDir().mkpath(corruptFolder));
    // 200 copies of a text line make a file that SQLite cannot read as a database.
    const QByteArray garbage =
        QByteArray("this is not a database, but it is somebody's data\n").repeated(200);
    {
        QFile corrupt(corruptFolder + QStringLiteral("/ovrin_pradelso.db"));
        ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
        corrupt.write(garbage);
    }
    const struct {
        const char* name;
        QString folder;
        const char* messageStart;
    } cases[] = {
        {"folder in the way", blockedFolder, "Nao foi possivel abrir o banco de dados local"},
        {"file in the way", fileAsFolder, "Nao foi possivel criar a pasta de dados"},
        {"corrupt file", corruptFolder, "O arquivo do banco de dados local esta danificado"},
        {"nothing can be created", QStringLiteral("/proc/ovrin-pradelso-test/dados"),
         "Nao foi possivel criar a pasta de dados"},
    };
    for (const auto& c : cases) {
        LocalDatabase database(c.folder);
        auto opened = runTask(database.database());
        ASSERT_FALSE(opened.has_value()) << c.name;
        EXPECT_EQ(opened.error().kind, AppError::Kind::Storage) << c.name;
        // Each case must give a Storage error whose message starts with the sentence for that
        // failure and names the folder. The detail may mention "SQLite " at most once, so the code
        // is never repeated.
        EXPECT_TRUE(opened.error().message.startsWith(QString::fromLatin1(c.messageStart)))
            << c.name << ": " << opened.error().message.toStdString();
        EXPECT_TRUE(opened.error().message.contains(c.folder)) << c.name;
        EXPECT_LE(opened.error().detail.count(QStringLiteral("SQLite ")), 1)
            << opened.error().detail.toStdString();
    }
    // The failed opens must leave both obstacles as they were: the corrupt bytes unchanged and the
    // directory still a directory.
    EXPECT_EQ(fileBytes(corruptFolder + QStringLiteral("/ovrin_pradelso.db")), garbage);
    EXPECT_TRUE(QFileInfo(blockedFolder + QStringLiteral("/ovrin_pradelso.db")).isDir());
}

TEST_F(LocalDatabaseTest, CorruptFileDetailNamesTheCodeOnce) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    QFile corrupt(filePath());
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write(QByteArray("not a database\n").repeated(100));
    corrupt.close();
    LocalDatabase database(folder());
    auto opened = runTask(database.database());
    ASSERT_FALSE(opened.has_value());
    // The detail starts with the code and SQLite's own text, and mentions "SQLite " exactly once.
    EXPECT_TRUE(opened.error().detail.startsWith(QStringLiteral("SQLite 26: file is not a database")))
        << opened.error().detail.toStdString();
    EXPECT_EQ(opened.error().detail.count(QStringLiteral("SQLite ")), 1)
        << opened.error().detail.toStdString();
}

// Masking with 07777 drops the file-type bits and keeps only the permission bits, including
// setuid, setgid and sticky.
mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

TEST_F(LocalDatabaseTest, DataFolderAndDatabaseFileAreTheUsersAlone) {
    // With umask 022, ordinary creation would give 0755 folders and 0644 files, so 0700 and 0600
    // can only come from LocalDatabase itself.
    const mode_t previous = ::umask(022);
    {
        LocalDatabase database(folder());
        ASSERT_TRUE(openedHandle(database));
        ASSERT_TRUE(runTask(database.setSetting(QStringLiteral("k"), QStringLiteral("v"))).has_value());
    }
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(filePath()), 0600u);
    // The folders above the data folder are not ours to narrow.
    EXPECT_EQ(modeOf(QFileInfo(folder()).absolutePath()), 0755u);

    // Left open to others by an older version: narrowed at the next open, contents kept.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    // The folder and file are widened to 0755 and 0644; the next open must narrow both back and
    // still read the stored value "v".
    ASSERT_EQ(::chmod(QFile::encodeName(filePath()).constData(), 0644), 0);
    LocalDatabase database(folder());
    auto value = runTask(database.settingValue(QStringLiteral("k")));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->value_or(QString()), "v");
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(filePath()), 0600u);
    ::umask(previous);
}

TEST_F(LocalDatabaseTest, AFailedOpenIsTriedAgainFromTheStart) {
    // A directory sits at the file's path, so the first open fails.
    ASSERT_TRUE(QDir().mkpath(filePath()));  // a folder in the way
    LocalDatabase database(folder());
    ASSERT_FALSE(runTask(database.database()).has_value());
    ASSERT_TRUE(QDir(filePath()).removeRecursively());
    // The failure is not kept: once the directory is removed, the same object opens the file again
    // from the start and brings it to version 1.
    EXPECT_TRUE(openedHandle(database));
    EXPECT_EQ(userVersion(database), 1);
}

TEST_F(LocalDatabaseTest, ReadOnlyFileIsRefused) {
    // Root ignores the read-only bit, so the open would succeed there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    {
        LocalDatabase database(folder());
        ASSERT_TRUE(openedHandle(database));
    }
    // With the owner allowed only to read, the open must fail with a message that names the file's
    // path.
    ASSERT_TRUE(QFile::setPermissions(filePath(), QFileDevice::ReadOwner));
    LocalDatabase database(folder());
    auto opened = runTask(database.database());
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(opened.error().message.contains(filePath()));
}

TEST(SharedLocalDatabase, OpensInTheFolderOfTheEnvironment) {
    // The test main points OVRIN_PRADELSO_DATA_DIR at a fresh private folder.
    const QString file =
        QDir(qEnvironmentVariable("OVRIN_PRADELSO_DATA_DIR")).filePath(QStringLiteral("ovrin_pradelso.db"));
    // shared() must open its file in the folder the environment names and return the same handle
    // on a second call.
    auto handle = runTask(LocalDatabase::shared().database());
    ASSERT_TRUE(handle.has_value()) << handle.error().message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(runTask(LocalDatabase::shared().database()).value(), *handle);
}

class DataDirectoryPath : public ::testing::Test {
protected:
    // Saves the environment value so each test can set it freely; TearDown writes it back.
    void SetUp() override { m_saved = qgetenv("OVRIN_PRADELSO_DATA_DIR"); }
    void TearDown() override { qputenv("OVRIN_PRADELSO_DATA_DIR", m_saved); }
    QByteArray m_saved;
};

TEST_F(DataDirectoryPath, EnvironmentFirstTrimmedAndUnchanged) {
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"  /srv/ovrin/dados \t", "/srv/ovrin/dados"},
        {"relative/dados", "relative/dados"},
    };
    for (const auto& c : cases) {
        // Spaces and tabs around the value are trimmed, and a relative path is returned as given.
        qputenv("OVRIN_PRADELSO_DATA_DIR", c.value);
        EXPECT_EQ(LocalDatabase::dataDirectoryPath(), QString::fromLatin1(c.expected)) << c.value;
    }
    // Blanks only are ignored: the folder beside the executable follows (writable here).
    qputenv("OVRIN_PRADELSO_DATA_DIR", "   ");
    // A value of blanks only falls back to the dados folder beside the executable, and working out
    // that path does not create the folder.
    EXPECT_EQ(LocalDatabase::dataDirectoryPath(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/dados"));
    EXPECT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/dados")));
}

}  // namespace
