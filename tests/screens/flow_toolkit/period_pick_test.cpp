/*
 * Tests the period-picking coroutines, which take a FilterPeriod, an AsyncScope and a factory for
 * a dialog's answer. Each applies a chosen day or month to the period and returns whether the
 * period changed. answerLater yields its answer only on a later event-loop turn, so every pick
 * really suspends, and a test can close the scope's generation in between. The range helpers are
 * checked for the calendar's first shown day, its bounds and the month dialog's years.
 */
#include "screens/period_pick.h"

#include <QTimer>
#include <memory>

#include <gtest/gtest.h>
#include <QCoroTimer>

#include "run_task.h"

namespace {

// A window that answers on a later turn of the event loop, as a dialog does.
template <typename T>
QCoro::Task<std::optional<T>> answerLater(std::optional<T> answer) {
    // A zero-millisecond single shot fires on the next loop turn, so the awaiting pick cannot
    // complete before the caller regains control.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    co_return answer;
}

// Any day in March 2025 selects the whole month, so the period runs from 1 to 31 March, as the
// cases below expect.
FilterPeriod march2025() {
    FilterPeriod period;
    period.chooseMonth(QDate(2025, 3, 10));
    return period;
}

TEST(PeriodPick, ADayChosenMovesItsEndAndACancelLeavesThePeriod) {
    struct Case {
        const char* name;
        std::optional<QDate> answer;
        bool changed;
        QDate from, to;
    };
    // Choosing 20 March for the From end moves only that end, so To stays 31 March. A cancel
    // (nullopt) and an invalid QDate both leave 1 to 31 March and report no change.
    const Case cases[] = {
        {"chosen", QDate(2025, 3, 20), true, QDate(2025, 3, 20), QDate(2025, 3, 31)},
        {"cancelled", std::nullopt, false, QDate(2025, 3, 1), QDate(2025, 3, 31)},
        {"no day", QDate(), false, QDate(2025, 3, 1), QDate(2025, 3, 31)},
    };
    for (const Case& c : cases) {
        QObject owner;
        FilterPeriod period = march2025();
        // The owner and period are rebuilt on each pass, so no case sees another's changes.
        const bool changed = runTask(pickPeriodDay(period, PeriodEnd::From, AsyncScope(&owner),
                                                   [&c] { return answerLater(c.answer); }));
        EXPECT_EQ(changed, c.changed) << c.name;
        EXPECT_EQ(period.from, c.from) << c.name;
        EXPECT_EQ(period.to, c.to) << c.name;
    }
}

TEST(PeriodPick, AMonthChosenTakesItsWholeMonth) {
    QObject owner;
    FilterPeriod period = march2025();
    EXPECT_TRUE(runTask(pickPeriodMonth(period, AsyncScope(&owner), [] {
        // February 2024 runs to the 29th because 2024 is a leap year.
        return answerLater(std::optional<PeriodMonth>({2024, 2}));
    })));
    EXPECT_EQ(period.from, QDate(2024, 2, 1));
    EXPECT_EQ(period.to, QDate(2024, 2, 29));

    EXPECT_TRUE(runTask(pickPeriodMonthOfDay(
        period, AsyncScope(&owner), [] { return answerLater(std::optional<QDate>(QDate(2023, 11, 17))); })));
    EXPECT_EQ(period.from, QDate(2023, 11, 1));
    EXPECT_EQ(period.to, QDate(2023, 11, 30));

    // Month 13 is refused: the result is false and the period keeps the November set just above.
    EXPECT_FALSE(runTask(pickPeriodMonth(period, AsyncScope(&owner), [] {
        return answerLater(std::optional<PeriodMonth>({2024, 13}));
    }))) << "no such month";
    EXPECT_EQ(period.from, QDate(2023, 11, 1));
}

TEST(PeriodPick, AnAnswerAfterTheOwnerClosedIsDropped) {
    auto owner = std::make_unique<QObject>();
    ScopeGeneration generation;
    FilterPeriod period = march2025();
    QCoro::Task<bool> picking =
        pickPeriodDay(period, PeriodEnd::To, AsyncScope(owner.get(), generation, AsyncScope::Follow::Open),
                      [] { return answerLater(std::optional<QDate>(QDate(2025, 3, 5))); });
    // The answer is still pending here, so closing the generation drops it. Although 5 March is a
    // valid day, the pick returns false and To stays 31 March.
    generation.close();
    EXPECT_FALSE(runTask(std::move(picking)));
    EXPECT_EQ(period.to, QDate(2025, 3, 31));
}

TEST(PeriodPick, TheCalendarOpensWithinItsDays) {
    FilterPeriod period = march2025();
    const QDate first(2025, 3, 5), last(2025, 3, 25);
    // With the period at the whole month, From opens on the first offered day and To on the last.
    // 1 March is brought up to 5 March, and 31 March down to 25 March.
    EXPECT_EQ(dayPickRange(period, PeriodEnd::From, first, last).initial, first);
    EXPECT_EQ(dayPickRange(period, PeriodEnd::To, first, last).initial, last);
    period.chooseMonth(QDate(2025, 3, 1));
    period.pickDay(PeriodEnd::From, QDate(2025, 3, 12));
    // 12 March already lies within 5 to 25 March, so the calendar opens on it unchanged.
    EXPECT_EQ(dayPickRange(period, PeriodEnd::From, first, last).initial, QDate(2025, 3, 12));

    // Without explicit bounds, the offered days and the month dialog's years come from
    // PeriodRules, measured from the given day, 1 June 2025. The month dialog opens on the
    // period's month, not on that day's.
    const DayPickRange offered = dayPickRange(period, PeriodEnd::From, QDate(2025, 6, 1));
    EXPECT_EQ(offered.first, PeriodRules::firstPickableDate());
    EXPECT_EQ(offered.last, PeriodRules::lastPickableDate(QDate(2025, 6, 1)));
    const MonthPickRange months = monthPickRange(period, QDate(2025, 6, 1));
    EXPECT_EQ(months.initial.year, 2025);
    EXPECT_EQ(months.initial.month, 3);
    EXPECT_EQ(months.years, PeriodRules::monthDialogYears(QDate(2025, 6, 1)));
}

}  // namespace
