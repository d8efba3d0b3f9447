// Laying out and writing the two largest report tables, 5,000 rows each, on one core: from
// blocks to PDF bytes (measure, paginate, paint, compress). Products of the tax review: 7
// columns by fractions, cells of two or three wrapped lines at 6.6 pt. Numbering breaks: 11
// columns fitted to their content, 8 pt. Then single rows taller than many pages: a cell of
// 29,000 characters in the column left beside fractions of the whole width, and a cell of
// 20,000 lines cut into pages.
#include <benchmark/benchmark.h>

#include <QString>

#include "platform/pdf/pdf_document.h"

namespace {

constexpr PdfColor accent = PdfColor::rgb(0x0F766E);
constexpr PdfColor grey = PdfColor::rgb(0x616161);

// Footer row: the left text takes whatever width is left over (flex), and the right text is sized
// to its own content (fit) and right-aligned. Both use the same 7 pt grey style. An empty left
// string still keeps the flex cell, so the page number stays at the right edge.
PdfBlock footer(const QString& left, const QString& right) {
    const PdfTextStyle style{7, false, grey};
    return PdfBlock::row({{PdfBlock::text(left, style), PdfWidth::flex()},
                          {PdfBlock::text(right, style.withAlign(PdfAlign::Right)), PdfWidth::fit()}});
}

// Every row carries the same text apart from the row index in the product name and the EAN/SKU
// cell. Each row therefore wraps alike, and only the row count drives the cost.
PdfDocument taxReviewProducts(int rows) {
    PdfDocument document;
    document.setPage(PdfPageSize::a4(), PdfOrientation::Landscape);
    document.setMargins(PdfEdges{18, 18, 18, 22});
    document.setHeader(
        PdfBlock::column(
            {PdfBlock::row({{PdfBlock::column(
                                 {PdfBlock::text(QStringLiteral("Relatorio de conferencia tributaria"),
                                                 PdfTextStyle{15, true}),
                                  PdfBlock::text(
                                      QStringLiteral("Empresa Exemplo Ltda | 12.345.678/0001-90 | Recife/PE"),
                                      PdfTextStyle{8})}),
                             PdfWidth::flex()},
                            {PdfBlock::text(QStringLiteral("Gerado em 14/12/2026 17:30"), PdfTextStyle{8}),
                             PdfWidth::fit()}}),
             PdfBlock::spacer(8), PdfBlock::rule(0.8, PdfColor::rgb(0xBDBDBD)), PdfBlock::spacer(6)}),
        PdfHeaderRepeat::EveryPage);
    // The callback gets both the page number and the page count, so page 3 of 120 reads "Pagina 3
    // de 120".
    document.setFooter([](int page, int count) {
        return footer(QStringLiteral("Ovrin Pradelso - conferencia tributaria"),
                      QStringLiteral("Pagina %1 de %2").arg(page).arg(count));
    });
    PdfTable table;
    // The fractions add up to exactly 1.00 (0.20+0.10+0.10+0.17+0.11+0.11+0.21), so the seven
    // columns share the whole table width.
    table.columns = {{QStringLiteral("Produto"), 0.20},          {QStringLiteral("EAN/SKU"), 0.10},
                     {QStringLiteral("NCM/CEST"), 0.10},         {QStringLiteral("Perfil/CST/CFOP"), 0.17},
                     {QStringLiteral("Reforma"), 0.11},          {QStringLiteral("Conferencia"), 0.11},
                     {QStringLiteral("Alerta e sugestao"), 0.21}};
    table.headerStyle = PdfTextStyle{6.6, true};
    table.headerFill = PdfColor::rgb(0xEAF1EF);
    table.bodyStyle = PdfTextStyle{6.6};
    table.alternateFill = PdfColor::rgb(0xF8FAFC);
    table.borderWidth = 0.35;
    table.borderColor = PdfColor::rgb(0xCBD5E1);
    table.cellPadding = PdfEdges::all(3);
    for (int row = 0; row < rows; ++row) {
        // The embedded "\n" characters force line breaks inside a cell. For row 42 the second cell
        // is "7891234100042" over "SKU-42".
        table.rows.push_back({
            QStringLiteral("Refrigerante de cola garrafa pet 2 litros sabor original %1").arg(row),
            QStringLiteral("7891234%1\nSKU-%2").arg(100000 + row).arg(row),
            QStringLiteral("2202.10.00\nCEST 03.007.00"),
            QStringLiteral("Bebidas frias revenda\nCST 060\nCFOP 5405 / 6404 / 5405"),
            QStringLiteral("Sem classificacao da Reforma"),
            QStringLiteral("Pendente\nSem rev. contab."),
            QStringLiteral("NCM vencido | Sem cClassTrib\nAtualizar NCM para 2202.99.00 e revisar "
                           "CEST/perfis vinculados."),
        });
    }
    document.addBlock(PdfBlock::table(table));
    return document;
}

PdfDocument numberingBreaks(int rows) {
    PdfDocument document;
    document.setPage(PdfPageSize::a4(), PdfOrientation::Landscape);
    document.setMargins(PdfEdges::all(24));
    document.setFooter([](int page, int count) {
        return footer(QString(), QStringLiteral("Pagina %1 de %2").arg(page).arg(count));
    });
    // The badge is a rounded box held to 44 pt wide by the fixed row width and at least 44 pt
    // tall, with its white text centred both ways.
    PdfBoxStyle badge;
    badge.fill = accent;
    badge.radius = 8;
    badge.minHeight = 44;
    badge.contentAlign = PdfVerticalAlign::Center;
    document.addBlock(PdfBlock::row(
        {{PdfBlock::box(badge,
                        {PdfBlock::text(QStringLiteral("Ovrin"),
                                        PdfTextStyle{18, true, PdfColor::rgb(0xFFFFFF), PdfAlign::Center})}),
          PdfWidth::fixed(44)},
         {PdfBlock::text(QStringLiteral("Relatorio de quebras de sequencia"), PdfTextStyle{18, true}),
          PdfWidth::flex()}},
        PdfRowOptions{12}));
    document.addBlock(PdfBlock::spacer(14));
    PdfTable table;
    for (const char* title : {"Modelo", "Ambiente", "Serie", "Dispositivo", "Primeira", "Ultima", "Cobertos",
                              "Quebras", "Autorizadas", "Erros", "Faixas faltantes"}) {
        // Only titles are given and no fractions, so these columns carry no share of the width.
        table.columns.push_back({QString::fromLatin1(title)});
    }
    table.headerStyle = PdfTextStyle{8, true, PdfColor::rgb(0xFFFFFF)};
    table.headerFill = accent;
    table.bodyStyle = PdfTextStyle{8};
    table.alternateFill = PdfColor::rgb(0xF8FAFC);
    table.borderWidth = 0.5;
    table.cellPadding = PdfEdges::symmetric(5, 4);
    for (int row = 0; row < rows; ++row) {
        // Row 2 gives first 2001, last 2999 and 999 covered. Its model is NFC-e because 2 % 3 is
        // non-zero. Its missing ranges read "2011-2013, 2501"; every fourth row, starting at row
        // 0, gets "-" instead.
        const int first = row * 1000 + 1;
        table.rows.push_back(
            {row % 3 ? QStringLiteral("NFC-e") : QStringLiteral("NF-e"), QStringLiteral("Producao"),
             QString::number(row % 40 + 1), QStringLiteral("Caixa %1 (PDV 3.8.2)").arg(row % 9),
             QString::number(first), QString::number(first + 998), QString::number(999),
             QString::number(row % 4), QString::number(990 + row % 7), QString::number(row % 2),
             row % 4 ? QStringLiteral("%1-%2, %3").arg(first + 10).arg(first + 12).arg(first + 500)
                     : QStringLiteral("-")});
    }
    document.addBlock(PdfBlock::table(table));
    return document;
}

// Builds a one-row table from the given columns and cells. No margins are set here, so the page
// keeps whatever the document starts with, and only a footer frames it.
PdfDocument oneTallRow(std::vector<PdfTableColumn> columns, QStringList cells) {
    PdfDocument document;
    document.setPage(PdfPageSize::a4(), PdfOrientation::Landscape);
    document.setFooter([](int page, int count) {
        return footer(QString(), QStringLiteral("Pagina %1 de %2").arg(page).arg(count));
    });
    PdfTable table;
    table.columns = std::move(columns);
    table.rows = {std::move(cells)};
    document.addBlock(PdfBlock::table(table));
    return document;
}

// Joins numbered words with single spaces, so words("x", 3) gives "x1 x2 x3". A count below 1
// yields an empty string.
QString words(const QString& stem, int count) {
    QStringList list;
    for (int word = 1; word <= count; ++word)
        list.append(stem + QString::number(word));
    return list.join(QLatin1Char(' '));
}

// The document is built by the caller before this is entered, so only render() is timed. A failed
// render stops the benchmark with the error's detail and reports no size. Otherwise pdf_bytes
// holds the size from the last iteration, and DoNotOptimize keeps the output from being discarded.
void render(benchmark::State& state, const PdfDocument& document) {
    qsizetype bytes = 0;
    for (auto _ : state) {
        Result<QByteArray> pdf = document.render();
        if (!pdf) {
            state.SkipWithError(pdf.error().detail.toStdString().c_str());
            return;
        }
        bytes = pdf->size();
        benchmark::DoNotOptimize(pdf->data());
    }
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
}

void BM_TaxReviewProducts5000(benchmark::State& state) {
    render(state, taxReviewProducts(5000));
}
void BM_NumberingBreaks5000(benchmark::State& state) {
    render(state, numberingBreaks(5000));
}

void BM_LongCellBesideWholeFractions(benchmark::State& state) {
    // A and B take 0.5 each, the whole width, and "Obs" has no fraction of its own. The 5,000
    // words "obs1".."obs5000" come to 38,892 characters with spaces, and left() trims that to
    // 29,000.
    render(state,
           oneTallRow(
               {{QStringLiteral("A"), 0.5}, {QStringLiteral("B"), 0.5}, {QStringLiteral("Obs")}},
               {QStringLiteral("a"), QStringLiteral("b"), words(QStringLiteral("obs"), 5000).left(29000)}));
}
void BM_TallCell20000Lines(benchmark::State& state) {
    // Turning every space into a newline gives 20,000 lines, "Faixa1" to "Faixa20000", in one cell
    // of the second column.
    render(state,
           oneTallRow({{QStringLiteral("Grupo")}, {QStringLiteral("Faixas")}},
                      {QStringLiteral("NFC-e 1"),
                       words(QStringLiteral("Faixa"), 20000).replace(QLatin1Char(' '), QLatin1Char('\n'))}));
}

// Each case reports its time per iteration in milliseconds.
BENCHMARK(BM_TaxReviewProducts5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberingBreaks5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongCellBesideWholeFractions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TallCell20000Lines)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main(), which runs every benchmark registered above.
BENCHMARK_MAIN();
