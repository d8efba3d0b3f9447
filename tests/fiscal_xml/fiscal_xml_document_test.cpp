/*
 * Tests for FiscalXmlDocument's parse, parseBytes, parseUtf8 and parseOwnBytes entry points,
 * checking that each one refuses malformed text and reads valid text into a tree. The returned
 * value is tested for truth first, and only then is error() or the tree read. A parameter table
 * checks the refusals by Kind::Parse, a fixed "XML invalido: " prefix and a message fragment.
 * Separate tests check line and column positions, accepted edge cases, Latin-1 fallback, the tree
 * outliving the input and a depth limit. Offset sweeps then move each bad byte or tag across
 * 64-byte block ends, so checks that skip ahead in blocks still find it.
 */
#include "fiscal_xml/fiscal_xml_document.h"

#include <gtest/gtest.h>

#include "fiscal_xml/xml_reading.h"

using FiscalXml::FiscalXmlDocument;

namespace {

// One refusal case. name becomes the test's name through the lambda closing the instantiation, so
// each name must be unique and a valid identifier. messagePart is UTF-8 and only has to appear
// somewhere in the message.
struct RefusedCase {
    const char* name;
    QString text;
    const char* messagePart;
};

class RefusedXmlTest : public ::testing::TestWithParam<RefusedCase> {};

// ASSERT_FALSE stops the case before error() is read from a document that was accepted.
TEST_P(RefusedXmlTest, FailsWithAReadingError) {
    const RefusedCase& c = GetParam();
    const auto document = FiscalXmlDocument::parse(c.text);
    ASSERT_FALSE(document) << "accepted: " << qPrintable(c.text);
    EXPECT_EQ(document.error().kind, AppError::Kind::Parse);
    EXPECT_TRUE(document.error().message.startsWith(QStringLiteral("XML invalido: ")))
        << qPrintable(document.error().message);
    EXPECT_TRUE(document.error().message.contains(QString::fromUtf8(c.messagePart)))
        << qPrintable(document.error().message);
}

// The cases group by message: no root, several roots, text outside the root, repeated attribute,
// bad "&", bad character references, raw forbidden characters and bad nesting.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedXmlTest,
    ::testing::Values(
        RefusedCase{"Empty", QString(), "nao tem elemento raiz"},
        RefusedCase{"Blank", QStringLiteral("  \n "), "nao tem elemento raiz"},
        RefusedCase{"CommentOnly", QStringLiteral("<!-- x -->"), "nao tem elemento raiz"},
        RefusedCase{"TwoRoots", QStringLiteral("<a/><b/>"), "mais de um elemento raiz"},
        RefusedCase{"TwoRootsWithContent", QStringLiteral("<a><x/></a>\n<b>1</b>"),
                    "mais de um elemento raiz"},
        RefusedCase{"TextAfterRoot", QStringLiteral("<a/>tail"), "Texto fora do elemento raiz"},
        RefusedCase{"TextBeforeRoot", QStringLiteral("head<a/>"), "Texto fora do elemento raiz"},
        RefusedCase{"CdataBesideRoot", QStringLiteral("<a/><![CDATA[x]]>"), "Texto fora do elemento raiz"},
        RefusedCase{"RepeatedAttribute", QStringLiteral("<a x=\"1\" x=\"2\"/>"), "Atributo repetido \"x\""},
        RefusedCase{"RepeatedAttributeDeep", QStringLiteral("<a><b><c p:y='1' p:y='2'/></b></a>"),
                    "Atributo repetido"},
        RefusedCase{"BareAmpersand", QStringLiteral("<a>AT & T</a>"), "\"&\" sem entidade"},
        RefusedCase{"UndefinedEntity", QStringLiteral("<a>&foo;</a>"), "\"&\" sem entidade"},
        RefusedCase{"UnterminatedEntity", QStringLiteral("<a>&amp</a>"), "\"&\" sem entidade"},
        RefusedCase{"AmpersandInAttribute", QStringLiteral("<a x=\"R&D\"/>"), "\"&\" sem entidade"},
        RefusedCase{"ReferencedControl", QStringLiteral("<a>&#1;</a>"), "U+0001"},
        RefusedCase{"ReferencedHexControl", QStringLiteral("<a>&#x1F;</a>"), "U+001F"},
        RefusedCase{"ReferencedBeyondUnicode", QStringLiteral("<a>&#x110000;</a>"), "nao permitido"},
        RefusedCase{"ReferencedHuge", QStringLiteral("<a>&#99999999999999999999;</a>"), "nao permitido"},
        RefusedCase{"ReferenceWithoutDigits", QStringLiteral("<a>&#;</a>"), "malformada"},
        RefusedCase{"RawControl", QStringLiteral("<a>x\u0001y</a>"), "U+0001"},
        RefusedCase{"RawNonCharacter", QString::fromUtf8("<a>\xEF\xBF\xBE</a>"), "U+FFFE"},
        RefusedCase{"RawControlInComment", QStringLiteral("<a><!-- \u0002 --></a>"), "U+0002"},
        RefusedCase{"LoneSurrogate", QStringLiteral("<a>") + QChar(0xD800) + QStringLiteral("</a>"),
                    "surrogate"},
        RefusedCase{"Unclosed", QStringLiteral("<a><b></a>"), "Tag de fechamento"},
        // The checks skip plain ASCII runs and quote-free tags in strides: faults past them.
        RefusedCase{
            "RawControlAfterLongRun",
            QStringLiteral("<a><b>") + QString(37, QLatin1Char('x')) + QStringLiteral("\u0001</b></a>"),
            "U+0001"},
        RefusedCase{"RawNonCharacterAfterLongRun", QString::fromUtf8("<a>0123456789abcdef\xEF\xBF\xBF</a>"),
                    "U+FFFF"},
        RefusedCase{"BareAmpersandAfterLongText",
                    QStringLiteral("<a><b>") + QString(40, QLatin1Char('y')) + QStringLiteral(" & z</b></a>"),
                    "\"&\" sem entidade"},
        RefusedCase{"CdataEndInLongText",
                    QStringLiteral("<a>") + QString(21, QLatin1Char('t')) + QStringLiteral("]]></a>"),
                    "\"]]>\" fora"},
        RefusedCase{"LessThanInAttributeAfterQuotedGreater", QStringLiteral("<a x=\">\" y=\"<\"/>"),
                    "\"<\" em valor de atributo"},
        RefusedCase{"AmpersandInAttributeAfterQuotedGreater", QStringLiteral("<a x='>' y='&'/>"),
                    "\"&\" sem entidade"},
        RefusedCase{"NotXml", QStringLiteral("isto nao e xml"), "Texto fora do elemento raiz"},
        RefusedCase{"SecondByteOrderMark", QChar(0xFEFF) + QString(QChar(0xFEFF)) + QStringLiteral("<a/>"),
                    "Texto fora do elemento raiz"}),
    [](const auto& info) { return std::string(info.param.name); });

