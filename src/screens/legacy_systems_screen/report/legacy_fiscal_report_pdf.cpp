/*
 * Turns LegacyFiscalReportData into rows of text, a PDF and a saved file. legacyReportTables and
 * legacyDiagnosticsTable format the totals, numbering, groups, item groups, product groups, issues
 * and warnings as string rows that the preview and buildLegacyFiscalReportPdf both use. The PDF
 * stacks a first-page header, a numbered footer, the metric tiles, the capped diagnostics and the
 * five tables. Each table goes through legacyPdfTable into the fiscal report's shared table
 * builder. Column alignment and width depend only on the header text, so renaming a header changes
 * how its column is laid out. saveLegacyReportPdf then writes the rendered bytes to a new file in
 * the chosen folder.
 */
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_pdf.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "fiscal_report/fiscal_report_pdf.h"
#include "fiscal_report/fiscal_report_text.h"
#include "models/calendar_dates.h"
#include "platform/pdf/pdf_document.h"
#include "platform/text_rules.h"
#include "platform/whole_file.h"
#include "screens/legacy_systems_screen/legacy_files.h"

namespace LegacyReport {

namespace {

using FiscalReport::money;
using FiscalReport::quantity;

// Fill, border and text colours for the title badge, the table borders, header cells and alternate
// rows, and the metric tiles.
constexpr PdfColor kBrand = PdfColor::rgb(0xC5161D);
constexpr PdfColor kWhite = PdfColor::rgb(0xFFFFFF);
constexpr PdfColor kTableBorder = PdfColor::rgb(0xCBD5E1);
constexpr PdfColor kHeaderFill = PdfColor::rgb(0xFEE2E2);
constexpr PdfColor kAlternateRow = PdfColor::rgb(0xFFF7F7);
constexpr PdfColor kTileFill = PdfColor::rgb(0xFFF1F2);
constexpr PdfColor kTileBorder = PdfColor::rgb(0xF3B7BD);

// kGap is the space between sections. The three sizes are table body font sizes. kProductsSize
// goes to the last table, which legacyReportTables makes the 16-column products table.
constexpr double kGap = 8;
constexpr double kDiagnosticsSize = 5.6;
constexpr double kTableSize = 5.8;
constexpr double kProductsSize = 5.3;

QString count(qint64 value) {
    return QString::number(value);
}

// Builds header lists from plain ASCII literals, so fromLatin1 converts them exactly.
QStringList texts(std::initializer_list<const char*> headers) {
    QStringList list;
    for (const char* header : headers)
        list << QString::fromLatin1(header);
    return list;
}

// Columns of words sit on the left; counts, amounts and quantities on the right.
bool isTextColumn(const QString& header) {
    // Matched by exact header text, so any header not listed here, such as "Docs", "Qtd." or
    // "Total", is right-aligned as a number.
    static const QSet<QString> words{
        QStringLiteral("Origem"),  QStringLiteral("Modelo"),    QStringLiteral("Nota"),
        QStringLiteral("Emissao"), QStringLiteral("Chave"),     QStringLiteral("Motivo"),
        QStringLiteral("Tipo"),    QStringLiteral("Ambiente"),  QStringLiteral("Serie"),
        QStringLiteral("D/C"),     QStringLiteral("Estado"),    QStringLiteral("CFOP"),
        QStringLiteral("CST"),     QStringLiteral("Codigo"),    QStringLiteral("Produto"),
        QStringLiteral("NCM"),     QStringLiteral("Regra ICMS")};
    return words.contains(header);
}

// Free-text columns get a set share, so that a long description or reason does not take the
// width the amounts need (as in the fiscal report's products table).
double columnShare(const QString& header) {
    // Any other header gets 0, which sets no share and leaves that column's width to
    // FiscalReport::reportPdfTable.
    if (header == QLatin1String("Motivo"))
        return 0.42;
    if (header == QLatin1String("Produto"))
        return 0.2;
    if (header == QLatin1String("Codigo"))
        return 0.07;
    if (header == QLatin1String("Regra ICMS"))
        return 0.09;
    return 0;
}

// Each column's share and alignment come from its header alone. The rows are copied into the
// std::vector that the shared builder takes, and the look gives a bold 6.2 header over the given
// body size.
PdfBlock legacyPdfTable(const QStringList& headers, const QList<QStringList>& rows, double bodySize) {
    std::vector<PdfTableColumn> columns;
    for (const QString& header : headers)
        columns.push_back(
            {header, columnShare(header), isTextColumn(header) ? PdfAlign::Left : PdfAlign::Right});
    return FiscalReport::reportPdfTable(
        std::move(columns), std::vector<QStringList>(rows.begin(), rows.end()),
        FiscalReport::ReportTableLook{kTableBorder, kHeaderFill, PdfTextStyle{6.2, true}, kAlternateRow,
                                      bodySize});
}

// Bold 9, with no space below; kept on the page of the table's header and first row.
PdfBlock legacyPdfSectionTitle(const QString& title) {
    return PdfBlock::text(title, PdfTextStyle{9, true}).keepWithNext();
}

// The badge is a fixed 34 wide, and 10-wide spacers separate it from the titles. The titles column
// takes the remaining width, and the generation time is fitted on the right.
// buildLegacyFiscalReportPdf shows this header on the first page only.
PdfBlock legacyPdfHeader(const LegacyFiscalReportData& report) {
    PdfBoxStyle badgeStyle;
    badgeStyle.fill = kBrand;
    badgeStyle.radius = 5;
    badgeStyle.minHeight = 34;
    badgeStyle.contentAlign = PdfVerticalAlign::Center;
    badgeStyle.padding = PdfEdges::symmetric(2, 0);
    const PdfBlock badge = PdfBlock::box(
        badgeStyle, {PdfBlock::text(QStringLiteral("Ovrin"),
                                    PdfTextStyle{13, true, kWhite, PdfAlign::Center}.shrunkToFit())});
    const PdfBlock titles = PdfBlock::column({
        PdfBlock::text(QStringLiteral("Relatorio fiscal completo - modulo antigo"), PdfTextStyle{15, true}),
        PdfBlock::text(report.company.name, PdfTextStyle{9, true}),
        PdfBlock::text(report.filtersLabel, PdfTextStyle{8}),
    });
    const PdfBlock generated = PdfBlock::text(QStringLiteral("Gerado em ") + report.generatedAtLabel(),
                                              PdfTextStyle{8}.withAlign(PdfAlign::Right));
    return PdfBlock::row({{badge, PdfWidth::fixed(34)},
                          {PdfBlock::spacer(0), PdfWidth::fixed(10)},
                          {titles, PdfWidth::flex()},
                          {PdfBlock::spacer(0), PdfWidth::fixed(10)},
                          {generated, PdfWidth::fit()}},
                         PdfRowOptions{0, false, 0, PdfVerticalAlign::Center});
}

// setFooter is given this function itself, so the document calls it once per page with that page's
// number and the page count.
PdfBlock legacyPdfFooter(int page, int pageCount) {
    return FiscalReport::reportPdfFooter(QStringLiteral("Ovrin Pradelso - Modulo antigo"),
                                         QStringLiteral("Pagina %1/%2").arg(page).arg(pageCount));
}

// Seven tiles in a fixed order. Some tiles show a single sum: PIS 10 and COFINS 46 give one
// "PIS/COFINS" tile of money(56), and "Reforma" adds IBS, CBS and IS the same way.
PdfBlock legacyPdfMetrics(const FiscalTotals& totals) {
    const std::pair<const char*, QString> tiles[] = {
        {"Documentos", count(totals.documentCount)},
        {"Itens", count(totals.itemCount)},
        {"Produtos", money(totals.productsTotal)},
        {"Total geral", money(totals.invoiceTotal)},
        {"ICMS", money(totals.icmsTotal)},
        {"PIS/COFINS", money(totals.pisTotal + totals.cofinsTotal)},
        {"Reforma", money(totals.ibsTotal + totals.cbsTotal + totals.isTotal)},
    };
    std::vector<std::pair<QString, QString>> metrics;
    for (const auto& [label, value] : tiles)
        metrics.emplace_back(QString::fromLatin1(label), value);
    return FiscalReport::reportPdfMetrics(
        metrics,
        FiscalReport::MetricTileLook{kTileFill, kTileBorder, PdfTextStyle{6.8}, PdfTextStyle{10, true}});
}

}  // namespace

// All issues come first, then all warnings, each in stored order. Every row has exactly six cells
// so it lines up by position with the diagnostics headers.
QList<QStringList> legacyDiagnosticRows(const LegacyFiscalReportData& report) {
    QList<QStringList> rows;
    rows.reserve(report.issues.size() + report.warnings.size());
    for (const XmlAnalysisIssue& issue : report.issues) {
        rows.append({QStringLiteral("XML nao analisado"), issue.model, issue.documentLabel, issue.issueDate,
                     orDash(issue.accessKey), issue.errorMessage});
    }
    const QString dash = QStringLiteral("-");
    for (const QString& warning : report.warnings)
        rows.append({QStringLiteral("Aviso"), dash, dash, dash, dash, warning});
    return rows;
}

LegacyReportTable legacyDiagnosticsTable(const LegacyFiscalReportData& report) {
    const QString title = QStringLiteral("XMLs nao analisados e avisos de leitura");
    return {title, title, texts({"Origem", "Modelo", "Nota", "Emissao", "Chave", "Motivo"}),
            legacyDiagnosticRows(report)};
}

// Rows are plain string lists matched to headers by position, so each append below must keep the
// same count and order as its headers. The order of the returned list also matters:
// buildLegacyFiscalReportPdf gives the last table, the products, the smallest font.
QList<LegacyReportTable> legacyReportTables(const LegacyFiscalReportData& report) {
    LegacyReportTable directions{
        QStringLiteral("Debito e credito"),
        QStringLiteral("Debito e credito"),
        texts({"Tipo", "Docs", "Itens", "Produtos", "Total", "ICMS", "Cred. ICMS", "Deb. ICMS", "ICMS deson.",
               "PIS", "COFINS", "IBS", "CBS", "IS", "Regra ICMS"}),
        {}};
    // Rows follow the order of directionTotals as stored, so the sorting is done when the data is
    // built, not here.
    for (const FiscalTotals& t : report.directionTotals) {
        directions.rows.append({t.label, count(t.documentCount), count(t.itemCount), money(t.productsTotal),
                                money(t.invoiceTotal), money(t.icmsTotal), money(t.icmsCredit),
                                money(t.icmsDebit), money(t.icmsDesonTotal), money(t.pisTotal),
                                money(t.cofinsTotal), money(t.ibsTotal), money(t.cbsTotal), money(t.isTotal),
                                orDash(t.ruleLabel)});
    }

    LegacyReportTable numbering{QStringLiteral("Numeracao fiscal do periodo"),
                                QStringLiteral("Numeracao fiscal"),
                                texts({"Modelo", "Ambiente", "Serie", "Inicial", "Final", "Quebras",
                                       "Inutiliz.", "Cancel.", "Autoriz.", "Outros"}),
                                {}};
    for (const LegacyNumberingGroup& g : report.numberingGroups) {
        numbering.rows.append({g.model, g.environment, g.series, count(g.firstNumber), count(g.lastNumber),
                               count(g.gapTotal), count(g.invalidatedTotal), count(g.cancelledTotal),
                               count(g.authorizedTotal), count(g.otherTotal)});
    }

    const QString groupsTitle = QStringLiteral("Resumo por ambiente, modelo, serie e estado");
    LegacyReportTable groups{groupsTitle,
                             groupsTitle,
                             texts({"D/C", "Ambiente", "Modelo", "Serie", "Estado", "Docs", "Produtos",
                                    "Total", "ICMS", "ICMS deson.", "PIS", "COFINS", "IBS", "CBS", "IS"}),
                             {}};
    for (const FiscalGroupTotal& g : report.groupTotals) {
        groups.rows.append({g.direction, g.environment, g.model, g.series, orDash(g.type),
                            count(g.documentCount), money(g.productsTotal), money(g.invoiceTotal),
                            money(g.icmsTotal), money(g.icmsDesonTotal), money(g.pisTotal),
                            money(g.cofinsTotal), money(g.ibsTotal), money(g.cbsTotal), money(g.isTotal)});
    }

    LegacyReportTable items{
        QStringLiteral("Totais por CFOP e CST/CSOSN"),
        QStringLiteral("CFOP/CST"),
        texts({"D/C", "CFOP", "CST", "Itens", "Produtos", "ICMS", "Cred. ICMS", "Deb. ICMS", "ICMS deson.",
               "PIS", "COFINS", "IBS", "CBS", "IS", "Regra ICMS"}),
        {}};
    for (const ReportItemGroup& g : report.itemGroups) {
        items.rows.append({g.direction, g.cfop, g.cst, count(g.itemCount), money(g.productsTotal),
                           money(g.icmsTotal), money(g.icmsCredit), money(g.icmsDebit),
                           money(g.icmsDesonTotal), money(g.pisTotal), money(g.cofinsTotal),
                           money(g.ibsTotal), money(g.cbsTotal), money(g.isTotal), orDash(g.ruleLabel)});
    }

    LegacyReportTable products{
        QStringLiteral("Produtos por CFOP e CST/CSOSN"),
        QStringLiteral("Produtos por CFOP/CST"),
        texts({"D/C", "Codigo", "Produto", "NCM", "CFOP", "CST", "Qtd.", "Produtos", "ICMS", "ICMS deson.",
               "PIS", "COFINS", "IBS", "CBS", "IS", "Regra ICMS"}),
        {}};
    // Space for one row per product group is reserved before appending.
    products.rows.reserve(static_cast<qsizetype>(report.productGroups.size()));
    for (const ReportProductGroup& g : report.productGroups) {
        products.rows.append({g.direction, g.code, g.description, g.ncm, g.cfop, g.cst, quantity(g.quantity),
                              money(g.productsTotal), money(g.icmsTotal), money(g.icmsDesonTotal),
                              money(g.pisTotal), money(g.cofinsTotal), money(g.ibsTotal), money(g.cbsTotal),
                              money(g.isTotal), orDash(g.ruleLabel)});
    }
    return {directions, numbering, groups, items, products};
}

qint64 legacyGapTotal(const LegacyFiscalReportData& report) {
    qint64 gaps = 0;
    for (const LegacyNumberingGroup& group : report.numberingGroups)
        gaps += group.gapTotal;
    return gaps;
}

// Blocks are added in reading order and laid out only by render. The header is built once from the
// report, and the metrics always appear, even when every total is zero.
Result<QByteArray> buildLegacyFiscalReportPdf(const LegacyFiscalReportData& report) {
    PdfDocument document;
    document.setPage(PdfPageSize::a4(), PdfOrientation::Landscape);
    document.setMargins(PdfEdges{18, 16, 18, 18});
    document.setTitle(QStringLiteral("Relatorio fiscal completo - modulo antigo"));
    document.setHeader(legacyPdfHeader(report), PdfHeaderRepeat::FirstPageOnly);
    document.setFooter(legacyPdfFooter);

    document.addBlock(PdfBlock::spacer(kGap));
    document.addBlock(legacyPdfMetrics(report.totals));
    document.addBlock(PdfBlock::spacer(kGap));

    LegacyReportTable diagnostics = legacyDiagnosticsTable(report);
    // With no issues and no warnings the diagnostics section is left out entirely. Otherwise mid
    // keeps the first kLegacyPdfDiagnosticLimit rows: 200 rows become rows 0..159, and 40 rows are
    // kept whole.
    if (!diagnostics.rows.isEmpty()) {
        diagnostics.rows = diagnostics.rows.mid(0, kLegacyPdfDiagnosticLimit);
        document.addBlock(legacyPdfSectionTitle(diagnostics.pdfTitle));
        document.addBlock(legacyPdfTable(diagnostics.headers, diagnostics.rows, kDiagnosticsSize));
        document.addBlock(PdfBlock::spacer(kGap));
    }

    const QList<LegacyReportTable> tables = legacyReportTables(report);
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const LegacyReportTable& table = tables[i];
        // The last table, the products, gets kProductsSize and no spacer after it, so the document
        // ends on that table.
        const bool last = i + 1 == tables.size();
        document.addBlock(legacyPdfSectionTitle(table.pdfTitle));
        document.addBlock(legacyPdfTable(table.headers, table.rows, last ? kProductsSize : kTableSize));
        if (!last)
            document.addBlock(PdfBlock::spacer(kGap));
    }
    // Any failure from render is returned as is, with no bytes.
    return document.render();
}

