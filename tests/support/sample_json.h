#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// A JSON value of the stand-in's replies that keeps the order of its keys, as the maker's
// server writes them (some maps are shown in reply order). Built in code or read from a
// fixture file; written compactly.
class SampleJson {
public:
    using Array = std::vector<SampleJson>;
    using Member = std::pair<std::string, SampleJson>;
    using Object = std::vector<Member>;

    SampleJson() = default;  // null
    SampleJson(std::nullptr_t) {}
    SampleJson(bool value) : m_value(value) {}
    SampleJson(int value) : m_value(std::int64_t(value)) {}
    SampleJson(long value) : m_value(std::int64_t(value)) {}
    SampleJson(long long value) : m_value(std::int64_t(value)) {}
    SampleJson(double value) : m_value(value) {}
    SampleJson(const char* value) : m_value(std::string(value)) {}
    SampleJson(std::string value) : m_value(std::move(value)) {}
    SampleJson(const QString& value) : m_value(value.toStdString()) {}
    SampleJson(Array value) : m_value(std::move(value)) {}

    static SampleJson object(std::initializer_list<Member> members = {});
    static SampleJson array(std::initializer_list<SampleJson> values = {});
    // A fixture file's text; none when it is not JSON.
    static std::optional<SampleJson> parse(const std::string& text);

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(m_value); }
    bool isObject() const { return std::holds_alternative<Object>(m_value); }
    bool isArray() const { return std::holds_alternative<Array>(m_value); }

    // Object access: the member, or a null value when absent (or not an object).
    const SampleJson& operator[](const std::string& key) const;
    // Sets the member in place, or appends it.
    SampleJson& set(const std::string& key, SampleJson value);
    void remove(const std::string& key);
    bool has(const std::string& key) const;
    const Object& members() const;

    // Array access.
    void append(SampleJson value);
    const Array& items() const;
    Array& items();
    std::size_t size() const;

    QString text() const;  // a string as is, a number or a bool written out, null empty
    double number() const;
    std::int64_t integer() const;
    bool truthy() const;

    std::string dump() const;
    // Writes `text` as a JSON string onto `out`.
    static void appendString(std::string& out, const std::string& text);
    static void appendNumber(std::string& out, double value);

private:
    void write(std::string& out) const;
    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> m_value;
};