// Columns count from 1 on the line of the fault: in "  <b>AT & T</b>" the "&" is the ninth
// character, after two spaces, "<b>" and "AT ".
TEST(FiscalXmlDocumentTest, ErrorGivesLineAndColumn) {
    const auto document = FiscalXmlDocument::parse(QStringLiteral("<a>\n  <b>AT & T</b>\n</a>"));
    ASSERT_FALSE(document);
    EXPECT_TRUE(document.error().message.endsWith(QStringLiteral("(linha 2, coluna 9).")))
        << qPrintable(document.error().message);
}

// A repeated attribute is told at its element, and only of a document the parser reads
// whole: a malformed one keeps the parser's own error.
TEST(FiscalXmlDocumentTest, RepeatedAttributeIsToldAtItsElementAfterTheParserRead) {
    const auto repeated =
        FiscalXmlDocument::parse(QStringLiteral("<a>\n <b y='1'/><c x = \"1\" z='=' x='2'/>\n</a>"));
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error().message.toStdString(),
              "XML invalido: Atributo repetido \"x\" (linha 2, coluna 13).");
    // The repeated x and the unclosed b are both present here, but the message names the closing
    // tag.
    const auto malformed = FiscalXmlDocument::parse(QStringLiteral("<a><c x='1' x='2'/><b></a>"));
    ASSERT_FALSE(malformed);
    EXPECT_TRUE(malformed.error().message.contains(QStringLiteral("Tag de fechamento")))
        << qPrintable(malformed.error().message);
    // x and p:x count as different attributes, and "x=1" inside y's value is not read as a second
    // x.
    EXPECT_TRUE(FiscalXmlDocument::parse(QStringLiteral("<a x='1' y='x=1' p:x='2'/>")));
}

