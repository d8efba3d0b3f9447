#pragma once

#include <QDate>
#include <QList>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/filter_period.h"
#include "models/period_rules.h"
#include "screens/async_scope.h"

// The calendar one end of a period opens: the days it offers and the one it shows, a saved
// day outside them opening at the nearest.
struct DayPickRange {
    QDate initial;
    QDate first;
    QDate last;
};

// The month dialog's first month and the years it offers.
struct MonthPickRange {
    PeriodMonth initial;
    QList<int> years;
};

// The calendar of `end` over the notes and fiscal report days.
DayPickRange dayPickRange(const FilterPeriod& period, PeriodEnd end, const QDate& today);
// The days of `end` as a screen with its own range offers them.
DayPickRange dayPickRange(const FilterPeriod& period, PeriodEnd end, const QDate& first, const QDate& last);
MonthPickRange monthPickRange(const FilterPeriod& period, const QDate& today);

// A window's answer: the day chosen, none when cancelled.
using DayAsk = std::function<QCoro::Task<std::optional<QDate>>()>;
// A month dialog's answer.
using MonthAsk = std::function<QCoro::Task<std::optional<PeriodMonth>>()>;

// The filter's period picking: asks, then moves `period` to the answer. True when the period
// changed; false when cancelled, when the answer is no day, or when `scope` ended while asking
// (`period` is then left untouched: it may be gone with its owner).
QCoro::Task<bool> pickPeriodDay(FilterPeriod& period, PeriodEnd end, AsyncScope scope, DayAsk ask);
// The whole month of the day chosen.
QCoro::Task<bool> pickPeriodMonthOfDay(FilterPeriod& period, AsyncScope scope, DayAsk ask);
QCoro::Task<bool> pickPeriodMonth(FilterPeriod& period, AsyncScope scope, MonthAsk ask);
