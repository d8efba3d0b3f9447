/*
 * Checks decodeXmlBytes against a table of byte strings. Valid UTF-8 is read as UTF-8, anything
 * else falls back to Latin-1 byte by byte, only one leading byte order mark is dropped, and U+FFFD
 * never appears. The same table checks xmlBytesAsUtf8: its output is decoded with a decoder that
 * keeps an initial mark as U+FEFF, so a leading mark it failed to drop would show in the
 * comparison.
 */
#include "fiscal_xml/xml_bytes.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

using FiscalXml::decodeXmlBytes;
using FiscalXml::xmlBytesAsUtf8;

namespace {

// name also becomes the instantiated test's suffix through the naming lambda, so it must be unique
// and usable in a test name.
struct DecodeCase {
    const char* name;
    QByteArray bytes;
    QString expected;
};

class DecodeXmlBytesTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeXmlBytesTest, GivesTheTextAndNeverAReplacementCharacter) {
    const DecodeCase& c = GetParam();
    const QString text = decodeXmlBytes(c.bytes);
    EXPECT_EQ(text, c.expected) << qPrintable(text);
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    // The parser's bytes follow the same rule.
    QStringDecoder keepingMarks(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    EXPECT_EQ(QString(keepingMarks.decode(xmlBytesAsUtf8(c.bytes))), c.expected);
}

// U+FEFF expected in the text when a second leading mark or an inner mark must survive.
const QString bom(QChar(0xFEFF));

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeXmlBytesTest,
    ::testing::Values(
        DecodeCase{"Utf8", QByteArray("A\xC3\xA7\xC3\xA3o"), QStringLiteral("A\u00E7\u00E3o")},
        DecodeCase{"Latin1", QByteArray("A\xE7\xE3o"), QStringLiteral("A\u00E7\u00E3o")},
        DecodeCase{"Latin1Xml",
                   QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>A\xE7\xE3o</a>"),
                   QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>A\u00E7\u00E3o</a>")},
        DecodeCase{"LeadingBomRemoved", QByteArray("\xEF\xBB\xBF<a/>"), QStringLiteral("<a/>")},
        DecodeCase{"OnlyTheLeadingBom", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF<a/>"),
                   bom + QStringLiteral("<a/>")},
        DecodeCase{"LaterBomStays", QByteArray("<a>x\xEF\xBB\xBFy</a>"),
                   QStringLiteral("<a>x") + bom + QStringLiteral("y</a>")},
        DecodeCase{"Empty", QByteArray(), QString()},
        // An encoded surrogate is not valid UTF-8: read as Latin-1, byte by byte.
        DecodeCase{"EncodedSurrogate", QByteArray("\xED\xA0\x80"), QStringLiteral("\u00ED\u00A0\u0080")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
