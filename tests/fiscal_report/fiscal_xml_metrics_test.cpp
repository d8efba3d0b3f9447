/*
 * Checks `parseXmlMetrics`, which reads NF-e text together with a `FiscalDocumentRow` to give
 * totals, one item group and one product group per item, and ICMS credit and debit effects. The
 * row decides the side. Each item's CFOP, ICMS CST and vICMS go through `icmsEffectFor`, and the
 * effects add up into the document's credit and debit. Totals come from the total groups when
 * present, else from the item sums or the row. Helpers read only direct children by local name, or
 * sum amounts by name below a node. Text the strict parser refuses is read again after
 * `normalizeFiscalXml` repairs it. The last tests run every sample file, both sides, and several
 * threads at once.
 */
#include "fiscal_report/fiscal_xml_metrics.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fiscal_report/fiscal_report_text.h"
#include "fiscal_xml/xml_bytes.h"
#include "real_nfe_samples.h"

using namespace FiscalReport;

namespace {

// Sample bytes go through the same decoder the program uses, so encoding marks and declarations
// are handled as in real runs.
QString readSample(const QString& name) {
    return FiscalXml::decodeXmlBytes(realSampleBytes(name));
}

// A purchase XML entry makes the row a credit; a default row is a debit, as the direction test
// shows.
FiscalDocumentRow creditRow() {
    FiscalDocumentRow row;
    row.sourceType = DocumentSource::PurchaseXmlEntry;
    return row;
}

// One item of an NF-e: prod and imposto written out.
QString det(const QString& prod, const QString& imposto) {
    // `arg` with two strings fills both markers in one pass, so a "%1" inside the prod text is not
    // replaced again.
    return QStringLiteral("<det nItem=\"1\"><prod>%1</prod><imposto>%2</imposto></det>").arg(prod, imposto);
}

// Items and the optional total sit straight inside infNFe, in the NF-e namespace.
QString nfe(const QString& items, const QString& total = QString()) {
    return QStringLiteral(
               "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe>%1%2</infNFe></NFe>"
               "</nfeProc>")
        .arg(items, total);
}

// `credit` picks the side; `icms` is the item's vICMS; the last three fields are the expected
// effect.
struct EffectCase {
    const char* name;
    const char* cfop;
    const char* cst;
    bool credit;
    double icms;
    double expectedCredit;
    double expectedDebit;
    const char* rule;
};

// For example, a credit on CFOP 1102 with CST 00 and 18 of ICMS credits the full 18. An outgoing
// CFOP on the credit side only gets a review label. A zero or negative ICMS gives "Sem ICMS
// destacado" on either side.
TEST(IcmsEffectTest, RuleTable) {
    const EffectCase cases[] = {
        {"credit entry", "1102", "00", true, 18.0, 18.0, 0, "Credito ICMS indicativo"},
        {"credit retained", "1102", "60", true, 18.0, 0, 0, "Sem credito direto - ICMS retido/ST"},
        {"credit csosn 500", "1102", "500", true, 18.0, 0, 0, "Sem credito direto - ICMS retido/ST"},
        {"credit no own tax", "1102", "41", true, 18.0, 0, 0,
         "Sem credito direto - CST sem destaque aproveitavel"},
        {"credit special cfop", "1403", "00", true, 18.0, 0, 0, "Revisar credito - CFOP/CST especial"},
        {"credit ST cst", "2102", "10", true, 18.0, 0, 0, "Revisar credito - CFOP/CST especial"},
        {"credit deferral", "1102", "51", true, 18.0, 0, 0, "Revisar credito - CFOP/CST especial"},
        {"credit outgoing cfop", "5102", "00", true, 18.0, 0, 0, "Revisar credito - CFOP nao e entrada"},
        {"credit no cfop", "-", "00", true, 18.0, 0, 0, "Revisar credito - CFOP nao e entrada"},
        {"debit dotted cfop", "5.405", "10", false, 12.5, 0, 12.5, "Debito ICMS indicativo"},
        {"debit ST still debits", "6102", "203", false, 3.0, 0, 3.0, "Debito ICMS indicativo"},
        {"debit entry cfop", "1202", "00", false, 12.5, 0, 0, "Revisar debito - CFOP nao e saida"},
        {"debit csosn 102", "5102", "102", false, 12.5, 0, 0,
         "Sem debito direto - CST sem tributacao propria"},
        {"debit retained", "5405", "60", false, 12.5, 0, 0, "Sem debito direto - ICMS retido/ST"},
        {"debit deferral", "5102", "90", false, 12.5, 0, 0, "Revisar debito - diferimento/outros"},
        {"debit special cfop is no special", "1403", "00", false, 12.5, 0, 0,
         "Revisar debito - CFOP nao e saida"},
        {"debit no cfop", "-", "00", false, 12.5, 0, 0, "Revisar debito - CFOP nao e saida"},
        {"zero icms", "1102", "00", true, 0, 0, 0, "Sem ICMS destacado"},
        {"negative icms", "5102", "00", false, -1, 0, 0, "Sem ICMS destacado"},
    };
    // Each row runs alone through `icmsEffectFor`. The test checks the credit, the debit and the
    // label, which is never empty in this table.
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const IcmsEffect effect =
            icmsEffectFor(QString::fromLatin1(c.cfop), QString::fromLatin1(c.cst),
                          c.credit ? ReportDirection::credit() : ReportDirection::debit(), c.icms);
        EXPECT_DOUBLE_EQ(effect.credit, c.expectedCredit);
        EXPECT_DOUBLE_EQ(effect.debit, c.expectedDebit);
        EXPECT_EQ(effect.ruleLabel, QString::fromLatin1(c.rule));
    }
}

