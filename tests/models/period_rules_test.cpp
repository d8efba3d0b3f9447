/*
 * Tests PeriodRules, which turns the period choices of the filter screens into stored codes,
 * display labels and date ranges. Each choice round-trips through its code, and the filters list
 * the choices in a fixed order. Reading a code needs an exact match. The day range of a choice is
 * computed from a given today, and choices with no fixed days give no range.
 */
#include "models/period_rules.h"

#include <gtest/gtest.h>

#include "app_error_printer.h"
#include "period_choice_printer.h"

namespace {

// The codes are what the saved filters of the three screens hold: a changed text would
// reset every user's period on the next start.
TEST(PeriodRules, EveryChoiceHasItsStoredCodeAndLabelAndReadsBack) {
    const struct {
        PeriodChoice choice;
        const char* code;
        const char* label;
    } cases[] = {
        {PeriodChoice::CurrentMonth, "current_month", "Mes atual"},
        {PeriodChoice::PreviousMonth, "previous_month", "Mes anterior"},
        {PeriodChoice::Today, "today", "Hoje"},
        {PeriodChoice::Last7, "last_7", "Ultimos 7 dias"},
        {PeriodChoice::Last30, "last_30", "Ultimos 30 dias"},
        {PeriodChoice::Custom, "custom", "Personalizado"},
        {PeriodChoice::Month, "month", "Mes selecionado"},
        {PeriodChoice::All, "all", "Todo periodo"},
    };
    QList<PeriodChoice> listed;
    QList<std::pair<QString, QString>> options;
    // periodOptions must hold, for each choice in order, its code paired with its label as UTF-8
    // text, the same order that periodChoices gives.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(PeriodRules::periodCode(c.choice), c.code);
        EXPECT_EQ(PeriodRules::periodLabel(c.choice), c.label);
        EXPECT_EQ(PeriodRules::periodFromCode(QString::fromLatin1(c.code)), c.choice);
        listed.append(c.choice);
        options.append({QString::fromLatin1(c.code), QString::fromUtf8(c.label)});
    }
    // The filters offer them all, in this order.
    EXPECT_EQ(PeriodRules::periodChoices(), listed);
    EXPECT_EQ(PeriodRules::periodOptions(), options);
}

TEST(PeriodRules, ATextThatIsNoCodeReadsAsNone) {
    // Codes are not trimmed or case-folded, a label is not accepted as a code, and a day count
    // without its own choice (last_15) is rejected.
    for (const char* text : {"", "ALL", "all ", "Mes atual", "last_15", "forever"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(PeriodRules::periodFromCode(QString::fromLatin1(text)), std::nullopt);
    }
}

// Ranges include today. Last7 from 2025-03-03 starts on 2025-02-25, which is seven days. Last30
// from 2024-03-01 starts on 2024-02-01: the 29 days of leap-year February plus March 1 make 30.
// CurrentMonth in February 2024 ends on the 29th, and PreviousMonth in January crosses back into
// December of the year before.
TEST(PeriodRules, ChoicesThatNameTheirDaysCountTodayAmongThem) {
    const struct {
        PeriodChoice choice;
        QDate today;
        std::optional<std::pair<QDate, QDate>> days;
    } cases[] = {
        {PeriodChoice::CurrentMonth, {2024, 2, 10}, {{{2024, 2, 1}, {2024, 2, 29}}}},
        {PeriodChoice::PreviousMonth, {2025, 1, 15}, {{{2024, 12, 1}, {2024, 12, 31}}}},
        {PeriodChoice::Today, {2025, 3, 10}, {{{2025, 3, 10}, {2025, 3, 10}}}},
        {PeriodChoice::Last7, {2025, 3, 3}, {{{2025, 2, 25}, {2025, 3, 3}}}},
        {PeriodChoice::Last30, {2024, 3, 1}, {{{2024, 2, 1}, {2024, 3, 1}}}},
        {PeriodChoice::Custom, {2025, 3, 10}, std::nullopt},
        {PeriodChoice::Month, {2025, 3, 10}, std::nullopt},
        {PeriodChoice::All, {2025, 3, 10}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PeriodRules::periodCode(c.choice).toStdString());
        EXPECT_EQ(PeriodRules::periodDays(c.choice, c.today), c.days);
    }
}

}  // namespace
