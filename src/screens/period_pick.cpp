/*
 * Works out what the period calendars and the month dialog open on, and applies the user's answer
 * to a FilterPeriod. Each pick coroutine awaits its injected ask function and writes to the period
 * only if the AsyncScope is still alive and the answer is usable.
 */
#include "screens/period_pick.h"

#include <algorithm>

DayPickRange dayPickRange(const FilterPeriod& period, PeriodEnd end, const QDate& today) {
    // Delegates to the general overload with PeriodRules' fixed first and last pickable days.
    return dayPickRange(period, end, PeriodRules::firstPickableDate(), PeriodRules::lastPickableDate(today));
}

DayPickRange dayPickRange(const FilterPeriod& period, PeriodEnd end, const QDate& first, const QDate& last) {
    const QDate day = period.day(end);
    // A period without that day leaves the calendar at its own choice (today).
    return DayPickRange{day.isValid() ? std::clamp(day, first, last) : day, first, last};
}

MonthPickRange monthPickRange(const FilterPeriod& period, const QDate& today) {
    // The dialog opens on the month of the period's start, whatever month its end is in.
    return MonthPickRange{PeriodMonth{period.from.year(), period.from.month()},
                          PeriodRules::monthDialogYears(today)};
}

QCoro::Task<bool> pickPeriodDay(FilterPeriod& period, PeriodEnd end, AsyncScope scope, DayAsk ask) {
    const std::optional<QDate> chosen = co_await ask();
    // The scope is checked after the await, because the period's owner may have been destroyed
    // while the window was open.
    if (!scope || !chosen || !chosen->isValid())
        co_return false;
    period.pickDay(end, *chosen);
    co_return true;
}

QCoro::Task<bool> pickPeriodMonthOfDay(FilterPeriod& period, AsyncScope scope, DayAsk ask) {
    const std::optional<QDate> chosen = co_await ask();
    if (!scope || !chosen || !chosen->isValid())
        co_return false;
    period.chooseMonth(*chosen);
    co_return true;
}

QCoro::Task<bool> pickPeriodMonth(FilterPeriod& period, AsyncScope scope, MonthAsk ask) {
    const std::optional<PeriodMonth> chosen = co_await ask();
    if (!scope || !chosen)
        co_return false;
    // A month outside 1..12 gives an invalid date, and the period stays unchanged.
    const QDate first(chosen->year, chosen->month, 1);
    if (!first.isValid())
        co_return false;
    period.chooseMonth(first);
    co_return true;
}
