#include "fiscal_report/fiscal_report_pdf.h"

#include <QDir>
#include <QFileInfo>

#include "fiscal_report/fiscal_report_text.h"
#include "models/calendar_dates.h"
#include "platform/pdf/pdf_document.h"
#include "platform/text_rules.h"
#include "platform/whole_file.h"
#include "platform/windows_file_names.h"

namespace FiscalReport {

namespace {

constexpr PdfColor kAccent = PdfColor::rgb(0x0F766E);
constexpr PdfColor kBorder = PdfColor::rgb(0xD5E1DC);
constexpr PdfColor kWhite = PdfColor::rgb(0xFFFFFF);
constexpr PdfColor kGrey = PdfColor::rgb(0x616161);
constexpr PdfColor kDarkGrey = PdfColor::rgb(0x424242);
constexpr PdfColor kAlternateRow = PdfColor::rgb(0xF8FAFC);
constexpr PdfColor kMetricFill = PdfColor::rgb(0xECFDF5);
constexpr PdfColor kMetricBorder = PdfColor::rgb(0xA7F3D0);

constexpr double kSectionGap = 8;
constexpr double kBodySize = 6.1;
constexpr double kProductsBodySize = 5.8;
constexpr int kMaxWarnings = 80;

PdfTableColumn textColumn(const char* title) {
    return {QString::fromLatin1(title), 0, PdfAlign::Left};
}

// A column of free text (product codes and names, rule labels) takes a set share of the
// table: a description of 120 characters or a code without blanks would otherwise take the
// width its neighbours need and push every amount onto several lines.
PdfTableColumn freeTextColumn(const char* title, double fraction) {
    return {QString::fromLatin1(title), fraction, PdfAlign::Left};
}

// Counts, amounts and quantities line up on the right.
PdfTableColumn numberColumn(const char* title) {
    return {QString::fromLatin1(title), 0, PdfAlign::Right};
}

PdfBlock pdfHeader(const FiscalReportData& data, const PradelsoCompany& company) {
    const PdfTextStyle badgeText{15, true, kWhite, PdfAlign::Center};
    PdfBoxStyle badgeStyle;
    badgeStyle.fill = kAccent;
    badgeStyle.radius = 6;
    badgeStyle.minHeight = 36;
    badgeStyle.contentAlign = PdfVerticalAlign::Center;
    badgeStyle.padding = PdfEdges::symmetric(2, 0);
    const PdfBlock badge =
        PdfBlock::box(badgeStyle, {PdfBlock::text(QStringLiteral("Ovrin"), badgeText.shrunkToFit())});

    const PdfBlock titles = PdfBlock::column({
        PdfBlock::text(QStringLiteral("Relatorio fiscal completo"), PdfTextStyle{15, true}),
        PdfBlock::text(company.name, PdfTextStyle{10, true}),
        PdfBlock::text(
            company.document + QStringLiteral(" | ") + company.city + QLatin1Char('/') + company.state,
            PdfTextStyle{7, false, kGrey}),
    });
    const PdfBlock filters = PdfBlock::column({
        PdfBlock::text(data.filtersLabel, PdfTextStyle{8}.withAlign(PdfAlign::Right)),
        PdfBlock::text(QStringLiteral("Gerado em ") + data.generatedAtLabel(),
                       PdfTextStyle{7, false, kGrey, PdfAlign::Right}),
    });
    return PdfBlock::row({{badge, PdfWidth::fixed(36)},
                          {PdfBlock::spacer(0), PdfWidth::fixed(10)},
                          {titles, PdfWidth::flex()},
                          {PdfBlock::spacer(0), PdfWidth::fixed(10)},
                          {filters, PdfWidth::fit()}},
                         PdfRowOptions{0, false, 0, PdfVerticalAlign::Center});
}

PdfBlock pdfFooter(int page, int pageCount) {
    return reportPdfFooter(QStringLiteral("Ovrin Pradelso - Relatorio fiscal"),
                           QStringLiteral("Pagina %1 de %2").arg(page).arg(pageCount));
}

PdfBlock pdfMetrics(const FiscalTotals& totals) {
    const std::pair<const char*, QString> metrics[] = {
        {"Documentos", QString::number(totals.documentCount)},
        {"Produtos", money(totals.productsTotal)},
        {"Total geral", money(totals.invoiceTotal)},
        {"ICMS", money(totals.icmsTotal)},
        {"Cred. ICMS ind.", money(totals.icmsCredit)},
        {"Deb. ICMS ind.", money(totals.icmsDebit)},
        {"PIS/COFINS", money(totals.pisTotal + totals.cofinsTotal)},
        {"Reforma", money(totals.ibsTotal + totals.cbsTotal + totals.isTotal)},
    };
    std::vector<std::pair<QString, QString>> tiles;
    for (const auto& [label, value] : metrics)
        tiles.emplace_back(QString::fromLatin1(label), value);
    return reportPdfMetrics(tiles, MetricTileLook{kMetricFill, kMetricBorder, PdfTextStyle{6.2, false, kGrey},
                                                  PdfTextStyle{9, true, kAccent}});
}

// The title stays on the page of the table's header and first row.
PdfBlock pdfSectionTitle(const QString& title) {
    return PdfBlock::column({PdfBlock::text(title, PdfTextStyle{9, true}), PdfBlock::spacer(3)})
        .keepWithNext();
}

PdfBlock emptyStateBox(const QString& text, const PdfTextStyle& style) {
    PdfBoxStyle box;
    box.border = kBorder;
    box.borderWidth = 0.5;
    box.padding = PdfEdges::all(8);
    return PdfBlock::box(box, {PdfBlock::text(text, style)});
}

PdfBlock pdfTable(std::vector<PdfTableColumn> columns, std::vector<QStringList> rows,
                  double bodySize = kBodySize) {
    return reportPdfTable(
        std::move(columns), std::move(rows),
        ReportTableLook{kBorder, kAccent, PdfTextStyle{6.6, true, kWhite}, kAlternateRow, bodySize});
}

void addSection(PdfDocument& document, const QString& title, PdfBlock content) {
    document.addBlock(PdfBlock::spacer(kSectionGap));
    document.addBlock(pdfSectionTitle(title));
    document.addBlock(std::move(content));
}

PdfBlock directionTable(const std::vector<FiscalTotals>& totals) {
    std::vector<QStringList> rows;
    rows.reserve(totals.size());
    for (const FiscalTotals& row : totals) {
        rows.push_back({row.label, QString::number(row.documentCount), QString::number(row.itemCount),
                        money(row.productsTotal), money(row.invoiceTotal), money(row.icmsTotal),
                        money(row.icmsCredit), money(row.icmsDebit), money(row.icmsDesonTotal),
                        money(row.pisTotal), money(row.cofinsTotal), money(row.ibsTotal), money(row.cbsTotal),
                        money(row.isTotal), orDash(row.ruleLabel)});
    }
    return pdfTable({textColumn("Tipo"), numberColumn("Docs"), numberColumn("Itens"),
                     numberColumn("Produtos"), numberColumn("Total"), numberColumn("ICMS"),
                     numberColumn("Cred. ICMS ind."), numberColumn("Deb. ICMS ind."),
                     numberColumn("ICMS deson."), numberColumn("PIS"), numberColumn("COFINS"),
                     numberColumn("IBS"), numberColumn("CBS"), numberColumn("IS"), textColumn("Regra ICMS")},
                    std::move(rows));
}

PdfBlock numberingTable(const std::vector<FiscalNumberingGroup>& groups) {
    std::vector<QStringList> rows;
    rows.reserve(groups.size());
    for (const FiscalNumberingGroup& group : groups) {
        rows.push_back({group.modelLabel(), group.environmentLabel(), orDash(group.series),
                        QString::number(group.firstNumber), QString::number(group.lastNumber),
                        QString::number(group.coveredTotal), QString::number(group.gapTotal),
                        QString::number(group.justifiedTotal), QString::number(group.invalidated),
                        QString::number(group.cancelledInternal), QString::number(group.authorized),
                        QString::number(group.errors)});
    }
    return pdfTable(
        {textColumn("Modelo"), textColumn("Ambiente"), textColumn("Serie"), numberColumn("Inicial"),
         numberColumn("Final"), numberColumn("Cobertos"), numberColumn("Quebras"), numberColumn("Justif."),
         numberColumn("Inutiliz."), numberColumn("Cancel."), numberColumn("Autoriz."), numberColumn("Erros")},
        std::move(rows));
}

PdfBlock groupTotalsTable(const std::vector<FiscalGroupTotal>& totals) {
    std::vector<QStringList> rows;
    rows.reserve(totals.size());
    for (const FiscalGroupTotal& row : totals) {
        rows.push_back({row.direction, row.environment, row.model, row.series, row.type,
                        QString::number(row.documentCount), money(row.productsTotal), money(row.invoiceTotal),
                        money(row.icmsTotal), money(row.icmsCredit), money(row.icmsDebit),
                        money(row.icmsDesonTotal), money(row.pisTotal), money(row.cofinsTotal),
                        money(row.ibsTotal), money(row.cbsTotal)});
    }
    return pdfTable(
        {textColumn("D/C"), textColumn("Amb."), textColumn("Modelo"), textColumn("Serie"), textColumn("Tipo"),
         numberColumn("Docs"), numberColumn("Produtos"), numberColumn("Total"), numberColumn("ICMS"),
         numberColumn("Cred. ICMS"), numberColumn("Deb. ICMS"), numberColumn("ICMS deson."),
         numberColumn("PIS"), numberColumn("COFINS"), numberColumn("IBS"), numberColumn("CBS")},
        std::move(rows));
}

PdfBlock itemGroupsTable(const std::vector<ReportItemGroup>& groups) {
    std::vector<QStringList> rows;
    rows.reserve(groups.size());
    for (const ReportItemGroup& row : groups) {
        rows.push_back({row.direction, row.cfop, row.cst, QString::number(row.itemCount),
                        money(row.productsTotal), money(row.icmsTotal), money(row.icmsCredit),
                        money(row.icmsDebit), money(row.icmsDesonTotal), money(row.pisTotal),
                        money(row.cofinsTotal), money(row.ibsTotal), money(row.cbsTotal), money(row.isTotal),
                        orDash(row.ruleLabel)});
    }
    return pdfTable(
        {textColumn("D/C"), textColumn("CFOP"), textColumn("CST/CSOSN"), numberColumn("Itens"),
         numberColumn("Produtos"), numberColumn("ICMS"), numberColumn("Cred. ICMS"),
         numberColumn("Deb. ICMS"), numberColumn("ICMS deson."), numberColumn("PIS"), numberColumn("COFINS"),
         numberColumn("IBS"), numberColumn("CBS"), numberColumn("IS"), textColumn("Regra ICMS")},
        std::move(rows));
}

PdfBlock productGroupsTable(const std::vector<ReportProductGroup>& groups) {
    std::vector<QStringList> rows;
    rows.reserve(groups.size());
    for (const ReportProductGroup& row : groups) {
        rows.push_back({row.direction, row.code, row.description, row.ncm, row.cfop, row.cst,
                        quantity(row.quantity), money(row.productsTotal), money(row.icmsTotal),
                        money(row.icmsCredit), money(row.icmsDebit), money(row.icmsDesonTotal),
                        money(row.pisTotal), money(row.cofinsTotal), money(row.ibsTotal), money(row.cbsTotal),
                        money(row.isTotal), orDash(row.ruleLabel)});
    }
    return pdfTable(
        {textColumn("D/C"), freeTextColumn("Codigo", 0.07), freeTextColumn("Produto", 0.2), textColumn("NCM"),
         textColumn("CFOP"), textColumn("CST"), numberColumn("Qtd."), numberColumn("Produtos"),
         numberColumn("ICMS"), numberColumn("Cred. ICMS"), numberColumn("Deb. ICMS"),
         numberColumn("ICMS deson."), numberColumn("PIS"), numberColumn("COFINS"), numberColumn("IBS"),
         numberColumn("CBS"), numberColumn("IS"), freeTextColumn("Regra ICMS", 0.09)},
        std::move(rows), kProductsBodySize);
}

PdfBlock warningsBox(const QStringList& warnings) {
    PdfBoxStyle box;
    box.border = kBorder;
    box.borderWidth = 0.5;
    box.padding = PdfEdges::all(8);
    std::vector<PdfBlock> lines;
    const qsizetype shown = std::min<qsizetype>(warnings.size(), kMaxWarnings);
    for (qsizetype index = 0; index < shown; ++index)
        lines.push_back(
            PdfBlock::text(QStringLiteral("- ") + warnings.at(index), PdfTextStyle{6.2, false, kDarkGrey}));
    return PdfBlock::box(box, std::move(lines));
}

}  // namespace

PdfBlock reportPdfMetrics(const std::vector<std::pair<QString, QString>>& tiles, const MetricTileLook& look) {
    PdfBoxStyle style;
    style.fill = look.fill;
    style.border = look.border;
    style.borderWidth = 0.5;
    style.radius = 4;
    style.padding = PdfEdges::symmetric(6, 5);
    std::vector<PdfRowItem> items;
    for (const auto& [label, value] : tiles) {
        items.push_back({PdfBlock::box(style, {PdfBlock::text(label, look.label), PdfBlock::spacer(2),
                                               PdfBlock::text(value, look.value)}),
                         PdfWidth::flex()});
    }
    return PdfBlock::row(std::move(items), PdfRowOptions{5, false, 0, PdfVerticalAlign::Stretch});
}

PdfBlock reportPdfFooter(const QString& left, const QString& pageText) {
    const PdfTextStyle style{7, false, kGrey};
    return PdfBlock::row({{PdfBlock::text(left, style), PdfWidth::flex()},
                          {PdfBlock::text(pageText, style.withAlign(PdfAlign::Right)), PdfWidth::fit()}});
}

PdfBlock reportPdfTable(std::vector<PdfTableColumn> columns, std::vector<QStringList> rows,
                        const ReportTableLook& look) {
    if (rows.empty())
        return emptyStateBox(QStringLiteral("Sem dados para este agrupamento."),
                             PdfTextStyle{7, false, kGrey});
    PdfTable table;
    table.columns = std::move(columns);
    table.rows = std::move(rows);
    table.headerStyle = look.headerText;
    table.headerFill = look.headerFill;
    table.bodyStyle = PdfTextStyle{look.bodySize};
    table.alternateFill = look.alternateFill;
    table.borderWidth = PdfTable::kThinBorderWidth;
    table.borderColor = look.border;
    return PdfBlock::table(std::move(table));
}

Result<QByteArray> buildPdf(const FiscalReportData& data, const PradelsoCompany& company) {
    PdfDocument document;
    document.setPage(PdfPageSize::a4(), PdfOrientation::Landscape);
    document.setMargins(PdfEdges{18, 16, 18, 18});
    document.setTitle(QStringLiteral("Relatorio fiscal completo"));
    document.setHeader(pdfHeader(data, company), PdfHeaderRepeat::EveryPage);
    document.setFooter(pdfFooter);

    document.addBlock(PdfBlock::spacer(kSectionGap));
    document.addBlock(pdfMetrics(data.totals));
    addSection(document, QStringLiteral("Debito e credito"), directionTable(data.directionTotals));
    addSection(document, QStringLiteral("Numeracao fiscal do filtro"), numberingTable(data.numbering));
    addSection(document, QStringLiteral("Resumo por ambiente, modelo, serie e tipo"),
               groupTotalsTable(data.groupTotals));
    addSection(document, QStringLiteral("Totais por CFOP e CST/CSOSN"), itemGroupsTable(data.itemGroups));
    addSection(document, QStringLiteral("Produtos por CFOP e CST/CSOSN"),
               productGroupsTable(data.productGroups));
    if (!data.warnings.isEmpty())
        addSection(document, QStringLiteral("Avisos"), warningsBox(data.warnings));
    return document.render();
}

Result<QString> saveReportPdf(const QByteArray& bytes, const QString& dataFolder,
                              const QString& companyDocument, const QDate& dateFrom, const QDate& dateTo) {
    const QString folder = QDir(dataFolder).absoluteFilePath(QStringLiteral("downloads"));
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        return fail(AppError::storage(QStringLiteral("Nao foi possivel criar a pasta de downloads."),
                                      QDir::toNativeSeparators(folder)));
    }
    const QString period =
        QLatin1Char('_') + apiDate(dateFrom) + QLatin1Char('_') + apiDate(dateTo) + QStringLiteral(".pdf");
    const NamePartRule documentRule{.keeps = NamePartRule::Keeps::AsciiWordCharacters,
                                    .joinUnderscores = true,
                                    .fallback = QStringLiteral("empresa")};
    const QString name = fitNameBytes(
        QStringLiteral("relatorio_fiscal_") + safeNamePart(companyDocument, documentRule) + period,
        period.size());
    const Result<QString> written =
        writeNewFile(QDir(folder).absoluteFilePath(name), bytes,
                     QStringLiteral("Nao foi possivel salvar o PDF do relatorio."));
    if (!written)
        return fail(written.error());
    return QDir::toNativeSeparators(*written);
}

}  // namespace FiscalReport
