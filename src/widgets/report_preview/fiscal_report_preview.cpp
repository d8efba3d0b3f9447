/*
 * Draws a fiscal report's preview: a strip with the filters label and the note count, over a
 * vertically scrolling column of sections, each a bold title above a read-only table.
 * PreviewTableModel serves one section's headers and rows to its table. sectionTable fixes each
 * table to its full height, so only the outer area scrolls vertically while each table scrolls
 * sideways on its own. The frame's and the tables' style sheets are rebuilt from the palette at
 * each theme change.
 */
#include "widgets/report_preview/fiscal_report_preview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"

namespace {

QTableView* sectionTable(const FiscalReport::PreviewSection& section, QWidget* parent) {
    auto* table = new QTableView(parent);
    // The model is parented to the table and is deleted with it.
    table->setModel(new PreviewTableModel(section, table));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->verticalHeader()->hide();
    table->setTextElideMode(Qt::ElideRight);
    table->setWordWrap(false);
    // No vertical scroll bar: the fixed height set below shows every row.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont font = table->font();
    font.setPointSize(12);
    table->setFont(font);
    QFont bold = font;
    bold.setBold(true);
    table->horizontalHeader()->setFont(bold);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 10);

    // Made again at every theme change: header, its empty end and the rows always in one theme.
    ThemeStyle::setThemedStyleSheet(table, [](const OvrinPradelsoPalette& palette) {
        const bool dark = isDark(palette);
        // Dark theme: surface-coloured rows and a 0.6 px divider; light theme: white rows and a 1
        // px divider.
        const QColor header = dark ? QColor(0xFF4A1F2A) : QColor(0xFFE3ECE8);
        const QColor rows = dark ? palette.surface : QColor(Qt::white);
        const QString divider = dark ? QStringLiteral("0.6px") : QStringLiteral("1px");
        return QStringLiteral(
                   "QTableView { background: %1; color: %2; gridline-color: %3; border: %4 solid %3; }"
                   "QHeaderView { background: %5; }"
                   "QHeaderView::section { background: %5; color: %2; border: none;"
                   " border-bottom: %4 solid %3; padding: 4px 8px; }")
            .arg(rows.name(), palette.text.name(), palette.border.name(), divider, header.name());
    });

    // Columns start at their content's width, then each is capped at its header's maximum; longer
    // text is elided on the right, and data() also serves it as a tooltip.
    table->resizeColumnsToContents();
    for (int column = 0; column < section.headers.size(); ++column) {
        const int widest = FiscalReport::previewColumnMaxWidth(section.headers.at(column));
        if (table->columnWidth(column) > widest)
            table->setColumnWidth(column, widest);
    }
    // Header, each row at the default height, a horizontal bar's height and 4 px: a 30 px header,
    // 5 rows of 26 px and a 16 px bar give 30 + 130 + 16 + 4 = 180.
    const int height = table->horizontalHeader()->sizeHint().height() +
                       static_cast<int>(section.rows.size()) * table->verticalHeader()->defaultSectionSize() +
                       table->horizontalScrollBar()->sizeHint().height() + 4;
    table->setFixedHeight(height);
    return table;
}

}  // namespace

PreviewTableModel::PreviewTableModel(FiscalReport::PreviewSection section, QObject* parent)
    : QAbstractTableModel(parent), m_section(std::move(section)) {}

int PreviewTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_section.rows.size());
}

int PreviewTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_section.headers.size());
}

QVariant PreviewTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const QStringList& row = m_section.rows.at(index.row());
    // A row shorter than the headers shows empty cells in its missing columns.
    return index.column() < row.size() ? row.at(index.column()) : QString();
}

QVariant PreviewTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display text; a section index past the headers gives nothing.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= m_section.headers.size())
        return {};
    return m_section.headers.at(section);
}

FiscalReportPreview::FiscalReportPreview(const FiscalReport::FiscalReportData& data, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("fiscalReportPreview"));
    setFrameShape(QFrame::StyledPanel);
    // The selectors are keyed to the object name, so they reach only this frame and its
    // descendants, including the scroll area's viewport, which takes the surface colour behind the
    // sections.
    ThemeStyle::setThemedStyleSheet(this, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral(
                   "#fiscalReportPreview { background: %1; border: 1px solid %2; border-radius: 6px; }"
                   "#fiscalReportPreview QScrollArea, #fiscalReportPreview QWidget#fiscalReportSections,"
                   " #fiscalReportPreview QScrollArea > QWidget#qt_scrollarea_viewport { background: %1; }"
                   "#fiscalReportPreview QLabel { color: %3; }")
            .arg(palette.surface.name(), palette.border.name(), palette.text.name());
    });

    m_filters = new QLabel(data.filtersLabel, this);
    // The small minimum width lets the stretching filters label give way first when the frame is
    // narrow.
    m_filters->setMinimumWidth(40);
    m_notes = new QLabel(QStringLiteral("%1 nota(s)").arg(data.notes.size()), this);
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(10, 0, 10, 0);
    strip->addWidget(m_filters, 1);
    strip->addWidget(m_notes);
    auto* stripWidget = new QWidget(this);
    stripWidget->setFixedHeight(34);
    stripWidget->setLayout(strip);

    // Created without a parent; setWidget below reparents it into the scroll area.
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("fiscalReportSections"));
    auto* sections = new QVBoxLayout(column);
    sections->setContentsMargins(10, 0, 10, 0);
    sections->setSpacing(0);
    for (const FiscalReport::PreviewSection& section : FiscalReport::previewSections(data)) {
        auto* title = new QLabel(section.title, column);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        QTableView* table = sectionTable(section, column);
        sections->addWidget(title);
        sections->addSpacing(4);
        sections->addWidget(table);
        sections->addSpacing(10);
        m_titles.append(title);
        m_tables.append(table);
    }
    // The stretch keeps the sections at the top when they are shorter than the area.
    sections->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the widget resizable and no horizontal bar, the column always takes the area's width,
    // so a wide table scrolls within itself.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);

    auto* layout = new QVBoxLayout(this);
    // 1 px margins keep the children clear of the frame's border.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(stripWidget);
    layout->addWidget(scroll, 1);
}
