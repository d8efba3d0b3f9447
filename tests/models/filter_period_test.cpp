/*
 * Checks FilterPeriod, which holds a choice and a from and to day. choose sets the days that a
 * choice implies relative to a given today, while Custom and All keep the days already shown.
 * setDay and pickDay move one end and drag the other end along when the two would cross; pickDay
 * also switches the choice to Custom. queryItems and writeJson turn the period into request items
 * and saved JSON. fromJson reads a saved period over the current one and keeps the current value
 * for anything it cannot read.
 */
#include "models/filter_period.h"

#include <gtest/gtest.h>

#include "period_choice_printer.h"
#include "platform/json/json_node.h"
#include "platform/json/json_value.h"

namespace {

// Builds the period in member order: the choice, then from, then to.
FilterPeriod period(PeriodChoice choice, QDate from, QDate to) {
    return {choice, from, to};
}

// A whole-month period that every case starts from, so a case that keeps the shown days keeps 1 to
// 31 March.
const FilterPeriod kMarch = period(PeriodChoice::Month, {2025, 3, 1}, {2025, 3, 31});

TEST(FilterPeriod, AChoiceTakesItsOwnDaysOrKeepsTheShownOnes) {
    // With today on 10 March, Last7 runs from 4 to 10 March, seven days counting today, and
    // PreviousMonth ends on 28 February because 2025 is not a leap year.
    const QDate today(2025, 3, 10);
    const struct {
        PeriodChoice choice;
        FilterPeriod expected;
    } cases[] = {
        {PeriodChoice::PreviousMonth, period(PeriodChoice::PreviousMonth, {2025, 2, 1}, {2025, 2, 28})},
        {PeriodChoice::Last7, period(PeriodChoice::Last7, {2025, 3, 4}, {2025, 3, 10})},
        {PeriodChoice::Custom, period(PeriodChoice::Custom, {2025, 3, 1}, {2025, 3, 31})},
        {PeriodChoice::All, period(PeriodChoice::All, {2025, 3, 1}, {2025, 3, 31})},
    };
    for (const auto& c : cases) {
        FilterPeriod chosen = kMarch;
        chosen.choose(c.choice, today);
        EXPECT_EQ(chosen, c.expected);
    }
    // 2024 is a leap year, so February ends on the 29th.
    EXPECT_EQ(FilterPeriod::currentMonth({2024, 2, 10}),
              period(PeriodChoice::CurrentMonth, {2024, 2, 1}, {2024, 2, 29}));
    FilterPeriod month = kMarch;
    // Any day in a month picks that whole month.
    month.chooseMonth({2024, 2, 17});
    EXPECT_EQ(month, period(PeriodChoice::Month, {2024, 2, 1}, {2024, 2, 29}));
}

// Neither end may pass the other: the end not picked follows the picked one.
TEST(FilterPeriod, APickedDayMovesTheOtherEndWhenTheyWouldCross) {
    const struct {
        PeriodEnd end;
        QDate day;
        QDate from;
        QDate to;
    } cases[] = {
        {PeriodEnd::From, {2025, 3, 5}, {2025, 3, 5}, {2025, 3, 31}},
        {PeriodEnd::From, {2025, 4, 2}, {2025, 4, 2}, {2025, 4, 2}},
        {PeriodEnd::To, {2025, 3, 20}, {2025, 3, 1}, {2025, 3, 20}},
        {PeriodEnd::To, {2025, 2, 27}, {2025, 2, 27}, {2025, 2, 27}},
    };
    // For example, From set to 2 April passes the 31 March end, so To moves to 2 April as well; To
    // set to 27 February moves From back to the same day.
    for (const auto& c : cases) {
        FilterPeriod kept = kMarch;
        kept.setDay(c.end, c.day);
        EXPECT_EQ(kept, period(PeriodChoice::Month, c.from, c.to)) << "setDay keeps the choice";
        FilterPeriod picked = kMarch;
        picked.pickDay(c.end, c.day);
        EXPECT_EQ(picked, period(PeriodChoice::Custom, c.from, c.to));
    }
}

TEST(FilterPeriod, TheWholePeriodSendsNoDaysButStoresThem) {
    // Both days go out in yyyy-MM-dd form under date_from and date_to.
    EXPECT_EQ(kMarch.queryItems(), (QueryItems{{"date_from", "2025-03-01"}, {"date_to", "2025-03-31"}}));
    EXPECT_EQ(kMarch.apiDay(PeriodEnd::To), "2025-03-31");
    const FilterPeriod all = period(PeriodChoice::All, {2025, 3, 1}, {2025, 3, 31});
    // The All choice sends no date items, and apiDay gives empty text for it.
    EXPECT_TRUE(all.queryItems().isEmpty());
    EXPECT_EQ(all.apiDay(PeriodEnd::From), "");

    JsonNode saved = JsonNode::object({{QStringLiteral("source"), QStringLiteral("x")}});
    all.writeJson(saved);
    // writeJson adds its keys after those already in the node, so "source" stays first and both
    // days are still written.
    EXPECT_EQ(saved.toJson(),
              R"({"source":"x","period":"all","date_from":"2025-03-01","date_to":"2025-03-31"})");
}

TEST(FilterPeriod, ASavedPeriodReadsBackOverTheCurrentOne) {
    const FilterPeriod current = period(PeriodChoice::CurrentMonth, {2025, 6, 1}, {2025, 6, 30});
    const struct {
        const char* json;
        FilterPeriod expected;
    } cases[] = {
        {R"({"period":"custom","date_from":"2025-01-09","date_to":"2025-01-15"})",
         period(PeriodChoice::Custom, {2025, 1, 9}, {2025, 1, 15})},
        {R"({"period":" month ","date_from":" 2025-02-01 "})",
         period(PeriodChoice::Month, {2025, 2, 1}, {2025, 6, 30})},
        // What this version never writes keeps the current value.
        {R"({"period":"forever","date_from":"01/02/2025","date_to":20250301})", current},
        {R"({"period":null,"date_from":null})", current},
        {"{}", current},
        // A reversed range ends on its first day.
        {R"({"period":"custom","date_from":"2025-05-20","date_to":"2025-05-02"})",
         period(PeriodChoice::Custom, {2025, 5, 20}, {2025, 5, 20})},
        {R"({"date_from":"2025-07-04"})", period(PeriodChoice::CurrentMonth, {2025, 7, 4}, {2025, 7, 4})},
    };
    // Choices and dates are trimmed; an unknown choice, another date format or a number keeps the
    // current value. In the last case, 4 July as date_from passes the current end of 30 June, so
    // To follows to 4 July.
    for (const auto& c : cases) {
        const std::optional<JsonValue> json = JsonValue::parse(c.json);
        // ASSERT ends the case when a literal fails to parse, before the empty optional is
        // dereferenced.
        ASSERT_TRUE(json) << c.json;
        EXPECT_EQ(FilterPeriod::fromJson(*json, current), c.expected) << c.json;
    }
}

}  // namespace
