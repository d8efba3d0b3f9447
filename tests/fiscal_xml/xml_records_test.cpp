/*
 * Checks how xml_records turns a parsed document into records. collectXmlNodes lists elements in
 * pre-order with path, depth, parent, group, colour, fields and preview. extractXmlItems reads
 * each unprefixed det into an item using that node list. extractXmlTotals reads ICMSTot or falls
 * back to the sum of the items. Most tests share the twoItems document, building the node list
 * with nodesOf before extracting items, and items before totals. Node search and item matching are
 * checked last, including offsets in one shared text that must survive wide characters.
 */
#include "fiscal_xml/xml_records.h"

#include <gtest/gtest.h>

#include "fiscal_xml/fiscal_xml_document.h"
#include "fiscal_xml/xml_reading.h"

using namespace FiscalXml;

namespace {

// A parse error is recorded with the parser's message, so a broken fixture shows why.
FiscalXmlDocument parsed(const QString& text) {
    auto document = FiscalXmlDocument::parse(text);
    if (!document)
        ADD_FAILURE() << qPrintable(document.error().message);
    return *document;
}

// rootPath is the first path segment for every node, and the root is given depth 0.
std::vector<XmlNodeInfo> nodesOf(const FiscalXmlDocument& document, const QString& rootPath) {
    std::vector<XmlNodeInfo> nodes;
    collectXmlNodes(document.root(), rootPath, 0, nodes);
    return nodes;
}

// Linear search by exact path. Returns nullptr when no node has that path.
const XmlNodeInfo* nodeAt(const std::vector<XmlNodeInfo>& nodes, const QString& path) {
    for (const XmlNodeInfo& node : nodes) {
        if (node.path == path)
            return &node;
    }
    return nullptr;
}

// The second det exercises fallbacks: a blank nItem, a comma-formatted vDesc, no NCM, and an
// impostoDevol block in place of imposto.
const QString twoItems = QStringLiteral(
    "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe><infNFe Id=\"NFe1\">"
    "<ide><cUF>35</cUF></ide>"
    "<emit><CNPJ>123</CNPJ><xNome>ACME</xNome><xFant>ACME</xFant><IE>9</IE><enderEmit><xLgr>Rua</xLgr></"
    "enderEmit></emit>"
    "<det nItem=\"1\"><prod><cProd>A1</cProd><xProd>Agua mineral</xProd><NCM>22011000</NCM><CFOP>5102</CFOP>"
    "<uCom>UN</uCom><qCom>3</qCom><vUnCom>2.5</vUnCom><vProd>7.50</vProd></prod>"
    "<imposto><ICMS><ICMS00><CST>00</CST></ICMS00></ICMS></imposto></det>"
    "<det nItem=\" \"><prod><cProd>B2</cProd><xProd>Refrigerante "
    "cola</xProd><qCom>1,5</qCom><vProd>1234.5</vProd>"
    "<vDesc>1.234,50</vDesc></prod><infAdProd>lote 7</infAdProd>"
    "<impostoDevol><pDevol>100</pDevol><IPI><vIPIDevol>1.00</vIPIDevol></IPI></impostoDevol></det>"
    "<total><ICMSTot><vBC>0</vBC><vICMS>18</vICMS><vNF>100</vNF></ICMSTot></total>"
    "<pag><detPag><vPag>100</vPag></detPag></pag>"
    "</infNFe></NFe><protNFe><infProt><nProt>1</nProt></infProt></protNFe></nfeProc>");

TEST(XmlRecordsTest, NodesInPreOrderWithPathsDepthsAndParents) {
    const FiscalXmlDocument document = parsed(twoItems);
    const auto nodes = nodesOf(document, QStringLiteral("nfeProc"));
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes[0].path, QStringLiteral("nfeProc"));
    EXPECT_FALSE(nodes[0].parentIndex.has_value());
    // A node outside every named block falls into the "Documento" group.
    EXPECT_EQ(nodes[0].group, QStringLiteral("Documento"));
    EXPECT_EQ(nodes[0].color, 0xFF94A3B8u);
    // Invariants checked for every node: index equals position, each parent comes before its
    // child, and depth is the parent's plus one.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].index, static_cast<int>(i));
        if (i > 0) {
            ASSERT_TRUE(nodes[i].parentIndex.has_value());
            EXPECT_LT(*nodes[i].parentIndex, static_cast<int>(i));
            EXPECT_EQ(nodes[i].depth, nodes[*nodes[i].parentIndex].depth + 1);
        }
    }
    // Repeated siblings get a 1-based "[n]" suffix. A single child gets none, so emit[1] and a
    // bare det must not appear.
    for (const char* path : {"nfeProc/NFe", "nfeProc/NFe/infNFe/ide", "nfeProc/NFe/infNFe/emit",
                             "nfeProc/NFe/infNFe/det[1]", "nfeProc/NFe/infNFe/det[2]/prod",
                             "nfeProc/NFe/infNFe/pag/detPag", "nfeProc/NFe/infNFe/det[2]/prod/xProd"})
        EXPECT_TRUE(nodeAt(nodes, QString::fromLatin1(path))) << path;
    EXPECT_FALSE(nodeAt(nodes, QStringLiteral("nfeProc/NFe/infNFe/emit[1]")));
    EXPECT_FALSE(nodeAt(nodes, QStringLiteral("nfeProc/NFe/infNFe/det")));

    // The diagnostics' form of the root path carries through.
    const auto slashed = nodesOf(document, QStringLiteral("/nfeProc"));
    // A leading slash on the root path carries into every child path, and groups are unaffected.
    EXPECT_EQ(slashed[1].path, QStringLiteral("/nfeProc/NFe"));
    EXPECT_EQ(slashed[1].group, QStringLiteral("Documento"));
}