// The row is a credit if it comes from a purchase XML entry, has the type key "entry", or has a
// type text such as "Nota de ENTRADA", in any case. Otherwise it is a debit.
TEST(IcmsEffectTest, DirectionOfARow) {
    FiscalDocumentRow row;
    EXPECT_FALSE(documentDirection(row).isCredit());
    EXPECT_EQ(documentDirection(row).label, QStringLiteral("Debito/saidas"));
    EXPECT_TRUE(documentDirection(creditRow()).isCredit());
    row.typeKey = QStringLiteral("entry");
    EXPECT_TRUE(documentDirection(row).isCredit());
    row.typeKey.clear();
    row.type = QStringLiteral("Nota de ENTRADA");
    EXPECT_EQ(documentDirection(row), ReportDirection::credit());
}

// Three items: a plain credit, a CSOSN 500 item without vICMS, and a service with no ICMS group
// and no CFOP.
TEST(XmlMetricsTest, ItemsGiveGroupsEffectsAndTotals) {
    const QString items =
        det(QStringLiteral("<cProd>A1</cProd><xProd>Parafuso</xProd><NCM>73181500</NCM><CFOP>1102</CFOP>"
                           "<qCom>2.5000</qCom><vProd>100.00</vProd>"),
            QStringLiteral("<ICMS><ICMS00><orig>0</orig><CST>00</CST><vICMS>18.00</vICMS></ICMS00></ICMS>"
                           "<PIS><PISAliq><CST>01</CST><vPIS>1.65</vPIS></PISAliq></PIS>"
                           "<COFINS><COFINSAliq><vCOFINS>7.60</vCOFINS></COFINSAliq></COFINS>")) +
        det(QStringLiteral("<CFOP>1403</CFOP><vProd>50</vProd>"),
            QStringLiteral("<ICMS><ICMSSN500><CSOSN>500</CSOSN></ICMSSN500></ICMS>")) +
        // A service item: no ICMS group, the first CST below imposto.
        det(QStringLiteral("<cProd>S</cProd><vProd>30</vProd>"),
            QStringLiteral("<ISSQN><vISSQN>1</vISSQN></ISSQN><PIS><PISNT><CST>07</CST></PISNT></PIS>"));
    // The totals come from ICMSTot; vNF gives the invoice total of 190 while vProd gives 180.
    const QString total = QStringLiteral(
        "<total><ICMSTot><vICMS>18.00</vICMS><vICMSDeson>0.50</vICMSDeson><vProd>180.00</vProd>"
        "<vPIS>1.65</vPIS><vCOFINS>7.60</vCOFINS><vNF>190.00</vNF></ICMSTot></total>");
    const auto metrics = parseXmlMetrics(nfe(items, total), creditRow());
    ASSERT_TRUE(metrics) << qPrintable(metrics.error().message);
    EXPECT_EQ(metrics->itemCount, 3);
    EXPECT_DOUBLE_EQ(metrics->productsTotal, 180);
    EXPECT_DOUBLE_EQ(metrics->invoiceTotal, 190);
    EXPECT_DOUBLE_EQ(metrics->icmsTotal, 18);
    EXPECT_DOUBLE_EQ(metrics->icmsDesonTotal, 0.5);
    EXPECT_DOUBLE_EQ(metrics->pisTotal, 1.65);
    EXPECT_DOUBLE_EQ(metrics->cofinsTotal, 7.6);
    // Only the first item credits: the second has no ICMS amount and the third has no ICMS at all.
    EXPECT_DOUBLE_EQ(metrics->icmsCredit, 18);
    EXPECT_DOUBLE_EQ(metrics->icmsDebit, 0);

    ASSERT_EQ(metrics->itemGroups.size(), 3u);
    const ReportItemGroup& first = metrics->itemGroups[0];
    // Groups from the parser carry no side; the report fills it in from the row.
    EXPECT_TRUE(first.direction.isEmpty());
    EXPECT_EQ(first.cfop, QStringLiteral("1102"));
    EXPECT_EQ(first.cst, QStringLiteral("00"));
    EXPECT_EQ(first.itemCount, 1);
    EXPECT_DOUBLE_EQ(first.productsTotal, 100);
    EXPECT_DOUBLE_EQ(first.pisTotal, 1.65);
    EXPECT_DOUBLE_EQ(first.icmsCredit, 18);
    EXPECT_EQ(first.ruleLabel, QStringLiteral("Credito ICMS indicativo"));
    EXPECT_EQ(metrics->itemGroups[1].cst, QStringLiteral("500"));
    // With no ICMS amount, the zero-ICMS label wins over the retained-tax label CSOSN 500 would
    // give.
    EXPECT_EQ(metrics->itemGroups[1].ruleLabel, QStringLiteral("Sem ICMS destacado"));
    EXPECT_EQ(metrics->itemGroups[2].cfop, QStringLiteral("-"));
    // With no ICMS group, the CST is the first one below imposto, here PIS's.
    EXPECT_EQ(metrics->itemGroups[2].cst, QStringLiteral("07"));

    ASSERT_EQ(metrics->productGroups.size(), 3u);
    EXPECT_EQ(metrics->productGroups[0].code, QStringLiteral("A1"));
    EXPECT_EQ(metrics->productGroups[0].description, QStringLiteral("Parafuso"));
    EXPECT_EQ(metrics->productGroups[0].ncm, QStringLiteral("73181500"));
    EXPECT_DOUBLE_EQ(metrics->productGroups[0].quantity, 2.5);
    EXPECT_DOUBLE_EQ(metrics->productGroups[0].cofinsTotal, 7.6);
    // Missing code, description and NCM show as "-".
    EXPECT_EQ(metrics->productGroups[1].code, QStringLiteral("-"));
    EXPECT_EQ(metrics->productGroups[1].description, QStringLiteral("-"));
    EXPECT_EQ(metrics->productGroups[1].ncm, QStringLiteral("-"));
}

