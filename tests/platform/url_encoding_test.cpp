/*
 * Checks the URL helpers: encodeUriComponent keeps only ASCII letters, digits and the marks
 * -_.!~*'() and percent-encodes the rest as UTF-8 bytes, encodeQuery joins pairs in the caller's
 * order, and bodyTextDecoder picks a decoder from a Content-Type header.
 */
#include "platform/http/url_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlEncoding, UriComponentKeepsOnlyTheUnreservedCharacters) {
    EXPECT_EQ(encodeUriComponent("a/b c"), "a%2Fb%20c");
    EXPECT_EQ(encodeUriComponent("AZaz09-_.!~*'()"), "AZaz09-_.!~*'()");
    // ç is two UTF-8 bytes, so it becomes two escapes.
    EXPECT_EQ(encodeUriComponent(QString::fromUtf8("ç+?#&")), "%C3%A7%2B%3F%23%26");
}

TEST(UrlEncoding, QueryKeepsTheCallersOrderAndEncodesPlus) {
    const QueryItems items = {{"q", "a+b c&d=e"}, {"date_from", "2025-03-01"}, {"x y", ""}};
    // '+' becomes %2B and a blank %20, never '+', and an empty value still keeps its '='.
    EXPECT_EQ(encodeQuery(items), "q=a%2Bb%20c%26d%3De&date_from=2025-03-01&x%20y=");
}

QString decodeBodyText(const QByteArray& body, const QByteArray& contentType) {
    QStringDecoder decoder = bodyTextDecoder(contentType);
    return decoder.decode(body);
}

TEST(UrlEncoding, BodyTextFollowsTheCharset) {
    const QByteArray latin = "a\xE7\xE3o";  // "ação" in Latin-1
    EXPECT_EQ(decodeBodyText(latin, "text/html"), QString::fromUtf8("ação"));
    EXPECT_EQ(decodeBodyText(latin, "text/html; charset=ISO-8859-1"), QString::fromUtf8("ação"));
    EXPECT_EQ(decodeBodyText("a\xC3\xA7\xC3\xA3o", "application/json"), QString::fromUtf8("ação"));
    EXPECT_EQ(decodeBodyText("a\xC3\xA7\xC3\xA3o", "text/plain; charset=\"utf-8\""),
              QString::fromUtf8("ação"));
    // An unknown charset does not fail: the Latin-1 bytes decode to the same text as with
    // text/html and no charset, while application/json without one is read as UTF-8.
    EXPECT_EQ(decodeBodyText(latin, "text/plain; charset=no-such-charset"), QString::fromUtf8("ação"));
}

}  // namespace
