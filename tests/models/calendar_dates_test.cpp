/*
 * Checks that apiDate writes year-month-day and displayDate writes day/month/year, with every part
 * zero-padded, and that an invalid date gives empty text in both forms.
 */
#include "models/calendar_dates.h"

#include <gtest/gtest.h>

namespace {

TEST(CalendarDates, PadsEveryPart) {
    const struct {
        QDate date;
        const char* api;
        const char* display;
    } cases[] = {
        {{2025, 3, 7}, "2025-03-07", "07/03/2025"},
        {{2024, 12, 31}, "2024-12-31", "31/12/2024"},
        {{987, 1, 2}, "0987-01-02", "02/01/0987"},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apiDate(c.date), c.api);
        EXPECT_EQ(displayDate(c.date), c.display);
    }
}

}  // namespace
