#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

#include "platform/json/json_value.h"

// The lenient readings every model record uses. None of them fails: an absent key, a null
// or a value of the wrong type gives a default.

// A JSON boolean, or true when the value's text, trimmed and lower-cased, is "1", "true",
// "sim" or "yes" (so the number 1.0 and the number 2 read false).
bool asBool(const JsonValue& value);
// A number truncated toward zero, or the text parsed as a whole number (decimal, or "0x"
// hexadecimal; never octal), else 0.
qint64 asInt(const JsonValue& value);
// A number, or the text with "," read as "." parsed as a plain decimal number, else 0.
double asDouble(const JsonValue& value);
// The value itself when it is an object, else an empty object.
JsonValue asMap(const JsonValue& value);
// Standard or URL-safe Base64, padded, without white space inside; empty when undecodable.
QByteArray base64Bytes(const QString& text);

// A text field: the default when the value is absent or null, else its text, trimmed.
QString asText(const JsonValue& value, const QString& defaultText = {});
// The first alias that is present and not null (Missing when none is).
JsonValue firstPresent(const JsonValue& object, std::initializer_list<const char*> keys);
// A boolean field with a default for an absent or null value.
bool asBoolOr(const JsonValue& value, bool defaultValue);

// Parses a whole number as asInt does for texts; false when the text is not one.
bool parseWholeNumber(const QString& text, qint64* result);

// Text keys to whole numbers, in the object's order; a value that is not a whole number
// (a fraction, even 3.0, or null) counts 0. Empty for a non-object.
using IntMap = QList<std::pair<QString, qint64>>;
IntMap asIntMap(const JsonValue& value);
qint64 intMapValue(const IntMap& map, const QString& key, qint64 missing = 0);

// A list of records from a JSON array; any other value gives an empty list. Elements that
// are not objects become records of defaults.
template <typename Record>
QList<Record> asRecordList(const JsonValue& value) {
    QList<Record> records;
    if (!value.isArray())
        return records;
    records.reserve(value.size());
    for (int i = 0; i < value.size(); ++i)
        records.append(Record::fromJson(asMap(value.at(i))));
    return records;
}
// Non-blank texts of a JSON array, trimmed.
QList<QString> asTextList(const JsonValue& value);
