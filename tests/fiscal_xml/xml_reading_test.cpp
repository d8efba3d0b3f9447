/*
 * Checks the xml_reading helpers on small parsed documents. It covers how an element's direct text
 * is gathered, lookups of children, paths and attributes by local or qualified name, number
 * parsing and money and quantity formatting, and the compact and formatted XML printers. Documents
 * come from parsed, which records a parse failure before returning the document.
 */
#include "fiscal_xml/xml_reading.h"

#include <gtest/gtest.h>

#include "fiscal_xml/fiscal_xml_document.h"

using namespace FiscalXml;

namespace {

// A parse error is recorded as a test failure with the parser's message, so a broken fixture shows
// why.
FiscalXmlDocument parsed(const QString& text) {
    auto document = FiscalXmlDocument::parse(text);
    if (!document)
        ADD_FAILURE() << qPrintable(document.error().message);
    return *document;
}

TEST(XmlReadingTest, DirectTextTakesOwnTextNodesOnly) {
    const FiscalXmlDocument document = parsed(QStringLiteral(
        "<r><split> x <!-- note --> y </split><cdata><![CDATA[only]]></cdata><mixed>x<c>inner</c>z</mixed>"
        "<blank>   </blank><ref>AT&amp;T</ref></r>"));
    const pugi::xml_node root = document.root();
    // Only the element's own text nodes count. Each is trimmed and they are joined by one space,
    // so " x ", the comment and " y " give "x y".
    EXPECT_EQ(xmlDirectChildText(root, "split"), QStringLiteral("x y"));
    // CDATA content is not taken as direct text, and whitespace-only text gives an empty string.
    EXPECT_EQ(xmlDirectChildText(root, "cdata"), QString());
    EXPECT_EQ(xmlDirectChildText(root, "mixed"), QStringLiteral("x z"));
    EXPECT_EQ(xmlDirectChildText(root, "blank"), QString());
    // The entity is decoded, so "AT&amp;T" reads as "AT&T".
    EXPECT_EQ(xmlDirectChildText(root, "ref"), QStringLiteral("AT&T"));
    // A null node gives an empty string rather than failing.
    EXPECT_EQ(xmlDirectText(pugi::xml_node()), QString());
}

TEST(XmlReadingTest, LookupsByLocalOrQualifiedName) {
    const FiscalXmlDocument document = parsed(QStringLiteral(
        "<n:r xmlns:n='urn:x'><n:prod><n:cProd>7</n:cProd></n:prod><x:nItem/><det nItem=' 4 ' n:other='z'/>"
        "<deep><n:ICMSTot/><ICMSTot><vNF>1</vNF></ICMSTot></deep></n:r>"));
    const pugi::xml_node root = document.root();
    EXPECT_EQ(xmlChildPathText(root, {"prod", "cProd"}), QStringLiteral("7"));
    // A path step may be written with the local or the prefixed name, and both reach the same
    // element.
    EXPECT_EQ(xmlChildPathText(root, {"n:prod", "n:cProd"}), QStringLiteral("7"));
    EXPECT_EQ(xmlChildPathText(root, {"prod", "missing"}), QString());
    EXPECT_EQ(xmlChildPathText(root, {"missing", "cProd"}), QString());
    const pugi::xml_node det = xmlDirectChild(root, "det");
    // Attribute values are trimmed, so " 4 " gives "4".
    EXPECT_EQ(xmlAttribute(det, "nItem"), QStringLiteral("4"));
    // The prefixed attribute n:other is found by its local name.
    EXPECT_EQ(xmlAttribute(det, "other"), QStringLiteral("z"));
    EXPECT_EQ(xmlAttribute(det, "absent"), QString());
    // A null parent gives a null child.
    EXPECT_FALSE(xmlDirectChild(pugi::xml_node(), "det"));
    // The descendant search takes the qualified name only: the prefixed ICMSTot is skipped.
    const pugi::xml_node total = xmlFirstDescendant(root, "ICMSTot");
    ASSERT_TRUE(total);
    EXPECT_EQ(xmlDirectChildText(total, "vNF"), QStringLiteral("1"));
}

// number is parseXmlNumber's result, money is xmlMoneyValue's and quantity is xmlNumberText's, all
// for the same text.
struct NumberCase {
    const char* text;
    double number;
    const char* money;
    const char* quantity;
};

TEST(XmlReadingTest, NumbersMoneyAndQuantities) {
    // A dot followed by exactly three digits with no comma reads as a decimal point: "1.234" gives
    // 1.234 and money "R$ 1,23". With a comma last, dots are thousands separators: "1.234,50"
    // gives 1234.5. Unreadable text, nan, infinities, hex and overflow give 0, and quantity keeps
    // the text as written. A zero keeps its written form ("0" stays "0"). Blank input gives empty
    // money and quantity, not "R$ 0,00".
    const NumberCase cases[] = {
        {"1234.5", 1234.5, "R$ 1.234,50", "1234.5000"},
        {"1.234,50", 1234.5, "R$ 1.234,50", "1234.5000"},
        {"R$ 1.234,50", 1234.5, "R$ 1.234,50", "1234.5000"},
        {"1.234", 1.234, "R$ 1,23", "1.2340"},
        {"1.234.56", 0, "R$ 0,00", "1.234.56"},
        {"3", 3, "R$ 3,00", "3.0000"},
        {"1,5", 1.5, "R$ 1,50", "1.5000"},
        {"2.0000", 2, "R$ 2,00", "2.0000"},
        {"0", 0, "R$ 0,00", "0"},
        {"0.0000", 0, "R$ 0,00", "0.0000"},
        {"abc", 0, "R$ 0,00", "abc"},
        {" -2.5e1 ", -25, "R$ -25,00", "-25.0000"},
        {"+7", 7, "R$ 7,00", "7.0000"},
        {".5", 0.5, "R$ 0,50", "0.5000"},
        {"nan", 0, "R$ 0,00", "nan"},
        {"inf", 0, "R$ 0,00", "inf"},
        {"-infinity", 0, "R$ 0,00", "-infinity"},
        {"0x1A", 0, "R$ 0,00", "0x1A"},
        {"1e400", 0, "R$ 0,00", "1e400"},
        {"1e", 0, "R$ 0,00", "1e"},
        {"1 000", 0, "R$ 0,00", "1 000"},
        {"", 0, "", ""},
        {"   ", 0, "", ""},
    };
    for (const NumberCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_DOUBLE_EQ(parseXmlNumber(text), c.number) << c.text;
        EXPECT_EQ(xmlMoneyValue(text), QString::fromUtf8(c.money)) << c.text;
        EXPECT_EQ(xmlNumberText(text), QString::fromUtf8(c.quantity)) << c.text;
    }
}

// Plain forms are read as they are, others cleaned first: both give the same values.
TEST(XmlReadingTest, PlainNumbersReadLikeCleanedOnes) {
    const struct {
        const char* text;
        double number;
    } cases[] = {
        {"-2.5e1", -25},
        {" -2.5e1", -25},
        {"5.", 5},
        {"+.5", 0.5},
        {"-0", 0},
        {"1.2.3", 0},
        {"+", 0},
        {"-", 0},
        {"+-1", 0},
        {"e5", 0},
        {"1e+2", 100},
        {"1E-2", 0.01},
        {"1e4000", 0},
        {"12,5", 12.5},
        {"R$12.5", 12.5},
        {"0012.50", 12.5},
        {"1.5\u00A0", 1.5},
        {"\u0661", 0},
        {"123456789012345678901234567890123456789012345", 123456789012345678901234567890123456789012345.0},
    };
    // Overflow "1e4000", the non-ASCII digit and malformed signs or exponents all give 0. A
    // trailing no-break space is trimmed, the "R$" prefix and leading zeros are ignored, and a
    // 45-digit integer still reads as a double.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(parseXmlNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

TEST(XmlReadingTest, CompactFormattedXmlIndentsWithoutBlankLines) {
    const QString formatted = compactFormattedXml(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a x=\"1\"><b>t</b>\n\n   <c><d/></c></a>"));
    // Each element goes on its own line with two spaces per level. The blank lines between b and c
    // are dropped, and an empty element is written "<d />".
    EXPECT_EQ(formatted,
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a x=\"1\">\n  <b>t</b>\n  <c>\n"
                             "    <d />\n  </c>\n</a>"));
    // Text that does not parse comes back only trimmed.
    EXPECT_EQ(compactFormattedXml(QStringLiteral("  not xml <a>  \n")), QStringLiteral("not xml <a>"));
}

TEST(XmlReadingTest, CompactTextKeepsTheSubtreeAsParsed) {
    const FiscalXmlDocument document = parsed(QStringLiteral("<a><b x=\"1\">\n  <c>t &amp; u</c>\n</b></a>"));
    // Whitespace inside the subtree and the escaped "&amp;" are kept as parsed, not reformatted.
    EXPECT_EQ(xmlCompactText(xmlDirectChild(document.root(), "b")),
              QStringLiteral("<b x=\"1\">\n  <c>t &amp; u</c>\n</b>"));
}

}  // namespace
