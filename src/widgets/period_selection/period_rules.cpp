/*
 * Computes the period filter's dates from a given "today", without widgets: the fixed choices,
 * month bounds, and the years and dates the pickers offer, starting at 2020.
 */
#include "widgets/period_selection/period_rules.h"

namespace PeriodRules {

namespace {
constexpr int kFirstYear = 2020;
}

const QList<std::pair<QString, QString>>& periodOptions() {
    static const QList<std::pair<QString, QString>> options{
        {QStringLiteral("current_month"), QStringLiteral("Mes atual")},
        {QStringLiteral("previous_month"), QStringLiteral("Mes anterior")},
        {QStringLiteral("today"), QStringLiteral("Hoje")},
        {QStringLiteral("last_7"), QStringLiteral("Ultimos 7 dias")},
        {QStringLiteral("last_30"), QStringLiteral("Ultimos 30 dias")},
        {QStringLiteral("custom"), QStringLiteral("Personalizado")},
        {QStringLiteral("month"), QStringLiteral("Mes selecionado")},
        {QStringLiteral("all"), QStringLiteral("Todo periodo")},
    };
    return options;
}

QDate firstOfMonth(const QDate& day) {
    return QDate(day.year(), day.month(), 1);
}

QDate lastOfMonth(const QDate& day) {
    // Example: 10 Feb 2024 gives 1 Feb, then 1 Mar, then 29 Feb 2024.
    return firstOfMonth(day).addMonths(1).addDays(-1);
}

std::optional<std::pair<QDate, QDate>> periodDays(const QString& code, const QDate& today) {
    if (code == QLatin1String("current_month"))
        return std::pair{firstOfMonth(today), lastOfMonth(today)};
    if (code == QLatin1String("previous_month")) {
        // Starting from the first of the month: 31 Mar 2024 gives 1 Feb 2024, and 29 Feb as its
        // end.
        const QDate previous = firstOfMonth(today).addMonths(-1);
        return std::pair{previous, lastOfMonth(previous)};
    }
    if (code == QLatin1String("today"))
        return std::pair{today, today};
    // Both ends count: seven days run from today minus 6; last_30 likewise from today minus 29.
    if (code == QLatin1String("last_7"))
        return std::pair{today.addDays(-6), today};
    if (code == QLatin1String("last_30"))
        return std::pair{today.addDays(-29), today};
    return std::nullopt;
}

QList<int> monthDialogYears(const QDate& today) {
    QList<int> years;
    // For a today in 2025: 2026 down to 2020, seven years; the list is empty when next year is
    // before 2020.
    for (int year = today.year() + 1; year >= kFirstYear; --year)
        years.append(year);
    return years;
}

QDate firstPickableDate() {
    return QDate(kFirstYear, 1, 1);
}

QDate lastPickableDate(const QDate& today) {
    // Example: a today in 2025 gives 31 Dec 2027.
    return QDate(today.year() + 2, 12, 31);
}

}  // namespace PeriodRules
