/*
 * Builds the numbering breaks report as PDF bytes from a NumberingBreaksReport.
 * buildNumberingBreaksPdf sets an A4 landscape page with 24 margins and a "Pagina n de N" footer,
 * then stacks these blocks with spacers between them: the header, the summed metrics, either the
 * per-group table or the empty notice, and a closing note. It returns whatever the document's
 * render gives. Each helper in the anonymous namespace turns one part of the report into a
 * PdfBlock, and the helpers share only the colour and text constants. Only the argument is read,
 * so no widget or other shared state is touched.
 */
#include "screens/notes_screen/numbering/numbering_breaks_pdf.h"

#include <vector>

#include "models/calendar_dates.h"
#include "platform/pdf/pdf_document.h"
#include "platform/text_rules.h"
#include "screens/notes_screen/numbering/pdv_numbering_texts.h"

namespace {

constexpr PdfColor kAccent = PdfColor::rgb(0x0F766E);
constexpr PdfColor kTitle = PdfColor::rgb(0x10251F);
constexpr PdfColor kWhite = PdfColor::rgb(0xFFFFFF);
constexpr PdfColor kGrey = PdfColor::rgb(0x616161);
constexpr PdfColor kFooterGrey = PdfColor::rgb(0x757575);
constexpr PdfColor kLine = PdfColor::rgb(0xD5E1DC);
constexpr PdfColor kAlternateRow = PdfColor::rgb(0xF8FAFC);
constexpr PdfColor kMetricFill = PdfColor::rgb(0xECFDF5);
constexpr PdfColor kMetricBorder = PdfColor::rgb(0xA7F3D0);

const QString kTitleText = QStringLiteral("Relatorio de quebras de sequencia");
const QString kNoGroups = QStringLiteral("Nenhuma numeracao carregada no filtro atual.");
const QString kNote = QStringLiteral(
    "Observacao: as faixas listadas indicam numeros nao encontrados entre a primeira e a ultima numeracao "
    "carregada no filtro.");

// The width is a minimum padded with '0': 7 gives "07" and 12 stays "12", so the stamp reads like
// "09:05".
QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A row of four cells: the brand box fixed at 44 wide, an empty 12-wide gap, the titles taking
// whatever width is left, and the period and generated stamps sized to their own text.
PdfBlock header(const NumberingBreaksReport& report) {
    PdfBoxStyle brand;
    brand.fill = kAccent;
    brand.radius = 8;
    brand.minHeight = 44;
    brand.contentAlign = PdfVerticalAlign::Center;
    brand.padding = PdfEdges::symmetric(2, 0);
    const PdfBlock brandBox = PdfBlock::box(
        brand, {PdfBlock::text(QStringLiteral("Ovrin"),
                               PdfTextStyle{18, true, kWhite, PdfAlign::Center}.shrunkToFit())});

    // The second company line is joined as "document | city/state", for example "document |
    // Campinas/SP". The separators are added even when a field is empty.
    const PradelsoCompany& company = report.company;
    const PdfBlock titles = PdfBlock::column({
        PdfBlock::text(kTitleText, PdfTextStyle{18, true, kTitle}),
        PdfBlock::spacer(4),
        PdfBlock::text(company.name, PdfTextStyle{10}),
        PdfBlock::text(
            company.document + QStringLiteral(" | ") + company.city + QLatin1Char('/') + company.state,
            PdfTextStyle{9, false, kGrey}),
    });

    // Only the hour and minute are kept, so seconds never appear in the stamp.
    const QDateTime& at = report.generatedAt;
    const QString generated = QStringLiteral("Gerado em ") + displayDate(at.date()) + QLatin1Char(' ') +
                              twoDigits(at.time().hour()) + QLatin1Char(':') + twoDigits(at.time().minute());
    // The stamps are right-aligned and kept to one line each, so their fit-width cell is as wide
    // as the longer of the two lines.
    const PdfTextStyle right = PdfTextStyle{9}.withAlign(PdfAlign::Right).withoutWrap();
    const PdfBlock stamps = PdfBlock::column({
        PdfBlock::text(QStringLiteral("Periodo: ") + report.periodText, right),
        PdfBlock::text(generated, right),
    });

    return PdfBlock::row({{brandBox, PdfWidth::fixed(44)},
                          {PdfBlock::spacer(0), PdfWidth::fixed(12)},
                          {titles, PdfWidth::flex()},
                          {stamps, PdfWidth::fit()}});
}

// The counters are summed in qint64 across all groups, so many groups cannot overflow an int. With
// no groups, all four boxes show 0 and "Grupos" shows the group count of 0.
PdfBlock metrics(const QList<FiscalNumberingGroup>& groups) {
    qint64 gaps = 0;
    qint64 authorized = 0;
    qint64 errors = 0;
    for (const FiscalNumberingGroup& group : groups) {
        gaps += group.gapTotal;
        authorized += group.authorized;
        errors += group.errors;
    }
    return PdfBlock::row(
        {
            {pdfMetric(QStringLiteral("Grupos"), QString::number(groups.size())), PdfWidth::flex()},
            {pdfMetric(QStringLiteral("Quebras"), QString::number(gaps)), PdfWidth::flex()},
            {pdfMetric(QStringLiteral("Autorizadas"), QString::number(authorized)), PdfWidth::flex()},
            {pdfMetric(QStringLiteral("Erros"), QString::number(errors)), PdfWidth::flex()},
        },
        PdfRowOptions{8, false, 0, PdfVerticalAlign::Stretch});
}

// Shown in place of the table when the report has no groups, so the page still explains why no
// rows follow.
PdfBlock emptyNotice() {
    PdfBoxStyle style;
    style.border = kLine;
    style.borderWidth = 0.5;
    style.radius = 6;
    style.padding = PdfEdges::all(14);
    return PdfBlock::box(style, {PdfBlock::text(kNoGroups, PdfTextStyle{9})});
}

PdfBlock groupsTable(const NumberingBreaksReport& report) {
    PdfTable table;
    // The device and the missing ranges are free text that can run long; the counters fit.
    table.columns = {
        {QStringLiteral("Modelo")},
        {QStringLiteral("Ambiente")},
        {QStringLiteral("Serie")},
        {QStringLiteral("Dispositivo"), 0.17},
        {QStringLiteral("Primeira"), 0, PdfAlign::Right},
        {QStringLiteral("Ultima"), 0, PdfAlign::Right},
        {QStringLiteral("Cobertos"), 0, PdfAlign::Right},
        {QStringLiteral("Quebras"), 0, PdfAlign::Right},
        {QStringLiteral("Autorizadas"), 0, PdfAlign::Right},
        {QStringLiteral("Erros"), 0, PdfAlign::Right},
        {QStringLiteral("Faixas faltantes"), 0.25},
    };
    table.headerStyle = PdfTextStyle{8, true, kWhite};
    table.headerFill = kAccent;
    table.bodyStyle = PdfTextStyle{8};
    table.alternateFill = kAlternateRow;
    table.borderWidth = 0.5;
    table.borderColor = kLine;
    table.cellPadding = PdfEdges::symmetric(5, 4);
    // Each group adds exactly one row, so reserving the group count up front avoids regrowing the
    // vector.
    table.rows.reserve(static_cast<size_t>(report.groups.size()));
    for (const FiscalNumberingGroup& group : report.groups) {
        // Terminals are matched per group from the report's whole configuration list, so the
        // device cell names only the terminals tied to this group's numbering.
        const QList<PdvFiscalConfiguration> terminals =
            PdvNumberingTexts::pdvConfigurationsForNumbering(group, report.configurations);
        table.rows.push_back({
            group.modelLabel(),
            group.environmentLabel(),
            orDash(group.series),
            PdvNumberingTexts::pdvDeviceSummary(terminals),
            QString::number(group.firstNumber),
            QString::number(group.lastNumber),
            QString::number(group.coveredTotal),
            QString::number(group.gapTotal),
            QString::number(group.authorized),
            QString::number(group.errors),
            PdvNumberingTexts::numberingGapText(group, QStringLiteral("-")),
        });
    }
    return PdfBlock::table(std::move(table));
}

}  // namespace

