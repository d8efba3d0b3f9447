#pragma once

#include <QString>
#include <optional>

namespace tax_review {

// Every fixed-decimal text of the tax review goes through here, so one rounding rule holds
// everywhere: the decimal digits are rounded half away from zero ("0,125" -> "0.13"), never
// the binary double (which would give "0.12" for 0.125 and 2.675 alike).

// A server number: written first as its shortest round-trip text, then rounded to `scale`
// decimals with "." and no thousands separator. 18 -> "18.00".
QString fixedDecimalText(double value, int scale);

// fixedDecimalText with a "%": 18 -> "18.00%".
QString percentText(double value, int scale);

// fixedDecimalText, or the empty text for zero (a field shows nothing for a zero rate).
QString decimalText(double value, int scale = 2);

// A user's decimal: digits, optionally one "," or "." and more digits, blanks around
// ignored. Signs, inner blanks, thousands separators and exponents give nothing.
std::optional<double> parseDecimal(const QString& text);

// The text sent for a decimal field: the empty text for a blank field, else the typed
// digits rounded to `scale` decimals ("12,5" -> "12.50"). A text that parseDecimal refuses
// also gives the empty text; callers check first.
QString decimalPayload(const QString& text, int scale);

}  // namespace tax_review
