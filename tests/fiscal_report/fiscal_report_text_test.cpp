#include "fiscal_report/fiscal_report_text.h"

#include <limits>

#include <gtest/gtest.h>

using namespace FiscalReport;

namespace {

struct MoneyCase {
    const char* text;
    double value;
};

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

TEST(FiscalReportTextTest, BytesLabelInBothStyles) {
    // Rounded: one decimal below 100, none from 100 up, up to GB. The bulk XML save's style:
    // always one decimal, up to MB. Both round a half away from zero.
    struct Case {
        qint64 bytes;
        const char* rounded;
        const char* oneDecimal;
    };
    const Case cases[] = {
        {0, "0 B", "0 B"},
        {1023, "1023 B", "1023 B"},
        {1024, "1.0 KB", "1.0 KB"},
        {1280, "1.3 KB", "1.3 KB"},       // 1.25
        {1024 + 51, "1.0 KB", "1.0 KB"},  // 1.0498
        {2099, "2.0 KB", "2.0 KB"},       // 2.0498
        {102400, "100 KB", "100.0 KB"},
        {1024 * 1024 - 1, "1024 KB", "1024.0 KB"},
        {1024 * 1024, "1.0 MB", "1.0 MB"},
        {1024 * 1024 + 52429, "1.1 MB", "1.1 MB"},  // 1.0500002
        {qint64(5) * 1024 * 1024 * 1024, "5.0 GB", "5120.0 MB"},
        {qint64(2048) * 1024 * 1024 * 1024, "2048 GB", "2097152.0 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(bytesLabel(c.bytes), QString::fromLatin1(c.rounded));
        EXPECT_EQ(bytesLabel(c.bytes, ByteSizeStyle::OneDecimalUpToMegabytes),
                  QString::fromLatin1(c.oneDecimal));
    }
}

TEST(FiscalReportTextTest, EnvironmentLabels) {
    EXPECT_EQ(environmentLabel(QStringLiteral("production")), QStringLiteral("Producao"));
    EXPECT_EQ(environmentLabel(QStringLiteral("homologation")), QStringLiteral("Homologacao"));
    EXPECT_EQ(environmentLabel(QString()), QStringLiteral("-"));
    EXPECT_EQ(environmentLabel(QStringLiteral("sandbox")), QStringLiteral("sandbox"));
}

TEST(FiscalReportTextTest, MoneyRoundsHalvesAwayFromZeroAndKeepsTheSignOfNegatives) {
    const std::pair<double, const char*> cases[] = {
        {1234567.891, "R$ 1.234.567,89"},
        {-1234.5, "R$ -1.234,50"},
        {0, "R$ 0,00"},
        {0.125, "R$ 0,13"},  // an exact half goes away from zero
        {-0.125, "R$ -0,13"},
        {2.675, "R$ 2,67"},        // stored as 2.67499...
        {1.005, "R$ 1,00"},        // stored as 1.00499...
        {999.995, "R$ 1.000,00"},  // stored just above the half
        {-0.001, "R$ -0,00"},      // negative, rounded to zero: the sign stays
        {-0.0, "R$ 0,00"},
        {1e21, "R$ 1.000.000.000.000.000.000.000,00"},  // never an exponent
        {-1e21, "R$ -1.000.000.000.000.000.000.000,00"},
        {std::numeric_limits<double>::quiet_NaN(), "R$ 0,00"},
        {-std::numeric_limits<double>::infinity(), "R$ 0,00"},
    };
    for (const auto& [amount, text] : cases) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(money(amount), QString::fromLatin1(text));
    }
}

TEST(FiscalReportTextTest, QuantityDropsTrailingZerosAndRoundsFourDecimalsLikeMoney) {
    const std::pair<double, const char*> cases[] = {
        {2.5, "2,5"},
        {3, "3"},
        {1000, "1000"},  // no thousands separator
        {0.125, "0,125"},
        {0, "0"},
        {1234567.25, "1234567,25"},
        {0.03125, "0,0313"},  // an exact half of the fourth decimal goes away from zero
        {2.00025, "2,0002"},  // stored just below the half
        {2.00015, "2,0002"},  // stored just above the half
        {0.00004, "0"},
        {-1.5, "-1,5"},
        {1e20, "100000000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(quantity(value), QString::fromLatin1(text));
    }
}

}  // namespace
