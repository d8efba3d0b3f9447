/*
 * Tests LegacyXmlViewState and the file helpers beside it. The state is built from a file name,
 * the XML text and an unauthorized flag. It derives a tree of nodes in document order, item rows,
 * total rows, an indented raw text and a failure text when parsing fails. Each test builds one
 * state and checks those views. setQuery filters the nodes, items and totals, and toggleExpanded
 * changes which nodes are visible when no query is set. The last two tests check the DANFE file
 * name and title helpers, safeFileName, and openLegacyFile handing a file URL to a LinkOpener.
 */
#include "screens/legacy_systems_screen/xml/legacy_xml_view.h"

#include <gtest/gtest.h>

#include "fiscal_xml/xml_bytes.h"
#include "real_nfe_samples.h"
#include "screens/legacy_systems_screen/xml/legacy_xml_download.h"

using namespace LegacyXmlView;

namespace {

// The key is spliced into the infNFe Id attribute after "NFe". It is reused later as a search
// fragment and as the expected file name of a DANFE that has a key.
const QString kKey = QStringLiteral("35250112345678000199550010000001231000001234");

// Two det entries cover the numbering edge cases: the first has nItem="7", and the second has no
// nItem. Money values come in several forms: a dot decimal ("1234.5"), a comma decimal ("12,3"),
// text that is no number ("abc") and a missing vProd. The totals group holds four tags, two of
// them written zeros.
QString sample() {
    return QStringLiteral(
               "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe%1\" "
               "versao=\"4.00\">"
               "<ide><nNF>123</nNF></ide>"
               "<det "
               "nItem=\"7\"><prod><cProd>A1</cProd><xProd>Parafuso</xProd><NCM>73181500</NCM><CFOP>5102</"
               "CFOP>"
               "<uCom>UN</uCom><qCom>2.0000</qCom><vUnCom>1234.5</vUnCom><vProd>12,3</vProd></prod></det>"
               "<det><prod><cProd>B2</cProd><xProd>Porca</xProd><vUnCom>abc</vUnCom></prod></det>"
               "<total><ICMSTot><vProd>2481.30</vProd><vNF>2481.30</vNF><vDesc>0.00</vDesc><vICMS>0</vICMS>"
               "</ICMSTot></total></infNFe></NFe></nfeProc>")
        .arg(kKey);
}

}  // namespace

// An item's number comes from nItem when present, otherwise from its 1-based position, so the
// second det gets "2". Money becomes "R$" with two decimals, a comma and no thousands separator:
// 1234.5 gives "R$ 1234,50" and "12,3" gives "R$ 12,30". The quantity keeps its written form. An
// unparsable value is shown as written, and a missing tag gives an empty string.
TEST(LegacyXmlViewTest, ItemsNumberedByPositionWithMoneyTexts) {
    const LegacyXmlViewState state(QStringLiteral("nota.xml"), sample(), false);
    ASSERT_TRUE(state.parseError().isEmpty());
    ASSERT_EQ(state.items().size(), 2u);
    EXPECT_EQ(state.items()[0].number, QStringLiteral("7"));
    EXPECT_EQ(state.items()[1].number, QStringLiteral("2"));
    EXPECT_EQ(state.items()[0].unitValue, QStringLiteral("R$ 1234,50"));
    EXPECT_EQ(state.items()[0].total, QStringLiteral("R$ 12,30"));
    EXPECT_EQ(state.items()[0].quantity, QStringLiteral("2.0000"));
    EXPECT_EQ(state.items()[1].unitValue, QStringLiteral("abc"));
    EXPECT_EQ(state.items()[1].total, QString());
}

// Rows follow the order products, note, discount, ICMS. Both "0.00" and "0" show as "R$ 0,00", so
// a written zero still makes a row. Total tags absent from the sample give no row at all.
TEST(LegacyXmlViewTest, TotalCardsKeepWrittenZerosAndSkipMissingTags) {
    const LegacyXmlViewState state(QStringLiteral("nota.xml"), sample(), false);
    QStringList labels;
    for (const TotalRow& row : state.totals())
        labels << row.label + u'=' + row.value;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Total dos produtos=R$ 2481,30"),
                                   QStringLiteral("Total da nota=R$ 2481,30"),
                                   QStringLiteral("Desconto=R$ 0,00"), QStringLiteral("ICMS=R$ 0,00")}));
}

