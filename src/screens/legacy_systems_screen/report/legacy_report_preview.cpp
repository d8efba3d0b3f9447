/*
 * Builds the widgets that show a finished legacy fiscal report in place of the document grid.
 * LegacyFiscalReportPreview holds the shared report data and draws a header bar with the filters
 * text and two buttons. Those buttons only forward to the callbacks it was given. Below the bar,
 * one LegacyPreviewSection per table is stacked in a single vertical scroll area. Each section
 * makes its table tall enough for every row, so the outer area scrolls and the tables do not
 * scroll vertically. LegacyReportSummaryStrip turns the report's totals into seven rich-text chips
 * in a strip that scrolls sideways. All colours come from themed style sheets that are rebuilt for
 * each palette and tint the brand red over the surface colour.
 */
#include "screens/legacy_systems_screen/report/legacy_report_preview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "fiscal_report/fiscal_report_text.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_pdf.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/material_icons.h"
#include "widgets/report_preview/fiscal_report_preview.h"
#include "widgets/sideways_strip.h"

namespace {

// Cap for a column's starting width after fitting to contents. Word wrap is off, so longer text is
// elided with an ellipsis. The header's Interactive mode still lets the user drag a column wider.
constexpr int kCellWidth = 220;
// Brand red. It is mixed into every tint below and also colours the PDF icon.
const QColor kBrand(0xC5, 0x16, 0x1D);

// A tint of the brand red over the page's surface.
QColor brandTint(const OvrinPradelsoPalette& palette, double amount) {
    // The amount goes to lerpColour unchanged on a light palette and multiplied by 1.6 on a dark
    // one. For example, the header's 0.08 becomes 0.128 on a dark palette.
    return lerpColour(palette.surface, kBrand, isDark(palette) ? amount * 1.6 : amount);
}

// Pads each row with empty cells up to the header count, then replaces every empty cell with "-".
// For example, with 3 columns, {"A", ""} becomes {"A", "-", "-"}. Rows longer than `columns` are
// kept whole.
QList<QStringList> dashedRows(const QList<QStringList>& rows, qsizetype columns) {
    QList<QStringList> dashed;
    dashed.reserve(rows.size());
    // The row is taken by value, so the caller's rows stay unchanged and the edited copy can be
    // moved into the result.
    for (QStringList row : rows) {
        while (row.size() < columns)
            row.append(QString());
        for (QString& cell : row) {
            if (cell.isEmpty())
                cell = QStringLiteral("-");
        }
        dashed.append(std::move(row));
    }
    return dashed;
}

}  // namespace

// Shows either a table or the empty-text label, never both. The pointer for the one not built
// stays null, and callers of table() and emptyLabel() rely on that.
LegacyPreviewSection::LegacyPreviewSection(QString title, QStringList headers, QList<QStringList> rows,
                                           bool compact, QWidget* parent)
    : QWidget(parent) {
    m_title = new QLabel(title, this);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(compact ? 12 : 13);
    m_title->setFont(titleFont);

    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("legacySectionBox"));
    // The selector names the box's object name, so the border applies to this frame only and not
    // to the table inside it.
    ThemeStyle::setThemedStyleSheet(box, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("#legacySectionBox { border: 1px solid %1; border-radius: 6px; }")
            .arg(palette.border.name());
    });
    auto* boxLayout = new QVBoxLayout(box);
    // One-pixel margins keep the table inside the box's 1 px border instead of painting over it.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    if (rows.isEmpty()) {
        m_empty = new QLabel(QStringLiteral("Sem dados para este agrupamento."), box);
        m_empty->setContentsMargins(12, 10, 12, 10);
        boxLayout->addWidget(m_empty);
    } else {
        // The header count sets the column count. dashedRows pads shorter rows to it, so the model
        // never gets a ragged row.
        const qsizetype columns = headers.size();
        FiscalReport::PreviewSection section{title, headers, dashedRows(rows, columns)};
        m_table = new QTableView(box);
        // The model is parented to the table, so it is destroyed with the table.
        m_table->setModel(new PreviewTableModel(std::move(section), m_table));
        m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_table->setSelectionMode(QAbstractItemView::NoSelection);
        m_table->setFocusPolicy(Qt::NoFocus);
        m_table->setFrameShape(QFrame::NoFrame);
        m_table->verticalHeader()->hide();
        m_table->setTextElideMode(Qt::ElideRight);
        m_table->setWordWrap(false);
        m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QFont bold = m_table->font();
        bold.setBold(true);
        bold.setPointSizeF(compact ? 10.5 : 11);
        m_table->horizontalHeader()->setFont(bold);
        m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        m_table->horizontalHeader()->setStretchLastSection(false);
        // Row height is the font's line height plus 8 px. The fixed height computed below uses
        // this same value per row.
        m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
        // Thousands of product rows: widths come from a sample, not from every row.
        m_table->verticalHeader()->setResizeContentsPrecision(200);
        // Header and body in the theme's colours: a header of its own colour over a body that kept
        // the other theme's was unreadable.
        ThemeStyle::setThemedStyleSheet(m_table, [](const OvrinPradelsoPalette& palette) {
            return QStringLiteral(
                       "QTableView { background: %3; color: %4; gridline-color: %2; }"
                       "QHeaderView::section { background: %1; color: %4; border: none; "
                       "border-bottom: 1px solid %2; padding: 4px 8px; }")
                .arg(brandTint(palette, 0.08).name(), palette.border.name(), palette.surface.name(),
                     palette.text.name());
        });
        // Columns are fitted to their contents first, then any wider than kCellWidth is cut back.
        // For example, a column that fits at 310 px ends at 220 px.
        m_table->resizeColumnsToContents();
        for (int column = 0; column < columns; ++column) {
            if (m_table->columnWidth(column) > kCellWidth)
                m_table->setColumnWidth(column, kCellWidth);
        }
        // The body scrolls as a whole; each table shows all its rows.
        const int height = m_table->horizontalHeader()->sizeHint().height() +
                           static_cast<int>(rows.size()) * m_table->verticalHeader()->defaultSectionSize() +
                           m_table->horizontalScrollBar()->sizeHint().height() + 4;
        // A fixed height keeps the table from shrinking inside the outer scroll area. Its vertical
        // scroll bar is off, so rows that did not fit would be unreachable.
        m_table->setFixedHeight(height);
        boxLayout->addWidget(m_table);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_title);
    layout->addSpacing(4);
    layout->addWidget(box);
}

