// The legacy report's tables as texts, its PDF read back with poppler, and its file.
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_pdf.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fiscal_report/fiscal_report_text.h"
#include "generated_nfe.h"
#include "poppler_reader.h"

using namespace LegacyReport;

namespace {

// The company name is looked for later in the PDF text.
PradelsoCompany company() {
    PradelsoCompany c;
    c.id = 7;
    c.name = QStringLiteral("Mercado Bom Preco Ltda");
    return c;
}

// The row id "d<number>" is the key that links a row to its XML in the hash built by sampleReport.
LegacyNoteRow noteRow(int number, bool hasXml = true) {
    LegacyNoteRow row;
    row.id = QStringLiteral("d%1").arg(number);
    row.model = QStringLiteral("NF-e");
    row.series = QStringLiteral("1");
    row.number = number;
    row.issueDate = QStringLiteral("05/02/2025");
    row.status = QStringLiteral("Autorizada");
    row.hasXml = hasXml;
    return row;
}

// Documents 1, 2 and 5 read from generated XMLs: a numbering gap of two.
LegacyFiscalReportData sampleReport(QStringList warnings = {}, bool withIssue = false) {
    QList<LegacyNoteRow> rows{noteRow(1), noteRow(2), noteRow(5)};
    QHash<QString, QByteArray> xml;
    // Every row gets the same generated XML, stored under that row's id.
    for (const LegacyNoteRow& row : rows)
        xml.insert(row.id, generatedNfe(3).toUtf8());
    // Document 6 is added with no XML and no entry in the hash, which produces the "XML nao
    // analisado" row that the first PDF test looks for.
    if (withIssue)
        rows << noteRow(6, false);
    // The fixed generation time shows in the PDF as "Gerado em 07/03/2025 09:05".
    return LegacyFiscalReportData::fromDocuments(
        company(), rows, QStringLiteral("Empresa do sistema antigo: 301"), QStringLiteral("301"), warnings,
        xml, QDateTime(QDate(2025, 3, 7), QTime(9, 5)));
}

XmlAnalysisIssue issue(int index) {
    XmlAnalysisIssue issue;
    issue.model = QStringLiteral("NF-e");
    issue.documentLabel = QStringLiteral("1/%1").arg(index);
    issue.issueDate = QStringLiteral("05/02/2025");
    issue.errorMessage = QStringLiteral("Falha %1").arg(index);
    return issue;
}

// EXPECT rather than ASSERT lets a helper that returns a value go on. On failure it returns an
// empty string, so the caller's contains checks fail instead of reading a missing PDF.
QString pdfText(const LegacyFiscalReportData& report) {
    const Result<QByteArray> pdf = buildLegacyFiscalReportPdf(report);
    EXPECT_TRUE(pdf);
    return pdf ? PopplerReader(*pdf).plainText() : QString();
}

}  // namespace

// 400 product groups push the document to at least three pages, so the per-page header and footer
// rules are checked on more than one page.
TEST(LegacyReportPdf, PagesTitleSectionsFooterAndHeaderOnTheFirstPageOnly) {
    LegacyFiscalReportData report = sampleReport({}, true);
    for (int i = 0; i < 400; ++i) {
        FiscalReport::ReportProductGroup product;
        product.direction = QStringLiteral("Deb.");
        product.code = QStringLiteral("P%1").arg(i);
        product.description = QStringLiteral("Produto %1").arg(i);
        report.productGroups.push_back(product);
    }
    const Result<QByteArray> pdf = buildLegacyFiscalReportPdf(report);
    ASSERT_TRUE(pdf) << pdf.error().message.toStdString();
    const PopplerReader reader(*pdf);
    // 841.89 x 595.28 points is A4 in landscape. The pattern accepts both roundings of the height
    // (595.28 and 595.276).
    EXPECT_TRUE(reader.info().contains(QRegularExpression("Page size:\\s+841\\.89 x 595\\.2(?:8|76) pts")))
        << reader.info().toStdString();
    const int pages = reader.pageCount();
    ASSERT_GE(pages, 3);
    const QStringList layout = reader.layoutPages();
    for (int page = 0; page < pages; ++page) {
        // Every page carries its "Pagina n/N" footer and the brand line, but only page 0 carries
        // the report title.
        EXPECT_TRUE(layout[page].contains(QStringLiteral("Pagina %1/%2").arg(page + 1).arg(pages))) << page;
        EXPECT_TRUE(layout[page].contains("Ovrin Pradelso - Modulo antigo")) << page;
        EXPECT_EQ(layout[page].contains("Relatorio fiscal completo - modulo antigo"), page == 0) << page;
    }
    const QString text = reader.plainText();
    for (const char* title :
         {"XMLs nao analisados e avisos de leitura", "Debito e credito", "Numeracao fiscal do periodo",
          "Resumo por ambiente, modelo, serie e estado", "Totais por CFOP e CST/CSOSN",
          "Produtos por CFOP e CST/CSOSN", "Gerado em 07/03/2025 09:05", "Mercado Bom Preco Ltda",
          "PIS/COFINS", "Reforma", "XML nao analisado"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(title))) << title;
}

