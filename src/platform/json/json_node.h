#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>
#include <vector>

class JsonValue;

// A JSON value we build ourselves: request bodies and stored settings. Objects keep their
// keys in insertion order, and a double stays a fraction when written (3.0, not 3).
class JsonNode {
public:
    enum class Type { Null, Bool, Integer, Fraction, String, Array, Object };
    using Member = std::pair<QString, JsonNode>;

    JsonNode() = default;
    JsonNode(std::nullptr_t) {}
    JsonNode(bool value) : m_type(Type::Bool), m_bool(value) {}
    JsonNode(int value) : m_type(Type::Integer), m_integer(value) {}
    JsonNode(qint64 value) : m_type(Type::Integer), m_integer(value) {}
    JsonNode(double value) : m_type(Type::Fraction), m_fraction(value) {}
    JsonNode(const QString& value) : m_type(Type::String), m_string(value) {}
    JsonNode(const char* value) : m_type(Type::String), m_string(QString::fromUtf8(value)) {}

    static JsonNode object(std::initializer_list<Member> members = {});
    static JsonNode array(std::initializer_list<JsonNode> elements = {});
    // Deep copy of a parsed value; Missing becomes null.
    static JsonNode fromValue(const JsonValue& value);

    Type type() const { return m_type; }
    bool isObject() const { return m_type == Type::Object; }

    // Objects: set a key, keeping its place when it is already there.
    JsonNode& insert(const QString& key, JsonNode value);
    bool contains(const QString& key) const { return m_keys.contains(key); }
    const JsonNode* find(const QString& key) const;
    const QStringList& keys() const { return m_keys; }
    // Arrays: append.
    JsonNode& append(JsonNode value);
    int size() const { return static_cast<int>(m_children.size()); }
    const JsonNode& child(int index) const { return m_children[static_cast<size_t>(index)]; }

    bool boolValue() const { return m_bool; }
    qint64 integerValue() const { return m_integer; }
    double fractionValue() const { return m_fraction; }
    const QString& stringValue() const { return m_string; }

    // Compact UTF-8 JSON.
    QByteArray toJson() const;

private:
    template <typename Writer>
    friend void writeNode(Writer& writer, const JsonNode& node);

    Type m_type = Type::Null;
    bool m_bool = false;
    qint64 m_integer = 0;
    double m_fraction = 0;
    QString m_string;
    QStringList m_keys;                // objects: keys, parallel to m_children
    std::vector<JsonNode> m_children;  // arrays: elements; objects: values
};
