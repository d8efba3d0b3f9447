/*
 * Turns report values into display text: dates as year-month-day or day/month/year strings, byte
 * counts with a binary unit, environment codes as Portuguese labels, and money text as a number
 * through the XML number reader. Each function stands alone; two helpers pad integers and round to
 * one decimal.
 */
#include "screens/fiscal_report_screen/fiscal_report_text.h"

#include <cmath>

#include "fiscal_xml/xml_reading.h"

namespace FiscalReport {

namespace {

QString padded(int value, int width) {
    // Left-pads with zeros to the width without cutting wider values: 7 at width 2 gives "07",
    // 2024 at width 2 stays "2024".
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// One decimal, halves away from zero (the scaled value of a byte count over powers of 1024
// is exact, so no tie is lost to binary rounding).
QString oneDecimal(double value) {
    const double tenths = std::round(value * 10.0);
    return QString::number(tenths / 10.0, 'f', 1);
}

}  // namespace

QString apiDate(const QDate& date) {
    return padded(date.year(), 4) + QLatin1Char('-') + padded(date.month(), 2) + QLatin1Char('-') +
           padded(date.day(), 2);
}

QString displayDate(const QDate& date) {
    return padded(date.day(), 2) + QLatin1Char('/') + padded(date.month(), 2) + QLatin1Char('/') +
           padded(date.year(), 4);
}

double moneyValue(const QString& text) {
    return FiscalXml::parseXmlNumber(text);
}

// Divides by 1024 up to GB and stops there: 1536 gives "1.5 KB", 150000 gives 146.48 KB and so
// "146 KB", and 1023 stays "1023 B".
QString bytesLabel(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    double value = static_cast<double>(bytes) / 1024.0;
    QString unit = QStringLiteral(" KB");
    if (value >= 1024.0) {
        value /= 1024.0;
        unit = QStringLiteral(" MB");
        if (value >= 1024.0) {
            value /= 1024.0;
            unit = QStringLiteral(" GB");
        }
    }
    // Below 100 a tenth still matters; from 100 up the value is rounded to a whole number.
    const QString number = value < 100.0 ? oneDecimal(value) : QString::number(std::round(value), 'f', 0);
    return number + unit;
}

QString environmentLabel(const QString& code) {
    if (code == QLatin1String("production"))
        return QStringLiteral("Producao");
    if (code == QLatin1String("homologation"))
        return QStringLiteral("Homologacao");
    if (code.isEmpty())
        return QStringLiteral("-");
    return code;
}

}  // namespace FiscalReport