TEST(XmlRecordsTest, GroupsFieldsAndPreview) {
    const FiscalXmlDocument document = parsed(twoItems);
    const auto nodes = nodesOf(document, QStringLiteral("nfeProc"));
    const struct {
        const char* path;
        const char* group;
        quint32 color;
    } rows[] = {
        {"nfeProc/NFe/infNFe/emit", "Emitente", 0xFF38BDF8},
        {"nfeProc/NFe/infNFe/emit/enderEmit", "Emitente", 0xFF38BDF8},
        {"nfeProc/NFe/infNFe/det[1]/imposto/ICMS", "Itens", 0xFF5EEAD4},
        {"nfeProc/NFe/infNFe/total", "Totais", 0xFF86EFAC},
        {"nfeProc/NFe/infNFe/total/ICMSTot", "Impostos", 0xFFFCA5A5},
        {"nfeProc/NFe/infNFe/pag", "Pagamento", 0xFFFDE68A},
        {"nfeProc/NFe/infNFe/pag/detPag", "Itens", 0xFF5EEAD4},
        {"nfeProc/protNFe", "Documento", 0xFF94A3B8},
    };
    for (const auto& row : rows) {
        const XmlNodeInfo* node = nodeAt(nodes, QString::fromLatin1(row.path));
        ASSERT_TRUE(node) << row.path;
        EXPECT_EQ(node->group, QString::fromLatin1(row.group)) << row.path;
        EXPECT_EQ(node->color, row.color) << row.path;
    }
    // xmlGroupFor decides the group from the parent path and the element's name.
    EXPECT_EQ(xmlGroupFor(QStringLiteral("a/infAdic"), QStringLiteral("obsCont")),
              QStringLiteral("Informacoes"));
    EXPECT_EQ(xmlGroupFor(QStringLiteral("a/transp"), QStringLiteral("vol")), QStringLiteral("Transporte"));
    EXPECT_EQ(xmlGroupFor(QStringLiteral("a/dest"), QStringLiteral("x")), QStringLiteral("Destinatario"));
    // An unknown group name gets the default colour.
    EXPECT_EQ(xmlGroupColor(QStringLiteral("anything")), 0xFF94A3B8u);

    const XmlNodeInfo* issuer = nodeAt(nodes, QStringLiteral("nfeProc/NFe/infNFe/emit"));
    // Leaf fields are shown as "label: value" joined by " | ". Here the preview stops after three
    // of emit's four leaf fields.
    EXPECT_EQ(issuer->preview, QStringLiteral("CNPJ: 123 | xNome: ACME | xFant: ACME"));
    // fields holds direct leaf children only, so enderEmit, which has children, is left out.
    EXPECT_EQ(issuer->fields.size(), 4u);  // enderEmit has children: left out
    EXPECT_TRUE(issuer->hasChildren);
    const XmlNodeInfo* name = nodeAt(nodes, QStringLiteral("nfeProc/NFe/infNFe/emit/xNome"));
    EXPECT_EQ(name->preview, QStringLiteral("ACME"));
    EXPECT_FALSE(name->hasChildren);
    // Attributes, xmlns included, become fields labelled with "@" before the name.
    EXPECT_EQ(nodes[0].fields,
              (XmlFields{{QStringLiteral("@xmlns"), QStringLiteral("http://www.portalfiscal.inf.br/nfe")},
                         {QStringLiteral("@versao"), QStringLiteral("4.00")}}));
}

