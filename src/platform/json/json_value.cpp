#include "platform/json/json_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace json_detail {
namespace {

// Numbers reach us as their text and are converted with std::from_chars: RapidJSON 1.1.0's
// full-precision path faults on some long fractions. Parsing is recursive, but the depth
// check below stops it long before the stack is in danger.
constexpr unsigned kParseFlags = rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseNumbersAsStringsFlag;
// RapidJSON's UTF-8 check reads up to three bytes past a lead byte before judging them;
// the zero bytes after the text keep it inside the buffer.
constexpr qsizetype kPadding = 16;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// An underflow reads as a signed zero, as it does everywhere else; an overflow is refused.
// (RapidJSON refuses integer parts and positive exponents that could overflow before we see
// them, so out of range with a zero integer part or a negative exponent is an underflow.)
std::optional<double> fractionFromText(const char* begin, const char* end) {
    double value = 0;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    if (ptr != end)
        return std::nullopt;
    if (error == std::errc())
        return value;
    if (error != std::errc::result_out_of_range)
        return std::nullopt;
    const bool negative = *begin == '-';
    const char* digits = negative ? begin + 1 : begin;
    const bool zeroIntegerPart = digits + 1 == end || (digits[0] == '0' && !isDigit(digits[1]));
    const char* exponent = std::find_if(begin, end, [](char c) { return c == 'e' || c == 'E'; });
    const bool negativeExponent = exponent != end && exponent + 1 != end && exponent[1] == '-';
    if (!zeroIntegerPart && !negativeExponent)
        return std::nullopt;
    return negative ? -0.0 : 0.0;
}

// Builds the document from the reader's events: numbers converted from their text, lone
// surrogates and deep nesting refused. Strings are checked only when the text holds a \u
// escape (without one no surrogate can appear); a constant, so the unchecked parse pays
// nothing for it.
template <bool kCheckStrings>
class DocumentBuilder {
public:
    explicit DocumentBuilder(rapidjson::Document& document) : m_document(document) {}

    // Whether the text was refused for being unsafe rather than malformed.
    bool refused() const { return m_refused; }

    bool Null() { return m_document.Null(); }
    bool Bool(bool b) { return m_document.Bool(b); }
    bool Int(int i) { return m_document.Int(i); }
    bool Uint(unsigned u) { return m_document.Uint(u); }
    bool Int64(int64_t i) { return m_document.Int64(i); }
    bool Uint64(uint64_t u) { return m_document.Uint64(u); }
    bool Double(double d) { return m_document.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const char* end = text + length;
        if (length == 0)
            return false;
        // The reader has checked the syntax: an integer is an optional minus and digits. Up to
        // 18 digits always fit in 63 bits.
        const bool negative = *text == '-';
        const char* digits = negative ? text + 1 : text;
        if (end - digits <= 18) {
            uint64_t magnitude = 0;
            const char* p = digits;
            for (; p != end && isDigit(*p); ++p)
                magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
            if (p == end) {
                const auto value = static_cast<int64_t>(magnitude);
                return m_document.Int64(negative ? -value : value);
            }
        } else if (std::none_of(digits, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
            int64_t signedValue = 0;
            if (std::from_chars(text, end, signedValue).ec == std::errc())
                return m_document.Int64(signedValue);
            uint64_t unsignedValue = 0;
            if (!negative && std::from_chars(text, end, unsignedValue).ec == std::errc())
                return m_document.Uint64(unsignedValue);
            // Larger integers become fractions, as they always did.
        }
        const std::optional<double> value = fractionFromText(text, end);
        return (value || refuse()) && m_document.Double(*value);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return (!kCheckStrings || wellFormed(text, length) || refuse()) &&
               m_document.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        return (!kCheckStrings || wellFormed(text, length) || refuse()) && m_document.Key(text, length, copy);
    }
    bool StartObject() { return (++m_depth <= JsonValue::kMaxDepth || refuse()) && m_document.StartObject(); }
    bool EndObject(rapidjson::SizeType count) {
        --m_depth;
        return m_document.EndObject(count);
    }
    bool StartArray() { return (++m_depth <= JsonValue::kMaxDepth || refuse()) && m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType count) {
        --m_depth;
        return m_document.EndArray(count);
    }

private:
    // Raw input is already strict UTF-8, so an encoded surrogate (ED A0..BF) can only come
    // from an escape: a \uDC00.. without its high half, which RapidJSON lets through.
    static bool wellFormed(const char* text, rapidjson::SizeType length) {
        const char* end = text + length;
        for (const char* p = text;
             (p = static_cast<const char*>(std::memchr(p, 0xED, static_cast<size_t>(end - p)))) != nullptr;
             ++p) {
            if (p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xA0)
                return false;
        }
        return true;
    }

    bool refuse() {
        m_refused = true;
        return false;
    }

    rapidjson::Document& m_document;
    int m_depth = 0;
    bool m_refused = false;
};

// `text` holds `length` bytes and the padding. The reader stops at the first NUL byte: a
// raw NUL is never valid JSON, so the text must have been read to its very end.
template <bool kCheckStrings>
bool parseInto(rapidjson::Document& document, char* text, qsizetype length, bool* refused) {
    bool parsed = false;
    auto generate = [text, length, &parsed, refused](rapidjson::Document& target) {
        rapidjson::InsituStringStream stream(text);
        DocumentBuilder<kCheckStrings> builder(target);
        rapidjson::Reader reader;
        parsed = !reader.Parse<kParseFlags>(stream, builder).IsError() &&
                 stream.Tell() == static_cast<size_t>(length);
        *refused = builder.refused();
        return parsed;
    };
    document.Populate(generate);
    return parsed;
}

}  // namespace

struct Storage {
    QByteArray buffer;  // parsed in place: strings of the document point into it
    rapidjson::Document document;
};
}  // namespace json_detail

