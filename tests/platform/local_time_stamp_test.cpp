/*
 * Checks the local time stamp text: the date, "T", the time to milliseconds, and three more
 * microsecond digits only when the microsecond count is non-zero. localTimeStamp must always match
 * one of those two forms.
 */
#include "platform/local_time_stamp.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(LocalTimeStamp, MicrosecondsOnlyWhenNotZero) {
    // micros is appended after the milliseconds as three zero-padded digits. With 120 ms, 5 gives
    // .120005 and 0 leaves .120.
    const QDateTime time(QDate(2025, 3, 7), QTime(14, 5, 9, 120), Qt::LocalTime);
    const struct {
        int micros;
        const char* expected;
    } cases[] = {
        {0, "2025-03-07T14:05:09.120"},
        {347, "2025-03-07T14:05:09.120347"},
        {5, "2025-03-07T14:05:09.120005"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatLocalTimeStamp(time, c.micros), c.expected) << c.micros;
    // Every field is zero-padded, so 6 milliseconds become .006.
    EXPECT_EQ(formatLocalTimeStamp(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime), 0),
              "2025-01-02T03:04:05.006");
}

TEST(LocalTimeStamp, NowHasTheStoredForm) {
    // The microsecond group is optional because the current time may fall on a whole millisecond.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(\\d{3})?$"));
    EXPECT_TRUE(form.match(localTimeStamp()).hasMatch()) << localTimeStamp().toStdString();
}

}  // namespace
