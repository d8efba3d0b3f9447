#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "platform/app_error.h"
#include "platform/sqlite/sqlite_connection.h"

// The application's one SQLite database, "ovrin_pradelso.db" in the data folder. Every part
// that keeps something on the local disk goes through it.
//
// The file is opened at the first call of database(), which creates the data folder and
// brings the schema up to date; callers that arrive while that open is running share it.
// The handle then stays open for the life of the object. A failed open keeps nothing, and
// the next call tries again from the start. Use it from the user-interface thread only; the
// object must outlive the coroutines awaiting it.
class LocalDatabase {
public:
    static constexpr const char* kFileName = "ovrin_pradelso.db";
    static constexpr int kSchemaVersion = 1;

    // The process-wide database, in the folder that dataDirectoryPath() gives at the open.
    static LocalDatabase& shared();

    // A database in a folder of the caller's choosing (tools, tests).
    explicit LocalDatabase(QString dataDirectory);
    LocalDatabase(const LocalDatabase&) = delete;
    LocalDatabase& operator=(const LocalDatabase&) = delete;

    // The data folder, worked out afresh at each call; nothing is created:
    // 1. OVRIN_PRADELSO_DATA_DIR, trimmed, when not blank (a relative path stays relative);
    // 2. the folder "dados" beside the executable (the current folder when the executable's
    //    folder is unknown); on Linux, when that folder can be neither created nor written,
    //    "ovrin-pradelso" in the user's data location (~/.local/share).
    static QString dataDirectoryPath();

    // The open handle; opens the file at the first call.
    QCoro::Task<Result<std::shared_ptr<SqliteConnection>>> database();

    // The value of a settings key, or none when the key has no row.
    QCoro::Task<Result<std::optional<QString>>> settingValue(QString key);
    // Writes a setting: the row is inserted, replacing one with the same key, with the
    // current local time stamp as updated_at. Of writes to one key started one after another,
    // the last started is the one kept, even when an earlier one resumes later (they all wait
    // for the file to open first); an outrun write succeeds without writing.
    QCoro::Task<Result<void>> setSetting(QString key, QString value);

private:
    LocalDatabase() = default;

    std::optional<QString> m_dataDirectory;  // none: dataDirectoryPath() at each open
    std::shared_ptr<SqliteConnection> m_handle;
    std::shared_ptr<SqliteConnection> m_opening;  // the connection of the open in progress
    WorkerReply<Result<void>> m_openReply;
    // The number of the newest write started for each settings key; shared with the writes
    // in flight, which may outlive this object.
    std::shared_ptr<QHash<QString, quint64>> m_newestSettingWrite =
        std::make_shared<QHash<QString, quint64>>();
    // Expires with this object: an open that ends after it is gone touches nothing of it.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

// Creates every table and index that is missing and adds missing columns; safe to repeat,
// and run at every open.
Result<void> createLocalSchema(SqliteSession& session);
