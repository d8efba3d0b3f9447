#include "fiscal_xml/notes_text_formats.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include <QStringList>

namespace NotesTextFormats {

namespace {

// Cents of |amount| as decimal digits. "%.2f" rounds the exact binary value correctly but
// breaks exact ties to even; an exact tie at the hundredths is a multiple of 1/8 that is
// odd in eighths (x.125, x.375, x.625, x.875), decided here away from zero.
QByteArray absoluteCentsText(double magnitude) {
    const double eighths = magnitude * 8.0;  // exact: a power of two
    if (eighths < 9007199254740992.0 && std::floor(eighths) == eighths && std::fmod(eighths, 2.0) == 1.0) {
        const auto odd = static_cast<std::int64_t>(eighths);
        const std::int64_t cents = (odd * 25 + 1) / 2;  // odd * 12.5, half rounded up
        return QByteArray::number(static_cast<qlonglong>(cents / 100)) + '.' +
               QByteArray::number(static_cast<qlonglong>(cents % 100)).rightJustified(2, '0');
    }
    char buffer[400];
    const int length = std::snprintf(buffer, sizeof buffer, "%.2f", magnitude);
    return QByteArray(buffer, length);
}

}  // namespace

QString money(double amount) {
    if (!std::isfinite(amount))
        amount = 0.0;
    const QByteArray digits = absoluteCentsText(std::fabs(amount));
    const qsizetype point = digits.indexOf('.');
    const QByteArray integerPart = digits.left(point);
    const QByteArray decimals = digits.mid(point + 1);

    QString grouped;
    grouped.reserve(integerPart.size() + integerPart.size() / 3);
    for (qsizetype i = 0; i < integerPart.size(); ++i) {
        if (i > 0 && (integerPart.size() - i) % 3 == 0)
            grouped += QLatin1Char('.');
        grouped += QLatin1Char(integerPart.at(i));
    }
    const bool zero = integerPart.count('0') == integerPart.size() && decimals == "00";
    const QString sign = amount < 0 && !zero ? QStringLiteral("-") : QString();
    return QStringLiteral("R$ ") + sign + grouped + QLatin1Char(',') + QString::fromLatin1(decimals);
}

QString date(const QString& text) {
    if (text.size() < 10)
        return QStringLiteral("-");
    const QString head = text.left(10);
    const QStringList parts = head.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return head;
    return parts[2] + QLatin1Char('/') + parts[1] + QLatin1Char('/') + parts[0];
}

QString dateTime(const QString& text) {
    if (text.size() < 10)
        return QStringLiteral("-");
    if (text.size() < 16)
        return date(text);
    return date(text) + QLatin1Char(' ') + text.mid(11, 5);
}

}  // namespace NotesTextFormats
