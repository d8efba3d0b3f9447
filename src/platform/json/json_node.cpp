#include "platform/json/json_node.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/json/json_value.h"

JsonNode JsonNode::object(std::initializer_list<Member> members) {
    JsonNode node;
    node.m_type = Type::Object;
    for (const Member& member : members) node.insert(member.first, member.second);
    return node;
}

JsonNode JsonNode::array(std::initializer_list<JsonNode> elements) {
    JsonNode node;
    node.m_type = Type::Array;
    node.m_children.assign(elements.begin(), elements.end());
    return node;
}

JsonNode JsonNode::fromValue(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::Type::Missing:
        case JsonValue::Type::Null: return {};
        case JsonValue::Type::Bool: return JsonNode(value.boolValue());
        case JsonValue::Type::Integer: return JsonNode(value.integerValue());
        case JsonValue::Type::Fraction: return JsonNode(value.numberValue());
        case JsonValue::Type::String: return JsonNode(value.stringValue());
        case JsonValue::Type::Array: {
            JsonNode node = array();
            for (int i = 0; i < value.size(); ++i) node.append(fromValue(value.at(i)));
            return node;
        }
        case JsonValue::Type::Object: {
            JsonNode node = object();
            for (int i = 0; i < value.size(); ++i) node.insert(value.keyAt(i), fromValue(value.at(i)));
            return node;
        }
    }
    return {};
}

JsonNode& JsonNode::insert(const QString& key, JsonNode value) {
    if (m_type != Type::Object) {
        *this = object();
    }
    const qsizetype index = m_keys.indexOf(key);
    if (index >= 0) {
        m_children[static_cast<size_t>(index)] = std::move(value);
    } else {
        m_keys.append(key);
        m_children.push_back(std::move(value));
    }
    return *this;
}

const JsonNode* JsonNode::find(const QString& key) const {
    const qsizetype index = m_keys.indexOf(key);
    return index >= 0 ? &m_children[static_cast<size_t>(index)] : nullptr;
}

JsonNode& JsonNode::append(JsonNode value) {
    if (m_type != Type::Array) {
        *this = array();
    }
    m_children.push_back(std::move(value));
    return *this;
}

template <typename Writer>
void writeNode(Writer& writer, const JsonNode& node) {
    auto writeString = [&writer](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        writer.String(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()));
    };
    switch (node.m_type) {
        case JsonNode::Type::Null: writer.Null(); break;
        case JsonNode::Type::Bool: writer.Bool(node.m_bool); break;
        case JsonNode::Type::Integer: writer.Int64(node.m_integer); break;
        case JsonNode::Type::Fraction: writer.Double(node.m_fraction); break;
        case JsonNode::Type::String: writeString(node.m_string); break;
        case JsonNode::Type::Array:
            writer.StartArray();
            for (const JsonNode& child : node.m_children) writeNode(writer, child);
            writer.EndArray();
            break;
        case JsonNode::Type::Object:
            writer.StartObject();
            for (qsizetype i = 0; i < node.m_keys.size(); ++i) {
                writeString(node.m_keys.at(i));
                writeNode(writer, node.m_children[static_cast<size_t>(i)]);
            }
            writer.EndObject();
            break;
    }
}

QByteArray JsonNode::toJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writeNode(writer, *this);
    return QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}
