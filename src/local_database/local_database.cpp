#include "local_database/local_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

#include "platform/local_time_stamp.h"
#include "platform/text_rules.h"

namespace {

const char* const kCreateAppSettings =
    "CREATE TABLE IF NOT EXISTS app_settings ("
    "key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at TEXT NOT NULL)";

const char* const kCreateSavedLogin =
    "CREATE TABLE IF NOT EXISTS saved_login ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), api_url TEXT NOT NULL, identifier TEXT NOT NULL DEFAULT '', "
    "token TEXT NOT NULL DEFAULT '', user_id INTEGER NOT NULL DEFAULT 0, user_name TEXT NOT NULL DEFAULT '', "
    "user_profile TEXT NOT NULL DEFAULT '', remember INTEGER NOT NULL DEFAULT 1, updated_at TEXT NOT NULL)";

const char* const kCreateFiscalReports =
    "CREATE TABLE IF NOT EXISTS fiscal_reports ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, company_id INTEGER NOT NULL, company_name TEXT NOT NULL DEFAULT "
    "'', "
    "company_document TEXT NOT NULL DEFAULT '', filename TEXT NOT NULL DEFAULT '', "
    "filters_label TEXT NOT NULL DEFAULT '', date_from TEXT NOT NULL DEFAULT '', date_to TEXT NOT NULL "
    "DEFAULT '', "
    "document_count INTEGER NOT NULL DEFAULT 0, item_count INTEGER NOT NULL DEFAULT 0, "
    "total_products REAL NOT NULL DEFAULT 0, total_amount REAL NOT NULL DEFAULT 0, "
    "credit_amount REAL NOT NULL DEFAULT 0, debit_amount REAL NOT NULL DEFAULT 0, "
    "warning_count INTEGER NOT NULL DEFAULT 0, warning_details TEXT NOT NULL DEFAULT '[]', pdf BLOB NOT "
    "NULL, "
    "created_at TEXT NOT NULL)";

const char* const kCreateFiscalReportsIndex =
    "CREATE INDEX IF NOT EXISTS idx_fiscal_reports_company_created ON fiscal_reports (company_id, "
    "created_at)";

const char* const kCreateLegacyAccounts =
    "CREATE TABLE IF NOT EXISTS legacy_tolvar_accounts ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, source_type TEXT NOT NULL DEFAULT 'tolvar_nfe', "
    "email TEXT NOT NULL DEFAULT '', password TEXT NOT NULL DEFAULT '', legacy_user_id INTEGER NOT NULL "
    "DEFAULT 0, "
    "last_validated_at TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL)";

const char* const kCreateLegacyAccountsIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_legacy_tolvar_accounts_source_email "
    "ON legacy_tolvar_accounts (source_type, email)";

const char* const kCreateXmlIssues =
    "CREATE TABLE IF NOT EXISTS xml_analysis_issues ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, company_id INTEGER NOT NULL, company_name TEXT NOT NULL DEFAULT "
    "'', company_document TEXT NOT NULL DEFAULT '', "
    "source TEXT NOT NULL DEFAULT 'ovrin', document_uid TEXT NOT NULL DEFAULT '', "
    "document_label TEXT NOT NULL DEFAULT '', model TEXT NOT NULL DEFAULT '', issue_date TEXT NOT NULL "
    "DEFAULT '', "
    "access_key TEXT NOT NULL DEFAULT '', error_message TEXT NOT NULL DEFAULT '', "
    "raw_snippet TEXT NOT NULL DEFAULT '', normalized_attempt INTEGER NOT NULL DEFAULT 0, "
    "status TEXT NOT NULL DEFAULT 'pending', created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
    "resolved_at TEXT NOT NULL DEFAULT '')";

// Issues are kept per company document too: in the legacy-only workspace every legacy
// company has the id 0, and two of them may list a document of the same id.
const char* const kDropXmlIssuesUniqueWithoutDocument = "DROP INDEX IF EXISTS idx_xml_analysis_issues_unique";
const char* const kCreateXmlIssuesUnique =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_xml_analysis_issues_company_document "
    "ON xml_analysis_issues (company_id, company_document, source, document_uid)";

const char* const kCreateXmlIssuesStatus =
    "CREATE INDEX IF NOT EXISTS idx_xml_analysis_issues_status ON xml_analysis_issues (company_id, status, "
    "updated_at)";

Result<void> run(SqliteSession& session, const char* sql) {
    auto done = session.execute(QString::fromLatin1(sql));
    if (!done)
        return fail(done.error());
    return {};
}

// Adds a column that a file made by an older version lacks; every row takes its default.
Result<void> ensureColumn(SqliteSession& session, const char* table, const char* column,
                          const char* definition) {
    auto columns = session.query(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
    if (!columns)
        return fail(columns.error());
    for (const SqlRow& existing : *columns) {
        if (existing.value(QStringLiteral("name")).toString() == QLatin1String(column))
            return {};
    }
    const QByteArray alter = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                 .arg(QLatin1String(table), QLatin1String(column), QLatin1String(definition))
                                 .toLatin1();
    return run(session, alter.constData());
}

#ifndef _WIN32
// The data folder and the database file hold the user's companies and saved login, so only
// the user may reach them: the folder 0700 and the file 0600, also when an older version
// made them open to others. SQLite gives its journal files the database file's mode.
bool makePrivateDataFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        return false;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::chmod(path.constData(), 0700);
    return true;
}

void makePrivateDatabaseFile(const QString& file) {
    const QByteArray path = QFile::encodeName(file);
    // Made empty here so that it never exists with a wider mode; SQLite takes an empty file
    // as a new database.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0) {
        ::chmod(path.constData(), info.st_mode & 0700);
    }
}

