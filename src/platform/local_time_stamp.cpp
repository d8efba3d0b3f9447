/*
 * Builds the database time stamp from the system clock: localTimeStamp splits the microseconds
 * since the epoch into whole milliseconds, which become a local QDateTime, and the 0 to 999
 * microseconds left over, which formatLocalTimeStamp appends.
 */
#include "platform/local_time_stamp.h"

#include <chrono>

QString localTimeStamp() {
    // Qt's clock stops at milliseconds; the system clock gives the microseconds too.
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const qint64 micros = sinceEpoch.count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime);
    return formatLocalTimeStamp(local, static_cast<int>(micros % 1000));
}

QString formatLocalTimeStamp(const QDateTime& localTime, int microsecondsWithinMillisecond) {
    QString text = localTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Zero adds nothing, so a stamp with 0 ends at .120; 347 gives .120347, and 5 is padded to
    // .120005.
    if (microsecondsWithinMillisecond > 0 && microsecondsWithinMillisecond < 1000) {
        text += QStringLiteral("%1").arg(microsecondsWithinMillisecond, 3, 10, QLatin1Char('0'));
    }
    return text;
}
