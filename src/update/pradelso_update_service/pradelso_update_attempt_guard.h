#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

#include "platform/app_error.h"
#include "platform/json/json_value.h"
#include "update/pradelso_update_service/pradelso_update_service.h"

// Counts the failed automatic installs of a mandatory update per local day, in
// "pradelso_update_attempts.json". From the third failure of a day the automatic attempt
// is skipped until the day changes or another update is published. The file holds only
// the last update that failed.
class PradelsoUpdateAttemptGuard {
public:
    using Clock = std::function<QDateTime()>;
    // Failed automatic attempts of one update in a day before they stop until the next day.
    static constexpr int kDailyAttempts = 3;

    // folder: where the file lives; empty: defaultFolder() of this installation.
    explicit PradelsoUpdateAttemptGuard(QString folder = {}, Clock now = &QDateTime::currentDateTime);

    // "updater" beside the executable, or the data folder when that one cannot be written
    // (a read-only installation), so the failures are always counted somewhere.
    static QString defaultFolder(const QString& executableFolder, const QString& dataFolder);

    bool shouldSkipAutomaticAttempt(const PradelsoUpdateInfo& info) const;
    int failureCountToday(const PradelsoUpdateInfo& info) const;
    // The new count; fails when the folder or the file cannot be written.
    Result<int> recordFailure(const PradelsoUpdateInfo& info, const QString& failureDescription) const;
    // Removes the file when it holds this update, whatever its date.
    Result<void> clear(const PradelsoUpdateInfo& info) const;

    static QString updateKey(const PradelsoUpdateInfo& info);
    QString stateFile() const;
    QString todayKey() const;

private:
    JsonValue readState() const;
    bool countsToday(const JsonValue& state, const PradelsoUpdateInfo& info) const;

    QString m_folder;
    Clock m_now;
};
