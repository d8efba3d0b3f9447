/*
 * Lays the tax review report out as a landscape A4 PDF. It has a header repeated on each page, a
 * numbered footer, metric tiles and a fixed reading paragraph, followed by section bands that each
 * lead into a table or a row of tables. The figures, suggestions, groupings and product rows come
 * from helper functions; this code only arranges them and sets their styles. Every table goes
 * through taxPdfTable, so tables share fills, borders and padding and differ only in columns and
 * font size. The rendered bytes, or the failure, come from the document's render call.
 */
#include "screens/tax_review_screen/report/tax_review_pdf.h"

#include <utility>
#include <vector>

#include "platform/pdf/pdf_document.h"

namespace tax_review {

namespace {

constexpr PdfColor kText = PdfColor::rgb(0x1F2937);
constexpr PdfColor kMuted = PdfColor::rgb(0x616161);
constexpr PdfColor kRuleGrey = PdfColor::rgb(0xBDBDBD);
constexpr PdfColor kTileFill = PdfColor::rgb(0xF8FAFC);
constexpr PdfColor kTileBorder = PdfColor::rgb(0xCBD5E1);
constexpr PdfColor kSectionBand = PdfColor::rgb(0xF3E7E7);
constexpr PdfColor kTableBorder = PdfColor::rgb(0xCBD5E1);
constexpr PdfColor kHeaderFill = PdfColor::rgb(0xEAF1EF);
constexpr PdfColor kAlternateFill = PdfColor::rgb(0xF8FAFC);

// Tiles have a fixed width and wrap, so how many fit on a line depends on the page width; with the
// gap, each takes 77.
constexpr double kTileWidth = 72;
constexpr double kTileGap = 5;
constexpr double kGroupingGap = 8;

// All body text shares one dark colour; only size and weight vary.
PdfTextStyle style(double size, bool bold = false) {
    return PdfTextStyle{size, bold, kText};
}

PdfBlock taxPdfHeader(const PradelsoCompany& company, const QDateTime& generatedAt) {
    const QString companyLine = company.name + QStringLiteral(" | ") + company.document +
                                QStringLiteral(" | ") + company.city + QLatin1Char('/') + company.state;
    const PdfBlock titles = PdfBlock::column(
        {PdfBlock::text(QStringLiteral("Relatorio de conferencia tributaria"), style(15, true)),
         PdfBlock::text(companyLine, style(8))});
    const PdfBlock generated = PdfBlock::text(QStringLiteral("Gerado em ") + taxDateLabel(generatedAt),
                                              style(8).withAlign(PdfAlign::Right));
    // The titles take the spare width, while the generation date takes only what it needs,
    // right-aligned and 12 away. A grey rule then separates the header from the body.
    return PdfBlock::column(
        {PdfBlock::row({{titles, PdfWidth::flex()}, {generated, PdfWidth::fit()}}, PdfRowOptions{12}),
         PdfBlock::spacer(8), PdfBlock::rule(0.8, kRuleGrey), PdfBlock::spacer(6)});
}

// Called by the document with the page number and page count: page 2 of 5 gives "Pagina 2 de 5".
PdfBlock taxPdfFooter(int page, int pageCount) {
    const PdfTextStyle small{7, false, kMuted};
    return PdfBlock::row(
        {{PdfBlock::text(QStringLiteral("Ovrin Pradelso - conferencia tributaria"), small), PdfWidth::flex()},
         {PdfBlock::text(QStringLiteral("Pagina %1 de %2").arg(page).arg(pageCount),
                         small.withAlign(PdfAlign::Right)),
          PdfWidth::fit()}});
}

// One fixed-width tile per figure, with a small muted label over the bold value. The row wraps
// onto new lines spaced the same as the tiles.
PdfBlock taxPdfMetrics(const QList<ReportPill>& figures) {
    PdfBoxStyle frame;
    frame.fill = kTileFill;
    frame.border = kTileBorder;
    frame.borderWidth = 0.5;
    frame.radius = 4;
    frame.padding = PdfEdges::all(5);
    std::vector<PdfRowItem> tiles;
    for (const ReportPill& figure : figures) {
        tiles.push_back(
            {PdfBlock::box(frame, {PdfBlock::text(figure.label, PdfTextStyle{6, false, kMuted}),
                                   PdfBlock::text(QString::number(figure.value), style(11, true))}),
             PdfWidth::fixed(kTileWidth)});
    }
    PdfRowOptions flow;
    flow.gap = kTileGap;
    flow.wrap = true;
    flow.lineGap = kTileGap;
    return PdfBlock::row(std::move(tiles), flow);
}

// The band is kept with what follows it, so a title never ends a page alone.
void taxPdfSectionTitle(PdfDocument& document, const QString& text) {
    // Each section gets 10 of space above its band and 4 below it.
    PdfBoxStyle band;
    band.fill = kSectionBand;
    band.padding = PdfEdges{6, 4, 6, 4};
    document.addBlock(PdfBlock::spacer(10));
    document.addBlock(PdfBlock::box(band, {PdfBlock::text(text, style(9, true))}).keepWithNext());
    document.addBlock(PdfBlock::spacer(4));
}

// Columns are given as a title and a fraction of the table width. Every call in this file passes
// fractions that add to 1, e.g. 0.78 + 0.22.
PdfTable taxPdfTable(const QList<std::pair<QString, double>>& columns, const QList<QStringList>& rows,
                     double fontSize) {
    PdfTable result;
    for (const auto& [title, fraction] : columns)
        result.columns.push_back({title, fraction});
    result.headerStyle = style(fontSize, true);
    result.headerFill = kHeaderFill;
    result.bodyStyle = style(fontSize);
    result.alternateFill = kAlternateFill;
    result.borderWidth = PdfTable::kThinBorderWidth;
    result.borderColor = kTableBorder;
    result.cellPadding = PdfEdges::all(3);
    result.rows.assign(rows.cbegin(), rows.cend());
    return result;
}

PdfBlock taxPdfSmallMapTable(const ReportBlock& block) {
    QList<QStringList> rows;
    // One row per group, in the order counts is iterated, with the count printed as a plain
    // number.
    for (const auto& [name, count] : block.counts)
        rows.append({name, QString::number(count)});
    // An empty grouping still shows one placeholder row instead of a bare header.
    if (rows.isEmpty())
        rows.append({QStringLiteral("Sem dados"), QStringLiteral("0")});
    PdfTable counts =
        taxPdfTable({{QStringLiteral("Grupo"), 0.78}, {QStringLiteral("Qtd."), 0.22}}, rows, 6.8);
    // Only the quantity column is right-aligned.
    counts.columns[1].align = PdfAlign::Right;
    return PdfBlock::column({PdfBlock::text(block.title, style(8, true)), PdfBlock::spacer(3),
                             PdfBlock::table(std::move(counts))});
}

// Places up to three grouping tables side by side, starting at first, each taking an equal
// flexible share. With five groupings, the row starting at 3 holds two wider tables. Because it is
// called only for 0 and 3, at most six groupings reach the report.
PdfBlock groupingRow(const QList<ReportBlock>& blocks, qsizetype first) {
    std::vector<PdfRowItem> items;
    for (qsizetype index = first; index < first + 3 && index < blocks.size(); ++index)
        items.push_back({taxPdfSmallMapTable(blocks[index]), PdfWidth::flex()});
    return PdfBlock::row(std::move(items), PdfRowOptions{kGroupingGap});
}

const QList<QStringList>& officialSources() {
    // Built once, on the first call, and returned by reference.
    static const QList<QStringList> rows = {
        {QStringLiteral("NT 2025.002 / Reforma Tributaria"),
         QStringLiteral("Campos e regras de IBS, CBS, IS, CST e cClassTrib no DFe.")},
        {QStringLiteral("Informe Tecnico 2025.002"),
         QStringLiteral("Tabelas oficiais de classificacao tributaria, indicadores e creditos presumidos.")},
        {QStringLiteral("Schemas XML NF-e/NFC-e"),
         QStringLiteral("Validacao estrutural, tags obrigatorias e compatibilidade por versao.")},
        {QStringLiteral("MOC NF-e/SVRS"),
         QStringLiteral("Regras operacionais de emissao, autorizacao, eventos e contingencia.")},
        {QStringLiteral("Convenio ICMS 142/18"),
         QStringLiteral("Referencia para CEST/ST e segmentos sujeitos a substituicao tributaria.")},
    };
    return rows;
}

PdfBlock taxPdfParagraph() {
    static const QString text = QStringLiteral(
        "Este relatorio organiza os produtos filtrados para conferencia contabil. Ele destaca NCM/CEST, "
        "CST/CSOSN, CFOP, PIS/COFINS, beneficio fiscal, ICMS desonerado e campos da Reforma Tributaria (IBS, "
        "CBS e IS). As sugestoes abaixo ajudam a priorizar o trabalho, mas a regra fiscal final deve seguir "
        "a "
        "norma vigente, o regime da empresa, a UF e a operacao.");
    // Fixed text, justified, at 7.4.
    return PdfBlock::text(text, style(7.4).withAlign(PdfAlign::Justify));
}

}  // namespace

Result<QByteArray> buildTaxReviewPdf(const PradelsoCompany& company, const QList<TaxReviewProduct>& products,
                                     const TaxReviewSummary& summary, const QDateTime& generatedAt) {
    PdfDocument document;
    document.setPage(PdfPageSize::a4(), PdfOrientation::Landscape);
    document.setMargins(PdfEdges{18, 18, 18, 22});
    document.setTitle(QStringLiteral("Relatorio de conferencia tributaria"));
    // The header is repeated on each page, and the footer function is given each page's number and
    // the total.
    document.setHeader(taxPdfHeader(company, generatedAt), PdfHeaderRepeat::EveryPage);
    document.setFooter(taxPdfFooter);

    document.addBlock(PdfBlock::spacer(8));
    document.addBlock(taxPdfMetrics(taxReviewMetrics(products, summary)));
    document.addBlock(PdfBlock::spacer(8));

    taxPdfSectionTitle(document, QStringLiteral("Leitura executiva"));
    document.addBlock(taxPdfParagraph());

    // The suggestions section is left out entirely when there are none; every other section always
    // appears.
    const QList<QStringList> suggestions = taxReviewSuggestions(products);
    if (!suggestions.isEmpty()) {
        taxPdfSectionTitle(document, QStringLiteral("Sugestoes de correcao e prioridade"));
        document.addBlock(PdfBlock::table(taxPdfTable({{QStringLiteral("Prior."), 0.08},
                                                       {QStringLiteral("Problema"), 0.34},
                                                       {QStringLiteral("Sugestao pratica"), 0.58}},
                                                      suggestions, 7)));
    }

    taxPdfSectionTitle(document, QStringLiteral("Agrupamentos fiscais"));
    const QList<ReportBlock> groupings = taxReviewGroupings(products);
    // Groupings 0-2 go in the first row and 3-5 in the second, separated by the same gap used
    // between tables.
    document.addBlock(groupingRow(groupings, 0));
    document.addBlock(PdfBlock::spacer(kGroupingGap));
    document.addBlock(groupingRow(groupings, 3));

    taxPdfSectionTitle(document, QStringLiteral("Produtos com alerta ou pendencia fiscal"));
    // Seven columns whose fractions add to 1.00, in 6.6 type, the smallest of any table here.
    document.addBlock(PdfBlock::table(taxPdfTable({{QStringLiteral("Produto"), 0.20},
                                                   {QStringLiteral("EAN/SKU"), 0.10},
                                                   {QStringLiteral("NCM/CEST"), 0.10},
                                                   {QStringLiteral("Perfil/CST/CFOP"), 0.17},
                                                   {QStringLiteral("Reforma"), 0.11},
                                                   {QStringLiteral("Conferencia"), 0.11},
                                                   {QStringLiteral("Alerta e sugestao"), 0.21}},
                                                  taxReviewProductRows(products), 6.6)));

    taxPdfSectionTitle(document, QStringLiteral("Bases oficiais e manutencao"));
    // The rows come from officialSources, so this table is the same in every report.
    document.addBlock(PdfBlock::table(
        taxPdfTable({{QStringLiteral("Fonte"), 0.28}, {QStringLiteral("Uso no motor fiscal"), 0.72}},
                    officialSources(), 7)));

    // Returns what render gives: the PDF bytes or its failure.
    return document.render();
}

}  // namespace tax_review
