/*
 * Parses text with JsonValue::parse and checks what the resulting views report. The tests cover
 * key order, integer versus fraction kinds and their text, and the plain decimal form of
 * fractionText. They also cover the last duplicate key winning, and missing views for absent keys
 * or indexes. A second group feeds hostile or edge inputs and checks which ParseFailure kind parse
 * writes through its optional out-parameter. That group also covers the nesting limit kMaxDepth
 * and exact reading of boundary numbers.
 */
#include "platform/json/json_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Records a failure naming the text when parse refuses it. It then returns a default JsonValue
// through value_or, so the caller's later checks fail instead of the test dereferencing an empty
// optional.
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
    // A number is an integer only when it is written without a point or an exponent. So 1e3 is a
    // fraction whose text is 1000.0, while 18446744073709551615 (2^64 − 1) still counts as an
    // integer.
    const JsonValue object = parsed(R"({"i":3,"f":3.0,"e":1e3,"big":18446744073709551615})");
    EXPECT_TRUE(object["i"].isInteger());
    EXPECT_TRUE(object["f"].isFraction());
    EXPECT_TRUE(object["e"].isFraction());
    EXPECT_TRUE(object["big"].isInteger());
    EXPECT_EQ(object["i"].text(), "3");
    EXPECT_EQ(object["f"].text(), "3.0");
    EXPECT_EQ(object["e"].text(), "1000.0");
}

TEST(JsonValue, FractionTextsArePlainDecimalsOfOrdinarySize) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2.0"},
        {1e8, "100000000.0"},
        {0.25, "0.25"},
        {-3.5, "-3.5"},
        {0.0, "0.0"},
        {0.1, "0.1"},
        {1e-6, "0.000001"},
        {123456.789, "123456.789"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e-7, "1.5e-07"},
    };
    // Each text must also read back to the same double. Plain decimal form holds from 1e-6 up to
    // 1e20; 1e21 and 1.5e-7 switch to exponent form.
    for (const auto& c : cases) {
        EXPECT_EQ(fractionText(c.value), QString::fromLatin1(c.text)) << c.text;
        EXPECT_EQ(fractionText(c.value).toDouble(), c.value) << c.text;
    }
    // A fraction that comes through parse gets the same plain form that fractionText gives.
    EXPECT_EQ(parsed("[1e8]").at(0).text(), "100000000.0");
}

TEST(JsonValue, RepeatedKeysTakeTheLastValue) {
    // Duplicates at any level resolve to the later value, through both operator[] and value(). An
    // absent key gives a missing view, not a failure.
    const JsonValue object = parsed(R"({"a":1,"b":{"c":"x","c":"y"},"a":2})");
    EXPECT_EQ(object["a"].integerValue(), 2);
    EXPECT_EQ(object.value("a").integerValue(), 2);
    EXPECT_EQ(object["b"]["c"].stringValue(), "y");
    EXPECT_TRUE(object["z"].isMissing());
}

TEST(JsonValue, TextOfEveryKindOfValue) {
    const JsonValue object =
        parsed(R"({"s":" a ","n":-42,"d":0.1,"t":true,"x":null,"l":[1,"b"],"o":{"k":2.5}})");
    // Strings give their content without quotes and with spaces kept. Numbers, booleans and null
    // give their literal, and containers give compact JSON.
    EXPECT_EQ(object["s"].text(), " a ");
    EXPECT_EQ(object["n"].text(), "-42");
    EXPECT_EQ(object["d"].text(), "0.1");
    EXPECT_EQ(object["t"].text(), "true");
    EXPECT_EQ(object["x"].text(), "null");
    EXPECT_EQ(object["l"].text(), R"([1,"b"])");
    EXPECT_EQ(object["o"].text(), R"({"k":2.5})");
    EXPECT_TRUE(object["absent"].isMissing());
    // Indexing into a string by key, or into an array past its end, gives a missing value instead
    // of failing.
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
        // Every case must leave parse with no value. The cases are empty input, a truncated
        // document, trailing bytes, a broken UTF-8 sequence, non-JSON literals or quotes, a NUL
        // byte after the value, a leading byte-order mark and HTML.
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
        // inner is assigned inside the scope, so reading it after root is destroyed requires a
        // view to keep the parsed data alive on its own.
        inner = root["a"];
    }
    EXPECT_EQ(inner["b"].stringValue(), "kept");
}

}  // namespace