// A ">" inside a quoted value does not close the tag, and the value reads back whole as "1>0".
TEST(FiscalXmlDocumentTest, GreaterThanInsideAttributeValueIsFine) {
    const auto document = FiscalXmlDocument::parse(QStringLiteral("<a x=\"1>0\" y='>'><b>t ] u</b></a>"));
    ASSERT_TRUE(document) << qPrintable(document.error().message);
    EXPECT_STREQ(document->root().attribute("x").value(), "1>0");
    EXPECT_STREQ(document->root().child("b").text().get(), "t ] u");
}

TEST(FiscalXmlDocumentTest, AmpersandInsideCdataOrCommentIsFine) {
    // Each input must be accepted: "&" inside CDATA or a comment, the predefined and numeric
    // references, a leading byte order mark and a DOCTYPE declaring an entity.
    for (const QString& text :
         {QStringLiteral("<a><![CDATA[AT & T &foo;]]></a>"), QStringLiteral("<a><!-- R&D &#1 --></a>"),
          QStringLiteral("<?xml version=\"1.0\"?>\n<a x='&lt;&amp;&#65;&#x42;'>&quot;&apos;&gt;</a>\n"),
          QStringLiteral("<a title=\"x > y\">ok</a>"), QChar(0xFEFF) + QStringLiteral("<a/>"),
          QStringLiteral("<!DOCTYPE a [<!ENTITY e \"&amp;\">]><a/>")}) {
        const auto document = FiscalXmlDocument::parse(text);
        EXPECT_TRUE(document) << qPrintable(text) << " -> "
                              << qPrintable(document ? QString() : document.error().message);
    }
}

// "&#65;" gives A and "&#x42;" gives B, so the direct text is "A&B". The three x attributes differ
// only in prefix and do not clash.
TEST(FiscalXmlDocumentTest, ReferencesAreDecodedAndAttributesOfDifferentPrefixesDiffer) {
    const auto document =
        FiscalXmlDocument::parse(QStringLiteral("<a p:x='1' q:x='2' x='3'>&#65;&amp;&#x42;</a>"));
    ASSERT_TRUE(document) << qPrintable(document.error().message);
    EXPECT_EQ(FiscalXml::xmlDirectText(document->root()), QStringLiteral("A&B"));
}