namespace {

bool hasUnicodeEscape(const QByteArray& text) {
    const char* p = text.constData();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(end - p)))) != nullptr) {
        if (++p != end && *p == 'u')
            return true;
    }
    return false;
}

// A key repeated in one object takes its last value, as the server's own maps do: the search
// runs from the end. Rows of large lists are read key by key, so this stays a plain loop.
const rapidjson::Value* lastMember(const rapidjson::Value& object, const char* name, size_t length) {
    for (auto it = object.MemberEnd(); it != object.MemberBegin();) {
        --it;
        const rapidjson::Value& key = it->name;
        if (key.GetStringLength() == length && std::memcmp(key.GetString(), name, length) == 0)
            return &it->value;
    }
    return nullptr;
}

const std::shared_ptr<const json_detail::Storage>& emptyObjectStorage() {
    static const std::shared_ptr<const json_detail::Storage> storage = [] {
        auto s = std::make_shared<json_detail::Storage>();
        s->document.SetObject();
        return s;
    }();
    return storage;
}
}  // namespace

JsonValue::JsonValue() = default;

JsonValue::JsonValue(std::shared_ptr<const json_detail::Storage> storage, const rapidjson::Value* value)
    : m_storage(std::move(storage)), m_value(value) {}

std::optional<JsonValue> JsonValue::parse(const QByteArray& utf8, ParseFailure* failure) {
    bool refused = false;
    auto storage = std::make_shared<json_detail::Storage>();
    storage->buffer.reserve(utf8.size() + json_detail::kPadding);
    storage->buffer.append(utf8);
    storage->buffer.append(json_detail::kPadding, '\0');
    const bool parsed =
        hasUnicodeEscape(utf8)
            ? json_detail::parseInto<true>(storage->document, storage->buffer.data(), utf8.size(), &refused)
            : json_detail::parseInto<false>(storage->document, storage->buffer.data(), utf8.size(), &refused);
    if (!parsed) {
        if (failure)
            *failure = refused ? ParseFailure::Unsafe : ParseFailure::Malformed;
        return std::nullopt;
    }
    const rapidjson::Value* root = &storage->document;
    return JsonValue(std::move(storage), root);
}

JsonValue JsonValue::emptyObject() {
    const auto& storage = emptyObjectStorage();
    return JsonValue(storage, &storage->document);
}