TEST(XmlRecordsTest, FieldsOfAttributesAndEmptyLeaves) {
    const FiscalXmlDocument document = parsed(
        QStringLiteral("<a x=\"\" p:y=\" 2 \"><empty/><blank> </blank><leaf>v</leaf><g><h>1</h></g></a>"));
    // Attribute labels use the local name, so p:y becomes "@y", and values are trimmed. An empty
    // attribute is kept with an empty value. Empty or blank leaf elements are dropped, and g is
    // skipped because it has children.
    EXPECT_EQ(xmlDirectFields(document.root()), (XmlFields{{QStringLiteral("@x"), QString()},
                                                           {QStringLiteral("@y"), QStringLiteral("2")},
                                                           {QStringLiteral("leaf"), QStringLiteral("v")}}));
    // Flattening descends into g, joins labels with "." and puts the prefix in front.
    EXPECT_EQ(xmlFlattenFields(document.root(), QStringLiteral("obsCont"), 10),
              (XmlFields{{QStringLiteral("obsCont.@x"), QString()},
                         {QStringLiteral("obsCont.@y"), QStringLiteral("2")},
                         {QStringLiteral("obsCont.leaf"), QStringLiteral("v")},
                         {QStringLiteral("obsCont.g.h"), QStringLiteral("1")}}));
    // A limit of 1 keeps only the first field, and an empty prefix adds no leading dot.
    EXPECT_EQ(xmlFlattenFields(document.root(), QString(), 1),
              (XmlFields{{QStringLiteral("@x"), QString()}}));
}

TEST(XmlRecordsTest, ItemsWithNumbersTextsAndFields) {
    const FiscalXmlDocument document = parsed(twoItems);
    const auto nodes = nodesOf(document, QStringLiteral("nfeProc"));
    const auto items = extractXmlItems(document.root(), nodes);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(nodes[items[0].nodeIndex].path, QStringLiteral("nfeProc/NFe/infNFe/det[1]"));
    EXPECT_EQ(nodes[items[1].nodeIndex].path, QStringLiteral("nfeProc/NFe/infNFe/det[2]"));
    // xmlNodeIndexFor maps an element back to its node index; a null node maps to 0, the root.
    EXPECT_EQ(xmlNodeIndexFor(nodes, nodes[items[1].nodeIndex].element), items[1].nodeIndex);
    EXPECT_EQ(xmlNodeIndexFor(nodes, pugi::xml_node()), 0);

    EXPECT_EQ(items[0].number, QStringLiteral("1"));
    EXPECT_EQ(items[0].description, QStringLiteral("Agua mineral"));
    EXPECT_EQ(items[0].ncm, QStringLiteral("22011000"));
    EXPECT_EQ(items[0].cfop, QStringLiteral("5102"));
    EXPECT_EQ(items[0].unit, QStringLiteral("UN"));
    // "3" is written with four decimals and 2.5 as "R$ 2,50". Without vDesc the discount is empty.
    EXPECT_EQ(items[0].quantity, QStringLiteral("3.0000"));
    EXPECT_EQ(items[0].unitValue, QStringLiteral("R$ 2,50"));
    EXPECT_EQ(items[0].discount, QString());
    // Tax labels are paths below imposto, joined by dots.
    EXPECT_EQ(items[0].taxFields, (XmlFields{{QStringLiteral("ICMS.ICMS00.CST"), QStringLiteral("00")}}));

    // With nItem blank after trimming, the item's position among the items, 2, is its number.
    EXPECT_EQ(items[1].number, QStringLiteral("2"));  // blank nItem: the position
    EXPECT_EQ(items[1].ncm, QString());
    EXPECT_EQ(items[1].quantity, QStringLiteral("1.5000"));
    EXPECT_EQ(items[1].totalValue, QStringLiteral("R$ 1.234,50"));
    EXPECT_EQ(items[1].discount, QStringLiteral("R$ 1.234,50"));
    // Other blocks of det are flattened into detailFields, and the blank nItem attribute stays as
    // an empty field.
    EXPECT_EQ(items[1].detailFields,
              (XmlFields{{QStringLiteral("@nItem"), QString()},
                         {QStringLiteral("infAdProd"), QStringLiteral("lote 7")},
                         {QStringLiteral("impostoDevol.pDevol"), QStringLiteral("100")},
                         {QStringLiteral("impostoDevol.IPI.vIPIDevol"), QStringLiteral("1.00")}}));
    // Without an imposto block taxFields stays empty, even though impostoDevol holds tax values.
    EXPECT_TRUE(items[1].taxFields.empty());

    // Matching ignores case and also searches field labels, as in "ipi.vipidevol". A query of
    // several words may be met across different values.
    EXPECT_TRUE(items[1].matches(QStringLiteral("refrigerante")));
    EXPECT_TRUE(items[0].matches(QStringLiteral("mineral 22011000")));  // spans two values
    EXPECT_TRUE(items[1].matches(QStringLiteral("ipi.vipidevol 1.00")));
    EXPECT_FALSE(items[0].matches(QStringLiteral("refrigerante")));
}

