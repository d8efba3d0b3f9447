#include "widgets/period_selection/period_rules.h"

namespace PeriodRules {

namespace {
constexpr int kFirstYear = 2020;
}

QList<int> monthDialogYears(const QDate& today) {
    QList<int> years;
    for (int year = today.year() + 1; year >= kFirstYear; --year)
        years.append(year);
    return years;
}

QDate firstPickableDate() {
    return QDate(kFirstYear, 1, 1);
}

QDate lastPickableDate(const QDate& today) {
    return QDate(today.year() + 2, 12, 31);
}

}  // namespace PeriodRules
