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

}  // namespace NotesTextFormats
