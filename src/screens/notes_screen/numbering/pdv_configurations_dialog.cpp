/*
 * Shows the fiscal terminals read-only in a modal dialog. PdvConfigurationModel owns the terminal
 * list and builds each cell's text through PdvNumberingTexts. PdvConfigurationsDialog lays out a
 * heading, a fixed-size bordered box and an OK footer. The box holds either the table or the empty
 * notice: only one of m_table and m_empty is created, and the other stays null. The box's
 * stylesheet is produced per palette through ThemeStyle, and its size comes from
 * NumberingDialogSizes.
 */
#include "screens/notes_screen/numbering/pdv_configurations_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "fiscal_xml/notes_text_formats.h"
#include "platform/text_rules.h"
#include "screens/notes_screen/numbering/numbering_dialog_sizes.h"
#include "screens/notes_screen/numbering/pdv_numbering_texts.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/dialog_fit/dialog_fit.h"
#include "widgets/material_icons.h"

namespace {

// Widths of every column but the last, which takes the rest.
constexpr int kColumnWidths[] = {145, 112, 48, 118, 138};

}  // namespace

PdvConfigurationModel::PdvConfigurationModel(QList<PdvFiscalConfiguration> configurations, QObject* parent)
    : QAbstractTableModel(parent), m_configurations(std::move(configurations)) {}

// A flat table: only the invisible root has rows, and any real index has no children.
int PdvConfigurationModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_configurations.size());
}

int PdvConfigurationModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// A row outside the list gives empty text instead of indexing past it, and so does a column
// outside the Column enum.
QString PdvConfigurationModel::cellText(int row, int column) const {
    if (row < 0 || row >= m_configurations.size())
        return {};
    const PdvFiscalConfiguration& terminal = m_configurations[row];
    switch (column) {
        case Label:
            return PdvNumberingTexts::pdvLabelText(terminal);
        case Fiscal:
            return PdvNumberingTexts::pdvFiscalText(terminal);
        case Series:
            return orDash(terminal.series);
        case Numbering:
            return PdvNumberingTexts::pdvNumberingText(terminal);
        case StatusVersion:
            return PdvNumberingTexts::pdvStatusVersionText(terminal);
        case Contact:
            return NotesTextFormats::dateTime(terminal.lastSeenAt);
        default:
            return {};
    }
}

QVariant PdvConfigurationModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // The tooltip repeats the cell text, so a cell elided on the right can still be read in full
    // by hovering.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cellText(index.row(), index.column());
    return {};
}

QVariant PdvConfigurationModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The titles follow the Column order, and ColumnCount bounds the lookup, so a section outside
    // that range gets no header.
    static const char* const titles[] = {"PDV", "Fiscal", "Serie", "Numeracao", "Status/versao", "Contato"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
}

PdvConfigurationsDialog::PdvConfigurationsDialog(QList<PdvFiscalConfiguration> configurations,
                                                 QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("pdvConfigurationsDialog"));
    setWindowTitle(QStringLiteral("PDVs e series fiscais"));
    setModal(true);
    // Read before the list is moved into the model below, after which the argument may no longer
    // hold it.
    const bool empty = configurations.isEmpty();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(
        MaterialIcons::icon(MaterialIcon::PointOfSale, QColor::fromRgba(kBrandTeal)).pixmap(24, 24));
    auto* title = new QLabel(QStringLiteral("PDVs e series fiscais"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    heading->addWidget(icon);
    heading->addWidget(title, 1);
    column->addLayout(heading);

    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("pdvConfigurationsBox"));
    // m_content points at the box in both branches, so callers see the same sized widget whichever
    // child it holds.
    m_content = box;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    if (empty) {
        m_empty = new QLabel(QStringLiteral("Nenhum PDV fiscal configurado para a empresa."), box);
        m_empty->setObjectName(QStringLiteral("emptyNotice"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setForegroundRole(QPalette::PlaceholderText);
        boxLayout->addWidget(m_empty);
    } else {
        m_table = new QTableView(box);
        m_table->setObjectName(QStringLiteral("pdvConfigurationsTable"));
        m_table->setModel(new PdvConfigurationModel(std::move(configurations), m_table));
        m_table->setSelectionMode(QAbstractItemView::NoSelection);
        m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // No selection, no editing and no focus keep the table purely for reading and leave
        // keyboard focus with OK.
        m_table->setFocusPolicy(Qt::NoFocus);
        m_table->setShowGrid(false);
        m_table->setWordWrap(false);
        m_table->setTextElideMode(Qt::ElideRight);
        m_table->setFrameShape(QFrame::NoFrame);
        m_table->verticalHeader()->hide();
        m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_table->verticalHeader()->setDefaultSectionSize(27);
        QHeaderView* header = m_table->horizontalHeader();
        header->setFixedHeight(28);
        header->setHighlightSections(false);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Only the first five columns get fixed widths, summing to 561. The last column, Contato,
        // stretches over the rest of the box, which is at least 720 wide.
        for (int i = 0; i < static_cast<int>(std::size(kColumnWidths)); ++i) {
            header->setSectionResizeMode(i, QHeaderView::Fixed);
            header->resizeSection(i, kColumnWidths[i]);
        }
        header->setStretchLastSection(true);
        boxLayout->addWidget(m_table);
    }
    // The callback can run again for a new palette. It checks m_table because the empty dialog has
    // no table, and it turns alternating row colours on only for the dark palette.
    ThemeStyle::setThemedStyleSheet(box, [this](const OvrinPradelsoPalette& palette) {
        const bool dark = isDark(palette);
        // The dark theme tells its lines apart by a darker second, fourth... line.
        if (m_table) {
            m_table->setAlternatingRowColors(dark);
        }
        // %1 is the line colour, %2 the header fill and %3 the palette's text colour. The dark and
        // light palettes each pick their own line and header pair.
        return QStringLiteral(
                   "QFrame#pdvConfigurationsBox { border: 1px solid %1; border-radius: 8px; }"
                   "QTableView { background: transparent; alternate-background-color: #1F1F23; }"
                   "QTableView::item { border-bottom: 1px solid %1; padding: 0 6px; }"
                   "QHeaderView::section { background: %2; color: %3; border: none;"
                   " border-bottom: 1px solid %1; padding: 0 6px; font-weight: bold; }")
            .arg(dark ? "#3A4048" : "#D5E1DC", dark ? "#27272A" : "#EAF1EE", palette.text.name());
    });
    // The box's size is fixed from the display size given for parent, so the table area never
    // grows or shrinks with its contents.
    box->setFixedSize(NumberingDialogSizes::pdvConfigurationsContent(DialogFit::displaySize(parent)));
    column->addWidget(box);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    ThemeStyle::setButtonVariant(m_ok, ThemeStyle::ButtonVariant::Filled);
    // As the default button, OK also answers Enter and accepts the dialog.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(m_ok);
    column->addLayout(footer);
}

// Focus is set after the base showEvent, so OK has focus each time the dialog appears.
void PdvConfigurationsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_ok->setFocus();
}
