/*
 * Formats valid dates by zero-padding each part and joining the parts with a separator; an invalid
 * date yields an empty string.
 */
#include "models/calendar_dates.h"

namespace {

QString padded(int value, int width) {
    // Example: padded(7, 2) gives "07"; a value wider than width is not cut.
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

}  // namespace

QString apiDate(const QDate& date) {
    if (!date.isValid())
        return {};
    return padded(date.year(), 4) + QLatin1Char('-') + padded(date.month(), 2) + QLatin1Char('-') +
           padded(date.day(), 2);
}

QString displayDate(const QDate& date) {
    if (!date.isValid())
        return {};
    return padded(date.day(), 2) + QLatin1Char('/') + padded(date.month(), 2) + QLatin1Char('/') +
           padded(date.year(), 4);
}
