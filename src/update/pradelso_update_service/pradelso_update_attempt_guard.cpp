/*
 * Keeps a small JSON record of failed automatic update installs in one file, keyed by the local
 * day and by the update's version, build and download address. Every query rereads the file
 * through readState(), which turns a missing, unreadable or non-object file into an empty object,
 * so the guard holds no state besides its folder and clock. recordFailure() reads the current
 * count, adds one and rewrites the whole file with only this update's members. clear() deletes the
 * file only when it names the same update. Since the count is derived from the file each time, a
 * failure under another update or an earlier day starts again at 1.
 */
#include "update/pradelso_update_service/pradelso_update_attempt_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "local_database/local_database.h"
#include "models/json_conversions.h"
#include "platform/json/json_node.h"
#include "platform/local_time_stamp.h"
#include "platform/whole_file.h"

PradelsoUpdateAttemptGuard::PradelsoUpdateAttemptGuard(QString folder, Clock now)
    : m_folder(std::move(folder)), m_now(std::move(now)) {}

QString PradelsoUpdateAttemptGuard::defaultFolder(const QString& executableFolder,
                                                  const QString& dataFolder) {
    const QString besideExecutable = QDir(executableFolder).filePath(QStringLiteral("updater"));
    const QFileInfo folder(besideExecutable);
    const QFileInfo parent(folder.absolutePath());
    // When the updater folder does not exist yet, writability is judged on the executable folder
    // that would hold it, since recordFailure() creates it there with mkpath().
    const bool writable =
        folder.exists() ? folder.isDir() && folder.isWritable() : parent.isDir() && parent.isWritable();
    return writable ? besideExecutable : dataFolder;
}

QString PradelsoUpdateAttemptGuard::stateFile() const {
    const QString folder = m_folder.isEmpty() ? defaultFolder(QCoreApplication::applicationDirPath(),
                                                              LocalDatabase::dataDirectoryPath())
                                              : m_folder;
    return QDir(folder).filePath(QStringLiteral("pradelso_update_attempts.json"));
}

QString PradelsoUpdateAttemptGuard::updateKey(const PradelsoUpdateInfo& info) {
    return info.version + QLatin1Char('+') + QString::number(info.build) + QLatin1Char('|') +
           info.downloadUrl;
}

QString PradelsoUpdateAttemptGuard::todayKey() const {
    return m_now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

JsonValue PradelsoUpdateAttemptGuard::readState() const {
    QFile file(stateFile());
    if (!file.open(QIODevice::ReadOnly))
        return JsonValue::emptyObject();
    const std::optional<JsonValue> parsed = JsonValue::parse(file.readAll());
    if (!parsed || !parsed->isObject())
        return JsonValue::emptyObject();
    return *parsed;
}

// Both the stored day and the stored update key must match; a state from yesterday, or of another
// update, counts as zero failures.
bool PradelsoUpdateAttemptGuard::countsToday(const JsonValue& state, const PradelsoUpdateInfo& info) const {
    const JsonValue date = state["date"];
    const JsonValue key = state["update_key"];
    return date.isString() && date.stringValue() == todayKey() && key.isString() &&
           key.stringValue() == updateKey(info);
}

bool PradelsoUpdateAttemptGuard::shouldSkipAutomaticAttempt(const PradelsoUpdateInfo& info) const {
    return failureCountToday(info) >= kDailyAttempts;
}

int PradelsoUpdateAttemptGuard::failureCountToday(const PradelsoUpdateInfo& info) const {
    const JsonValue state = readState();
    return countsToday(state, info) ? static_cast<int>(asInt(state["failures"])) : 0;
}

Result<int> PradelsoUpdateAttemptGuard::recordFailure(const PradelsoUpdateInfo& info,
                                                      const QString& failureDescription) const {
    const int count = failureCountToday(info) + 1;
    const QDateTime now = m_now();
    const std::pair<const char*, JsonNode> members[] = {
        {"date", JsonNode(todayKey())},
        {"update_key", JsonNode(updateKey(info))},
        {"version", JsonNode(info.version)},
        {"build", JsonNode(info.build)},
        {"failures", JsonNode(count)},
        {"last_error", JsonNode(failureDescription)},
        {"last_attempt_at", JsonNode(formatLocalTimeStamp(now, 0))},
    };
    // The JSON is written by hand so the members keep this order; the text.size() > 2 check skips
    // the separator before the first member, when only the opening "{\n" is there yet.
    QByteArray text = "{\n";
    for (const auto& [key, value] : members) {
        if (text.size() > 2)
            text += ",\n";
        text += "  " + JsonNode(key).toJson() + ": " + value.toJson();
    }
    text += "\n}\n";

    const QString path = stateFile();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return fail(AppError::storage(
            QStringLiteral("Nao foi possivel criar a pasta %1.").arg(QFileInfo(path).absolutePath())));
    }
    if (Result<void> written = writeWholeFile(
            path, text, QStringLiteral("Nao foi possivel gravar as tentativas de atualizacao."));
        !written)
        return fail(written.error());
    return count;
}

Result<void> PradelsoUpdateAttemptGuard::clear(const PradelsoUpdateInfo& info) const {
    // A file holding another update is left untouched, so clearing one update never erases the
    // count of a different one.
    const JsonValue key = readState()["update_key"];
    if (!key.isString() || key.stringValue() != updateKey(info))
        return {};
    QFile file(stateFile());
    if (file.exists() && !file.remove())
        return fail(AppError::storage(file.errorString(), stateFile()));
    return {};
}
