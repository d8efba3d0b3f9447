#pragma once

#include <QDate>
#include <QString>

// The two ways a calendar date is written by the fiscal screens: to the server and to the
// user. Only the calendar date counts; neither call fails, and a null date gives "".

// "2025-03-07": year to four digits, month and day to two, joined by "-".
QString apiDate(const QDate& date);
// "07/03/2025": day and month to two digits, year to four, joined by "/".
QString displayDate(const QDate& date);