// Without a total group, products are the item sum (40 + 40 = 80) and the invoice total is the
// row's 77. ICMS is left at zero, while the debit effects still add 4 + 4 = 8.
TEST(XmlMetricsTest, MissingTotalsFallBackToItemsAndRow) {
    FiscalDocumentRow row;
    row.total = 77;
    row.totalProducts = 66;
    row.itemCount = 9;
    const QString item = det(QStringLiteral("<CFOP>5102</CFOP><vProd>40</vProd>"),
                             QStringLiteral("<ICMS><ICMS00><CST>00</CST><vICMS>4</vICMS></ICMS00></ICMS>"));
    auto metrics = parseXmlMetrics(nfe(item + item), row);
    ASSERT_TRUE(metrics);
    EXPECT_DOUBLE_EQ(metrics->productsTotal, 80);  // the items' sum
    EXPECT_DOUBLE_EQ(metrics->invoiceTotal, 77);   // the row's total
    EXPECT_DOUBLE_EQ(metrics->icmsTotal, 0);       // not summed over the items
    EXPECT_DOUBLE_EQ(metrics->icmsDebit, 8);       // but the effects are
    EXPECT_EQ(metrics->itemCount, 2);

    // With no items the row's 66 products and its item count of 9 are used instead.
    metrics = parseXmlMetrics(nfe(QString()), row);
    ASSERT_TRUE(metrics);
    EXPECT_DOUBLE_EQ(metrics->productsTotal, 66);
    EXPECT_EQ(metrics->itemCount, 9);
    EXPECT_TRUE(metrics->itemGroups.empty());
}

// The prefixed nfe:det is not taken as an item, yet a prefixed CFOP inside an item is. Text pieces
// split by a comment or CDATA are joined by one space. The NCM has its entity decoded and its
// blanks trimmed.
TEST(XmlMetricsTest, DetIsFoundByQualifiedNameAndTextSplitsAroundCommentsAndCdata) {
    const QString xml = QStringLiteral(
        "<nfe:NFe xmlns:nfe=\"x\"><infNFe>"
        "<nfe:det><prod><xProd>ignored</xProd></prod></nfe:det>"
        "<det><prod><xProd>a<!--x-->b</xProd><cProd>c<![CDATA[x]]>d</cProd><NCM> AT&amp;T </NCM>"
        "<nfe:CFOP>5102</nfe:CFOP></prod></det></infNFe></nfe:NFe>");
    const auto metrics = parseXmlMetrics(xml, FiscalDocumentRow());
    ASSERT_TRUE(metrics) << qPrintable(metrics.error().message);
    ASSERT_EQ(metrics->productGroups.size(), 1u);
    EXPECT_EQ(metrics->productGroups[0].description, QStringLiteral("a b"));
    EXPECT_EQ(metrics->productGroups[0].code, QStringLiteral("c d"));
    EXPECT_EQ(metrics->productGroups[0].ncm, QStringLiteral("AT&T"));
    EXPECT_EQ(metrics->productGroups[0].cfop,
              QStringLiteral("5102"));  // a direct child matches by local name
}

// `reformTotal` prefers the amount in the reform total group over any sum over the document.
TEST(XmlMetricsTest, ReformTotalsReadTheirOwnGroups) {
    const auto document =
        parseFiscalXmlDocument(readSample(QStringLiteral("nfelib__nfe_reforma_tributaria.xml")));
    ASSERT_TRUE(document) << qPrintable(document.error().message);
    EXPECT_DOUBLE_EQ(reformTotal(document->root(), "vIS"), 1000);  // ISTot, not items + total (1150)
    EXPECT_DOUBLE_EQ(reformTotal(document->root(), "vIBS"), 50);
    EXPECT_DOUBLE_EQ(reformTotal(document->root(), "vCBS"), 87.29);

    const auto metrics = parseXmlMetrics(readSample(QStringLiteral("nfelib__nfe_reforma_tributaria.xml")),
                                         FiscalDocumentRow());
    ASSERT_TRUE(metrics);
    EXPECT_DOUBLE_EQ(metrics->isTotal, 1000);
    EXPECT_DOUBLE_EQ(metrics->ibsTotal, 50);
    EXPECT_DOUBLE_EQ(metrics->cbsTotal, 87.29);
}