// The company key is the only outside text in the name. The two apiDate dates and ".pdf" are
// passed separately as the ending to safeFileNameEndingWith.
QString legacyReportFileName(const QString& legacyCompanyKey, const QDate& from, const QDate& to) {
    return safeFileNameEndingWith(
        QStringLiteral("relatorio_legado_") + legacyCompanyKey,
        QLatin1Char('_') + apiDate(from) + QLatin1Char('_') + apiDate(to) + QStringLiteral(".pdf"));
}

Result<QString> saveLegacyReportPdf(const QByteArray& bytes, const QString& folder, const QString& fileName) {
    // Resolved to an absolute path, so the error detail and the written path name the same folder.
    // Both mkpath's result and isDir must hold before anything is written.
    const QString absoluteFolder = QDir(folder).absolutePath();
    if (!QDir().mkpath(absoluteFolder) || !QFileInfo(absoluteFolder).isDir()) {
        return fail(AppError::storage(QStringLiteral("Nao foi possivel criar a pasta de downloads."),
                                      QDir::toNativeSeparators(absoluteFolder)));
    }
    // The name is already safe; a separator could still only come from a caller's mistake.
    const QString path = QDir(absoluteFolder).absoluteFilePath(QFileInfo(fileName).fileName());
    // writeNewFile gives back the path it actually wrote, which can differ from `path` when that
    // name is already taken.
    const Result<QString> written =
        writeNewFile(path, bytes, QStringLiteral("Nao foi possivel salvar o PDF do relatorio."));
    if (!written)
        return fail(written.error());
    // The written path, not `path`, is returned, with native separators for display.
    return QDir::toNativeSeparators(*written);
}

}  // namespace LegacyReport
