// The figures of a legacy document are gathered in one walk of its tree; they must equal what
// the one-name-at-a-time readers give, on every real sample.

#include <gtest/gtest.h>

#include "fiscal_report/fiscal_report_text.h"
#include "fiscal_xml/xml_bytes.h"
#include "generated_nfe.h"
#include "real_nfe_samples.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_data.h"

using namespace LegacyReport;

namespace {

// Decodes the bytes to UTF-8 once and gives that same text to both the one-walk parser and the
// document parser, so any difference in the figures comes from the walk and not from decoding.
void expectSameFigures(const QByteArray& bytes, const std::string& name) {
    const QByteArray utf8 = FiscalXml::xmlBytesAsUtf8(bytes);
    const LegacyNoteRow row;
    const Result<FiscalXmlMetrics> metrics = parseLegacyXmlMetricsUtf8(utf8, row);
    const Result<FiscalXml::FiscalXmlDocument> document =
        parseLegacyFiscalXmlDocument(QString::fromUtf8(utf8));
    // Both parsers must accept or refuse a document together; when they refuse, only that
    // agreement is checked and there is nothing more to compare.
    ASSERT_EQ(metrics.has_value(), document.has_value()) << name;
    if (!document)
        return;
    const pugi::xml_node root = document->root();
    // Each reform total is compared with FiscalReport::reformTotal called with the same flag, so
    // the walk has to follow that reader's rule for where the value is taken from.
    EXPECT_DOUBLE_EQ(metrics->ibsTotal, FiscalReport::reformTotal(root, "vIBS", true)) << name;
    EXPECT_DOUBLE_EQ(metrics->cbsTotal, FiscalReport::reformTotal(root, "vCBS", true)) << name;
    EXPECT_DOUBLE_EQ(metrics->isTotal, FiscalReport::reformTotal(root, "vIS", true)) << name;
    // The document's ICMS total is the direct vICMS child of the first ICMSTot, not a sum over the
    // items.
    EXPECT_DOUBLE_EQ(metrics->icmsTotal,
                     FiscalReport::moneyValue(legacyDirectChildText(firstXml(root, "ICMSTot"), "vICMS")))
        << name;
    // The det nodes are collected from the first det through its following siblings. Groups are
    // compared by index, so the walk must give one group per det, in document order.
    std::vector<pugi::xml_node> items;
    for (pugi::xml_node det = firstXml(root, "det"); det; det = det.next_sibling("det"))
        items.push_back(det);
    ASSERT_EQ(metrics->itemGroups.size(), items.size()) << name;
    for (size_t i = 0; i < items.size(); ++i) {
        const pugi::xml_node imposto = legacyDirectChild(items[i], "imposto");
        const ReportItemGroup& group = metrics->itemGroups[i];
        // Each figure of a group must equal the sum of every descendant with that name under the
        // item's direct imposto child.
        EXPECT_DOUBLE_EQ(group.icmsTotal, legacySumDescendantValues(imposto, "vICMS")) << name << i;
        EXPECT_DOUBLE_EQ(group.icmsDesonTotal, legacySumDescendantValues(imposto, "vICMSDeson")) << name << i;
        EXPECT_DOUBLE_EQ(group.pisTotal, legacySumDescendantValues(imposto, "vPIS")) << name << i;
        EXPECT_DOUBLE_EQ(group.cofinsTotal, legacySumDescendantValues(imposto, "vCOFINS")) << name << i;
        EXPECT_DOUBLE_EQ(group.ibsTotal, legacySumDescendantValues(imposto, "vIBS")) << name << i;
        EXPECT_DOUBLE_EQ(group.cbsTotal, legacySumDescendantValues(imposto, "vCBS")) << name << i;
        EXPECT_DOUBLE_EQ(group.isTotal, legacySumDescendantValues(imposto, "vIS")) << name << i;
    }
}

}  // namespace

TEST(LegacyReportMetrics, OneWalkGivesTheFiguresOfEverySample) {
    // More than 20 samples are required, so an empty or missing sample set cannot pass with
    // nothing checked.
    const QStringList names = realSampleNames();
    ASSERT_GT(names.size(), 20);
    for (const QString& name : names)
        expectSameFigures(realSampleBytes(name), name.toStdString());
}

TEST(LegacyReportMetrics, NamesMatchWithoutCaseAndPrefixAndNestedValuesAddUp) {
    // The names carry a prefix (n:) and differ in case (VICMS, vicms), and one vicms sits inside
    // an extra x element, so the match ignores case and prefix and reaches nested values.
    const QByteArray xml =
        "<nfeProc xmlns:n=\"urn:x\"><n:NFe><infNFe><det "
        "nItem=\"1\"><prod><CFOP>5102</CFOP><vProd>10</vProd></prod>"
        "<imposto><n:ICMS><ICMS00><CST>00</CST><VICMS>1.50</VICMS></ICMS00><x><vicms>0.25</vicms></x></"
        "n:ICMS>"
        "<PIS><vPIS>0.1</vPIS></PIS><IBSCBS><gIBSCBS><vIBS>0.3</vIBS><vCBS>0.7</vCBS></gIBSCBS></IBSCBS>"
        "</imposto></det><total><n:ICMSTot><vICMS>1.75</vICMS></n:ICMSTot><n:IBSCBSTot><vIBS>0.4</vIBS>"
        "</n:IBSCBSTot></total></infNFe></n:NFe></nfeProc>";
    expectSameFigures(xml, "inline");
    const Result<FiscalXmlMetrics> metrics = parseLegacyXmlMetricsUtf8(xml, LegacyNoteRow());
    ASSERT_TRUE(metrics);
    ASSERT_EQ(metrics->itemGroups.size(), 1u);
    // The item's ICMS is 1.50 from VICMS plus 0.25 from the nested vicms, which gives 1.75.
    EXPECT_DOUBLE_EQ(metrics->itemGroups[0].icmsTotal, 1.75);
    EXPECT_DOUBLE_EQ(metrics->ibsTotal, 0.4);  // the group's own value
    EXPECT_DOUBLE_EQ(metrics->cbsTotal, 0.7);  // absent in the group: the document's sum
    EXPECT_DOUBLE_EQ(metrics->icmsTotal, 1.75);
    // A generated note must meet the same equality as the samples and the inline document.
    expectSameFigures(generatedNfe(40).toUtf8(), "generated");
}
