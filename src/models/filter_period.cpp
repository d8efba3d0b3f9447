/*
 * Keeps a filter period's choice and its two days consistent as the user changes them, and
 * converts the period to query items and to and from a saved JSON filter. Day arithmetic comes
 * from PeriodRules.
 */
#include "models/filter_period.h"

#include "models/calendar_dates.h"
#include "models/json_conversions.h"
#include "platform/json/json_node.h"
#include "platform/json/json_value.h"

namespace {

// A saved date that is missing or not ISO yyyy-MM-dd parses to an invalid QDate, and the
// fallback's day is used instead.
QDate savedDate(const JsonValue& value, const QDate& fallback) {
    const QDate date = QDate::fromString(asText(value), Qt::ISODate);
    return date.isValid() ? date : fallback;
}

}  // namespace

FilterPeriod FilterPeriod::currentMonth(const QDate& today) {
    return {PeriodChoice::CurrentMonth, PeriodRules::firstOfMonth(today), PeriodRules::lastOfMonth(today)};
}

void FilterPeriod::choose(PeriodChoice period, const QDate& today) {
    choice = period;
    // When periodDays gives none, only the choice changes and from and to keep their current days.
    if (const auto days = PeriodRules::periodDays(period, today)) {
        from = days->first;
        to = days->second;
    }
}

void FilterPeriod::chooseMonth(const QDate& day) {
    choice = PeriodChoice::Month;
    from = PeriodRules::firstOfMonth(day);
    to = PeriodRules::lastOfMonth(day);
}

void FilterPeriod::setDay(PeriodEnd end, const QDate& day) {
    if (end == PeriodEnd::From) {
        from = day;
        // Example: to is 5 March and from moves to 10 March, so to also becomes 10 March, a
        // one-day period.
        if (to < from)
            to = from;
    } else {
        to = day;
        if (from > to)
            from = to;
    }
}

void FilterPeriod::pickDay(PeriodEnd end, const QDate& day) {
    choice = PeriodChoice::Custom;
    setDay(end, day);
}

QString FilterPeriod::apiDay(PeriodEnd end) const {
    return isAll() ? QString() : apiDate(day(end));
}

QueryItems FilterPeriod::queryItems() const {
    if (isAll())
        return {};
    return {{QStringLiteral("date_from"), apiDay(PeriodEnd::From)},
            {QStringLiteral("date_to"), apiDay(PeriodEnd::To)}};
}

void FilterPeriod::writeJson(JsonNode& object) const {
    // Dates are written even for All, so reading the filter back restores the days that were
    // shown.
    object.insert(QStringLiteral("period"), PeriodRules::periodCode(choice));
    object.insert(QStringLiteral("date_from"), apiDate(from));
    object.insert(QStringLiteral("date_to"), apiDate(to));
}

FilterPeriod FilterPeriod::fromJson(const JsonValue& object, const FilterPeriod& fallback) {
    FilterPeriod read;
    read.choice = PeriodRules::periodFromCode(asText(object["period"])).value_or(fallback.choice);
    read.from = savedDate(object["date_from"], fallback.from);
    read.to = savedDate(object["date_to"], fallback.to);
    // The check runs after both fallbacks, so a mix of saved and fallback days also ends up
    // ordered.
    if (read.to < read.from)
        read.to = read.from;
    return read;
}