// The bytes E7 E3 do not form valid UTF-8, so the input is read as Latin-1 and gives "Ação".
TEST(FiscalXmlDocumentTest, BytesAreReadAsLatin1WhenNotUtf8) {
    const auto document = FiscalXmlDocument::parseBytes(
        QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>A\xE7\xE3o</a>"));
    ASSERT_TRUE(document) << qPrintable(document.error().message);
    EXPECT_EQ(FiscalXml::xmlDirectText(document->root()), QStringLiteral("A\u00E7\u00E3o"));
}

// kept is a copy made inside the inner scope, where the parsed result goes away. Filling the
// caller's buffer afterwards must not change the decoded text the copy reads.
TEST(FiscalXmlDocumentTest, CallersBytesStayUnchangedAndTheTreeOutlivesThem) {
    QByteArray bytes("<a>x &amp; y</a>");
    const QByteArray before = bytes;
    std::optional<FiscalXmlDocument> kept;
    {
        auto document = FiscalXmlDocument::parseBytes(bytes);
        ASSERT_TRUE(document);
        kept = *document;
    }
    bytes.fill('z');
    EXPECT_EQ(FiscalXml::xmlDirectText(kept->root()), QStringLiteral("x & y"));
    EXPECT_EQ(before, QByteArray("<a>x &amp; y</a>"));
}

// 300 nested elements must be refused, so any depth limit the parser keeps lies below 300.
TEST(FiscalXmlDocumentTest, OverlyDeepNestingIsRefused) {
    QString deep;
    for (int i = 0; i < 300; ++i)
        deep += QStringLiteral("<a>");
    for (int i = 0; i < 300; ++i)
        deep += QStringLiteral("</a>");
    EXPECT_FALSE(FiscalXmlDocument::parse(deep));
}

}  // namespace

// Plain ASCII is passed over in blocks of 64 bytes: a bad byte is found at any offset, on
// either side of a block's end, whether the bytes come as UTF-8 or as bytes of a file.
TEST(FiscalXmlDocumentTest, BadCharacterIsFoundAtEveryOffsetOfAnAsciiRun) {
    // Offsets 0 to 149 put the bad bytes at every position of the 150-byte run, including both
    // sides of each 64-byte block end. The cases are controls, DEL followed by a control, a lone
    // lead byte, a stray continuation byte, 0xFF, an encoded surrogate and a non-character.
    for (int offset = 0; offset < 150; ++offset) {
        for (const char* bad :
             {"\x01", "\x1F", "\x7F\x01", "\xC3", "\x80", "\xFF", "\xED\xA0\x80", "\xEF\xBF\xBE"}) {
            QByteArray xml = "<a>" + QByteArray(150, 'x') + "</a>";
            // The 3 skips "<a>", so offset 0 inserts just before the first x.
            xml.insert(3 + offset, bad);
            EXPECT_FALSE(FiscalXmlDocument::parseUtf8(xml, FiscalXmlDocument::readingOptions))
                << offset << " " << bad;
        }
        // Tab, line ends and accented letters inside the run stay fine, also across a block's end.
        QByteArray fine = "<a>" + QByteArray(150, 'x') + "</a>";
        // Odd offsets add tab, CR and LF: CR LF becomes one LF, giving 150 + 2 = 152 characters.
        // Even offsets add ç (one QChar) and a four-byte emoji (two QChars), giving 150 + 3 = 153.
        fine.insert(3 + offset, offset % 2 ? "\t\r\n" : "\xC3\xA7\xF0\x9F\x98\x80");
        EXPECT_TRUE(FiscalXmlDocument::parseUtf8(fine, FiscalXmlDocument::readingOptions)) << offset;
        // parseOwnBytes must accept the same valid UTF-8 and, through its counted text, apply the
        // same line-end handling.
        const auto bytes = FiscalXmlDocument::parseOwnBytes(fine);
        ASSERT_TRUE(bytes) << offset;
        EXPECT_EQ(FiscalXml::xmlDirectText(bytes->root()).size(), offset % 2 ? 152 : 153)
            << offset;  // CR LF read as LF
        // A byte that is no UTF-8 makes the whole file Latin-1, wherever it lies.
        QByteArray latin1 = "<a>" + QByteArray(150, 'x') + "</a>";
        // The lone E7 followed by "x" is not UTF-8, so the whole file is read as Latin-1 and holds
        // exactly one U+00E7.
        latin1.insert(3 + offset, "\xE7");
        const auto read = FiscalXmlDocument::parseOwnBytes(latin1);
        ASSERT_TRUE(read) << offset;
        EXPECT_EQ(FiscalXml::xmlDirectText(read->root()).count(QChar(0xE7)), 1) << offset;
    }
}

