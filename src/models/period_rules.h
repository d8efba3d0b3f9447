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

// The period filter's choice (notes, fiscal report, legacy module). Its code, the text the
// saved filters and the report history hold, is written and read only by periodCode and
// periodFromCode.
enum class PeriodChoice { CurrentMonth, PreviousMonth, Today, Last7, Last30, Custom, Month, All };

// Which end of a period a date picker sets.
enum class PeriodEnd { From, To };

// What the month and date pickers of the notes and fiscal report filters offer. Widget-free:
// the screens' state classes ask with these.
namespace PeriodRules {

// "current_month", "previous_month", "today", "last_7", "last_30", "custom", "month", "all".
QString periodCode(PeriodChoice choice);
// None for a text that is no choice's code (exact, case included).
std::optional<PeriodChoice> periodFromCode(const QString& code);
// What the filters show: "Mes atual", "Mes anterior"...
QString periodLabel(PeriodChoice choice);
// Every choice, in the order the filters offer them.
const QList<PeriodChoice>& periodChoices();

// The period filter's choices (code, label) in the order the filters offer them.
const QList<std::pair<QString, QString>>& periodOptions();

QDate firstOfMonth(const QDate& day);
QDate lastOfMonth(const QDate& day);

// The first and last day of a period that names its own days (current month, previous month,
// today, last 7 and last 30 days); none for the others (custom, month and all keep the dates
// they have).
std::optional<std::pair<QDate, QDate>> periodDays(PeriodChoice choice, const QDate& today);

// Next year first, down to 2020.
QList<int> monthDialogYears(const QDate& today);
// 1 January 2020.
QDate firstPickableDate();
// 31 December two years after today's year.
QDate lastPickableDate(const QDate& today);

}  // namespace PeriodRules
