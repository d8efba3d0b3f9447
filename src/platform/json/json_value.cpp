#include "platform/json/json_value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace json_detail {
struct Storage {
    QByteArray buffer;  // parsed in place: strings of the document point into it
    rapidjson::Document document;
};
}  // namespace json_detail

namespace {
constexpr unsigned kParseFlags =
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;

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

std::optional<JsonValue> JsonValue::parse(const QByteArray& utf8) {
    // Raw NUL bytes are never valid JSON, and in-place parsing would stop at the first one.
    if (utf8.contains('\0')) return std::nullopt;
    auto storage = std::make_shared<json_detail::Storage>();
    storage->buffer = utf8;
    storage->buffer.detach();
    storage->document.ParseInsitu<kParseFlags>(storage->buffer.data());
    if (storage->document.HasParseError()) return std::nullopt;
    const rapidjson::Value* root = &storage->document;
    return JsonValue(std::move(storage), root);
}

JsonValue JsonValue::emptyObject() {
    const auto& storage = emptyObjectStorage();
    return JsonValue(storage, &storage->document);
}

JsonValue::Type JsonValue::type() const {
    if (!m_value) return Type::Missing;
    switch (m_value->GetType()) {
        case rapidjson::kNullType: return Type::Null;
        case rapidjson::kFalseType:
        case rapidjson::kTrueType: return Type::Bool;
        case rapidjson::kObjectType: return Type::Object;
        case rapidjson::kArrayType: return Type::Array;
        case rapidjson::kStringType: return Type::String;
        case rapidjson::kNumberType:
            return (m_value->IsInt64() || m_value->IsUint64()) ? Type::Integer : Type::Fraction;
    }
    return Type::Missing;
}

JsonValue JsonValue::operator[](const char* key) const {
    if (!m_value || !m_value->IsObject()) return {};
    const auto it = m_value->FindMember(key);
    if (it == m_value->MemberEnd()) return {};
    return JsonValue(m_storage, &it->value);
}

JsonValue JsonValue::value(const QString& key) const {
    if (!m_value || !m_value->IsObject()) return {};
    const QByteArray utf8 = key.toUtf8();
    const rapidjson::Value name(rapidjson::StringRef(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size())));
    const auto it = m_value->FindMember(name);
    if (it == m_value->MemberEnd()) return {};
    return JsonValue(m_storage, &it->value);
}

bool JsonValue::contains(const char* key) const {
    return m_value && m_value->IsObject() && m_value->HasMember(key);
}

int JsonValue::size() const {
    if (!m_value) return 0;
    if (m_value->IsArray()) return static_cast<int>(m_value->Size());
    if (m_value->IsObject()) return static_cast<int>(m_value->MemberCount());
    return 0;
}

JsonValue JsonValue::at(int index) const {
    if (!m_value || index < 0 || index >= size()) return {};
    if (m_value->IsArray()) return JsonValue(m_storage, &(*m_value)[static_cast<rapidjson::SizeType>(index)]);
    return JsonValue(m_storage, &(m_value->MemberBegin() + index)->value);
}

QString JsonValue::keyAt(int index) const {
    if (!m_value || !m_value->IsObject() || index < 0 || index >= size()) return {};
    const auto& name = (m_value->MemberBegin() + index)->name;
    return QString::fromUtf8(name.GetString(), name.GetStringLength());
}

bool JsonValue::boolValue() const { return m_value && m_value->IsBool() && m_value->GetBool(); }

qint64 JsonValue::integerValue() const {
    if (!m_value || !m_value->IsNumber()) return 0;
    if (m_value->IsInt64()) return m_value->GetInt64();
    if (m_value->IsUint64()) return std::numeric_limits<qint64>::max();
    const double d = std::trunc(m_value->GetDouble());
    if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

double JsonValue::numberValue() const {
    if (!m_value || !m_value->IsNumber()) return 0;
    return m_value->GetDouble();
}

QString JsonValue::stringValue() const {
    if (!m_value || !m_value->IsString()) return {};
    return QString::fromUtf8(m_value->GetString(), m_value->GetStringLength());
}

QString JsonValue::text() const {
    switch (type()) {
        case Type::Missing:
        case Type::Null: return QStringLiteral("null");
        case Type::Bool: return m_value->GetBool() ? QStringLiteral("true") : QStringLiteral("false");
        case Type::Integer:
            return m_value->IsInt64() ? QString::number(m_value->GetInt64())
                                      : QString::number(m_value->GetUint64());
        case Type::Fraction: return fractionText(m_value->GetDouble());
        case Type::String: return stringValue();
        case Type::Array:
        case Type::Object: return QString::fromUtf8(toJson());
    }
    return {};
}

QByteArray JsonValue::toJson() const {
    if (!m_value) return {};
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    m_value->Accept(writer);
    return QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}

QString fractionText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(value)) {
        text += QStringLiteral(".0");
    }
    return text;
}
