/*
 * Checks that useBrazilianLocale makes Brazilian Portuguese the default locale for month names,
 * numbers and dates.
 */
#include "app/app_locale.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(AppLocale, DatesAndNumbersFollowBrazilianPortugueseWhateverTheSystemSays) {
    // The default is first set to US English, so passing shows that the call overrides it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    useBrazilianLocale();
    const QLocale locale;
    EXPECT_EQ(locale.name(), "pt_BR");
    EXPECT_EQ(locale.monthName(3), QString::fromUtf8("março"));
    // Grouping uses a dot and decimals use a comma.
    EXPECT_EQ(locale.toString(1234.56, 'f', 2), "1.234,56");
    EXPECT_EQ(locale.toString(QDate(2025, 3, 7), QStringLiteral("d 'de' MMMM 'de' yyyy")),
              QString::fromUtf8("7 de março de 2025"));
    bool ok = false;
    EXPECT_DOUBLE_EQ(locale.toDouble(QStringLiteral("1.234,5"), &ok), 1234.5);
    EXPECT_TRUE(ok);
}

}  // namespace
