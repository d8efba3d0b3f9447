#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include <rapidjson/fwd.h>

namespace json_detail {
struct Storage;
}

// A read-only view into a parsed JSON document. Keeps the server's key order and tells an
// integer (3) from a fraction (3.0). Copies are cheap and share the document.
// Looking up a key of a non-object, or a missing key, gives a Missing value; nothing throws.
class JsonValue {
public:
    enum class Type { Missing, Null, Bool, Integer, Fraction, String, Array, Object };
    // Arrays and objects nested deeper than this are refused.
    static constexpr int kMaxDepth = 256;
    // Why a text was refused: not JSON at all (or not UTF-8), or JSON we refuse to hold
    // (nesting deeper than kMaxDepth, a lone surrogate escape, a number beyond a double).
    enum class ParseFailure { Malformed, Unsafe };

    JsonValue();  // Missing

    // Strict UTF-8 JSON of any type. Empty optional for invalid UTF-8, invalid JSON,
    // trailing data, NaN/Infinity, an embedded NUL byte, a lone surrogate escape, a number
    // too large for a double, or nesting deeper than kMaxDepth. Safe on any input.
    static std::optional<JsonValue> parse(const QByteArray& utf8, ParseFailure* failure = nullptr);
    static JsonValue emptyObject();

    Type type() const;
    bool isMissing() const { return type() == Type::Missing; }
    bool isNull() const { return type() == Type::Null; }
    bool isMissingOrNull() const { return isMissing() || isNull(); }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isFraction() const { return type() == Type::Fraction; }
    bool isNumber() const { return isInteger() || isFraction(); }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    // Member of an object; Missing when this is not an object or the key is absent.
    JsonValue operator[](const char* key) const;
    JsonValue value(const QString& key) const;
    bool contains(const char* key) const;

    // Arrays: elements; objects: members in document order.
    int size() const;
    JsonValue at(int index) const;
    QString keyAt(int index) const;

    bool boolValue() const;       // false unless Bool
    qint64 integerValue() const;  // integers; a fraction truncated toward zero, saturated
    double numberValue() const;   // any number
    QString stringValue() const;  // the string; empty unless String

    // The text of a value: strings as they are, integers in decimal, fractions in their
    // shortest form keeping ".0" on whole values, "true"/"false", "null", and compact JSON
    // for arrays and objects.
    QString text() const;

    // Compact JSON of this value ("" for Missing).
    QByteArray toJson() const;

    const rapidjson::Value* raw() const { return m_value; }

private:
    JsonValue(std::shared_ptr<const json_detail::Storage> storage, const rapidjson::Value* value);

    std::shared_ptr<const json_detail::Storage> m_storage;
    const rapidjson::Value* m_value = nullptr;
};

// Shortest decimal text of a double that reads back to it; whole values keep ".0".
QString fractionText(double value);
