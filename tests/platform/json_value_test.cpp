#include "platform/json/json_value.h"

#include <gtest/gtest.h>

namespace {

JsonValue parsed(const char* text) {
    auto value = JsonValue::parse(QByteArray(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(JsonValue());
}

TEST(JsonValue, KeepsTheServersKeyOrder) {
    const JsonValue object = parsed(R"({"z":1,"a":2,"m":3})");
    ASSERT_EQ(object.size(), 3);
    EXPECT_EQ(object.keyAt(0), "z");
    EXPECT_EQ(object.keyAt(1), "a");
    EXPECT_EQ(object.keyAt(2), "m");
    EXPECT_EQ(object.toJson(), R"({"z":1,"a":2,"m":3})");
}

TEST(JsonValue, TellsAnIntegerFromAFraction) {
    const JsonValue object = parsed(R"({"i":3,"f":3.0,"e":1e3,"big":18446744073709551615})");
    EXPECT_TRUE(object["i"].isInteger());
    EXPECT_TRUE(object["f"].isFraction());
    EXPECT_TRUE(object["e"].isFraction());
    EXPECT_TRUE(object["big"].isInteger());
    EXPECT_EQ(object["i"].text(), "3");
    EXPECT_EQ(object["f"].text(), "3.0");
    EXPECT_EQ(object["e"].text(), "1000.0");
}

TEST(JsonValue, TextOfEveryKindOfValue) {
    const JsonValue object = parsed(R"({"s":" a ","n":-42,"d":0.1,"t":true,"x":null,"l":[1,"b"],"o":{"k":2.5}})");
    EXPECT_EQ(object["s"].text(), " a ");
    EXPECT_EQ(object["n"].text(), "-42");
    EXPECT_EQ(object["d"].text(), "0.1");
    EXPECT_EQ(object["t"].text(), "true");
    EXPECT_EQ(object["x"].text(), "null");
    EXPECT_EQ(object["l"].text(), R"([1,"b"])");
    EXPECT_EQ(object["o"].text(), R"({"k":2.5})");
    EXPECT_TRUE(object["absent"].isMissing());
    EXPECT_TRUE(object["s"]["deeper"].isMissing());
    EXPECT_TRUE(object["l"].at(5).isMissing());
}

TEST(JsonValue, RefusesWhatIsNotStrictJson) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated", R"({"ok":true,"items":[1,2)"},
        {"trailing data", R"({"a":1} x)"},
        {"invalid UTF-8 in a string", QByteArray("{\"a\":\"\xC3\x28\"}")},
        {"NaN", R"({"a":NaN})"},
        {"single quotes", "{'a':1}"},
        {"embedded NUL", QByteArray("{\"a\":1}\0", 8)},
        {"byte-order mark", QByteArray("\xEF\xBB\xBF{}")},
        {"html", "<html><body>Bad Gateway</body></html>"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(JsonValue::parse(c.bytes).has_value()) << c.name;
    }
}

TEST(JsonValue, AcceptsEscapedUnicodeAndNonObjects) {
    EXPECT_EQ(parsed(R"(["a\u00e7\u00e3o"])").at(0).stringValue(), QString::fromUtf8("ação"));
    EXPECT_TRUE(parsed("[1,2]").isArray());
    EXPECT_TRUE(parsed("\"text\"").isString());
}

TEST(JsonValue, ViewsStayValidAfterTheDocumentHandleIsGone) {
    JsonValue inner;
    {
        const JsonValue root = parsed(R"({"a":{"b":"kept"}})");
        inner = root["a"];
    }
    EXPECT_EQ(inner["b"].stringValue(), "kept");
}

}  // namespace
