#pragma once

#include <QDateTime>
#include <QString>

// Time stamps written to the local database: local time without a zone designator,
// "yyyy-MM-ddTHH:mm:ss.zzz", followed by three more digits when the microseconds within the
// millisecond are not zero: 2025-03-07T14:05:09.120 or 2025-03-07T14:05:09.120347.
QString localTimeStamp();
QString formatLocalTimeStamp(const QDateTime& localTime, int microsecondsWithinMillisecond);
