#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// A month of the month dialog.
struct PeriodMonth {
    int year = 0;
    int month = 0;  // 1 to 12
    friend bool operator==(const PeriodMonth&, const PeriodMonth&) = default;
};

// What the month and date pickers of the notes and fiscal report filters offer. Widget-free:
// the screens' state classes ask with these.
namespace PeriodRules {

// The period filter's choices (code, label) in the order the filters offer them.
const QList<std::pair<QString, QString>>& periodOptions();

QDate firstOfMonth(const QDate& day);
QDate lastOfMonth(const QDate& day);

// The first and last day of a period that names its own days ("current_month",
// "previous_month", "today", "last_7", "last_30"); none for the others ("custom", "month",
// "all" keep the dates they have).
std::optional<std::pair<QDate, QDate>> periodDays(const QString& code, const QDate& today);

// Next year first, down to 2020.
QList<int> monthDialogYears(const QDate& today);
// 1 January 2020.
QDate firstPickableDate();
// 31 December two years after today's year.
QDate lastPickableDate(const QDate& today);

}  // namespace PeriodRules
