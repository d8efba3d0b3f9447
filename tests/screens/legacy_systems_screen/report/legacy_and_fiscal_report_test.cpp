// The legacy report reads documents with the fiscal report's own walk and adds them up with its
// builder: on the same XML both reports give the same amounts. The reform sample once gave
// the legacy report items and totals added together (CBS R$ 188,29, IS R$ 1.150,00).

#include <gtest/gtest.h>
#include <functional>

#include "fiscal_report/fiscal_report_pdf.h"
#include "fiscal_report/fiscal_report_records.h"
#include "fiscal_report/fiscal_report_text.h"
#include "fiscal_report/fiscal_xml_metrics.h"
#include "fiscal_xml/xml_bytes.h"
#include "poppler_reader.h"
#include "real_nfe_samples.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_data.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_pdf.h"

using namespace LegacyReport;
using FiscalReport::money;

namespace {

const QDateTime kGeneratedAt(QDate(2025, 3, 7), QTime(9, 5));

PradelsoCompany company() {
    PradelsoCompany c;
    c.id = 7;
    c.name = QStringLiteral("Loja A");
    c.document = QStringLiteral("12345678000199");
    return c;
}

LegacyNoteRow legacyRow() {
    LegacyNoteRow row;
    row.id = QStringLiteral("d1");
    row.model = QStringLiteral("NF-e");
    row.series = QStringLiteral("1");
    row.number = 1;
    row.status = QStringLiteral("Autorizada");
    row.hasXml = true;
    return row;
}

// The legacy report of the one document, through the entry point its run calls.
LegacyFiscalReportData legacyReport(const QByteArray& bytes) {
    const QHash<QString, QByteArray> xml{{legacyRow().id, FiscalXml::xmlBytesAsUtf8(bytes)}};
    return LegacyFiscalReportData::fromDocuments(company(), {legacyRow()}, QStringLiteral("filtros"),
                                                 QStringLiteral("301"), {}, xml, kGeneratedAt);
}

// The fiscal report of the same document, as its run reads a batch entry.
std::optional<FiscalReport::FiscalReportData> fiscalReport(const QByteArray& bytes) {
    FiscalDocumentRow row;
    row.uid = QStringLiteral("d1");
    row.model = QStringLiteral("55");
    Result<FiscalReport::FiscalXmlMetrics> metrics = FiscalReport::parseXmlMetricsOfBytes(bytes, row);
    if (!metrics)
        return std::nullopt;
    std::vector<FiscalReport::FiscalReportNote> notes;
    notes.push_back(FiscalReport::FiscalReportNote::fromMetrics(row, std::move(*metrics)));
    return FiscalReport::FiscalReportData::fromNotes(QStringLiteral("filtros"), std::move(notes), {}, {},
                                                     kGeneratedAt);
}

// The amounts that do not depend on a document's side (the ICMS credit and debit do: the
// legacy report takes it from each item's CFOP).
const std::vector<std::pair<const char*, std::function<double(const FiscalReport::FiscalTotals&)>>> kAmounts{
    {"products", [](const auto& t) { return t.productsTotal; }},
    {"invoice", [](const auto& t) { return t.invoiceTotal; }},
    {"icms", [](const auto& t) { return t.icmsTotal; }},
    {"icmsDeson", [](const auto& t) { return t.icmsDesonTotal; }},
    {"pis", [](const auto& t) { return t.pisTotal; }},
    {"cofins", [](const auto& t) { return t.cofinsTotal; }},
    {"ibs", [](const auto& t) { return t.ibsTotal; }},
    {"cbs", [](const auto& t) { return t.cbsTotal; }},
    {"is", [](const auto& t) { return t.isTotal; }},
};

}  // namespace

