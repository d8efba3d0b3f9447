/*
 * Checks the fiscal report text helpers against tables of inputs and expected outputs: moneyValue
 * reads plain and Brazilian-formatted decimals and gives 0 for anything else, bytesLabel scales a
 * byte count by 1024 into a unit label, and the date and environment helpers format dates and
 * environment codes. Each table case runs under SCOPED_TRACE, so a failure names its input.
 */
#include "screens/fiscal_report_screen/fiscal_report_text.h"

#include <gtest/gtest.h>

using namespace FiscalReport;

namespace {

struct MoneyCase {
    const char* text;
    double value;
};

// A comma is read as the decimal mark, and a dot before it as a thousands mark. Any input that is
// not one plain number yields 0: two dots ("1.234.56"), inner spaces, hex, nan, inf, and "1e400",
// which overflows a double.
TEST(FiscalReportTextTest, MoneyValueReadsOnlyPlainDecimals) {
    const MoneyCase cases[] = {
        {"R$ 1.234,56", 1234.56},
        {"1234.56", 1234.56},
        {"12,5", 12.5},
        {"5.", 5.0},
        {".5", 0.5},
        {"-3.25", -3.25},
        {"+2", 2.0},
        {"1.5e2", 150.0},
        {"\xEF\xBB\xBF 7,10 ", 7.1},  // a byte-order mark counts as white space
        {"", 0.0},
        {"   ", 0.0},
        {"abc", 0.0},
        {"nan", 0.0},
        {"inf", 0.0},
        {"0x10", 0.0},
        {"1e400", 0.0},
        {" 1 2", 0.0},
        {"1.234.56", 0.0},
        {"\xD9\xA1\xD9\xA2", 0.0},  // Arabic-Indic digits are not ASCII digits
    };
    for (const MoneyCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(moneyValue(QString::fromUtf8(c.text)), c.value);
    }
}

// 1280 / 1024 = 1.25 rounds up to "1.3 KB". 1048575 bytes is about 1023.999 KB, which rounds to
// "1024 KB" and stays in KB. 102400 bytes reaches 100, so no decimal is shown. GB is the largest
// unit, so 2048 GB is not scaled further.
TEST(FiscalReportTextTest, BytesLabelUsesOneDecimalBelowOneHundredAndRoundsHalvesUp) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1280, "1.3 KB"},       // 1.25 rounds away from zero
        {1024 + 51, "1.0 KB"},  // 1.0498
        {102400, "100 KB"},
        {1024 * 1024 - 1, "1024 KB"},
        {1024 * 1024, "1.0 MB"},
        {qint64(5) * 1024 * 1024 * 1024, "5.0 GB"},
        {qint64(2048) * 1024 * 1024 * 1024, "2048 GB"},
    };
    for (const auto& [bytes, label] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(bytesLabel(bytes), QString::fromLatin1(label));
    }
}

TEST(FiscalReportTextTest, DatesAndEnvironmentLabels) {
    EXPECT_EQ(apiDate(QDate(2025, 3, 7)), QStringLiteral("2025-03-07"));
    EXPECT_EQ(displayDate(QDate(2025, 3, 7)), QStringLiteral("07/03/2025"));
    // A year below 1000 is zero-padded to four digits.
    EXPECT_EQ(apiDate(QDate(987, 12, 31)), QStringLiteral("0987-12-31"));
    EXPECT_EQ(environmentLabel(QStringLiteral("production")), QStringLiteral("Producao"));
    EXPECT_EQ(environmentLabel(QStringLiteral("homologation")), QStringLiteral("Homologacao"));
    EXPECT_EQ(environmentLabel(QString()), QStringLiteral("-"));
    // An environment code that is not known is shown unchanged, while an empty code shows "-".
    EXPECT_EQ(environmentLabel(QStringLiteral("sandbox")), QStringLiteral("sandbox"));
}

}  // namespace
