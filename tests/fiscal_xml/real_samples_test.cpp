// Every real NF-e / NFC-e / event sample of the shared test data is read end to end.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "fiscal_xml/fiscal_xml_document.h"
#include "fiscal_xml/xml_bytes.h"
#include "fiscal_xml/xml_reading.h"
#include "fiscal_xml/xml_records.h"
#include "real_nfe_samples.h"

using namespace FiscalXml;

namespace {

// Counts det elements at every depth, including det nested inside det, giving a count independent
// of extractXmlItems to compare against. Non-element nodes are skipped, and the name match is
// exact, so a prefixed "n:det" is not counted.
int countDetElements(const pugi::xml_node& node) {
    int count = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (QByteArray(child.name()) == "det")
            ++count;
        count += countDetElements(child);
    }
    return count;
}

TEST(RealSamplesTest, EverySampleDecodesParsesAndYieldsItsRecords) {
    const QStringList files = realSampleNames();
    // Requiring at least 40 samples keeps an empty or wrong folder from letting the loop pass with
    // nothing checked.
    ASSERT_GE(files.size(), 40) << "samples missing from " << qPrintable(realSamplesFolder());
    int withItems = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = realSampleBytes(name);
        const QString text = decodeXmlBytes(bytes);
        // A U+FFFD in the decoded text would mean bytes were lost while decoding.
        EXPECT_FALSE(text.contains(QChar(0xFFFD)));
        const auto fromText = FiscalXmlDocument::parse(text);
        ASSERT_TRUE(fromText) << qPrintable(fromText.error().message);
        // The text entry point and the byte entry point must each accept every sample.
        const auto fromBytes = FiscalXmlDocument::parseBytes(bytes);
        ASSERT_TRUE(fromBytes) << qPrintable(fromBytes.error().message);

        const pugi::xml_node root = fromText->root();
        std::vector<XmlNodeInfo> nodes;
        // The root path is the root's local name, at depth 0.
        collectXmlNodes(root, xmlLocalName(root), 0, nodes);
        ASSERT_FALSE(nodes.empty());
        // Every node's text is its subtree as the XML writer prints it, raw.
        for (const XmlNodeInfo& node : nodes) {
            // Each node's xml() must match xmlCompactText of its element exactly.
            ASSERT_EQ(node.xml(), xmlCompactText(node.element)) << qPrintable(node.path);
        }
        const auto items = extractXmlItems(root, nodes);
        // The number of items must match the number of det elements found by the independent
        // count.
        EXPECT_EQ(static_cast<int>(items.size()), countDetElements(root));
        for (const XmlItemInfo& item : items) {
            EXPECT_EQ(nodes[item.nodeIndex].name, QStringLiteral("det"));
            EXPECT_FALSE(item.number.isEmpty());
        }
        const auto totals = extractXmlTotals(root, items);
        for (const XmlTotalInfo& total : totals)
            EXPECT_TRUE(total.value.startsWith(QStringLiteral("R$ ")));
        if (!items.empty()) {
            ++withItems;
            // Any sample with items must also give at least one total.
            EXPECT_FALSE(totals.empty());
        }
        const QString formatted = compactFormattedXml(text);
        EXPECT_FALSE(formatted.contains(QStringLiteral("\n\n")));
        EXPECT_TRUE(formatted.startsWith(QLatin1Char('<')));
    }
    // At least 30 samples must carry items, so the item and total checks run on real data.
    EXPECT_GE(withItems, 30);
}

TEST(RealSamplesTest, TheSampleWithAByteOrderMarkLosesExactlyThatMark) {
    int marked = 0;
    for (const QString& name : realSampleNames()) {
        const QByteArray bytes = realSampleBytes(name);
        // EF BB BF is the UTF-8 byte order mark. Samples without it are skipped.
        if (!bytes.startsWith("\xEF\xBB\xBF"))
            continue;
        ++marked;
        const QString text = decodeXmlBytes(bytes);
        // The decoded text must equal the UTF-8 reading of everything after the three mark bytes,
        // so nothing besides the mark is lost.
        EXPECT_EQ(text, QString::fromUtf8(bytes.mid(3))) << qPrintable(name);
        EXPECT_TRUE(text.startsWith(QLatin1Char('<'))) << qPrintable(name);
    }
    // Exactly one sample in the shared data carries the mark. Adding another sample with a mark
    // changes this count.
    EXPECT_EQ(marked, 1);
}

}  // namespace