JsonValue::Type JsonValue::type() const {
    if (!m_value)
        return Type::Missing;
    switch (m_value->GetType()) {
        case rapidjson::kNullType:
            return Type::Null;
        case rapidjson::kFalseType:
        case rapidjson::kTrueType:
            return Type::Bool;
        case rapidjson::kObjectType:
            return Type::Object;
        case rapidjson::kArrayType:
            return Type::Array;
        case rapidjson::kStringType:
            return Type::String;
        case rapidjson::kNumberType:
            return (m_value->IsInt64() || m_value->IsUint64()) ? Type::Integer : Type::Fraction;
    }
    return Type::Missing;
}

JsonValue JsonValue::operator[](const char* key) const {
    if (!m_value || !m_value->IsObject())
        return {};
    const rapidjson::Value* found = lastMember(*m_value, key, std::strlen(key));
    return found ? JsonValue(m_storage, found) : JsonValue();
}

JsonValue JsonValue::value(const QString& key) const {
    if (!m_value || !m_value->IsObject())
        return {};
    const QByteArray utf8 = key.toUtf8();
    const rapidjson::Value* found = lastMember(*m_value, utf8.constData(), static_cast<size_t>(utf8.size()));
    return found ? JsonValue(m_storage, found) : JsonValue();
}

bool JsonValue::contains(const char* key) const {
    return m_value && m_value->IsObject() && m_value->HasMember(key);
}

int JsonValue::size() const {
    if (!m_value)
        return 0;
    if (m_value->IsArray())
        return static_cast<int>(m_value->Size());
    if (m_value->IsObject())
        return static_cast<int>(m_value->MemberCount());
    return 0;
}

JsonValue JsonValue::at(int index) const {
    if (!m_value || index < 0 || index >= size())
        return {};
    if (m_value->IsArray())
        return JsonValue(m_storage, &(*m_value)[static_cast<rapidjson::SizeType>(index)]);
    return JsonValue(m_storage, &(m_value->MemberBegin() + index)->value);
}

QString JsonValue::keyAt(int index) const {
    if (!m_value || !m_value->IsObject() || index < 0 || index >= size())
        return {};
    const auto& name = (m_value->MemberBegin() + index)->name;
    return QString::fromUtf8(name.GetString(), name.GetStringLength());
}

bool JsonValue::boolValue() const {
    return m_value && m_value->IsBool() && m_value->GetBool();
}

qint64 JsonValue::integerValue() const {
    if (!m_value || !m_value->IsNumber())
        return 0;
    if (m_value->IsInt64())
        return m_value->GetInt64();
    if (m_value->IsUint64())
        return std::numeric_limits<qint64>::max();
    const double d = std::trunc(m_value->GetDouble());
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

double JsonValue::numberValue() const {
    if (!m_value || !m_value->IsNumber())
        return 0;
    return m_value->GetDouble();
}

QString JsonValue::stringValue() const {
    if (!m_value || !m_value->IsString())
        return {};
    return QString::fromUtf8(m_value->GetString(), m_value->GetStringLength());
}

QString JsonValue::text() const {
    switch (type()) {
        case Type::Missing:
        case Type::Null:
            return QStringLiteral("null");
        case Type::Bool:
            return m_value->GetBool() ? QStringLiteral("true") : QStringLiteral("false");
        case Type::Integer:
            return m_value->IsInt64() ? QString::number(m_value->GetInt64())
                                      : QString::number(m_value->GetUint64());
        case Type::Fraction:
            return fractionText(m_value->GetDouble());
        case Type::String:
            return stringValue();
        case Type::Array:
        case Type::Object:
            return QString::fromUtf8(toJson());
    }
    return {};
}

QByteArray JsonValue::toJson() const {
    if (!m_value)
        return {};
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    m_value->Accept(writer);
    return QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}

QString fractionText(double value) {
    // Ordinary sizes are written as plain decimals ("100000000.0", not "1e+08"); only the very
    // small and the very large keep an exponent.
    char buffer[400];
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    const auto result = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                              : std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(value)) {
        text += QStringLiteral(".0");
    }
    return text;
}