// "dados" is usable when it is a writable folder, or when it is missing and its parent is
// writable so that it can be made.
bool usableDataFolder(const QString& path) {
    const QFileInfo folder(path);
    if (folder.exists())
        return folder.isDir() && folder.isWritable();
    const QFileInfo parent(folder.absolutePath());
    return parent.isDir() && parent.isWritable();
}
#endif

}  // namespace

Result<void> createLocalSchema(SqliteSession& session) {
    // A file newer than this build is set back to version 1 and comes through here again,
    // so every later change of the schema must be safe to repeat as well.
    for (const char* sql : {kCreateAppSettings, kCreateSavedLogin, kCreateFiscalReports}) {
        if (auto done = run(session, sql); !done)
            return done;
    }
    // Files made before fiscal_reports had warning_details gain it, with '[]' in every row.
    if (auto done = ensureColumn(session, "fiscal_reports", "warning_details", "TEXT NOT NULL DEFAULT '[]'");
        !done)
        return done;
    for (const char* sql :
         {kCreateFiscalReportsIndex, kCreateLegacyAccounts, kCreateLegacyAccountsIndex, kCreateXmlIssues}) {
        if (auto done = run(session, sql); !done)
            return done;
    }
    if (auto done =
            ensureColumn(session, "xml_analysis_issues", "company_document", "TEXT NOT NULL DEFAULT ''");
        !done)
        return done;
    for (const char* sql :
         {kDropXmlIssuesUniqueWithoutDocument, kCreateXmlIssuesUnique, kCreateXmlIssuesStatus}) {
        if (auto done = run(session, sql); !done)
            return done;
    }
    return {};
}

LocalDatabase& LocalDatabase::shared() {
    static LocalDatabase database;
    // The handle's worker thread can no longer be stopped once the application object is
    // gone, so the handle is closed while the application object is being destroyed.
    static const bool closedAtExit = [] {
        qAddPostRoutine([] {
            database.m_handle.reset();
            database.m_opening.reset();
        });
        return true;
    }();
    Q_UNUSED(closedAtExit);
    return database;
}

LocalDatabase::LocalDatabase(QString dataDirectory) : m_dataDirectory(std::move(dataDirectory)) {}