// Each item gives vIS 1.5, vIBS 2 and vCBS 0,75: 3, 4 and 1.5 for two items. vIBSUF is a different
// name and is not summed, and the comma decimal reads like a dot.
TEST(XmlMetricsTest, ReformTotalsWithoutTheirGroupSumTheItems) {
    const QString item =
        det(QStringLiteral("<vProd>10</vProd>"),
            QStringLiteral("<IS><vIS>1.5</vIS></IS><IBSCBS><gIBSCBS><gIBSUF><vIBSUF>9</vIBSUF>"
                           "</gIBSUF><vIBS>2</vIBS><gCBS><vCBS>0,75</vCBS></gCBS></gIBSCBS>"
                           "</IBSCBS>"));
    // An empty vIS in ISTot falls back to the sum as well.
    const QString total = QStringLiteral("<total><ISTot><vIS> </vIS></ISTot></total>");
    const auto metrics = parseXmlMetrics(nfe(item + item, total), FiscalDocumentRow());
    ASSERT_TRUE(metrics);
    EXPECT_DOUBLE_EQ(metrics->isTotal, 3);
    EXPECT_DOUBLE_EQ(metrics->ibsTotal, 4);
    EXPECT_DOUBLE_EQ(metrics->cbsTotal, 1.5);
    EXPECT_DOUBLE_EQ(metrics->itemGroups[0].ibsTotal, 2);
    EXPECT_DOUBLE_EQ(metrics->itemGroups[0].isTotal, 1.5);
}

// Amounts and codes are read straight from the parser's bytes when they are one plain ASCII
// text; every other shape must still read as the general text routines read it.
TEST(XmlMetricsTest, ItemTextsAndAmountsReadAsTheTextRoutinesReadThem) {
    // Each content fills every code, text and amount of a one-item note, plus vNF. The results
    // must match what `xmlDirectText` and `moneyValue` give for the same content.
    const struct {
        const char* name;
        QString content;  // as written inside the element
        double amount;
    } cases[] = {
        {"plain", QStringLiteral("12.50"), 12.5},
        {"blanks around", QStringLiteral(" \t12.50\r\n "), 12.5},
        {"no-break spaces around", QStringLiteral("\u00A012.50\u00A0"), 12.5},
        {"comma decimal", QStringLiteral("1.234,5"), 1234.5},
        {"currency sign", QStringLiteral("R$ 3"), 3},
        {"two texts around a comment", QStringLiteral("1<!--c-->2"), 0},
        {"one text and a comment", QStringLiteral("<!--c--> 7 "), 7},
        {"CDATA only", QStringLiteral("<![CDATA[7]]>"), 0},
        {"signs and exponent", QStringLiteral("+1.5e2"), 150},
        {"negative", QStringLiteral("-0.25"), -0.25},
        {"reference", QStringLiteral("&#49;&#50;"), 12},
        {"forty digits", QString(40, QLatin1Char('1')), 1.1111111111111111e39},
        {"forty-one digits", QString(41, QLatin1Char('1')), 1.1111111111111111e40},
        {"empty", QString(), 0},
        {"blank", QStringLiteral("   "), 0},
        {"word", QStringLiteral("abc"), 0},
        {"not ASCII", QStringLiteral("Ação 1"), 0},
        {"only a sign", QStringLiteral("-"), 0},
    };
    // Each case is also parsed on its own, so any fast reading the parser does is held to the
    // general routines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString item = det(
            QStringLiteral("<cProd>%1</cProd><xProd>%1</xProd><NCM>%1</NCM><CFOP>%1</CFOP>"
                           "<vProd>%1</vProd><qCom>%1</qCom>")
                .arg(c.content),
            QStringLiteral("<ICMS><ICMS00><CST>%1</CST><vICMS>%1</vICMS></ICMS00></ICMS>").arg(c.content));
        const auto metrics = parseXmlMetrics(nfe(item, QStringLiteral("<total><ICMSTot><vNF>%1</vNF>"
                                                                      "</ICMSTot></total>")
                                                           .arg(c.content)),
                                             FiscalDocumentRow());
        ASSERT_TRUE(metrics) << qPrintable(metrics.error().message);
        const auto element = FiscalXml::FiscalXmlDocument::parse(QStringLiteral("<e>%1</e>").arg(c.content));
        ASSERT_TRUE(element);
        const QString text = FiscalXml::xmlDirectText(element->root());
        // Empty text shows as "-", as in the report.
        const QString shown = text.isEmpty() ? QStringLiteral("-") : text;
        EXPECT_DOUBLE_EQ(moneyValue(text), c.amount);
        ASSERT_EQ(metrics->productGroups.size(), 1u);
        const ReportProductGroup& product = metrics->productGroups[0];
        EXPECT_EQ(product.code, shown);
        EXPECT_EQ(product.description, shown);
        EXPECT_EQ(product.ncm, shown);
        EXPECT_EQ(product.cfop, shown);
        EXPECT_EQ(product.cst, shown);
        EXPECT_DOUBLE_EQ(product.productsTotal, c.amount);
        EXPECT_DOUBLE_EQ(product.quantity, c.amount);
        EXPECT_DOUBLE_EQ(product.icmsTotal, c.amount);
        // A zero or negative vNF is not taken, so the row's total of zero appears instead; -0.25
        // thus gives 0.
        EXPECT_DOUBLE_EQ(metrics->invoiceTotal, c.amount > 0 ? c.amount : 0);  // else the row's
    }
}