TEST(XmlRecordsTest, PrefixedDetIsNotAnItemButPrefixedChildrenAreRead) {
    const FiscalXmlDocument document = parsed(QStringLiteral(
        "<n:nfe xmlns:n=\"urn:x\"><n:det nItem=\"1\"><n:prod><n:xProd>X</n:xProd></n:prod></n:det>"
        "<det><n:prod><n:xProd>Y</n:xProd><n:qCom>abc</n:qCom></n:prod></det></n:nfe>"));
    const auto nodes = nodesOf(document, QStringLiteral("nfe"));
    const auto items = extractXmlItems(document.root(), nodes);
    // The prefixed n:det is not an item, but prefixed children of the unprefixed det are still
    // read. Its number is 1 as the only item, and the unreadable qCom keeps its text.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].description, QStringLiteral("Y"));
    EXPECT_EQ(items[0].number, QStringLiteral("1"));
    EXPECT_EQ(items[0].quantity, QStringLiteral("abc"));
    // A node's name is the element's local name, so n:nfe appears as "nfe".
    EXPECT_EQ(nodes[0].name, QStringLiteral("nfe"));
}

TEST(XmlRecordsTest, FlatteningCapsProductTaxAndEachOtherBlock) {
    // 50 leaves per block and 60 tax groups exceed every cap, so each cap shows.
    QString leaves;
    for (int i = 1; i <= 50; ++i)
        leaves += QStringLiteral("<f%1>v%1</f%1>").arg(i);
    QString taxes;
    for (int i = 1; i <= 60; ++i)
        taxes += QStringLiteral("<T%1><v>%1</v></T%1>").arg(i);
    const FiscalXmlDocument document = parsed(QStringLiteral("<r><det><prod>%1</prod><imposto>%2</imposto>"
                                                             "<a>%1</a><b>%1</b></det></r>")
                                                  .arg(leaves, taxes));
    const auto nodes = nodesOf(document, QStringLiteral("r"));
    const auto items = extractXmlItems(document.root(), nodes);
    ASSERT_EQ(items.size(), 1u);
    // Product fields stop at 36, tax fields at 48, and each other block at 40. The 40 fields of
    // "a" come before those of "b".
    ASSERT_EQ(items[0].productFields.size(), 36u);
    EXPECT_EQ(items[0].productFields.back().label, QStringLiteral("f36"));
    ASSERT_EQ(items[0].taxFields.size(), 48u);
    EXPECT_EQ(items[0].taxFields.back(), (XmlFieldInfo{QStringLiteral("T48.v"), QStringLiteral("48")}));
    ASSERT_EQ(items[0].detailFields.size(), 80u);  // 40 for each of "a" and "b"
    EXPECT_EQ(items[0].detailFields[40].label, QStringLiteral("b.f1"));
}