TEST(LegacyReportPdf, FifthPageCountIsWrittenOnTheThirdPage) {
    // Grow the products table until the document takes five pages.
    LegacyFiscalReportData report = sampleReport();
    int pages = 0;
    QByteArray bytes;
    // Adds 20 products at a time and rebuilds the PDF until it has five pages. If a step of 20
    // jumps past five, the ASSERT below fails.
    while (pages < 5) {
        for (int i = 0; i < 20; ++i) {
            FiscalReport::ReportProductGroup product;
            product.description = QStringLiteral("Produto");
            report.productGroups.push_back(product);
        }
        const Result<QByteArray> pdf = buildLegacyFiscalReportPdf(report);
        ASSERT_TRUE(pdf);
        bytes = *pdf;
        // Counts page objects by "/Type /Page" followed by a character other than 's', which
        // leaves out the "/Pages" tree node.
        pages = static_cast<int>(QString::fromLatin1(bytes).count(QRegularExpression("/Type\\s*/Page[^s]")));
    }
    ASSERT_EQ(pages, 5);
    const QStringList layout = PopplerReader(bytes).layoutPages();
    ASSERT_EQ(layout.size(), 5);
    // The total of five has to be known when page 3 is written, not just on the last page.
    EXPECT_TRUE(layout[2].contains("Pagina 3/5"));
}

TEST(LegacyReportPdf, DiagnosticsAreCappedAt160InThePdfButListedWhole) {
    LegacyFiscalReportData report = sampleReport();
    for (int i = 1; i <= 200; ++i)
        report.issues.append(issue(i));
    // The diagnostic rows are not capped: all 200 are returned.
    EXPECT_EQ(legacyDiagnosticRows(report).size(), 200);
    const QString text = pdfText(report);
    // The section title reads "XMLs nao analisados", which does not contain this label, so each
    // match is one diagnostic row.
    EXPECT_EQ(text.count("XML nao analisado"), 160);
    // The trailing newline means the number matches only at the end of its cell.
    EXPECT_TRUE(text.contains("Falha 160\n"));
    EXPECT_FALSE(text.contains("Falha 161\n"));
}

TEST(LegacyReportPdf, WithoutIssuesOrWarningsThereIsNoDiagnosticsSection) {
    const LegacyFiscalReportData report = sampleReport();
    const QString text = pdfText(report);
    EXPECT_FALSE(text.contains("XMLs nao analisados e avisos de leitura"));
    // The metrics row comes right before the first table.
    EXPECT_LT(text.indexOf("Reforma"), text.indexOf("Debito e credito"));
    // With no issues and no warnings the diagnostics table has no rows at all.
    EXPECT_TRUE(legacyDiagnosticsTable(report).rows.isEmpty());
}

TEST(LegacyReportPdf, DiagnosticRowsOfIssuesAndWarnings) {
    LegacyFiscalReportData report = sampleReport({QStringLiteral("2 XML(s) de NF-e nao foram carregados.")});
    XmlAnalysisIssue withKey = issue(1);
    withKey.accessKey = QStringLiteral("2625");
    report.issues = {issue(9), withKey};
    // Issues come first in their list order (9 before 1), then the warnings.
    const QList<QStringList> rows = legacyDiagnosticRows(report);
    ASSERT_EQ(rows.size(), 3);
    // An issue without an access key shows "-" in column 4.
    EXPECT_EQ(rows[0], (QStringList{"XML nao analisado", "NF-e", "1/9", "05/02/2025", "-", "Falha 9"}));
    EXPECT_EQ(rows[1][4], "2625");
    // A warning fills every column except its message with "-".
    EXPECT_EQ(rows[2], (QStringList{"Aviso", "-", "-", "-", "-", "2 XML(s) de NF-e nao foram carregados."}));
    const QString text = pdfText(report);
    EXPECT_TRUE(text.contains("XMLs nao analisados e avisos de leitura"));
    EXPECT_TRUE(text.contains("2 XML(s) de NF-e nao foram carregados."));
}