// The shared pointer keeps the report alive for as long as this widget, so report() can always
// dereference m_report.
LegacyFiscalReportPreview::LegacyFiscalReportPreview(
    std::shared_ptr<const LegacyReport::LegacyFiscalReportData> report, bool compact,
    std::function<void()> onShowDocuments, std::function<void()> onOpenPdf, QWidget* parent)
    : QFrame(parent), m_report(std::move(report)) {
    setObjectName(QStringLiteral("legacyReportPreview"));
    // The scroll area, its viewport and the sections column are given the frame's surface colour,
    // so no default background shows between the sections.
    ThemeStyle::setThemedStyleSheet(this, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral(
                   "#legacyReportPreview { background: %1; border: 1px solid %2; border-radius: 8px; }"
                   "#legacyReportPreview QScrollArea, #legacyReportPreview QWidget#legacyReportSections,"
                   " #legacyReportPreview QScrollArea > QWidget#qt_scrollarea_viewport { background: %1; }")
            .arg(palette.surface.name(), palette.border.name());
    });

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("legacyReportBar"));
    bar->setFixedHeight(compact ? 36 : 40);
    ThemeStyle::setThemedStyleSheet(bar, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral(
                   "#legacyReportBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                   "stop:0 %1, stop:1 %2); border-top-left-radius: 8px; "
                   "border-top-right-radius: 8px; }")
            .arg(brandTint(palette, 0.10).name(), palette.surface.name());
    });
    m_pdfIcon = new QLabel(bar);
    const int iconSize = compact ? 20 : 22;
    m_pdfIcon->setPixmap(MaterialIcons::icon(MaterialIcon::PictureAsPdf, kBrand).pixmap(iconSize, iconSize));
    m_pdfIcon->setAccessibleName(QStringLiteral("PDF"));
    m_filters = new QLabel(bar);
    QFont filtersFont = m_filters->font();
    filtersFont.setPointSizeF(compact ? 12 : 13);
    filtersFont.setWeight(QFont::DemiBold);
    m_filters->setFont(filtersFont);
    m_filters->setMinimumWidth(40);
    // An Ignored horizontal policy lets the label shrink below its text width, leaving room for
    // the two buttons. The 40 px minimum keeps a little of it visible.
    m_filters->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The text is elided once, at 900 px, with the full label kept in the tooltip. Resizing does
    // not re-elide it; the layout only clips it.
    m_filters->setText(m_filters->fontMetrics().elidedText(m_report->filtersLabel, Qt::ElideRight, 900));
    m_filters->setToolTip(m_report->filtersLabel);
    m_notes = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                              QStringLiteral("Notas"), bar);
    ThemeStyle::setButtonVariant(m_notes, ThemeStyle::ButtonVariant::Text);
    m_notes->setAutoDefault(false);
    m_openPdf =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Abrir PDF"), bar);
    ThemeStyle::setButtonVariant(m_openPdf, ThemeStyle::ButtonVariant::Filled);
    m_openPdf->setAutoDefault(false);
    // "Abrir PDF" is enabled only when the report carries a non-empty PDF path.
    m_openPdf->setEnabled(!m_report->pdfPath.isEmpty());
    // Each click checks its callback first, so an empty std::function makes the click do nothing
    // instead of throwing.
    connect(m_notes, &QPushButton::clicked, this, [onShowDocuments] {
        if (onShowDocuments)
            onShowDocuments();
    });
    connect(m_openPdf, &QPushButton::clicked, this, [onOpenPdf] {
        if (onOpenPdf)
            onOpenPdf();
    });
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 0, 8, 0);
    barLayout->setSpacing(8);
    barLayout->addWidget(m_pdfIcon);
    barLayout->addWidget(m_filters, 1);
    barLayout->addWidget(m_notes);
    barLayout->addWidget(m_openPdf);

    // Created without a parent; setWidget on the scroll area takes ownership of it below.
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("legacyReportSections"));
    auto* sections = new QVBoxLayout(column);
    sections->setContentsMargins(12, 10, 12, 12);
    sections->setSpacing(10);
    // Captures by reference. It is only valid while this constructor runs, which is the only place
    // it is called.
    const auto addSection = [&](const QString& title, const QStringList& headers,
                                const QList<QStringList>& rows) {
        auto* section = new LegacyPreviewSection(title, headers, rows, compact, column);
        sections->addWidget(section);
        m_sections.append(section);
    };
    // The diagnostics section is added only when it has rows. Every table from legacyReportTables
    // is added even when empty, and then shows the "Sem dados" text instead.
    const LegacyReport::LegacyReportTable diagnostics = LegacyReport::legacyDiagnosticsTable(*m_report);
    if (!diagnostics.rows.isEmpty())
        addSection(diagnostics.previewTitle, diagnostics.headers, diagnostics.rows);
    for (const LegacyReport::LegacyReportTable& table : LegacyReport::legacyReportTables(*m_report))
        addSection(table.previewTitle, table.headers, table.rows);
    // The trailing stretch keeps the sections at the top when they are shorter than the viewport.
    sections->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The outer area never scrolls sideways. Wide tables use their own horizontal scroll bars
    // instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll, 1);
}

