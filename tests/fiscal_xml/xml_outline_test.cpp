// The outline read straight from plainly written bytes against the one taken from the
// parser's tree, and what the plain reading leaves to the parser.

#include <gtest/gtest.h>

#include "fiscal_xml/fiscal_xml_document.h"
#include "fiscal_xml/xml_outline.h"
#include "real_nfe_samples.h"

using namespace FiscalXml;

namespace {

std::string_view viewOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Both outlines element by element: names, subtrees and own texts, plain or not.
void expectSameOutline(const QByteArray& bytes) {
    const auto plain = XmlOutline::ofPlainBytes(viewOf(bytes));
    ASSERT_TRUE(plain) << bytes.constData();
    const auto document = FiscalXmlDocument::parseBytes(bytes);
    ASSERT_TRUE(document) << qPrintable(document.error().message);
    const XmlOutline tree = XmlOutline::ofTree(document->root());
    ASSERT_EQ(plain->size(), tree.size());
    for (int e = 0; e < tree.size(); ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(plain->name(e), tree.name(e));
        EXPECT_EQ(plain->localName(e), tree.localName(e));
        EXPECT_EQ(plain->end(e), tree.end(e));
        EXPECT_EQ(plain->ownText(e), tree.ownText(e));
        // The plain text the bytes give is the tree's (texts still to decode give none).
        const auto fromBytes = plain->plainOwnText(e);
        const auto fromTree = tree.plainOwnText(e);
        if (fromBytes) {
            ASSERT_TRUE(fromTree);
            EXPECT_EQ(*fromBytes, *fromTree);
        }
    }
}

TEST(XmlOutlineTest, PlainBytesGiveTheTreesOutline) {
    const char* cases[] = {
        "<a>x</a>",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a v='1' w=\"2\">\n <b>  1.50 </b><c/><d "
        "/>\n</a>\n",
        "<a>one<b>two</b>three<!-- note --><![CDATA[kept apart]]>four</a>",
        "<a>A &amp; B &lt;&gt;&quot;&apos; &#65;&#x42;&#xE7;</a>",
        "<a>line\r\nnext\rlast &#13;</a>",
        "<n:a xmlns:n='u'><n:b>1</n:b><c:d xmlns:c='v'>2</c:d></n:a>",
        "<a>\xC3\xA7\xC3\xA3o \xE2\x80\x83</a>",
        "<a><b><c><d>deep</d></c></b><e>after</e></a>",
        "<a x='&amp;' y=\"a>b\">t</a>",
        "<a>   </a>",
        "<a>\t1\t</a>",
        "<r><n:>1</n:><b>2</b></r>",  // a name with nothing after its colon
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        expectSameOutline(QByteArray(xml));
    }
}

TEST(XmlOutlineTest, EverySampleReadsPlainlyAsTheParserReadsIt) {
    const QStringList files = realSampleNames();
    ASSERT_GE(files.size(), 40) << "samples missing from " << qPrintable(realSamplesFolder());
    int plain = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = realSampleBytes(name);
        if (!XmlOutline::ofPlainBytes(viewOf(bytes)))
            continue;
        ++plain;
        expectSameOutline(bytes);
    }
    // Most samples are written plainly: the plain reading is the usual one.
    EXPECT_GE(plain, files.size() / 2);
}

// Anything the parser or the reading's checks refuse, the plain reading refuses too; so do
// forms it leaves to the parser.
TEST(XmlOutlineTest, WhatThePlainReadingLeavesToTheParser) {
    const struct {
        const char* xml;
        bool parserTakesIt;
    } cases[] = {
        {"<a><b></a>", false},
        {"<a></b>", false},
        {"<a>x", false},
        {"<a/><b/>", false},
        {"x<a/>", false},
        {"<a>&bogus;</a>", false},
        {"<a>]]></a>", false},
        {"<a><!-- a -- b --></a>", false},
        {"<a b='1' b='2'/>", false},
        {"<a b='<'/>", false},
        {"<a b=1/>", false},
        {"<a b='1'c='2'/>", false},
        {"< a/>", false},
        {"<1a/>", false},
        {"<a>\x01</a>", false},
        {"<a>\xC3</a>", true},  // Latin-1 to the parser
        {" <?xml version='1.0'?><a/>", false},
        {"<!DOCTYPE a><a/>", true},
        {"<a><?pi x?></a>", true},
        {"<a></a >", true},
        {"<a b = '1'/>", true},
        {"<\xC3\xA7/>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const QByteArray bytes(c.xml);
        EXPECT_EQ(FiscalXmlDocument::parseBytes(bytes).has_value(), c.parserTakesIt);
        EXPECT_FALSE(XmlOutline::ofPlainBytes(viewOf(bytes)));
    }
}

// Local names come from knowing whether any name has a prefix: a prefixed name is noticed
// wherever it falls, and colons in texts, attribute names and values, comments and CDATA
// leave the names whole.
TEST(XmlOutlineTest, PrefixedNamesAreNoticedAtEveryOffset) {
    for (int offset = 0; offset < 140; ++offset) {
        const QByteArray pad(offset, 'x');
        const auto localOfLast = [](const QByteArray& xml) {
            const auto outline = XmlOutline::ofPlainBytes(viewOf(xml));
            EXPECT_TRUE(outline) << xml.constData();
            return outline ? std::string(outline->localName(outline->size() - 1)) : std::string();
        };
        EXPECT_EQ(localOfLast("<a>" + pad + "<n:b/></a>"), "b") << offset;
        EXPECT_EQ(localOfLast("<a>" + pad + "<b></b><n:c xmlns:n='u'>1</n:c></a>"), "c") << offset;
        EXPECT_EQ(localOfLast("<a><y" + pad + ":b/></a>"), "b") << offset;
        EXPECT_EQ(localOfLast("<a t='http://x:1' xmlns:n='u'>" + QByteArray(offset, ' ') +
                              "10:20:30<!-- a:b --><![CDATA[x:y]]><b/></a>"),
                  "b")
            << offset;
    }
}

TEST(XmlOutlineTest, LookupsByName) {
    const QByteArray bytes("<r><x:a xmlns:x='u'><b>1</b></x:a><a><c>2</c><c>3</c></a><b>4</b></r>");
    const auto outline = XmlOutline::ofPlainBytes(viewOf(bytes));
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->childNamed(0, "a"), 1);   // by local name
    EXPECT_EQ(outline->childNamed(3, "c"), 4);   // the first
    EXPECT_EQ(outline->childNamed(0, "c"), -1);  // children only
    EXPECT_EQ(outline->childNamed(-1, "a"), -1);
    EXPECT_EQ(outline->firstDescendantNamed(0, "b"), 2);   // in document order
    EXPECT_EQ(outline->firstDescendantNamed(0, "a"), 3);   // by qualified name
    EXPECT_EQ(outline->firstDescendantNamed(3, "b"), -1);  // below the element only
    EXPECT_EQ(outline->end(3), 6);

    const QByteArray emptyLocal("<r><n:>1</n:><b>2</b></r>");
    const auto withEmptyLocal = XmlOutline::ofPlainBytes(viewOf(emptyLocal));
    ASSERT_TRUE(withEmptyLocal);
    EXPECT_EQ(withEmptyLocal->childNamed(0, "b"), 2);
}

}  // namespace
