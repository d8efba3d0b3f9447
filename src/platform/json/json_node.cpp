/*
 * Builds JSON trees in memory and writes them as compact UTF-8 through RapidJSON's Writer. Objects
 * keep keys in m_keys parallel to values in m_children, so a key's index is its value's index;
 * arrays use m_children alone. fromValue copies a parsed JsonValue recursively, while writeNode
 * walks the tree with its own stack.
 */
#include "platform/json/json_node.h"

#include <cmath>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/json/json_value.h"

JsonNode JsonNode::object(std::initializer_list<Member> members) {
    JsonNode node;
    node.m_type = Type::Object;
    // Goes through insert, so a key repeated in the list keeps its first position and takes its
    // last value: {"a",1},{"a",2} gives one member a=2.
    for (const Member& member : members)
        node.insert(member.first, member.second);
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
        case JsonValue::Type::Null:
            return {};
        case JsonValue::Type::Bool:
            return JsonNode(value.boolValue());
        case JsonValue::Type::Integer:
            return JsonNode(value.integerValue());
        case JsonValue::Type::Fraction:
            return JsonNode(value.numberValue());
        case JsonValue::Type::String:
            return JsonNode(value.stringValue());
        case JsonValue::Type::Array: {
            // Each element is copied recursively, so the nesting depth of the parsed value sets
            // the recursion depth here.
            JsonNode node = array();
            for (int i = 0; i < value.size(); ++i)
                node.append(fromValue(value.at(i)));
            return node;
        }
        case JsonValue::Type::Object: {
            JsonNode node = object();
            for (int i = 0; i < value.size(); ++i)
                node.insert(value.keyAt(i), fromValue(value.at(i)));
            return node;
        }
    }
    return {};
}

JsonNode& JsonNode::insert(const QString& key, JsonNode value) {
    if (m_type != Type::Object) {
        *this = object();
    }
    // A linear search over the keys, so building an object of n keys costs on the order of n²
    // comparisons.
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
    // The pointer points into m_children and is invalidated when a later insert or append grows
    // the vector.
    return index >= 0 ? &m_children[static_cast<size_t>(index)] : nullptr;
}

JsonNode& JsonNode::append(JsonNode value) {
    if (m_type != Type::Array) {
        *this = array();
    }
    m_children.push_back(std::move(value));
    return *this;
}

// Written with a stack of our own instead of recursion: a value nested however deep is
// written without exhausting the call stack.
template <typename Writer>
void writeNode(Writer& writer, const JsonNode& root) {
    auto writeString = [&writer](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        writer.String(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()));
    };
    struct Open {
        const JsonNode* node;
        size_t next;  // the child to write next
    };
    std::vector<Open> open;
    const JsonNode* node = &root;
    while (true) {
        if (node) {
            switch (node->m_type) {
                case JsonNode::Type::Null:
                    writer.Null();
                    break;
                case JsonNode::Type::Bool:
                    writer.Bool(node->m_bool);
                    break;
                case JsonNode::Type::Integer:
                    writer.Int64(node->m_integer);
                    break;
                case JsonNode::Type::Fraction:
                    // JSON has no NaN or infinity.
                    if (std::isfinite(node->m_fraction)) {
                        writer.Double(node->m_fraction);
                    } else {
                        writer.Null();
                    }
                    break;
                case JsonNode::Type::String:
                    writeString(node->m_string);
                    break;
                case JsonNode::Type::Array:
                    writer.StartArray();
                    open.push_back({node, 0});
                    break;
                case JsonNode::Type::Object:
                    writer.StartObject();
                    open.push_back({node, 0});
                    break;
            }
            // Cleared so the loop goes on to the innermost open container; a scalar is fully
            // written at this point.
            node = nullptr;
        }
        if (open.empty())
            return;
        Open& top = open.back();
        // All children written: close the container and resume its parent, whose next index was
        // already advanced.
        if (top.next == top.node->m_children.size()) {
            if (top.node->m_type == JsonNode::Type::Array) {
                writer.EndArray();
            } else {
                writer.EndObject();
            }
            open.pop_back();
            continue;
        }
        // An object writes the key at the same index in m_keys before its value.
        if (top.node->m_type == JsonNode::Type::Object)
            writeString(top.node->m_keys.at(static_cast<qsizetype>(top.next)));
        // The post-increment records progress before descending, so the parent resumes at the
        // following child; for [1,[2]] it writes 1, opens the inner array, writes 2, closes it,
        // then closes the outer.
        node = &top.node->m_children[top.next++];
    }
}

QByteArray JsonNode::toJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writeNode(writer, *this);
    // GetSize counts bytes, so exactly the written UTF-8 is copied.
    return QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}