LegacyReportSummaryStrip::LegacyReportSummaryStrip(const LegacyReport::LegacyFiscalReportData& report,
                                                   bool compact, QWidget* parent)
    : QWidget(parent) {
    using FiscalReport::money;
    const FiscalReport::FiscalTotals& totals = report.totals;
    // The order here sets both the chip order and what chips() returns. PIS and COFINS are summed
    // into one value, and "Quebras" is the total from legacyGapTotal.
    m_chips = {
        {QString::number(totals.documentCount), QStringLiteral("Documentos")},
        {QString::number(totals.itemCount), QStringLiteral("Itens")},
        {money(totals.productsTotal), QStringLiteral("Produtos")},
        {money(totals.invoiceTotal), QStringLiteral("Total geral")},
        {money(totals.icmsTotal), QStringLiteral("ICMS")},
        {money(totals.pisTotal + totals.cofinsTotal), QStringLiteral("PIS/COFINS")},
        {QString::number(LegacyReport::legacyGapTotal(report)), QStringLiteral("Quebras")},
    };
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(compact ? 5 : 8);
    const int valueSize = compact ? 12 : 14;
    const int labelSize = compact ? 11 : 12;
    // Values and labels are HTML-escaped before going into the rich text, so a "<" in a
    // company-derived value cannot change the markup.
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        auto* chip = new QLabel(row);
        chip->setTextFormat(Qt::RichText);
        chip->setText(QStringLiteral("<span style=\"font-weight:bold; font-size:%1pt\">%2</span> "
                                     "<span style=\"font-size:%3pt\">%4</span>")
                          .arg(valueSize)
                          .arg(m_chips[i].first.toHtmlEscaped())
                          .arg(labelSize)
                          .arg(m_chips[i].second.toHtmlEscaped()));
        // The fill deepens along the row: 0.04 for the first chip, 0.055 for the second, up to
        // 0.13 for the seventh. The border tint stays at 0.25 for all of them.
        const double amount = 0.04 + 0.015 * static_cast<double>(i);
        ThemeStyle::setThemedStyleSheet(chip, [amount](const OvrinPradelsoPalette& palette) {
            return QStringLiteral(
                       "QLabel { background: %1; color: %3; border: 1px solid %2; "
                       "border-radius: 12px; padding: 2px 10px; }")
                .arg(brandTint(palette, amount).name(), brandTint(palette, 0.25).name(), palette.text.name());
        });
        rowLayout->addWidget(chip);
        m_labels.append(chip);
    }
    // The stretch packs the chips to the left when the strip is wider than they are.
    rowLayout->addStretch(1);
    // The chips stand in the middle of the row; the strip adds its bar's height when it scrolls.
    row->setMinimumHeight(compact ? 34 : 38);
    // SidewaysStrip takes the whole chip row as its content and provides the horizontal scrolling.
    auto* scroll = new SidewaysStrip(this);
    scroll->setContent(row);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}
