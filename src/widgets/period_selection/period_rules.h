#pragma once

#include <QDate>
#include <QList>

// A month of the month dialog.
struct PeriodMonth {
    int year = 0;
    int month = 0;  // 1 to 12
    friend bool operator==(const PeriodMonth&, const PeriodMonth&) = default;
};

// What the month and date pickers of the notes and fiscal report filters offer. Widget-free:
// the screens' state classes ask with these.
namespace PeriodRules {

// Next year first, down to 2020.
QList<int> monthDialogYears(const QDate& today);
// 1 January 2020.
QDate firstPickableDate();
// 31 December two years after today's year.
QDate lastPickableDate(const QDate& today);

}  // namespace PeriodRules
