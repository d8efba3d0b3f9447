#include "fiscal_report/fiscal_report_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "fiscal_xml/notes_text_formats.h"
#include "fiscal_xml/xml_reading.h"
#include "models/fiscal_codes.h"
#include "platform/text_rules.h"

namespace FiscalReport {

namespace {

// One decimal, halves away from zero (the scaled value of a byte count over powers of 1024
// is exact, so no tie is lost to binary rounding).
QString oneDecimal(double value) {
    const double tenths = std::round(value * 10.0);
    return QString::number(tenths / 10.0, 'f', 1);
}

// |value| with four decimals. "%.4f" rounds the stored binary value correctly but breaks
// exact ties to even; an exact tie at the fourth decimal is an odd multiple of 1/32,
// decided here away from zero.
QByteArray fourDecimals(double magnitude) {
    const double thirtySeconds = magnitude * 32.0;  // exact: a power of two
    if (thirtySeconds < 9007199254740992.0 && std::floor(thirtySeconds) == thirtySeconds &&
        std::fmod(thirtySeconds, 2.0) == 1.0) {
        const auto odd = static_cast<std::int64_t>(thirtySeconds);  // below 2^53: odd * 625 fits
        const std::int64_t tenThousandths = (odd * 625 + 1) / 2;    // odd * 312.5, half up
        return QByteArray::number(static_cast<qlonglong>(tenThousandths / 10000)) + '.' +
               QByteArray::number(static_cast<qlonglong>(tenThousandths % 10000)).rightJustified(4, '0');
    }
    char buffer[400];
    const int length = std::snprintf(buffer, sizeof buffer, "%.4f", magnitude);
    return QByteArray(buffer, length);
}

}  // namespace

QString money(double amount) {
    if (!std::isfinite(amount))
        amount = 0.0;
    QString text = NotesTextFormats::money(amount);
    // The shared format drops the sign of an amount that rounds to zero; the report keeps it.
    if (amount < 0 && !text.startsWith(QLatin1String("R$ -")))
        text.insert(3, QLatin1Char('-'));
    return text;
}

QString quantity(double value) {
    if (!std::isfinite(value))
        value = 0.0;
    QByteArray digits = fourDecimals(std::fabs(value));
    while (digits.endsWith('0'))
        digits.chop(1);
    if (digits.endsWith('.'))
        digits.chop(1);
    digits.replace('.', ',');
    return (value < 0 ? QStringLiteral("-") : QString()) + QString::fromLatin1(digits);
}

double moneyValue(const QString& text) {
    return FiscalXml::parseXmlNumber(text);
}

QString bytesLabel(qint64 bytes, ByteSizeStyle style) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    const bool rounded = style == ByteSizeStyle::Rounded;
    double value = static_cast<double>(bytes) / 1024.0;
    QString unit = QStringLiteral(" KB");
    // Decided on the byte count, not the quotient: 1048575 bytes stay "1024.0 KB".
    if (bytes >= 1024 * 1024) {
        value /= 1024.0;
        unit = QStringLiteral(" MB");
        if (rounded && value >= 1024.0) {
            value /= 1024.0;
            unit = QStringLiteral(" GB");
        }
    }
    const QString number =
        !rounded || value < 100.0 ? oneDecimal(value) : QString::number(std::round(value), 'f', 0);
    return number + unit;
}

QString environmentLabel(const QString& code) {
    if (const std::optional<FiscalEnvironment> environment = environmentFromCode(code))
        return ::environmentLabel(*environment);
    return orDash(code);
}

}  // namespace FiscalReport
