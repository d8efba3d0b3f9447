/*
 * Tests NotesTextFormats::money, which formats an amount as "R$ " with "." thousand groups and ","
 * before two decimals.
 */
#include "fiscal_xml/notes_text_formats.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(NotesTextFormatsTest, MoneyRoundsTheStoredValueAndGroupsThousands) {
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        {1234.5, "R$ 1.234,50"},
        {0, "R$ 0,00"},
        {-1234.5, "R$ -1.234,50"},
        {1234567.891, "R$ 1.234.567,89"},
        {0.125, "R$ 0,13"},  // an exact half goes away from zero
        {-0.125, "R$ -0,13"},
        {0.375, "R$ 0,38"},
        {2.625, "R$ 2,63"},
        {2.675, "R$ 2,67"},        // stored as 2.67499...
        {1.005, "R$ 1,00"},        // stored as 1.00499...
        {999.995, "R$ 1.000,00"},  // stored just above the half
        {100, "R$ 100,00"},
        {1000, "R$ 1.000,00"},
        {-0.001, "R$ 0,00"},
        {1e15, "R$ 1.000.000.000.000.000,00"},
        {std::numeric_limits<double>::quiet_NaN(), "R$ 0,00"},
        {std::numeric_limits<double>::infinity(), "R$ 0,00"},
    };
    // The amount is printed beside a failure to show which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(NotesTextFormats::money(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

}  // namespace