TEST(LegacyReportPdf, TablesCarryTheirColumnsAndFormattedValues) {
    LegacyFiscalReportData report = sampleReport();
    FiscalReport::ReportProductGroup half, whole;
    half.quantity = 2.5;
    half.productsTotal = 1234567.891;
    whole.quantity = 3.0;
    report.productGroups = {half, whole};
    const QList<LegacyReportTable> tables = legacyReportTables(report);
    ASSERT_EQ(tables.size(), 5);
    EXPECT_EQ(tables[1].headers, (QStringList{"Modelo", "Ambiente", "Serie", "Inicial", "Final", "Quebras",
                                              "Inutiliz.", "Cancel.", "Autoriz.", "Outros"}));
    ASSERT_EQ(tables[1].rows.size(), 1);
    // Documents 1, 2 and 5 give an initial number of 1, a final number of 5 and two gaps (3 and
    // 4). All three documents are "Autorizada".
    EXPECT_EQ(tables[1].rows[0], (QStringList{"NF-e", "Producao", "1", "1", "5", "2", "0", "0", "3", "0"}));
    EXPECT_EQ(tables[2].headers[4], "Estado");
    EXPECT_EQ(tables[2].rows[0][4], "Autorizada");
    EXPECT_EQ(tables[3].headers[2], "CST");
    const QStringList& product = tables[4].rows[0];
    // Quantities use a decimal comma and drop a zero fraction, so 2.5 shows as "2,5" and 3.0 as
    // "3".
    EXPECT_EQ(product[6], "2,5");
    // Money has "R$", dots between thousands and a comma before two decimals. 1234567.891 rounds
    // to "R$ 1.234.567,89".
    EXPECT_EQ(product[7], "R$ 1.234.567,89");
    // An empty text in a product column shows "-".
    EXPECT_EQ(product.last(), "-");
    EXPECT_EQ(tables[4].rows[1][6], "3");
    EXPECT_EQ(tables[0].rows[0][0], "Debito/saidas");
    EXPECT_EQ(legacyGapTotal(report), 2);
    const QString text = pdfText(report);
    EXPECT_TRUE(text.contains("R$ 1.234.567,89"));
    // An empty group is the box, in the PDF as on screen.
    report.itemGroups.clear();
    EXPECT_TRUE(pdfText(report).contains("Sem dados para este agrupamento."));
}

TEST(LegacyReportPdf, FileNameIsMadeSafe) {
    const QDate from(2025, 3, 1), to(2025, 3, 31);
    // Characters not allowed in a file name, such as '/', '\', '<', '>' and ':', become spaces.
    // Dots stay, so ".." survives as text within the name.
    EXPECT_EQ(legacyReportFileName("301", from, to), "relatorio_legado_301_2025-03-01_2025-03-31.pdf");
    EXPECT_EQ(legacyReportFileName("12.345/0001-99", from, to),
              "relatorio_legado_12.345 0001-99_2025-03-01_2025-03-31.pdf");
    EXPECT_EQ(legacyReportFileName("a<>:b\\..\\c", from, to),
              "relatorio_legado_a b .. c_2025-03-01_2025-03-31.pdf");
    // The whole name is made safe at once: a key's last character is no end of the name.
    EXPECT_EQ(legacyReportFileName("12/", from, to), "relatorio_legado_12 _2025-03-01_2025-03-31.pdf");
    // A trailing dot or space in the key stays, because the date range still follows it.
    EXPECT_EQ(legacyReportFileName("12.", from, to), "relatorio_legado_12._2025-03-01_2025-03-31.pdf");
    EXPECT_EQ(legacyReportFileName("12 ", from, to), "relatorio_legado_12 _2025-03-01_2025-03-31.pdf");
}

// A second report of the period, or a name something else holds, goes beside it: nothing is
// replaced.
TEST(LegacyReportPdf, FileIsWrittenWholeBesideWhatHasItsName) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("dados/downloads");
    // The folder "dados/downloads" does not exist in the fresh temporary directory, so saving must
    // create it.
    const Result<QString> first = saveLegacyReportPdf("%PDF-1", folder, "r.pdf");
    ASSERT_TRUE(first) << first.error().message.toStdString();
    // The returned path uses native separators, so it is converted before the comparison.
    EXPECT_EQ(QDir::fromNativeSeparators(*first), folder + "/r.pdf");
    const Result<QString> second = saveLegacyReportPdf("%PDF-2", folder, "r.pdf");
    ASSERT_TRUE(second);
    // When the name is taken, " (2)" goes before the extension and the first file keeps its bytes.
    EXPECT_EQ(QDir::fromNativeSeparators(*second), folder + "/r (2).pdf");
    for (const auto& [path, bytes] : {std::pair{*first, "%PDF-1"}, std::pair{*second, "%PDF-2"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
    }
    // A directory named taken.pdf also counts as taken. The new file goes beside it, and the
    // directory's contents are left as they were.
    ASSERT_TRUE(QDir(folder).mkpath("taken.pdf/inner"));
    const Result<QString> beside = saveLegacyReportPdf("%PDF-3", folder, "taken.pdf");
    ASSERT_TRUE(beside);
    EXPECT_EQ(QDir::fromNativeSeparators(*beside), folder + "/taken (2).pdf");
    EXPECT_TRUE(QDir(folder + "/taken.pdf/inner").exists());
    // Only the three written files exist, in the default name order, so no partial or temporary
    // file is left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"r (2).pdf", "r.pdf", "taken (2).pdf"}));
}