namespace {

// Writes depth copies of open, then inner, then depth copies of close. For example, nested("[",
// "]", 2) is [[1]].
QByteArray nested(const char* open, const char* close, int depth, const char* inner = "1") {
    return QByteArray(open).repeated(depth) + inner + QByteArray(close).repeated(depth);
}

TEST(JsonValue, HostileTextsAreRefusedWithoutHarm) {
    // 340 zeros after the point put the first digit at about 1e-341, below the smallest double
    // (about 4.9e-324). The value must parse and round to 0.0.
    const QByteArray longFraction = "[0." + QByteArray(340, '0') + "12345678901234567]";
    // Each input is paired with the failure kind parse must report. Depth overruns and lone low
    // surrogates count as Unsafe. Truncation, a lone high surrogate, numbers beyond a double and
    // NUL bytes count as Malformed.
    const struct {
        const char* name;
        QByteArray bytes;
        JsonValue::ParseFailure failure;
    } cases[] = {
        // A lead byte at the very end: the UTF-8 check used to read and write past the buffer.
        {"truncated UTF-8 sequence", QByteArray("\"\xF3", 2), JsonValue::ParseFailure::Malformed},
        {"a million nested arrays", nested("[", "]", 1000000), JsonValue::ParseFailure::Unsafe},
        {"deeply nested objects", nested("{\"a\":", "}", 100000), JsonValue::ParseFailure::Unsafe},
        {"lone low surrogate", R"(["\udc00"])", JsonValue::ParseFailure::Unsafe},
        {"lone low surrogate in a key", R"({"\udfff":1})", JsonValue::ParseFailure::Unsafe},
        {"lone high surrogate", R"(["\ud800"])", JsonValue::ParseFailure::Malformed},
        {"number beyond a double", "[1e400]", JsonValue::ParseFailure::Malformed},
        {"integer beyond a double", "[" + QByteArray(400, '9') + "]", JsonValue::ParseFailure::Malformed},
        {"NUL between values", QByteArray("[1,\0 2]", 7), JsonValue::ParseFailure::Malformed},
        {"NUL after the value", QByteArray("[1]\0[2]", 7), JsonValue::ParseFailure::Malformed},
    };
    for (const auto& c : cases) {
        // failure starts as Malformed, so only the Unsafe cases show that parse wrote the
        // out-parameter. For the Malformed cases this check cannot tell a write from none.
        JsonValue::ParseFailure failure = JsonValue::ParseFailure::Malformed;
        EXPECT_FALSE(JsonValue::parse(c.bytes, &failure).has_value()) << c.name;
        EXPECT_EQ(failure, c.failure) << c.name;
    }
    // The long fraction used to crash the full-precision path; it is just below the smallest double.
    const JsonValue tiny = parsed(longFraction.constData());
    EXPECT_TRUE(tiny.at(0).isFraction());
    EXPECT_EQ(tiny.at(0).numberValue(), 0.0);
}

TEST(JsonValue, NestingUpTo256Levels) {
    for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"{\"k\":", "}"}}) {
        // Exactly kMaxDepth levels must parse and write back unchanged, and one more level must be
        // refused as Unsafe. Both arrays and objects are checked.
        const auto deepest = JsonValue::parse(nested(open, close, JsonValue::kMaxDepth));
        ASSERT_TRUE(deepest.has_value()) << open;
        EXPECT_EQ(deepest->toJson(), nested(open, close, JsonValue::kMaxDepth));
        JsonValue::ParseFailure failure = JsonValue::ParseFailure::Malformed;
        EXPECT_FALSE(JsonValue::parse(nested(open, close, JsonValue::kMaxDepth + 1), &failure).has_value());
        EXPECT_EQ(failure, JsonValue::ParseFailure::Unsafe);
    }
    // Depth counts open containers, not containers seen: a long flat list is fine.
    EXPECT_EQ(parsed(("[" + QByteArray("[],").repeated(10000) + "[]]").constData()).size(), 10001);
}

TEST(JsonValue, NumbersReadExactly) {
    const JsonValue numbers = parsed(
        "[0.1000000000000000055511151231257827,9007199254740993,-9223372036854775808,18446744073709551615,"
        "18446744073709551616,123456789012345678,-0,-0.0,1e-400,-1e-400,2.2250738585072011e-308,"
        "1.7976931348623157e308,5e-324]");
    // Each entry probes one rounding or range edge, from the exact decimal of 0.1 to the largest
    // double and the smallest subnormal.
    ASSERT_EQ(numbers.size(), 13);
    EXPECT_EQ(numbers.at(0).numberValue(), 0.1);
    // 2^53 + 1 has no exact double, so its text must come from the digits as written rather than
    // from a double.
    EXPECT_EQ(numbers.at(1).text(), "9007199254740993");
    EXPECT_EQ(numbers.at(2).integerValue(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(numbers.at(3).text(), "18446744073709551615");
    // 2^64 is one past the largest unsigned 64-bit value, so it is no longer an integer and falls
    // back to a fraction.
    EXPECT_TRUE(numbers.at(4).isFraction());
    EXPECT_EQ(numbers.at(4).numberValue(), 18446744073709551616.0);
    EXPECT_EQ(numbers.at(5).integerValue(), 123456789012345678);
    // -0 without a point stays an integer, while -0.0 is a fraction that keeps its sign bit.
    EXPECT_TRUE(numbers.at(6).isInteger());
    EXPECT_TRUE(numbers.at(7).isFraction());
    EXPECT_TRUE(std::signbit(numbers.at(7).numberValue()));
    // 1e-400 underflows to zero and is accepted, unlike 1e400, which is refused above. The
    // negative one keeps its sign.
    EXPECT_EQ(numbers.at(8).numberValue(), 0.0);
    EXPECT_TRUE(std::signbit(numbers.at(9).numberValue()));
    EXPECT_EQ(numbers.at(10).numberValue(), 2.2250738585072011e-308);
    EXPECT_EQ(numbers.at(11).numberValue(), std::numeric_limits<double>::max());
    EXPECT_EQ(numbers.at(12).numberValue(), std::numeric_limits<double>::denorm_min());
}

TEST(JsonValue, SurrogatePairsStayAccepted) {
    // The escaped pair must combine into the one character that the four UTF-8 bytes encode.
    EXPECT_EQ(parsed(R"(["\ud83d\ude00"])").at(0).stringValue(), QString::fromUtf8("\xF0\x9F\x98\x80"));
    // The character just below the surrogates, written raw beside an escape, is kept.
    EXPECT_EQ(parsed("[\"\xED\x9F\xBF\\u00e7\"]").at(0).stringValue(),
              QString::fromUtf8("\xED\x9F\xBF\xC3\xA7"));
}

}  // namespace
