/*
 * Maps each period choice to the code saved in filters and report history and to its shown label,
 * and back again. It also works out the first and last day of the periods that name their own
 * days, and the years and dates the month and date pickers may offer. periodChoices fixes the one
 * order that periodFromCode and periodOptions walk, so a choice left out of that list can never be
 * read back from a code or offered. Every date that depends on the present is worked out from the
 * `today` the caller passes, not from the clock.
 */
#include "models/period_rules.h"

namespace PeriodRules {

namespace {

// Bounds both the month dialog's year list and the first pickable date, so moving it moves both.
constexpr int kFirstYear = 2020;
// The labels and periodDays both read these two spans, so the shown "Ultimos N dias" always
// matches the days the filter covers.
constexpr int kLastWeekDays = 7;
constexpr int kLastMonthDays = 30;

}  // namespace

QString periodCode(PeriodChoice choice) {
    switch (choice) {
        case PeriodChoice::CurrentMonth:
            return QStringLiteral("current_month");
        case PeriodChoice::PreviousMonth:
            return QStringLiteral("previous_month");
        case PeriodChoice::Today:
            return QStringLiteral("today");
        case PeriodChoice::Last7:
            return QStringLiteral("last_7");
        case PeriodChoice::Last30:
            return QStringLiteral("last_30");
        case PeriodChoice::Custom:
            return QStringLiteral("custom");
        case PeriodChoice::Month:
            return QStringLiteral("month");
        case PeriodChoice::All:
            return QStringLiteral("all");
    }
    // Reached only for a value outside the enum's members; the empty text it gives matches none of
    // the choices' codes.
    return {};
}

// A linear, exact and case-sensitive search over the eight codes, so "Today" or " today" gives
// none.
std::optional<PeriodChoice> periodFromCode(const QString& code) {
    for (const PeriodChoice choice : periodChoices()) {
        if (periodCode(choice) == code)
            return choice;
    }
    return std::nullopt;
}

QString periodLabel(PeriodChoice choice) {
    switch (choice) {
        case PeriodChoice::CurrentMonth:
            return QStringLiteral("Mes atual");
        case PeriodChoice::PreviousMonth:
            return QStringLiteral("Mes anterior");
        case PeriodChoice::Today:
            return QStringLiteral("Hoje");
        case PeriodChoice::Last7:
            return QStringLiteral("Ultimos %1 dias").arg(kLastWeekDays);
        case PeriodChoice::Last30:
            return QStringLiteral("Ultimos %1 dias").arg(kLastMonthDays);
        case PeriodChoice::Custom:
            return QStringLiteral("Personalizado");
        case PeriodChoice::Month:
            return QStringLiteral("Mes selecionado");
        case PeriodChoice::All:
            return QStringLiteral("Todo periodo");
    }
    return {};
}

const QList<PeriodChoice>& periodChoices() {
    static const QList<PeriodChoice> choices{
        PeriodChoice::CurrentMonth, PeriodChoice::PreviousMonth, PeriodChoice::Today, PeriodChoice::Last7,
        PeriodChoice::Last30,       PeriodChoice::Custom,        PeriodChoice::Month, PeriodChoice::All,
    };
    return choices;
}

const QList<std::pair<QString, QString>>& periodOptions() {
    // The lambda runs once, on the first call; the static's initialisation is thread-safe by the
    // language, and later calls return the same list.
    static const QList<std::pair<QString, QString>> options = [] {
        QList<std::pair<QString, QString>> made;
        for (const PeriodChoice choice : periodChoices())
            made.append({periodCode(choice), periodLabel(choice)});
        return made;
    }();
    return options;
}

QDate firstOfMonth(const QDate& day) {
    return QDate(day.year(), day.month(), 1);
}

QDate lastOfMonth(const QDate& day) {
    // Going through the first of the month lets QDate handle month lengths: for 10 Feb 2024 it
    // steps 1 Feb, then 1 Mar, then back one day to 29 Feb.
    return firstOfMonth(day).addMonths(1).addDays(-1);
}

std::optional<std::pair<QDate, QDate>> periodDays(PeriodChoice choice, const QDate& today) {
    switch (choice) {
        case PeriodChoice::CurrentMonth:
            return std::pair{firstOfMonth(today), lastOfMonth(today)};
        case PeriodChoice::PreviousMonth: {
            // Stepping back from the first keeps the start on day 1: on 31 March 2024 this gives 1
            // Feb, whereas 31 March minus one month would clamp to 29 Feb.
            const QDate previous = firstOfMonth(today).addMonths(-1);
            return std::pair{previous, lastOfMonth(previous)};
        }
        case PeriodChoice::Today:
            return std::pair{today, today};
        // Today is one of the days.
        case PeriodChoice::Last7:
            // On 10 March, 1 - 7 = -6 days gives 4 March, and 4 to 10 March is seven days.
            return std::pair{today.addDays(1 - kLastWeekDays), today};
        case PeriodChoice::Last30:
            return std::pair{today.addDays(1 - kLastMonthDays), today};
        case PeriodChoice::Custom:
        case PeriodChoice::Month:
        case PeriodChoice::All:
            // These choices carry dates the user picked, so nullopt tells the caller to keep them.
            break;
    }
    return std::nullopt;
}

QList<int> monthDialogYears(const QDate& today) {
    QList<int> years;
    // Counts down from next year: in 2025 this gives 2026, 2025 … 2020, seven years; a `today`
    // before 2019 gives an empty list.
    for (int year = today.year() + 1; year >= kFirstYear; --year)
        years.append(year);
    return years;
}

QDate firstPickableDate() {
    return QDate(kFirstYear, 1, 1);
}

QDate lastPickableDate(const QDate& today) {
    // In 2025 this is 31 December 2027, two full years past the current one.
    return QDate(today.year() + 2, 12, 31);
}

}  // namespace PeriodRules
