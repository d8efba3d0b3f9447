/*
 * Tests the lenient readers that turn a JSON value of any type into a bool, integer, decimal,
 * text, map or list, giving zero, empty or a caller's default instead of failing. Each case is a
 * JSON fragment that the helper v wraps as the value of key "v", so the parser always sees a whole
 * object. The later cases cover repeated keys, where the last value wins, lookup through a list of
 * alias keys that skips null, and base64 decoding that rejects any malformed input.
 */
#include "models/json_conversions.h"

#include <gtest/gtest.h>

namespace {

// The value of key "v" in a one-key object, so each case is written as JSON.
JsonValue v(const char* json) {
    // A fragment that fails to parse is reported here and then read as an absent value, so a
    // mistyped case shows up as a failure rather than as a silent default.
    auto parsed = JsonValue::parse(QByteArray(R"({"v":)") + json + "}");
    EXPECT_TRUE(parsed.has_value()) << json;
    return parsed ? (*parsed)["v"] : JsonValue();
}

// Among numbers only 1 reads true; 1.0 and 2 do not. Texts are trimmed, a leading byte order mark
// is ignored and case does not matter, so " SIM ", "Yes" and "TRUE" read true while "0", "t" and
// "nao" read false.
TEST(LenientConversions, Booleans) {
    const struct {
        const char* json;
        bool expected;
    } cases[] = {
        {"true", true},      {"false", false},  {"\"1\"", true},
        {"\" SIM \"", true}, {"\"Yes\"", true}, {"\"TRUE\"", true},
        {"1", true},         {"1.0", false},    {"2", false},
        {"\"0\"", false},    {"\"t\"", false},  {"\"nao\"", false},
        {"null", false},     {"[1]", false},    {"\"\\ufeffsim\"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(asBool(v(c.json)), c.expected) << c.json;
    // An absent value reads false, the same as null.
    EXPECT_FALSE(asBool(JsonValue()));
}

// Numbers truncate toward zero (42.9 gives 42, -3.7 gives -3) and 1e300 saturates at the qint64
// maximum. Text must be a whole decimal or a signed hex number: "42.0", "1e3" and the
// one-past-maximum "9223372036854775808" all give 0. " 010" gives 10, so a leading zero is read as
// decimal, not octal.
TEST(LenientConversions, Integers) {
    const struct {
        const char* json;
        qint64 expected;
    } cases[] = {
        {"42.9", 42},
        {"-3.7", -3},
        {"\" 42 \"", 42},
        {"\"42.0\"", 0},
        {"\"abc\"", 0},
        {"\"0x1A\"", 26},
        {"\"-0x1a\"", -26},
        {"\" 010\"", 10},
        {"\"1e3\"", 0},
        {"\"+7\"", 7},
        {"\"\"", 0},
        {"null", 0},
        {"true", 0},
        {"\"nan\"", 0},
        {"\"9223372036854775807\"", 9223372036854775807LL},
        {"\"9223372036854775808\"", 0},
        {"1e300", 9223372036854775807LL},
        {"\"\\ufeff 12\\u00a0\"", 12},
        {"{\"a\":1}", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(asInt(v(c.json)), c.expected) << c.json;
}

// A comma counts as the decimal point ("1,5" gives 1.5 and "12," gives 12), but text that also has
// a dot as a thousands separator ("1.234,56") gives 0. nan, inf, hex text and containers also give
// 0.
TEST(LenientConversions, Decimals) {
    const struct {
        const char* json;
        double expected;
    } cases[] = {
        {"\"1,5\"", 1.5}, {"3", 3.0},      {"\"1.234,56\"", 0},  {"\"\"", 0},
        {"\"nan\"", 0},   {"\"inf\"", 0},  {"\"-2.5e2\"", -250}, {"\" .5 \"", 0.5},
        {"\"12,\"", 12},  {"\"0x10\"", 0}, {"null", 0},          {"[1.5]", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(asDouble(v(c.json)), c.expected) << c.json;
}

// Text that is present but blank trims to empty and does not take the default. A number keeps its
// JSON spelling, so 2.0 stays "2.0", and a byte order mark and a trailing newline are trimmed
// away.
TEST(LenientConversions, TextFieldsTakeTheirDefaultOnlyWhenAbsentOrNull) {
    EXPECT_EQ(asText(v("null"), "pradelso"), "pradelso");
    EXPECT_EQ(asText(JsonValue(), "pradelso"), "pradelso");
    EXPECT_EQ(asText(v("\"  \""), "pradelso"), "");
    EXPECT_EQ(asText(v("123")), "123");
    EXPECT_EQ(asText(v("2.0")), "2.0");
    EXPECT_EQ(asText(v("\"\\ufeff Nome \\n\"")), "Nome");
}

TEST(LenientConversions, WrongContainersReadAsEmpty) {
    // A value that is not an object still comes back as an empty object, so callers can index it
    // without checking its type first.
    EXPECT_TRUE(asMap(v("[1,2]")).isObject());
    EXPECT_EQ(asMap(v("[1,2]")).size(), 0);
    EXPECT_EQ(asMap(v("\"x\"")).size(), 0);
    EXPECT_EQ(asMap(v("null")).size(), 0);
    EXPECT_EQ(asMap(v(R"({"a":1})")).size(), 1);
    EXPECT_TRUE(asIntMap(v("[1]")).isEmpty());
    EXPECT_TRUE(asTextList(v(R"({"a":"b"})")).isEmpty());
}

TEST(LenientConversions, IntMapCountsOnlyWholeNumbers) {
    // Every key is kept in the order sent, including null and non-numeric values. A value counts
    // only if it is a whole number or whole-number text: "12" gives 12, while 3.0, null and "a"
    // give 0.
    const IntMap map = asIntMap(v(R"({"authorized":"12","error":3,"open":3.0,"x":null,"y":"a"})"));
    ASSERT_EQ(map.size(), 5);
    EXPECT_EQ(map[0].first, "authorized");
    EXPECT_EQ(intMapValue(map, "authorized"), 12);
    EXPECT_EQ(intMapValue(map, "error"), 3);
    EXPECT_EQ(intMapValue(map, "open"), 0);
    EXPECT_EQ(intMapValue(map, "x"), 0);
    EXPECT_EQ(intMapValue(map, "y"), 0);
}

TEST(LenientConversions, RepeatedKeysTakeTheLastValue) {
    // The second "a" overwrites the first value, but the comparison shows that "a" is stored once
    // and keeps its first place, ahead of "b".
    const IntMap map = asIntMap(v(R"({"a":1,"b":5,"a":2})"));
    EXPECT_EQ(map, (IntMap{{"a", 2}, {"b", 5}}));
    EXPECT_EQ(intMapValue(map, "a"), 2);
    EXPECT_EQ(intMapValue(map, "b"), 5);
    EXPECT_EQ(asText(v(R"({"t":"first","t":"second"})")["t"]), "second");
}

TEST(LenientConversions, AliasesTryKeysInOrderSkippingNull) {
    // firstPresent returns the value of the first listed key that is neither absent nor null. When
    // no key qualifies, the result is a missing value, even if one of the keys holds null.
    const auto object = JsonValue::parse(R"({"a":null,"b":"second","c":"third"})");
    ASSERT_TRUE(object);
    EXPECT_EQ(asText(firstPresent(*object, {"a", "b", "c"})), "second");
    EXPECT_TRUE(firstPresent(*object, {"x", "a"}).isMissing());
}

// The standard alphabet (+/) and the URL-safe alphabet (-_) decode to the same bytes. Input whose
// length is not a multiple of four, or that contains a newline, a space or any character outside
// both alphabets, gives empty bytes.
TEST(LenientConversions, Base64IsStrict) {
    EXPECT_EQ(base64Bytes("YWJj"), "abc");
    EXPECT_EQ(base64Bytes("YWI="), "ab");
    EXPECT_EQ(base64Bytes("-_8="), QByteArray("\xfb\xff", 2));
    EXPECT_EQ(base64Bytes("+/8="), QByteArray("\xfb\xff", 2));
    EXPECT_TRUE(base64Bytes("abc").isEmpty());
    EXPECT_TRUE(base64Bytes("YW\nJj").isEmpty());
    EXPECT_TRUE(base64Bytes("YW Jj").isEmpty());
    EXPECT_TRUE(base64Bytes("YW*j").isEmpty());
}

}  // namespace
