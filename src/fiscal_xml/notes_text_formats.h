#pragma once

#include <QString>

// Text formats of the fiscal documents screen, shared by its grid, its dialogs and the
// NF-e reader. Widget-free: the reader (core layer) links this file too.
namespace NotesTextFormats {

// "R$ " + integer part with "." between thousands + "," + two decimals. The amount is
// rounded to the nearest hundredth of the stored double (not of its shortest decimal
// form: 2.675 is stored as 2.67499... and gives "2,67"); an exact half goes away from zero
// (0.125 gives "0,13"). A non-finite amount shows as "R$ 0,00"; a result that rounds to
// zero shows no sign.
QString money(double amount);

// Day/month/year of a server date ("2025-06-01..." gives "01/06/2025"); "-" below 10
// characters; the first 10 characters as they stand when they are not three parts split by "-".
QString date(const QString& text);
// date() followed, when the text has 16 characters or more, by its hour and minute as they
// stand (no time zone conversion).
QString dateTime(const QString& text);

}  // namespace NotesTextFormats
