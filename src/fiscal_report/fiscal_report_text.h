#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

// The small text routines of the fiscal report: amounts read from XML text, byte sizes and
// environment labels (dates: models/calendar_dates.h). Pure and thread-safe.
namespace FiscalReport {

// An amount written in an XML or by a person: "R$" removed and trimmed; with a "," the "."
// are thousands separators and "," is the decimal point. Only a plain decimal in ASCII digits
// reads ("[+-]digits[.digits]" or ".digits", with an optional exponent); blank text, "nan",
// "inf", hexadecimal, inner blanks and a value beyond the double's range read 0.
double moneyValue(const QString& text);

// How bytesLabel writes a size of 1 KB or more. Either way "1023 B" below it, and a half
// rounds away from zero ("1.3 KB" for 1280 bytes).
enum class ByteSizeStyle {
    // "1.0 KB", "100 KB", "5.0 GB": up to GB, one decimal below 100, none from 100 up.
    Rounded,
    // "1.0 KB", "1024.0 KB", "5120.0 MB": up to MB, always one decimal (the bulk XML save).
    OneDecimalUpToMegabytes,
};
QString bytesLabel(qint64 bytes, ByteSizeStyle style = ByteSizeStyle::Rounded);

// "Producao", "Homologacao", "-" for the empty code; any other code as it is.
QString environmentLabel(const QString& code);

// An amount of the report, the PDF, the history and the preview: "R$ -1.234,50". Digits,
// grouping and rounding are the fiscal documents screen's (nearest hundredth of the stored
// double, exact halves away from zero, never an exponent); a negative amount keeps its "-"
// also when it rounds to zero ("R$ -0,00"), -0.0 and non-finite amounts give "R$ 0,00".
QString money(double amount);

// A product quantity: four decimals rounded as money is, then trailing zeros and a trailing
// "," removed, no thousands separator ("2,5", "3", "1000", "0,125"). A negative quantity
// keeps its "-"; a non-finite one gives "0".
QString quantity(double value);

}  // namespace FiscalReport