// The state and municipal vIBS values are summed: 0.10 + 0.05 gives one IBS row of R$ 0,15. vCBS
// 0.90 gives the second row. The base vBCIBSCBS gives no row, which is why exactly two are
// expected.
TEST(LegacyXmlViewTest, ReformGroupAloneGivesTheTotalsSummedFromSubgroups) {
    const QString xml = QStringLiteral(
        "<NFe><infNFe><total><IBSCBSTot><vBCIBSCBS>100</vBCIBSCBS><gIBS><gIBSUF><vIBS>0.10</vIBS></gIBSUF>"
        "<gIBSMun><vIBS>0.05</vIBS></gIBSMun></gIBS><gCBS><vCBS>0.90</vCBS></gCBS></IBSCBSTot></total></"
        "infNFe></NFe>");
    const LegacyXmlViewState state(QStringLiteral("r.xml"), xml, false);
    ASSERT_EQ(state.totals().size(), 2u);
    EXPECT_EQ(state.totals()[0].label, QStringLiteral("IBS"));
    EXPECT_EQ(state.totals()[0].value, QStringLiteral("R$ 0,15"));
    EXPECT_EQ(state.totals()[1].tag, QStringLiteral("vCBS"));
    EXPECT_EQ(state.totals()[1].value, QStringLiteral("R$ 0,90"));
}

// Passing true as the third argument is what unauthorized() reports. Node indices follow document
// order: 0 is nfeProc, 1 is NFe and 2 is infNFe.
TEST(LegacyXmlViewTest, SearchListsMatchesFlatAndClearingRestoresExpansion) {
    LegacyXmlViewState state(QStringLiteral("nota.xml"), sample(), true);
    EXPECT_TRUE(state.unauthorized());
    // Only the root is expanded at first: root and NFe.
    EXPECT_EQ(state.visibleNodes(), (std::vector<int>{0, 1}));
    state.toggleExpanded(1);
    EXPECT_EQ(state.visibleNodes(), (std::vector<int>{0, 1, 2}));

    // The query is trimmed before matching, so the surrounding spaces do not stop the 14-character
    // key fragment from matching. A match is listed on its own, without its ancestors.
    state.setQuery(QStringLiteral("  ") + kKey.mid(10, 14) + QStringLiteral(" "));
    const auto found = state.visibleNodes();
    ASSERT_EQ(found.size(), 1u);
    // Attributes are joined as "name: value" in document order, separated by " | ".
    EXPECT_EQ(state.nodes()[static_cast<size_t>(found[0])].name, QStringLiteral("infNFe"));
    EXPECT_EQ(state.nodes()[static_cast<size_t>(found[0])].attributes,
              QStringLiteral("Id: NFe") + kKey + QStringLiteral(" | versao: 4.00"));

    // Item search ignores case: "PORCA" finds the item whose xProd is "Porca", at index 1, and no
    // total row matches it.
    state.setQuery(QStringLiteral("PORCA"));
    EXPECT_EQ(state.visibleItems(), std::vector<int>{1});
    EXPECT_TRUE(state.visibleTotals().empty());

    // An empty query brings back the expansion set before searching, so infNFe is still visible
    // under the expanded NFe.
    state.setQuery(QString());
    EXPECT_EQ(state.visibleNodes(), (std::vector<int>{0, 1, 2}));
    // A leaf does not expand.
    const int leaf = static_cast<int>(state.nodes().size()) - 1;
    state.toggleExpanded(leaf);
    EXPECT_FALSE(state.isExpanded(leaf));
}

// 130 characters of text are cut to the first 120 plus "...". CDATA content does not count as the
// element's own text. Node c follows b's whole subtree and sits under the root at depth 1.
TEST(LegacyXmlViewTest, LongTextIsCutAndCdataIsNotOwnText) {
    const QString xml = QStringLiteral("<a><b>%1</b><c><![CDATA[segredo]]></c></a>").arg(QString(130, u'x'));
    const LegacyXmlViewState state(QStringLiteral("a.xml"), xml, false);
    ASSERT_EQ(state.nodes().size(), 3u);
    EXPECT_EQ(state.nodes()[1].text, QString(120, u'x') + QStringLiteral("..."));
    EXPECT_TRUE(state.nodes()[2].text.isEmpty());
    EXPECT_TRUE(state.nodes()[0].hasChildren);
    EXPECT_EQ(state.nodes()[2].parent, 0);
    EXPECT_EQ(state.nodes()[2].depth, 1);
}