TEST(XmlRecordsTest, TotalsFromIcmsTotInTableOrder) {
    const FiscalXmlDocument document = parsed(twoItems);
    const auto nodes = nodesOf(document, QStringLiteral("nfeProc"));
    const auto totals = extractXmlTotals(document.root(), extractXmlItems(document.root(), nodes));
    // Totals come in the table's order, vNF before vICMS, although the document writes vICMS
    // first.
    EXPECT_EQ(
        totals,
        (std::vector<XmlTotalInfo>{
            {QStringLiteral("vNF"), QStringLiteral("Total da nota"), QStringLiteral("R$ 100,00"), 0xFF86EFAC},
            {QStringLiteral("vICMS"), QStringLiteral("ICMS"), QStringLiteral("R$ 18,00"), 0xFFFCA5A5}}));
}

TEST(XmlRecordsTest, TotalsFallBackToTheSumOfTheItems) {
    // 10.00 plus 5.50 gives "R$ 15,50". The blank vProd adds nothing.
    const QString items = QStringLiteral(
        "<det><prod><vProd>10.00</vProd></prod></det><det><prod><vProd>5.50</vProd></prod></det>"
        "<det><prod><vProd> </vProd></prod></det>");
    const XmlTotalInfo sum{QString(), QStringLiteral("Total dos itens"), QStringLiteral("R$ 15,50"),
                           0xFF5EEAD4};
    for (const QString& text :
         {QStringLiteral("<r>%1</r>").arg(items),
          QStringLiteral("<r>%1<ICMSTot><vNF> </vNF><vProd/></ICMSTot></r>").arg(items)}) {
        const FiscalXmlDocument document = parsed(text);
        const auto nodes = nodesOf(document, QStringLiteral("r"));
        EXPECT_EQ(extractXmlTotals(document.root(), extractXmlItems(document.root(), nodes)),
                  std::vector<XmlTotalInfo>{sum});
    }
    const FiscalXmlDocument empty = parsed(QStringLiteral("<r><x/></r>"));
    // With no items and no ICMSTot, no total is given.
    EXPECT_TRUE(extractXmlTotals(empty.root(), {}).empty());
}

TEST(XmlRecordsTest, NodeSearchCoversNameToXml) {
    const FiscalXmlDocument document = parsed(twoItems);
    const auto nodes = nodesOf(document, QStringLiteral("nfeProc"));
    const XmlNodeInfo* det2 = nodeAt(nodes, QStringLiteral("nfeProc/NFe/infNFe/det[2]"));
    // An empty query matches any node. The indexed name, the group name in lower case, and text
    // anywhere in the subtree all match.
    EXPECT_TRUE(det2->matches(QString()));
    EXPECT_TRUE(det2->matches(QStringLiteral("det[2]")));
    EXPECT_TRUE(det2->matches(QStringLiteral("itens")));
    EXPECT_TRUE(det2->matches(QStringLiteral("refrigerante")));
    EXPECT_FALSE(det2->matches(QStringLiteral("agua")));
    // "agua" lies in det[1], so det[2] does not match it, but the root, whose subtree holds both
    // items, does.
    EXPECT_TRUE(nodes[0].matches(QStringLiteral("agua")));
}

// Node texts are ranges of one shared text: offsets must survive multi-byte characters and
// a lower-casing that changes lengths.
TEST(XmlRecordsTest, NodeTextsAcrossWideCharacters) {
    const FiscalXmlDocument document =
        parsed(QStringLiteral("<r><a>A\u00E7\u00E3o \U0001D11E</a><b>\u0130STANBUL</b><c>y &amp; z</c></r>"));
    const auto nodes = nodesOf(document, QStringLiteral("r"));
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[1].xml(), QStringLiteral("<a>A\u00E7\u00E3o \U0001D11E</a>"));
    EXPECT_EQ(nodes[2].xml(), QStringLiteral("<b>\u0130STANBUL</b>"));
    EXPECT_EQ(nodes[3].xml(), QStringLiteral("<c>y &amp; z</c>"));
    // Matching runs against the raw XML, so the escaped form "&amp;" is found.
    EXPECT_TRUE(nodes[3].matches(QStringLiteral("<c>y &amp;")));
    // The range of c does not reach into b's text.
    EXPECT_FALSE(nodes[3].matches(QStringLiteral("stanbul")));
    EXPECT_TRUE(nodes[2].matches(QStringLiteral("stanbul")));
    // The root's range spans the boundary between its children.
    EXPECT_TRUE(nodes[0].matches(QStringLiteral("</b><c>")));
}

}  // namespace
