/*
 * Pins the decimal text helpers: fixedDecimalText rounds to a given scale, and decimalText blanks
 * zero. parseDecimal accepts only plain ASCII digits with one comma or dot separator.
 * decimalPayload turns typed text into fixed digits or an empty string.
 */
#include "screens/tax_review_screen/tax_decimal_text.h"

#include <gtest/gtest.h>

using namespace tax_review;

namespace {

struct NumberCase {
    double value;
    int scale;
    const char* fixed;
};

// Half-way cases are where rounding the binary double (0.125 is exact, 2.675 is 2.67499...)
// or printf's ties-to-even would differ from rounding the written digits.
TEST(TaxDecimalText, RoundsTheWrittenDigitsHalfAwayFromZero) {
    // Worked cases: 99.995 at scale 2 carries to "100.00", -0.001 gives "0.00" with no minus, 12.5
    // at scale 0 gives "13", and 1e21 is written in full, never in exponent form.
    const NumberCase cases[] = {
        {0.125, 2, "0.13"},          {2.675, 2, "2.68"},    {0.375, 2, "0.38"},
        {1.005, 2, "1.01"},          {18, 2, "18.00"},      {0.1, 6, "0.100000"},
        {41.6667, 4, "41.6667"},     {41.6667, 2, "41.67"}, {99.995, 2, "100.00"},
        {9.9999995, 6, "10.000000"}, {-0.125, 2, "-0.13"},  {-0.001, 2, "0.00"},
        {1e-7, 6, "0.000000"},       {5e-7, 6, "0.000001"}, {1e21, 2, "1000000000000000000000.00"},
        {250, 4, "250.0000"},        {12.5, 0, "13"},       {0, 2, "0.00"},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(fixedDecimalText(c.value, c.scale), c.fixed) << c.value;
}

TEST(TaxDecimalText, DecimalTextIsEmptyForZero) {
    // Zero and negative zero are both blank, but any non-zero value is written with scale 2 by
    // default.
    EXPECT_EQ(decimalText(0), "");
    EXPECT_EQ(decimalText(-0.0, 6), "");
    EXPECT_EQ(decimalText(60, 6), "60.000000");
    EXPECT_EQ(decimalText(0.001), "0.00");  // not zero, so written even when it rounds to nothing
}

TEST(TaxDecimalText, ParsesOnlyPlainDecimals) {
    // Exactly one separator with digits on both sides is allowed: a sign, grouping, exponent or a
    // mix of comma and dot all give nothing.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12,5", 12.5}, {"12.5", 12.5}, {" 7 ", 7.0},     {"100", 100.0}, {"0,125", 0.125},
        {"", {}},       {"  ", {}},     {",5", {}},       {"5,", {}},     {"1.234,5", {}},
        {"-1", {}},     {"+1", {}},     {"1 000", {}},    {"1e3", {}},    {"nan", {}},
        {"inf", {}},    {"0x10", {}},   {"\xd9\xa3", {}},  // Arabic-Indic three: not an ASCII digit
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseDecimal(QString::fromUtf8(text)), expected) << text;
}

TEST(TaxDecimalText, PayloadRoundsTheTypedDigits) {
    // Typed text is rounded on its own digits, so "0,125" gives "0.13", leading zeros drop, and
    // blank or unparseable text gives an empty payload.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"12,5", 2, "12.50"},    {"12.5", 2, "12.50"},   {"0,125", 2, "0.13"}, {"2,675", 2, "2.68"},
        {"7", 4, "7.0000"},      {"250", 4, "250.0000"}, {"1,5", 4, "1.5000"}, {"0.1", 6, "0.100000"},
        {"99,999", 2, "100.00"}, {"007", 2, "7.00"},     {"  ", 2, ""},        {"", 6, ""},
        {"1.234,5", 2, ""},
    };
    for (const auto& [text, scale, expected] : cases)
        EXPECT_EQ(decimalPayload(text, scale), expected) << text;
}

}  // namespace
