#include "platform/json/json_node.h"

#include <gtest/gtest.h>

#include "platform/json/json_value.h"

namespace {

TEST(JsonNode, WritesKeysInInsertionOrder) {
    JsonNode body = JsonNode::object({{"identifier", "ana@x.com"}, {"password", " pw "}});
    body.insert("build", 117);
    body.insert("identifier", "replaced keeps its place");
    EXPECT_EQ(body.toJson(),
              R"({"identifier":"replaced keeps its place","password":" pw ","build":117})");
}

TEST(JsonNode, KeepsFractionsApartFromIntegers) {
    const JsonNode node = JsonNode::array({3, 3.0, 2.5, true, nullptr, "x\"y"});
    EXPECT_EQ(node.toJson(), R"([3,3.0,2.5,true,null,"x\"y"])");
}

TEST(JsonNode, CopiesAParsedValueFaithfully) {
    const QByteArray text = R"({"b":[1,2.0,{"z":null,"a":"é"}],"a":false})";
    const auto parsed = JsonValue::parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(JsonNode::fromValue(*parsed).toJson(), text);
}

}  // namespace
