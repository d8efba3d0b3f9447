/*
 * Holds JSON as a variant of null, bool, 64-bit integer, double, string, array, or an object kept
 * as an ordered list of key/value pairs, so keys keep the order they were set or parsed in. parse
 * hands the text to rapidjson and converts the resulting tree with fromRapid. dump walks the
 * variant back to compact text through write. Reads on a value of the wrong kind return a shared
 * null or an empty list, while the setters first turn the value into the kind they need.
 */
#include "sample_json.h"

#include <rapidjson/document.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// The conversion is recursive, and objects go through set, so a key repeated in the text keeps its
// first position but takes the last value.
SampleJson fromRapid(const rapidjson::Value& value) {
    if (value.IsObject()) {
        SampleJson object = SampleJson::object();
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
            object.set(std::string(it->name.GetString(), it->name.GetStringLength()), fromRapid(it->value));
        return object;
    }
    if (value.IsArray()) {
        SampleJson array = SampleJson::array();
        for (const rapidjson::Value& item : value.GetArray())
            array.append(fromRapid(item));
        return array;
    }
    if (value.IsString())
        return SampleJson(std::string(value.GetString(), value.GetStringLength()));
    if (value.IsBool())
        return SampleJson(value.GetBool());
    // Numbers that fit a signed 64-bit integer stay integers; larger unsigned ones and fractional
    // numbers become doubles.
    if (value.IsInt64())
        return SampleJson(static_cast<long long>(value.GetInt64()));
    if (value.IsNumber())
        return SampleJson(value.GetDouble());
    // Only a JSON null reaches here.
    return SampleJson();
}

void writeString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

const SampleJson& nullJson() {
    // One shared null lets a miss in the const operator[] return a reference, so lookups chain:
    // json["a"]["b"] is null when "a" is absent.
    static const SampleJson none;
    return none;
}

}  // namespace

SampleJson SampleJson::object(std::initializer_list<Member> members) {
    SampleJson json;
    json.m_value = Object(members);
    return json;
}

SampleJson SampleJson::array(std::initializer_list<SampleJson> values) {
    SampleJson json;
    json.m_value = Array(values);
    return json;
}

std::optional<SampleJson> SampleJson::parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError())
        return std::nullopt;
    return fromRapid(document);
}

const SampleJson& SampleJson::operator[](const std::string& key) const {
    if (const auto* object = std::get_if<Object>(&m_value)) {
        for (const Member& member : *object) {
            if (member.first == key)
                return member.second;
        }
    }
    return nullJson();
}

SampleJson& SampleJson::set(const std::string& key, SampleJson value) {
    // A value of any other kind is replaced by an empty object, and what it held is dropped.
    if (!isObject())
        m_value = Object();
    Object& object = std::get<Object>(m_value);
    for (Member& member : object) {
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    }
    object.emplace_back(key, std::move(value));
    return *this;
}

void SampleJson::remove(const std::string& key) {
    if (auto* object = std::get_if<Object>(&m_value))
        std::erase_if(*object, [&](const Member& member) { return member.first == key; });
}

bool SampleJson::has(const std::string& key) const {
    if (const auto* object = std::get_if<Object>(&m_value)) {
        for (const Member& member : *object) {
            if (member.first == key)
                return true;
        }
    }
    return false;
}

const SampleJson::Object& SampleJson::members() const {
    static const Object none;
    const auto* object = std::get_if<Object>(&m_value);
    // The same empty static serves any value that is not an object, so callers can iterate without
    // checking the kind.
    return object ? *object : none;
}

void SampleJson::append(SampleJson value) {
    if (!isArray())
        m_value = Array();
    std::get<Array>(m_value).push_back(std::move(value));
}

const SampleJson::Array& SampleJson::items() const {
    static const Array none;
    const auto* array = std::get_if<Array>(&m_value);
    return array ? *array : none;
}

SampleJson::Array& SampleJson::items() {
    // Like set, this turns a value that is not an array into an empty array, so the caller can
    // fill it.
    if (!isArray())
        m_value = Array();
    return std::get<Array>(m_value);
}

std::size_t SampleJson::size() const {
    // size is const, so it calls the const items(): it gives 0 for anything but an array, objects
    // included.
    return items().size();
}

QString SampleJson::text() const {
    if (const auto* text = std::get_if<std::string>(&m_value))
        return QString::fromStdString(*text);
    // Containers and null give an empty string. Bools and numbers are written through dump, so
    // true gives "true" and 2.5 gives "2.5".
    if (isNull() || isObject() || isArray())
        return {};
    return QString::fromStdString(dump());
}

double SampleJson::number() const {
    if (const auto* value = std::get_if<double>(&m_value))
        return *value;
    if (const auto* value = std::get_if<std::int64_t>(&m_value))
        return double(*value);
    if (const auto* value = std::get_if<std::string>(&m_value))
        return QString::fromStdString(*value).toDouble();
    return 0;
}

std::int64_t SampleJson::integer() const {
    if (const auto* value = std::get_if<std::int64_t>(&m_value))
        return *value;
    // Values that are not integers round half away from zero, so 2.5 gives 3, and the string "7"
    // gives 7.
    return static_cast<std::int64_t>(std::llround(number()));
}

bool SampleJson::truthy() const {
    if (const auto* value = std::get_if<bool>(&m_value))
        return *value;
    if (const auto* value = std::get_if<std::string>(&m_value))
        return *value == "1" || *value == "true";
    // Any other string goes through integer(), so "2" is true while "yes", which reads as 0, is
    // false.
    return integer() != 0;
}

void SampleJson::appendString(std::string& out, const std::string& text) {
    writeString(out, text);
}

void SampleJson::appendNumber(std::string& out, double value) {
    // Always takes the double path, so 3.0 is written as 3.
    SampleJson(value).write(out);
}

std::string SampleJson::dump() const {
    std::string out;
    write(out);
    return out;
}

void SampleJson::write(std::string& out) const {
    struct Writer {
        std::string& out;
        void operator()(std::nullptr_t) const { out += "null"; }
        void operator()(bool value) const { out += value ? "true" : "false"; }
        void operator()(std::int64_t value) const { out += std::to_string(value); }
        void operator()(double value) const {
            // NaN and the infinities have no JSON form, so they are written as 0.
            if (!std::isfinite(value)) {
                out += "0";
                return;
            }
            char buffer[32];
            // to_chars with no format gives the shortest text that reads back to the same double.
            // So 1.0 prints as 1, which parse then reads back as an integer.
            const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
            out.append(buffer, written.ptr);
        }
        void operator()(const std::string& value) const { writeString(out, value); }
        void operator()(const Array& values) const {
            out += '[';
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (i > 0)
                    out += ',';
                values[i].write(out);
            }
            out += ']';
        }
        void operator()(const Object& members) const {
            out += '{';
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (i > 0)
                    out += ',';
                writeString(out, members[i].first);
                out += ':';
                members[i].second.write(out);
            }
            out += '}';
        }
    };
    std::visit(Writer{out}, m_value);
}