// Any choice other than All uses both dates, even when they are the same day.
QString numberingPeriodText(PeriodChoice period, const QDate& dateFrom, const QDate& dateTo) {
    if (period == PeriodChoice::All)
        return QStringLiteral("Todo periodo");
    return QStringLiteral("%1 a %2").arg(displayDate(dateFrom), displayDate(dateTo));
}

// The label comes first, then a 4-point spacer, then the value. The metric row in the report uses
// four of these boxes with equal flex widths.
PdfBlock pdfMetric(const QString& label, const QString& value) {
    PdfBoxStyle style;
    style.fill = kMetricFill;
    style.border = kMetricBorder;
    style.borderWidth = 0.5;
    style.radius = 6;
    style.padding = PdfEdges::all(10);
    return PdfBlock::box(style, {PdfBlock::text(label, PdfTextStyle{8, false, kGrey}), PdfBlock::spacer(4),
                                 PdfBlock::text(value, PdfTextStyle{16, true, kAccent})});
}

// Blocks are laid out in the order they are added, so the header is always first and the note
// always last.
Result<QByteArray> buildNumberingBreaksPdf(const NumberingBreaksReport& report) {
    PdfDocument document;
    document.setPage(PdfPageSize::a4(), PdfOrientation::Landscape);
    document.setMargins(PdfEdges::all(24));
    document.setTitle(kTitleText);
    // The footer callback is given each page's number and the total, so page 2 of 5 reads "Pagina
    // 2 de 5".
    document.setFooter([](int page, int pageCount) {
        return PdfBlock::text(QStringLiteral("Pagina %1 de %2").arg(page).arg(pageCount),
                              PdfTextStyle{8, false, kFooterGrey, PdfAlign::Right});
    });
    document.addBlock(header(report));
    document.addBlock(PdfBlock::spacer(16));
    document.addBlock(metrics(report.groups));
    document.addBlock(PdfBlock::spacer(14));
    // The metrics above are added even with no groups, so an empty report still shows its zero
    // counters above the notice.
    document.addBlock(report.groups.isEmpty() ? emptyNotice() : groupsTable(report));
    document.addBlock(PdfBlock::spacer(10));
    document.addBlock(PdfBlock::text(kNote, PdfTextStyle{8, false, kGrey}));
    return document.render();
}
