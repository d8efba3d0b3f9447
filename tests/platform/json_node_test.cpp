/*
 * Builds JSON with JsonNode and checks the exact text that toJson writes. Keys stay where they
 * were first inserted. Integers and whole-valued doubles keep different text. A parsed JsonValue
 * copies back byte for byte. 300 levels of nesting are written in full, and NaN and infinity are
 * written as null.
 */
#include "platform/json/json_node.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/json/json_value.h"

namespace {

// The call to insert for a key that already exists replaces its value in place. So "identifier"
// stays first, and "build", which is new, goes after the two keys given to object().
TEST(JsonNode, WritesKeysInInsertionOrder) {
    JsonNode body = JsonNode::object({{"identifier", "ana@x.com"}, {"password", " pw "}});
    body.insert("build", 117);
    body.insert("identifier", "replaced keeps its place");
    EXPECT_EQ(body.toJson(), R"({"identifier":"replaced keeps its place","password":" pw ","build":117})");
}

TEST(JsonNode, KeepsFractionsApartFromIntegers) {
    // The integer 3 writes as 3 and the double 3.0 as 3.0, so a whole-valued double keeps its
    // decimal point. The quote inside the string is escaped.
    const JsonNode node = JsonNode::array({3, 3.0, 2.5, true, nullptr, "x\"y"});
    EXPECT_EQ(node.toJson(), R"([3,3.0,2.5,true,null,"x\"y"])");
}

TEST(JsonNode, CopiesAParsedValueFaithfully) {
    // The text has no spaces and its keys are out of alphabetical order. Equality therefore shows
    // that key order, number kinds and the non-ASCII character all survive fromValue and toJson.
    const QByteArray text = R"({"b":[1,2.0,{"z":null,"a":"é"}],"a":false})";
    const auto parsed = JsonValue::parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(JsonNode::fromValue(*parsed).toJson(), text);
}

TEST(JsonNode, WritesDeepValuesWithoutRecursion) {
    const int depth = 300;
    JsonNode node = JsonNode::object({{"message", "fundo"}});
    for (int i = 1; i < depth; ++i) {
        // Odd steps wrap the node in an array and even steps wrap it in an object under "k".
        JsonNode outer = i % 2 ? JsonNode::array() : JsonNode::object();
        if (i % 2) {
            outer.append(std::move(node));
        } else {
            outer.insert("k", std::move(node));
        }
        node = std::move(outer);
    }
    QByteArray expected = R"({"message":"fundo"})";
    // The expected text is built the same way, from the inside out: i = 1 gives
    // [{"message":"fundo"}], then i = 2 gives {"k":[...]}.
    for (int i = 1; i < depth; ++i)
        expected = i % 2 ? "[" + expected + "]" : R"({"k":)" + expected + "}";
    EXPECT_EQ(node.toJson(), expected);
}

TEST(JsonNode, WritesNullForWhatJsonCannotHold) {
    const JsonNode node = JsonNode::array(
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.5});
    EXPECT_EQ(node.toJson(), "[null,null,1.5]");
}

}  // namespace
