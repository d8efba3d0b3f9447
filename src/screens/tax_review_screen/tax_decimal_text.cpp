/*
 * Formats server doubles and user-typed decimal text as fixed-decimal strings. Both paths end in
 * roundDecimalDigits, which rounds on the decimal digits and never on the binary value. A double
 * is first written as its shortest round-trip fixed text. User text must pass an ASCII-only
 * pattern, and any comma is then turned into a point.
 */
#include "screens/tax_review_screen/tax_decimal_text.h"

#include <QRegularExpression>
#include <array>
#include <charconv>
#include <cmath>

namespace tax_review {

namespace {

// `plain` is "-?digits[.digits]". Rounds on the digits themselves: the first dropped digit
// decides, 5 and above taking the magnitude up.
QString roundDecimalDigits(QString plain, int scale) {
    // The sign is taken off here, so the rounding below works on the magnitude alone.
    bool negative = plain.startsWith(QLatin1Char('-'));
    if (negative)
        plain.remove(0, 1);
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? plain : plain.left(point);
    QString fraction = point < 0 ? QString() : plain.mid(point + 1);
    // Text with no digits before the point gets a whole part of "0".
    if (whole.isEmpty())
        whole = QStringLiteral("0");

    // For "2.675" at scale 2 the fraction is "675", and its third digit '5' sets roundUp.
    const bool roundUp = fraction.size() > scale && fraction.at(scale) >= QLatin1Char('5');
    // A short fraction is padded: "12.5" at scale 2 becomes "50".
    fraction = fraction.left(scale).leftJustified(scale, QLatin1Char('0'));
    QString digits = whole + fraction;
    // The carry runs from the last kept digit leftwards: "9.995" at scale 2 gives digits "999",
    // which become "000".
    if (roundUp) {
        qsizetype i = digits.size() - 1;
        for (; i >= 0; --i) {
            if (digits[i] == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
                continue;
            }
            digits[i] = QChar(digits[i].unicode() + 1);
            break;
        }
        // If every digit was 9, a leading 1 is added: "999" becomes "1000", which reads back as
        // "10.00".
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
    }
    // With scale 0, fraction is empty and every digit belongs to the whole part.
    whole = digits.left(digits.size() - scale);
    fraction = digits.right(scale);
    // Leading zeros are stripped but one is kept, so "0.50" keeps its "0".
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // A value that rounds to nothing carries no sign.
    if (negative && (whole + fraction).count(QLatin1Char('0')) == whole.size() + fraction.size())
        negative = false;
    QString text = negative ? QStringLiteral("-") + whole : whole;
    // Scale 0 yields an integer text with no point.
    if (scale > 0)
        text += QLatin1Char('.') + fraction;
    return text;
}

const QRegularExpression& decimalPattern() {
    // Built once; accepts "12", "12,5" and "12.5" but not "12.", ".5", "-1" or "1e3".
    static const QRegularExpression pattern(QStringLiteral("^\\d+(?:[,.]\\d+)?$"));
    return pattern;
}

bool matchesDecimal(const QString& trimmed) {
    // \d would also take other scripts' digits; the fields hold ASCII only.
    for (const QChar c : trimmed) {
        // Any non-ASCII character rejects the whole text before the pattern runs.
        if (c.unicode() > 0x7f)
            return false;
    }
    return decimalPattern().match(trimmed).hasMatch();
}

}  // namespace

QString fixedDecimalText(double value, int scale) {
    // NaN and infinities are written as zero.
    if (!std::isfinite(value))
        value = 0;
    // Shortest text that reads back as the same double, in plain positional form.
    std::array<char, 1100> buffer{};
    // Fixed format without a precision gives the shortest text that reads back, so 0.1 becomes
    // "0.1" and 2.675 becomes "2.675", which then rounds to "2.68".
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return roundDecimalDigits(QString::fromLatin1(buffer.data(), written.ptr - buffer.data()), scale);
}

QString decimalText(double value, int scale) {
    // Both zeros, positive and negative, give the empty text.
    if (value == 0)
        return QString();
    return fixedDecimalText(value, scale);
}

std::optional<double> parseDecimal(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !matchesDecimal(trimmed))
        return std::nullopt;
    return QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

QString decimalPayload(const QString& text, int scale) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !matchesDecimal(trimmed))
        return QString();
    // Typed digits are rounded as text without going through a double, so "0,125" at scale 2 gives
    // "0.13".
    return roundDecimalDigits(QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')), scale);
}

QString percentText(double value, int scale) {
    return fixedDecimalText(value, scale) + QLatin1Char('%');
}

}  // namespace tax_review
