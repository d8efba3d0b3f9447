#pragma once

#include <QDate>

#include "models/period_rules.h"
#include "platform/http/url_encoding.h"

class JsonNode;
class JsonValue;

// The period a list's filter asks for (notes, fiscal report, legacy module) or a SPED form
// exports: a choice and its first and last days. Every change keeps the last day on or after
// the first, so a query never asks for an empty or reversed range.
struct FilterPeriod {
    PeriodChoice choice = PeriodChoice::CurrentMonth;
    QDate from;
    QDate to;

    // The month of `today`, first to last day.
    static FilterPeriod currentMonth(const QDate& today);

    bool isAll() const { return choice == PeriodChoice::All; }
    QDate day(PeriodEnd end) const { return end == PeriodEnd::From ? from : to; }

    // A choice that names its own days (periodDays) takes them; the others keep the days shown.
    void choose(PeriodChoice period, const QDate& today);
    // The month of `day`, first to last day.
    void chooseMonth(const QDate& day);
    // One end moves to `day`; the other follows it where the two would cross. The choice stays.
    void setDay(PeriodEnd end, const QDate& day);
    // A day picked for one end: the period becomes custom, as setDay.
    void pickDay(PeriodEnd end, const QDate& day);

    // One end in the server's form ("2025-03-07"); empty for the whole period.
    QString apiDay(PeriodEnd end) const;
    // "date_from" and "date_to" in the server's form; none for the whole period.
    QueryItems queryItems() const;
    // "period", "date_from" and "date_to" added to a saved filter in that order, the dates
    // also for the whole period.
    void writeJson(JsonNode& object) const;
    // Those three members of a saved filter over `fallback`: a missing or unknown period code
    // or a member that is no ISO date keeps the fallback's, and a last day before the first
    // becomes the first.
    static FilterPeriod fromJson(const JsonValue& object, const FilterPeriod& fallback);

    friend bool operator==(const FilterPeriod&, const FilterPeriod&) = default;
};
