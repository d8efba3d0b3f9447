// Report texts come from users and servers (company names, searches, product descriptions,
// notes): no text can fail a PDF. The first byte chooses the shapes (justified or unwrapped
// text, columns by fractions of the whole width, a repeated header, the number of columns,
// the orientation); bytes 1 and 2 may repeat one of the texts into a very long one; the rest
// is the title, the company name, the header's label, a text block and the table's cells,
// separated by the byte 0x1E.
#include <algorithm>

#include "fuzz_support.h"
#include "platform/pdf/pdf_document.h"

namespace {

constexpr qsizetype longestText = 70000;  // past the longest string libharu takes

PdfBlock header(const QString& title, const QString& company, const QString& label) {
    PdfBoxStyle badge;
    badge.fill = PdfColor::rgb(0x0F766E);
    badge.radius = 6;
    badge.minHeight = 36;
    badge.contentAlign = PdfVerticalAlign::Center;
    const PdfTextStyle badgeText{15, true, PdfColor::rgb(0xFFFFFF), PdfAlign::Center};
    return PdfBlock::row(
        {{PdfBlock::box(badge, {PdfBlock::text(QStringLiteral("Ovrin"), badgeText.withoutWrap())}),
          PdfWidth::fixed(36)},
         {PdfBlock::spacer(0), PdfWidth::fixed(10)},
         {PdfBlock::column({PdfBlock::text(title, PdfTextStyle{15, true}),
                            PdfBlock::text(company, PdfTextStyle{10, true})}),
          PdfWidth::flex()},
         {PdfBlock::spacer(0), PdfWidth::fixed(10)},
         {PdfBlock::text(label, PdfTextStyle{8}.withAlign(PdfAlign::Right)), PdfWidth::fit()}},
        PdfRowOptions{0, false, 0, PdfVerticalAlign::Center});
}

PdfBlock footer(int page, int count) {
    const PdfTextStyle style{7, false, PdfColor::rgb(0x616161)};
    return PdfBlock::row({{PdfBlock::text(QStringLiteral("Ovrin Pradelso - teste"), style), PdfWidth::flex()},
                          {PdfBlock::text(QStringLiteral("Pagina %1 de %2").arg(page).arg(count),
                                          style.withAlign(PdfAlign::Right)),
                           PdfWidth::fit()}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const uint8_t shapes = data[0];
    const bool justified = shapes & 0x01;
    const bool unwrapped = shapes & 0x02;
    const bool wholeFractions = shapes & 0x04;
    const bool repeatedHeader = shapes & 0x08;
    const int columnCount = 1 + ((shapes >> 4) & 0x03);
    const bool landscape = shapes & 0x40;

    QStringList parts = fuzzText(data + 3, size - 3).split(QChar(0x1E));
    while (parts.size() < 4)
        parts.append(QString());
    // One value in sixteen repeats a text to past libharu's limit; the rest keep it as it is.
    if (data[2] >= 0xF0) {
        QString& part = parts[data[1] % parts.size()];
        part = part.repeated(std::max<qsizetype>(1, longestText / std::max<qsizetype>(1, part.size())));
    }

    PdfDocument document;
    document.setPage(PdfPageSize::a4(), landscape ? PdfOrientation::Landscape : PdfOrientation::Portrait);
    document.setMargins(PdfEdges{18, 16, 18, 18});
    document.setTitle(parts[0]);
    document.setHeader(header(parts[0], parts[1], parts[2]),
                       repeatedHeader ? PdfHeaderRepeat::EveryPage : PdfHeaderRepeat::FirstPageOnly);
    document.setFooter(footer);

    PdfTextStyle textStyle{7.4};
    if (justified)
        textStyle = textStyle.withAlign(PdfAlign::Justify);
    if (unwrapped)
        textStyle = textStyle.withoutWrap();
    document.addBlock(PdfBlock::text(parts[3], textStyle));

    PdfTable table;
    for (int column = 0; column < columnCount; ++column) {
        // Whole fractions: every column but the last shares the whole width, the last is fitted.
        double fraction = column == 0 ? 0.3 : 0;
        if (wholeFractions)
            fraction = column + 1 < columnCount ? 1.0 / (columnCount - 1) : 0;
        table.columns.push_back({QStringLiteral("Coluna %1").arg(column + 1), fraction,
                                 column % 2 ? PdfAlign::Right : PdfAlign::Left});
    }
    table.headerStyle = PdfTextStyle{6.6, true, PdfColor::rgb(0xFFFFFF)};
    table.headerFill = PdfColor::rgb(0x0F766E);
    table.bodyStyle = PdfTextStyle{6.1};
    table.alternateFill = PdfColor::rgb(0xF8FAFC);
    for (qsizetype cell = 4; cell < parts.size(); cell += columnCount)
        table.rows.push_back(parts.mid(cell, columnCount));
    document.addBlock(PdfBlock::table(table));

    const Result<QByteArray> pdf = document.render();
    if (!pdf)
        std::fprintf(stderr, "%s\n", qPrintable(pdf.error().detail));
    FUZZ_CHECK(pdf.has_value());
    FUZZ_CHECK(pdf->startsWith("%PDF-"));
    return 0;
}