TEST(LegacyAndFiscalReport, TheReformSampleGivesTheFiscalReportsIbsCbsAndIs) {
    const QByteArray bytes = realSampleBytes(QStringLiteral("nfelib__nfe_reforma_tributaria.xml"));
    const LegacyFiscalReportData legacy = legacyReport(bytes);
    const std::optional<FiscalReport::FiscalReportData> fiscal = fiscalReport(bytes);
    ASSERT_TRUE(fiscal);
    ASSERT_TRUE(legacy.issues.isEmpty());
    ASSERT_EQ(legacy.totals.documentCount, 1);

    EXPECT_EQ(money(fiscal->totals.ibsTotal), QStringLiteral("R$ 50,00"));
    EXPECT_EQ(money(fiscal->totals.cbsTotal), QStringLiteral("R$ 87,29"));
    EXPECT_EQ(money(fiscal->totals.isTotal), QStringLiteral("R$ 1.000,00"));
    EXPECT_EQ(legacy.totals.ibsTotal, fiscal->totals.ibsTotal);
    EXPECT_EQ(legacy.totals.cbsTotal, fiscal->totals.cbsTotal);
    EXPECT_EQ(legacy.totals.isTotal, fiscal->totals.isTotal);
    ASSERT_EQ(legacy.directionTotals.size(), 1u);
    EXPECT_EQ(legacy.directionTotals[0].cbsTotal, fiscal->totals.cbsTotal);
    ASSERT_EQ(legacy.groupTotals.size(), 1u);
    EXPECT_EQ(legacy.groupTotals[0].isTotal, fiscal->totals.isTotal);

    // Both PDFs, as a reader sees them: the same reform amounts and their sum in "Reforma".
    const Result<QByteArray> legacyPdf = buildLegacyFiscalReportPdf(legacy);
    const Result<QByteArray> fiscalPdf = FiscalReport::buildPdf(*fiscal, company());
    ASSERT_TRUE(legacyPdf && fiscalPdf);
    const QString legacyText = PopplerReader(*legacyPdf).plainText();
    const QString fiscalText = PopplerReader(*fiscalPdf).plainText();
    for (const QString& amount : {QStringLiteral("R$ 50,00"), QStringLiteral("R$ 87,29"),
                                  QStringLiteral("R$ 1.000,00"), QStringLiteral("R$ 1.137,29")}) {
        EXPECT_TRUE(legacyText.contains(amount)) << qPrintable(amount);
        EXPECT_TRUE(fiscalText.contains(amount)) << qPrintable(amount);
    }
    for (const QString& wrong : {QStringLiteral("R$ 188,29"), QStringLiteral("R$ 1.150,00")})
        EXPECT_FALSE(legacyText.contains(wrong)) << qPrintable(wrong);
}

TEST(LegacyAndFiscalReport, EverySampleGivesBothReportsTheSameAmounts) {
    const QStringList names = realSampleNames();
    ASSERT_GT(names.size(), 20);
    int compared = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = realSampleBytes(name);
        const std::optional<FiscalReport::FiscalReportData> fiscal = fiscalReport(bytes);
        const LegacyFiscalReportData legacy = legacyReport(bytes);
        // Unreadable for one, unreadable for the other.
        ASSERT_EQ(fiscal.has_value(), legacy.issues.isEmpty());
        if (!fiscal)
            continue;
        ++compared;
        for (const auto& [amount, of] : kAmounts)
            EXPECT_EQ(of(legacy.totals), of(fiscal->totals)) << amount;
        EXPECT_EQ(legacy.totals.itemCount, fiscal->totals.itemCount);

        // Item by item: the same groups' amounts, products and codes; the CST differs only where
        // an item has no ICMS group (the legacy report then shows "-").
        const FiscalReport::FiscalReportNote& legacyNote = legacy.notes.at(0).figures;
        const FiscalReport::FiscalReportNote& fiscalNote = fiscal->notes.at(0);
        ASSERT_EQ(legacyNote.productGroups.size(), fiscalNote.productGroups.size());
        for (std::size_t i = 0; i < fiscalNote.productGroups.size(); ++i) {
            const FiscalReport::ReportProductGroup& a = legacyNote.productGroups[i];
            const FiscalReport::ReportProductGroup& b = fiscalNote.productGroups[i];
            EXPECT_EQ(a.code, b.code) << i;
            EXPECT_EQ(a.description, b.description) << i;
            EXPECT_EQ(a.ncm, b.ncm) << i;
            EXPECT_EQ(a.cfop, b.cfop) << i;
            EXPECT_TRUE(a.cst == b.cst || a.cst == QLatin1String("-")) << i;
            EXPECT_EQ(a.quantity, b.quantity) << i;
            EXPECT_EQ(a.productsTotal, b.productsTotal) << i;
            EXPECT_EQ(a.icmsTotal, b.icmsTotal) << i;
            EXPECT_EQ(a.icmsDesonTotal, b.icmsDesonTotal) << i;
            EXPECT_EQ(a.pisTotal, b.pisTotal) << i;
            EXPECT_EQ(a.cofinsTotal, b.cofinsTotal) << i;
            EXPECT_EQ(a.ibsTotal, b.ibsTotal) << i;
            EXPECT_EQ(a.cbsTotal, b.cbsTotal) << i;
            EXPECT_EQ(a.isTotal, b.isTotal) << i;
        }
    }
    EXPECT_GT(compared, 20);
}