// An item's codes come from the first direct child of each name, matched by local name and case.
TEST(XmlMetricsTest, ItemCodesComeFromTheFirstChildOfTheirName) {
    // Matching is by local name and exact case, and only direct children of prod count; the first
    // match wins.
    const struct {
        const char* name;
        QString prod;
        QString cfop;
        QString code;
    } cases[] = {
        {"first of two", QStringLiteral("<CFOP>5102</CFOP><cProd>A</cProd><CFOP>6102</CFOP><cProd>B</cProd>"),
         QStringLiteral("5102"), QStringLiteral("A")},
        {"prefixed", QStringLiteral("<n:CFOP xmlns:n=\"x\">5405</n:CFOP><n:cProd xmlns:n=\"x\">C</n:cProd>"),
         QStringLiteral("5405"), QStringLiteral("C")},
        {"other case", QStringLiteral("<cfop>5102</cfop><CPROD>D</CPROD>"), QStringLiteral("-"),
         QStringLiteral("-")},
        {"deeper", QStringLiteral("<x><CFOP>5102</CFOP></x><cProd>E</cProd>"), QStringLiteral("-"),
         QStringLiteral("E")},
        {"after text and comments", QStringLiteral("t<!--c--><CFOP>5949</CFOP>u<cProd>F</cProd>"),
         QStringLiteral("5949"), QStringLiteral("F")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty imposto keeps ICMS out of the way, so only the codes are checked.
        const auto metrics = parseXmlMetrics(nfe(det(c.prod, QString())), FiscalDocumentRow());
        ASSERT_TRUE(metrics) << qPrintable(metrics.error().message);
        ASSERT_EQ(metrics->productGroups.size(), 1u);
        EXPECT_EQ(metrics->productGroups[0].cfop, c.cfop);
        EXPECT_EQ(metrics->productGroups[0].code, c.code);
    }
}

// An item's taxes are the amounts below its first direct "imposto" child, wherever the walk
// over the whole document meets them.
TEST(XmlMetricsTest, ItemTaxesComeFromBelowTheItemsOwnImposto) {
    // Every vICMS below the first direct imposto is summed, matched by local name in any case,
    // while the imposto name itself must match in case. A det nested in an imposto is counted in
    // its outer item too: 1 + 2 + 4 = 7, then 2 on its own.
    const struct {
        const char* name;
        QString items;  // inside infNFe
        std::vector<double> icms;
    } cases[] = {
        {"amount after the group",
         QStringLiteral("<det><imposto><vICMS>1</vICMS></imposto><vICMS>2</vICMS></det>"),
         {1}},
        {"amount in prod",
         QStringLiteral("<det><prod><vICMS>2</vICMS></prod><imposto><vICMS>1</vICMS></imposto></det>"),
         {1}},
        {"second group",
         QStringLiteral("<det><imposto><vICMS>1</vICMS></imposto><imposto><vICMS>4</vICMS></imposto></det>"),
         {1}},
        {"prefixes and case",
         QStringLiteral(
             "<det><n:imposto xmlns:n=\"x\"><ICMS><n:VICMS>2</n:VICMS></ICMS><vicms>3<vICMS>4</vICMS>"
             "</vicms></n:imposto></det>"),
         {9}},
        {"item inside a group",
         QStringLiteral(
             "<det><imposto><vICMS>1</vICMS><det><imposto><vICMS>2</vICMS></imposto></det><vICMS>4</vICMS>"
             "</imposto></det>"),
         {7, 2}},
        {"group below another element",
         QStringLiteral("<det><x><imposto><vICMS>5</vICMS></imposto></x></det>"),
         {0}},
        {"group of another case", QStringLiteral("<det><Imposto><vICMS>5</vICMS></Imposto></det>"), {0}},
        {"deep amounts on both sides",
         QStringLiteral(
             "<det><imposto><a><b><vICMS>1</vICMS></b></a></imposto><x><y><vICMS>8</vICMS></y></x></det>"),
         {1}},
        {"amounts between items",
         QStringLiteral("<det><imposto><vICMS>1</vICMS></imposto></det><vICMS>16</vICMS>"
                        "<det><imposto><vICMS>2</vICMS></imposto></det>"),
         {1, 2}},
        {"no group", QStringLiteral("<det><prod><vProd>1</vProd></prod></det>"), {0}},
        {"deep amount after the group, past elements of no interest",
         QStringLiteral("<det><imposto><vICMS>1</vICMS></imposto></det>"
                        "<obs><a><b><c><vICMS>16</vICMS></c></b></a></obs>"),
         {1}},
        {"next group deeper than the first",
         QStringLiteral("<det><imposto><vICMS>1</vICMS></imposto></det>"
                        "<x><y><det><imposto><vICMS>2</vICMS></imposto></det></y></x>"),
         {1, 2}},
    };
    // Item groups and product groups are both per item, in document order, so the same index holds
    // in both lists.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto metrics = parseXmlMetrics(nfe(c.items), FiscalDocumentRow());
        ASSERT_TRUE(metrics) << qPrintable(metrics.error().message);
        ASSERT_EQ(metrics->itemGroups.size(), c.icms.size());
        for (std::size_t i = 0; i < c.icms.size(); ++i) {
            EXPECT_DOUBLE_EQ(metrics->itemGroups[i].icmsTotal, c.icms[i]) << i;
            EXPECT_DOUBLE_EQ(metrics->productGroups[i].icmsTotal, c.icms[i]) << i;
        }
    }
}