// Text, tags and attribute values are skipped in blocks of 64 bytes up to what matters: a
// bare "&", a "<" in a value or "]]>" is found at any offset, on either side of a block's
// end, a quote of the other kind is not taken for the end of a value.
TEST(FiscalXmlDocumentTest, MarkupChecksFindTheirByteAtEveryOffset) {
    // Each probe is placed after offset x bytes and followed by 140 - offset y bytes, so the total
    // length stays fixed while the probe moves.
    for (int offset = 0; offset < 140; ++offset) {
        const QByteArray pad(offset, 'x'), rest(140 - offset, 'y');
        const auto parses = [](const QByteArray& xml) {
            return FiscalXmlDocument::parseUtf8(xml, FiscalXmlDocument::readingOptions).has_value();
        };
        EXPECT_FALSE(parses("<a><b>" + pad + "&" + rest + "</b></a>")) << offset;
        EXPECT_FALSE(parses("<a><b>" + pad + "]]>" + rest + "</b></a>")) << offset;
        // A "<" inside a double-quoted value must be found wherever it falls.
        EXPECT_FALSE(parses("<a><b v=\"" + pad + "<" + rest + "\"/></a>")) << offset;
        // "&x;" names no defined entity, so it is refused inside a single-quoted value as well.
        EXPECT_FALSE(parses("<a><b v='" + pad + "&x;" + rest + "'/></a>")) << offset;
        // A double quote inside a single-quoted value, and a single quote inside a double-quoted
        // one, must not end the value. A lone "]" and "&amp;" in text are also accepted.
        EXPECT_TRUE(parses("<a><b v='" + pad + "\">" + rest + "' w=\"" + pad + "'\"/>" + pad + "&amp;]" +
                           rest + "</a>"))
            << offset;
    }
}

// Tags are followed from one markup byte to the next: the nesting, the single root and
// repeated attributes are told with the same place wherever the tag falls in a block.
TEST(FiscalXmlDocumentTest, TagChecksHoldAtEveryOffset) {
    // Gives an empty string when the document is accepted, so an expected empty message means
    // success.
    const auto message = [](const QByteArray& xml) {
        const auto document = FiscalXmlDocument::parseUtf8(xml, FiscalXmlDocument::readingOptions);
        return document ? std::string() : document.error().message.toStdString();
    };
    const auto told = [](const char* what, int column) {
        return QStringLiteral("XML invalido: %1 (linha 1, coluna %2).")
            .arg(QString::fromUtf8(what))
            .arg(column)
            .toStdString();
    };
    for (int offset = 0; offset < 140; ++offset) {
        const QByteArray pad(offset, 'x'), blanks(offset, ' ');
        // "<a>" (3) plus the padding plus "</a>" (4) puts the second root's "<" at column offset +
        // 8.
        EXPECT_EQ(message("<a>" + pad + "</a><b/>"), told("O XML tem mais de um elemento raiz", offset + 8))
            << offset;
        // Blanks before the attributes do not move the position, which stays at the element name,
        // column 8 after "<root><".
        EXPECT_EQ(message("<root><a" + blanks + " x='1' x='2'/></root>"), told("Atributo repetido \"x\"", 8))
            << offset;
        // "<a>", the padding and "<b>t</b></a>" (12 characters) put the trailing x at column
        // offset + 16.
        EXPECT_EQ(message("<a>" + pad + "<b>t</b></a>x"), told("Texto fora do elemento raiz", offset + 16))
            << offset;
        // Padding inside the tag before "/>" and padding within nested tags must still be
        // accepted.
        EXPECT_EQ(message("<a>" + pad + "<b/><c></c><d " + blanks + "/></a>"), "") << offset;
        EXPECT_EQ(message("<a>" + pad + "<b x='" + pad + "'>" + pad + "</b></a>"), "") << offset;
    }
}
