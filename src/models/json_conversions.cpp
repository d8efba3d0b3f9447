/*
 * Implements the lenient readers that every model record uses: each takes a JsonValue that may be
 * absent, null or of another type and returns a default instead of failing. Text readings are
 * trimmed first. Every whole number read from text passes through parseWholeNumber, so asInt,
 * asIntMap and the fiscal list totals accept the same forms. Keyed counts are kept as an ordered
 * list of pairs, with a repeated key overwriting its first entry in place.
 */
#include "models/json_conversions.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

#include "platform/text_rules.h"

bool asBool(const JsonValue& value) {
    if (value.isBool())
        return value.boolValue();
    // A non-boolean value is judged by its text: "SIM" lower-cases to "sim" and reads true, and
    // the number 1 has the text "1".
    const QString text = trimText(value.text()).toLower();
    return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("sim") ||
           text == QLatin1String("yes");
}

// Example: "-0x1F" sets -31, while "+", "0x", "1 2" and "12a" return false and leave *result
// untouched.
bool parseWholeNumber(const QString& raw, qint64* result) {
    const QString text = trimText(raw);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i + 1 < text.size() && text[i] == QLatin1Char('0') &&
        (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    // Accumulate as a negative number so that the minimum fits.
    const qint64 limit = std::numeric_limits<qint64>::min();
    qint64 accumulated = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return false;
        // Checks before multiplying that accumulated * base - digit cannot pass the minimum; the
        // division of a negative number rounds toward zero, which gives exactly the bound needed.
        // Example: with 922337203685477580 already read as a negative number, the digit 8 just
        // fits and lands on the minimum, while 9 fails.
        if (accumulated < (limit + digit) / base)
            return false;
        accumulated = accumulated * base - digit;
    }
    if (!negative) {
        // "9223372036854775808" reaches the minimum but has no positive counterpart, so it fails,
        // while the same text with "-" succeeds.
        if (accumulated == limit)
            return false;
        accumulated = -accumulated;
    }
    *result = accumulated;
    return true;
}

qint64 asInt(const JsonValue& value) {
    if (value.isNumber())
        return value.integerValue();
    qint64 result = 0;
    return parseWholeNumber(value.text(), &result) ? result : 0;
}

double asDouble(const JsonValue& value) {
    if (value.isNumber())
        return value.numberValue();
    static const QRegularExpression plainDecimal(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    QString text = trimText(value.text());
    // Example: "1,5" becomes 1.5, but "1.234,56" becomes "1.234.56" and gives 0.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!plainDecimal.match(text).hasMatch())
        return 0;
    bool ok = false;
    const double result = text.toDouble(&ok);
    return ok ? result : 0;
}

JsonValue asMap(const JsonValue& value) {
    return value.isObject() ? value : JsonValue::emptyObject();
}

QByteArray base64Bytes(const QString& text) {
    // The length must be a multiple of four, so unpadded text gives empty bytes.
    if (text.size() % 4 != 0)
        return {};
    QByteArray latin = text.toLatin1();
    // A character outside Latin-1 would not survive toLatin1, so such text is rejected rather than
    // decoded in altered form.
    if (QString::fromLatin1(latin) != text)
        return {};
    latin.replace('-', '+').replace('_', '/');
    auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return *decoded;
}

QString asText(const JsonValue& value, const QString& defaultText) {
    if (value.isMissingOrNull())
        return trimText(defaultText);
    return trimText(value.text());
}

JsonValue firstPresent(const JsonValue& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const JsonValue value = object[key];
        if (!value.isMissingOrNull())
            return value;
    }
    return {};
}

bool asBoolOr(const JsonValue& value, bool defaultValue) {
    return value.isMissingOrNull() ? defaultValue : asBool(value);
}

IntMap asIntMap(const JsonValue& value) {
    IntMap map;
    if (!value.isObject())
        return map;
    map.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const JsonValue entry = value.at(i);
        qint64 number = 0;
        if (entry.isFraction() || !parseWholeNumber(entry.text(), &number))
            number = 0;
        // A repeated key keeps its place and takes the later value, as a map would.
        const QString key = value.keyAt(i);
        const auto same =
            std::find_if(map.begin(), map.end(), [&key](const auto& item) { return item.first == key; });
        if (same != map.end())
            same->second = number;
        else
            map.append({key, number});
    }
    return map;
}

qint64 intMapValue(const IntMap& map, const QString& key, qint64 missing) {
    // A repeated key takes its last value.
    for (auto it = map.crbegin(); it != map.crend(); ++it) {
        if (it->first == key)
            return it->second;
    }
    return missing;
}

QList<QString> asTextList(const JsonValue& value) {
    QList<QString> texts;
    if (!value.isArray())
        return texts;
    for (int i = 0; i < value.size(); ++i) {
        // Each element's text is taken whatever its type, and blank ones are dropped, so positions
        // need not match the array's.
        const QString text = trimText(value.at(i).text());
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}