// VPIS 1, vpis 2 and the nested vPIS 4 give 7; vPISST is a different name and is skipped. A null
// node gives zero.
TEST(XmlMetricsTest, SumDescendantValuesIgnoresCaseAndPrefixesAndCountsNestedMatches) {
    const auto document = FiscalXml::FiscalXmlDocument::parse(
        QStringLiteral("<r><a:VPIS>1</a:VPIS><x><vpis>2<vPIS>4</vPIS></vpis></x><vCOFINS>8</"
                       "vCOFINS><vPISST>16</vPISST></r>"));
    ASSERT_TRUE(document);
    EXPECT_DOUBLE_EQ(sumDescendantValues(document->root(), {"vPIS"}), 7);
    EXPECT_DOUBLE_EQ(sumDescendantValues(document->root(), {"vPIS", "VCOFINS"}), 15);
    EXPECT_DOUBLE_EQ(sumDescendantValues(pugi::xml_node(), {"vPIS"}), 0);
}

// Below ICMS each child is tried for CST, then CSOSN; a blank CST moves on to the next child.
// Without an ICMS CST, the first CST anywhere below imposto is used.
TEST(XmlMetricsTest, IcmsCstTakesCstThenCsosnPerChild) {
    const struct {
        const char* imposto;
        const char* cst;
    } cases[] = {
        {"<imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST></ICMS00></ICMS></imposto>", "00"},
        {"<imposto><ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS></imposto>", "102"},
        {"<imposto><ICMS><ICMSX><CST> </CST></ICMSX><ICMS60><CST>60</CST></ICMS60></ICMS></imposto>", "60"},
        {"<imposto><ICMS><ICMSX/></ICMS><PIS><PISAliq><CST>01</CST></PISAliq></PIS></imposto>", "01"},
        {"<imposto><PIS><PISNT><CST>07</CST></PISNT></PIS></imposto>", "07"},
        {"<imposto/>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imposto);
        const auto document = FiscalXml::FiscalXmlDocument::parse(QString::fromLatin1(c.imposto));
        ASSERT_TRUE(document);
        EXPECT_EQ(icmsCst(document->root()), QString::fromLatin1(c.cst));
    }
    EXPECT_EQ(icmsCst(pugi::xml_node()), QString());
}

// Every case fails the strict parse and then reads through repair. The mark and junk outside the
// root are cut, a bare ampersand becomes text, control characters and lone surrogates are dropped,
// and an upper-case hex reference stays as literal text.
TEST(XmlRepairTest, RepairedTextIsReadAfterTheFirstParseFails) {
    const auto document = [](const QString& description) {
        return QStringLiteral(
                   "<NFe><infNFe><det><prod><xProd>%1</xProd><CFOP>5102</CFOP><vProd>10</vProd></prod>"
                   "</det></infNFe></NFe>")
            .arg(description);
    };
    const struct {
        const char* name;
        QString xml;
        QString description;
    } cases[] = {
        {"mark and junk around",
         QChar(0xFEFF) + QStringLiteral("lixo ") + document(QStringLiteral("Arroz")) +
             QStringLiteral(" lixo"),
         QStringLiteral("Arroz")},
        {"bare ampersand", document(QStringLiteral("Arroz & Feijao")), QStringLiteral("Arroz & Feijao")},
        {"control character", document(QStringLiteral("A\u0001B")), QStringLiteral("AB")},
        {"lone surrogate", document(QStringLiteral("A") + QChar(0xD800) + QStringLiteral("B")),
         QStringLiteral("AB")},
        {"upper-case hex reference", document(QStringLiteral("&#X41;")), QStringLiteral("&#X41;")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FiscalXml::FiscalXmlDocument::parse(c.xml));
        const auto metrics = parseXmlMetrics(c.xml, FiscalDocumentRow());
        ASSERT_TRUE(metrics) << qPrintable(metrics.error().message);
        ASSERT_EQ(metrics->productGroups.size(), 1u);
        EXPECT_EQ(metrics->productGroups[0].description, c.description);
        EXPECT_DOUBLE_EQ(metrics->productsTotal, 10);
    }
}

// Text before the first tag and after the last is cut, and a leading mark goes while one inside
// stays. Well-formed references are kept and others are escaped, tab survives while other control
// characters and U+FFFE go, and a paired surrogate stays while a lone one goes.
TEST(XmlRepairTest, NormalizeTable) {
    const struct {
        QString input;
        QString output;
    } cases[] = {
        {QStringLiteral("  x<a>1</a>y  "), QStringLiteral("<a>1</a>")},
        {QChar(0xFEFF) + QStringLiteral("<a>") + QChar(0xFEFF) + QStringLiteral("</a>"),
         QStringLiteral("<a>") + QChar(0xFEFF) + QStringLiteral("</a>")},
        {QStringLiteral("<a>&#X41;</a>"), QStringLiteral("<a>&amp;#X41;</a>")},
        {QStringLiteral("<a>&#x4f;&#65;&amp;&lt;&gt;&quot;&apos;</a>"),
         QStringLiteral("<a>&#x4f;&#65;&amp;&lt;&gt;&quot;&apos;</a>")},
        {QStringLiteral("<a>&#;&#x;&nbsp;&#12</a>"),
         QStringLiteral("<a>&amp;#;&amp;#x;&amp;nbsp;&amp;#12</a>")},
        {QStringLiteral("<a>\u0001\t\u000B\uFFFE</a>"), QStringLiteral("<a>\t</a>")},
        {QStringLiteral("<a>") + QString::fromUcs4(U"\U0001F600") + QChar(0xDC00) + QStringLiteral("</a>"),
         QStringLiteral("<a>") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("</a>")},
        {QStringLiteral("sem marcacao"), QStringLiteral("sem marcacao")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(normalizeFiscalXml(c.input), c.output);
    }
}

// Repair cannot complete a cut-off document or mismatched tags. The failure is a Parse error whose
// message starts with the parser's prefix; empty text fails as well.
TEST(XmlRepairTest, TruncatedFileFailsWithTheParsersError) {
    const QString sample = readSample(QStringLiteral("sped-nfe__nfe_4.0.xml"));
    const QString truncated = sample.left(sample.size() / 2);
    const auto metrics = parseXmlMetrics(truncated, FiscalDocumentRow());
    ASSERT_FALSE(metrics);
    EXPECT_EQ(metrics.error().kind, AppError::Kind::Parse);
    EXPECT_TRUE(metrics.error().message.startsWith(QStringLiteral("XML invalido: ")))
        << qPrintable(metrics.error().message);
    EXPECT_FALSE(parseXmlMetrics(QStringLiteral("<a><b></a>"), FiscalDocumentRow()));
    EXPECT_FALSE(parseXmlMetrics(QString(), FiscalDocumentRow()));
}

// All 56 samples must parse on both sides. A debit read never credits and a credit read never
// debits, each item keeps its own group, and the group debits add up to the document's debit.
TEST(XmlMetricsRealSamplesTest, EverySampleYieldsFiguresAsDebitAndAsCredit) {
    const QStringList files = realSampleNames();
    ASSERT_EQ(files.size(), 56) << "samples missing from " << qPrintable(realSamplesFolder());
    int withItems = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString xml = readSample(name);
        const auto debit = parseXmlMetrics(xml, FiscalDocumentRow());
        ASSERT_TRUE(debit) << qPrintable(debit.error().message);
        const auto credit = parseXmlMetrics(xml, creditRow());
        ASSERT_TRUE(credit) << qPrintable(credit.error().message);
        EXPECT_EQ(debit->itemCount, credit->itemCount);
        EXPECT_DOUBLE_EQ(debit->productsTotal, credit->productsTotal);
        // The side only changes the effects, never the counts or the products.
        EXPECT_DOUBLE_EQ(debit->icmsCredit, 0);
        EXPECT_DOUBLE_EQ(credit->icmsDebit, 0);
        EXPECT_EQ(debit->itemGroups.size(), debit->productGroups.size());
        EXPECT_EQ(debit->itemGroups.size(), static_cast<std::size_t>(debit->itemCount));
        if (!debit->itemGroups.empty())
            ++withItems;
        double debitSum = 0;
        for (const ReportItemGroup& group : debit->itemGroups) {
            EXPECT_FALSE(group.cfop.isEmpty());
            EXPECT_FALSE(group.cst.isEmpty());
            EXPECT_FALSE(group.ruleLabel.isEmpty());
            EXPECT_LE(group.icmsDebit, group.icmsTotal);
            debitSum += group.icmsDebit;
        }
        EXPECT_DOUBLE_EQ(debit->icmsDebit, debitSum);
    }
    EXPECT_GE(withItems, 30);
}

// One outgoing interstate sample: 16 items on CFOPs 6101 and 6401.
TEST(XmlMetricsRealSamplesTest, OutgoingNfeAddsUpPerCfopAndCst) {
    const QString xml =
        readSample(QStringLiteral("nfelib__35180834128745000152550010000476491552806942-nfe.xml"));
    FiscalDocumentRow row;
    row.model = QStringLiteral("55");
    row.environment = QStringLiteral("production");
    const auto debit = parseXmlMetrics(xml, row);
    ASSERT_TRUE(debit) << qPrintable(debit.error().message);
    EXPECT_EQ(debit->itemCount, 16);
    EXPECT_DOUBLE_EQ(debit->productsTotal, 871.03);
    EXPECT_DOUBLE_EQ(debit->invoiceTotal, 879.68);
    EXPECT_DOUBLE_EQ(debit->icmsTotal, 97.39);
    EXPECT_DOUBLE_EQ(debit->pisTotal, 3.73);
    EXPECT_DOUBLE_EQ(debit->cofinsTotal, 17.24);
    // The debit is a sum of per-item amounts, so it is compared within a small margin rather than
    // exactly.
    EXPECT_NEAR(debit->icmsDebit, 97.39, 1e-9);  // CST 10 and 00 on 6xxx: every item debits

    const auto credit = parseXmlMetrics(xml, creditRow());
    ASSERT_TRUE(credit);
    EXPECT_DOUBLE_EQ(credit->icmsCredit, 0);
    // As a credit, the first item is held for review as special and the second as not an entry;
    // neither credits.
    EXPECT_EQ(credit->itemGroups[0].ruleLabel, QStringLiteral("Revisar credito - CFOP/CST especial"));
    EXPECT_EQ(credit->itemGroups[1].ruleLabel, QStringLiteral("Revisar credito - CFOP nao e entrada"));

    // In the report the 16 items merge into 9 on 6101/00 and 7 on 6401/10, sorted by key.
    std::vector<FiscalReportNote> notes{FiscalReportNote::fromMetrics(row, *debit)};
    const FiscalReportData data = FiscalReportData::fromNotes(QString(), notes, {}, {});
    ASSERT_EQ(data.itemGroups.size(), 2u);
    EXPECT_EQ(data.itemGroups[0].sortKey(), QStringLiteral("Deb.|6101|00"));
    EXPECT_EQ(data.itemGroups[0].itemCount, 9);
    EXPECT_EQ(data.itemGroups[1].sortKey(), QStringLiteral("Deb.|6401|10"));
    EXPECT_EQ(data.itemGroups[1].itemCount, 7);
    EXPECT_EQ(data.totals.ruleLabel, QStringLiteral("Debito ICMS indicativo"));
    ASSERT_EQ(data.groupTotals.size(), 1u);
    EXPECT_EQ(data.groupTotals[0].label, QStringLiteral("Deb. 55 - -"));
    EXPECT_EQ(data.groupTotals[0].itemCount, 16);
}

}  // namespace