// The state still builds after a parse failure, but it holds no nodes, items or totals.
// parseFailureText puts the parser error between a fixed heading and a hint about the raw tab.
TEST(LegacyXmlViewTest, TextThatIsNoXmlShowsTheFailureAndTheRepairedText) {
    const LegacyXmlViewState state(QStringLiteral("x.xml"), QStringLiteral("lixo <a>1 & 2</b> fim"), false);
    EXPECT_FALSE(state.parseError().isEmpty());
    EXPECT_TRUE(state.nodes().empty());
    EXPECT_TRUE(state.items().empty());
    EXPECT_TRUE(state.totals().empty());
    EXPECT_TRUE(state.parseFailureText().startsWith(
        QStringLiteral("Nao foi possivel montar a estrutura do XML.\n\n")));
    EXPECT_TRUE(state.parseFailureText().endsWith(
        QStringLiteral("\n\nUse a aba XML bruto para copiar e analisar o conteudo.")));
    // The raw text keeps only the span from the first tag to the last one, so "lixo " and " fim"
    // are dropped. The bare & is escaped, and the mismatched </b> is kept as written.
    EXPECT_EQ(state.rawText(), QStringLiteral("<a>1 &amp; 2</b>"));
}

// Blank lines are removed, and each nesting level is indented by two spaces.
TEST(LegacyXmlViewTest, RawTextIsIndentedWithoutBlankLines) {
    const LegacyXmlViewState state(QStringLiteral("a.xml"), QStringLiteral("<a>\n\n  <b>1</b>\n\n</a>"),
                                   false);
    EXPECT_EQ(state.rawText(), QStringLiteral("<a>\n  <b>1</b>\n</a>"));
}

// The sample is read as bytes and decoded by decodeXmlBytes before parsing, so this test also
// covers the decoding step.
TEST(LegacyXmlViewTest, RealSampleBuildsEveryView) {
    const LegacyXmlViewState state(
        QStringLiteral("nfe.xml"),
        FiscalXml::decodeXmlBytes(realSampleBytes(QStringLiteral("bfr__nfe_mei.xml"))), false);
    EXPECT_TRUE(state.parseError().isEmpty());
    EXPECT_GT(state.nodes().size(), 20u);
    EXPECT_FALSE(state.items().empty());
    EXPECT_FALSE(state.totals().empty());
    EXPECT_EQ(state.totals()[0].label, QStringLiteral("Total dos produtos"));
}

// With an empty key and the model "nfc-e", the name starts "DANFCE-legado-" followed by the
// number. safeFileName then turns the slash into a space. When a key is given, the name uses the
// key and ignores the number. safeFileName trims spaces and dots at both ends and collapses a run
// of unsafe characters into one space, so "a<>b" gives "a b". A name left empty falls back to
// "arquivo".
TEST(LegacyDanfeNameTest, FileNameAndTitle) {
    EXPECT_EQ(::safeFileName(danfeFileName(QStringLiteral("nfc-e"), QString(), QStringLiteral("1/123"))),
              QStringLiteral("DANFCE-legado-1 123.pdf"));
    EXPECT_EQ(danfeTitle(QStringLiteral("nfc-e"), QStringLiteral("1/123")),
              QStringLiteral("DANFE oficial nfc-e 1/123"));
    EXPECT_EQ(danfeFileName(QStringLiteral("NF-e"), kKey, QStringLiteral("1/5")),
              QStringLiteral("DANFE-legado-") + kKey + QStringLiteral(".pdf"));
    EXPECT_EQ(::safeFileName(QStringLiteral(" ..a<>b\\c:d.. ")), QStringLiteral("a b c d"));
    EXPECT_EQ(::safeFileName(QStringLiteral("../..")), QStringLiteral("arquivo"));
}

// The path is turned into a file URL with the space percent-encoded. A path made only of spaces
// never reaches the opener. Returning nullopt tells openLegacyFile that opening worked.
TEST(LegacyOpenFileTest, OpensTheFileAddressAndIgnoresABlankPath) {
    QStringList opened;
    const LinkOpener opener = [&](const QString& link) -> std::optional<QString> {
        opened << link;
        return std::nullopt;
    };
    openLegacyFile(QStringLiteral("/tmp/relatorio legado.pdf"), opener);
    openLegacyFile(QStringLiteral("  "), opener);
    EXPECT_EQ(opened, QStringList{QStringLiteral("file:///tmp/relatorio%20legado.pdf")});
}