QString LocalDatabase::dataDirectoryPath() {
    const QString fromEnvironment = trimText(qEnvironmentVariable("OVRIN_PRADELSO_DATA_DIR"));
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;

    QString executableFolder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (trimText(executableFolder).isEmpty())
        executableFolder = QDir::currentPath();
    const QString besideExecutable =
        QDir::toNativeSeparators(QDir(executableFolder).filePath(QStringLiteral("dados")));
#ifndef _WIN32
    // An installation in a read-only prefix keeps its data with the user instead.
    if (!usableDataFolder(besideExecutable)) {
        const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!userData.isEmpty())
            return QDir(userData).filePath(QStringLiteral("ovrin-pradelso"));
    }
#endif
    return besideExecutable;
}

QCoro::Task<Result<std::shared_ptr<SqliteConnection>>> LocalDatabase::database() {
    if (m_handle) {
        // A copy: GCC 12 moves a member named in co_return, which would empty m_handle.
        std::shared_ptr<SqliteConnection> handle = m_handle;
        co_return handle;
    }

    if (!m_opening) {
        const QString folder = m_dataDirectory ? *m_dataDirectory : dataDirectoryPath();
        m_opening = std::make_shared<SqliteConnection>();
        m_openReply = m_opening->submit<Result<void>>([folder](SqliteSession& session) -> Result<void> {
#ifdef _WIN32
            const bool folderMade = QDir().mkpath(folder) && QFileInfo(folder).isDir();
#else
            const bool folderMade = makePrivateDataFolder(folder);
#endif
            if (!folderMade) {
                return fail(AppError::storage(
                    QStringLiteral("Nao foi possivel criar a pasta de dados do Ovrin Pradelso: %1")
                        .arg(folder)));
            }
            const QString file = QDir(folder).filePath(QString::fromLatin1(kFileName));
#ifndef _WIN32
            makePrivateDatabaseFile(file);
#endif
            SqliteOpenOptions options;
            options.version = kSchemaVersion;
            options.onCreate = createLocalSchema;
            options.onOpen = [](SqliteSession& session) -> Result<void> {
                // The file keeps saved passwords and the login token: what a rewrite or a
                // delete frees is zeroed, so no old secret stays in the file's free space.
                if (auto zeroed = run(session, "PRAGMA secure_delete = ON"); !zeroed)
                    return zeroed;
                return createLocalSchema(session);
            };
            return session.open(file, options);
        });
    }

    // Everyone who comes while the open runs waits for the same reply and the same handle.
    std::shared_ptr<SqliteConnection> connection = m_opening;
    WorkerReply<Result<void>> reply = m_openReply;
    const std::weak_ptr<const bool> alive = m_alive;
    Result<void> opened = co_await reply;
    if (alive.expired()) {
        co_return fail(AppError::storage(QStringLiteral("Nao foi possivel acessar o banco de dados local."),
                                         QStringLiteral("the database was closed while it opened")));
    }
    if (m_opening == connection) {
        m_opening.reset();
        m_openReply = {};
        if (opened)
            m_handle = connection;
    }
    if (!opened)
        co_return fail(opened.error());
    co_return connection;
}

QCoro::Task<Result<std::optional<QString>>> LocalDatabase::settingValue(QString key) {
    auto handle = co_await database();
    if (!handle)
        co_return fail(handle.error());
    const SqlValues values{key};
    auto rows = co_await (*handle)->query(
        QStringLiteral("SELECT value FROM app_settings WHERE key = ? LIMIT 1"), values);
    if (!rows)
        co_return fail(rows.error());
    if (rows->isEmpty())
        co_return std::optional<QString>();
    const QVariant value = rows->first().value(QStringLiteral("value"));
    co_return std::optional<QString>(value.isNull() ? QString() : value.toString());
}

QCoro::Task<Result<void>> LocalDatabase::setSetting(QString key, QString value) {
    const std::shared_ptr<QHash<QString, quint64>> newest = m_newestSettingWrite;
    const quint64 number = ++(*newest)[key];
    auto handle = co_await database();
    if (!handle)
        co_return fail(handle.error());
    // The statements run in the order they are handed over; one handed over after a newer
    // write's would put the older value back.
    if (newest->value(key) != number)
        co_return Result<void>();
    const SqlValues values{key, value, localTimeStamp()};
    auto written = co_await (*handle)->execute(
        QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES (?, ?, ?)"),
        values);
    if (!written)
        co_return fail(written.error());
    co_return Result<void>();
}