namespace {

// These inputs must fail the strict parse, so that repair runs on them rather than a lenient first
// reading.
TEST(XmlRepairTest, FirstParseRefusesWhatIsNotWellFormed) {
    const char* cases[] = {
        "<a>x & y</a>",
        "<a b=\"x & y\"/>",
        "<a>&nbsp;</a>",
        "<a>&#0;</a>",
        "<a>&#xFFFE;</a>",
        "<a>&#X41;</a>",
        "<a>\x01</a>",
        "lixo<a/>",
        "<a/>lixo",
        "<a>",
        "<a><b></a>",
        "<a></A>",
        "<a/><b/>",
        "",
        "<a b=\"1\" b=\"2\"/>",
        "<a b=1/>",
        "<a b=\"<\"/>",
        "<a>]]></a>",
        "<!-- x -- y --><a/>",
        "<a/><?xml version=\"1.0\"?>",
        "<1a/>",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        EXPECT_FALSE(FiscalXml::FiscalXmlDocument::parse(QString::fromUtf8(xml)));
    }
}

}  // namespace

namespace {

// The report run reads documents on several threads at once: the figures must not depend on
// which thread reads them, nor on what the others read meanwhile.
TEST(XmlMetricsRealSamplesTest, ThreadsReadingAtOnceGetTheSameFigures) {
    // The expected figures come from one thread first; each sample is reduced to one number, and a
    // failed parse counts as -1.
    const QStringList files = realSampleNames();
    std::vector<QString> texts;
    std::vector<double> expected;
    for (const QString& name : files) {
        texts.push_back(readSample(name));
        const auto metrics = parseXmlMetrics(texts.back(), FiscalDocumentRow());
        expected.push_back(metrics ? metrics->productsTotal + metrics->icmsDebit + metrics->isTotal +
                                         static_cast<double>(metrics->itemGroups.size())
                                   : -1);
    }
    // Four threads read every file three times, each starting at its own offset (thread 2 starts
    // at 14), so different files are parsed at once. Each thread writes only its own row of
    // `seen`.
    constexpr int kThreads = 4;
    std::vector<std::vector<double>> seen(kThreads, std::vector<double>(texts.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (std::size_t k = 0; k < texts.size(); ++k) {
                    const std::size_t index = (k + static_cast<std::size_t>(t) * 7) % texts.size();
                    const auto metrics = parseXmlMetrics(texts[index], FiscalDocumentRow());
                    seen[t][index] = metrics
                                         ? metrics->productsTotal + metrics->icmsDebit + metrics->isTotal +
                                               static_cast<double>(metrics->itemGroups.size())
                                         : -1;
                }
            }
        });
    }
    // All threads are joined before comparing, and the comparison is exact, so any difference
    // between threads shows.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(seen[t], expected) << "thread " << t;
}

}  // namespace
