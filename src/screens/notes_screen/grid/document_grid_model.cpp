/*
 * Serves a shared DocumentList to the documents grid as a flat table, in the chosen sort order
 * and, when asked, filtered to the marked rows only. m_visible maps each view row to a list
 * position, and m_rowOfPosition is its inverse, with -1 for hidden positions. rebuildVisible
 * rebuilds both whenever the list, the sort or the filter changes. Selection arrives as uids or
 * RowMarks. setMarkedRows compares it with the current marks, recomputes the tally only when they
 * differ, and then either resets the model, repaints everything, or repaints just the touched
 * rows. data adds row-state and status-code roles for the painting view.
 */
#include "screens/notes_screen/grid/document_grid_model.h"

#include <utility>

#include "fiscal_xml/notes_text_formats.h"
#include "platform/text_rules.h"

namespace {

// Background colour of a plain row by status key; any key not in the table falls back to opaque
// white. Several statuses share one colour.
QColor statusColor(const QString& statusKey) {
    static const QHash<QString, QRgb> colors{
        {QStringLiteral("authorized"), 0xFFF8FFFB},           {QStringLiteral("cancelled"), 0xFFFFF1F2},
        {QStringLiteral("cancelled_internal"), 0xFFFFF1F2},   {QStringLiteral("error"), 0xFFFFE7E7},
        {QStringLiteral("contingency"), 0xFFFFF7D6},          {QStringLiteral("reserved"), 0xFFEFF8FF},
        {QStringLiteral("pending_invalidation"), 0xFFF5EEFF}, {QStringLiteral("invalidated"), 0xFFF1EDFF},
        {QStringLiteral("entry_confirmed"), 0xFFF4F7FF},      {QStringLiteral("entry_open"), 0xFFF4F7FF},
    };
    return QColor::fromRgba(colors.value(statusKey, 0xFFFFFFFF));
}

}  // namespace

// One entry per column, indexed by column number. data casts a column number straight to
// DocumentColumn, and headerData indexes this array by section, so the entry order must follow the
// DocumentColumn order.
const std::array<DocumentGridColumn, kDocumentGridColumnCount>& documentGridColumns() {
    static const std::array<DocumentGridColumn, kDocumentGridColumnCount> columns{{
        {"Emissao", "issue_date", 74},
        {"Modelo", "model", 54},
        {"Serie", "series", 44},
        {"Numero", "number", 68},
        {"Estado", "status", 92},
        {"Fiscal", "tax_reform", 72},
        {"Tipo", "type", 84},
        {"Origem/PDV", "origin", 82},
        {"Cliente/fornecedor", "party", 126},
        {"Rejeicao SEFAZ", "sefaz_rejection", 216},
        {"Chave", "access_key", 234},
        {"Protocolo", "protocol", 96},
        {"Eventos", "event_count", 48},
        {"Itens", "item_count", 38},
        {"Produtos", "total_products", 84},
        {"Total nota", "total", 84},
    }};
    return columns;
}

// Selected and focused rows get a fixed colour triple for each theme. data gives Selected
// precedence, so a row that is both selected and focused uses the Selected triple.
DocumentRowColors documentRowColors(DocumentRowState state, const QString& statusKey, bool darkTheme) {
    switch (state) {
        case DocumentRowState::Selected:
            return darkTheme ? DocumentRowColors{QColor::fromRgba(0xFFFFD6D9), QColor::fromRgba(0xFF2B070A),
                                                 QColor::fromRgba(0xFFFFB4A8)}
                             : DocumentRowColors{QColor::fromRgba(0xFFCFEFE2), QColor::fromRgba(0xFF26352F),
                                                 QColor::fromRgba(0xFF0F766E)};
        case DocumentRowState::Focused:
            return darkTheme ? DocumentRowColors{QColor::fromRgba(0xFFBFE7FF), QColor::fromRgba(0xFF06121F),
                                                 QColor::fromRgba(0xFF60A5FA)}
                             : DocumentRowColors{QColor::fromRgba(0xFFE0F2FE), QColor::fromRgba(0xFF26352F),
                                                 QColor::fromRgba(0xFF0284C7)};
        case DocumentRowState::Plain:
            break;
    }
    // Plain rows ignore darkTheme: the background comes from the status, and the third colour is
    // transparent.
    return {statusColor(statusKey), QColor::fromRgba(0xFF26352F), QColor(Qt::transparent)};
}

DocumentGridModel::DocumentGridModel(QObject* parent)
    : QAbstractTableModel(parent), m_list(DocumentList::make()) {}

// A null list is replaced by an empty one. Marks, focus, the only-selected filter and the
// aggregates all start over, while the sort column and direction are kept. The old list's sortsRun
// is added to m_sortsBefore before the list is dropped, so that count survives list swaps.
void DocumentGridModel::setDocuments(std::shared_ptr<DocumentList> list) {
    beginResetModel();
    m_sortsBefore += m_list->sorting().sortsRun();
    m_list = list ? std::move(list) : DocumentList::make();
    // Sized to the new list, so setMarkedRows accepts only marks built for this list.
    m_marks = RowMarks(m_list->size());
    m_focusedUid.clear();
    m_showOnlySelected = false;
    m_aggregates = {};
    m_selectedDocuments = 0;
    rebuildVisible();
    endResetModel();
}

void DocumentGridModel::setDocuments(QList<FiscalDocumentRow> rows) {
    setDocuments(DocumentList::make(std::move(rows)));
}

// An unchanged sort emits nothing. rebuildVisible keeps the current filter, so a filtered view
// stays filtered in the new order.
void DocumentGridModel::setSort(std::optional<DocumentColumn> column, int direction) {
    if (column == m_sortColumn && direction == m_sortDirection)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_sortColumn = column;
    m_sortDirection = direction;
    rebuildVisible();
    // No persistent indexes are kept by the grid: a plain layout change is enough.
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit headerDataChanged(Qt::Horizontal, 0, kDocumentGridColumnCount - 1);
}

// Each uid marks every position the list reports for it, and a uid the list lacks marks nothing.
void DocumentGridModel::setSelection(const QStringList& selectedUids, const QString& focusedUid,
                                     bool showOnlySelected) {
    RowMarks marks(m_list->size());
    for (const QString& uid : selectedUids)
        m_list->forEachPosition(uid, [&marks](qsizetype position) { marks.set(position, true); });
    setMarkedRows(marks, focusedUid, showOnlySelected);
}

void DocumentGridModel::setMarkedRows(const RowMarks& marks, const QString& focusedUid,
                                      bool showOnlySelected) {
    // Marks of the wrong size are dropped whole, including the focus and filter arguments.
    if (marks.size() != m_list->size())
        return;  // marks of another list
    // Past this many rows one repaint of the view costs less than one per row.
    constexpr int kRowsRepaintedOneByOne = 64;
    // View rows to repaint one by one. A position hidden by the filter maps to -1, which
    // repaintRow skips.
    std::vector<int> touched;
    bool touchedMany = false;
    if (!(marks == m_marks)) {
        // Example: with 100 differing positions, the first 64 rows are recorded, touchedMany turns
        // true, and the repaint becomes one range over the whole table.
        marks.forEachDifference(m_marks, [&](qsizetype position) {
            if (touched.size() < kRowsRepaintedOneByOne)
                touched.push_back(m_rowOfPosition[static_cast<size_t>(position)]);
            else
                touchedMany = true;
        });
        m_marks = marks;
        // The tally, and with it the aggregates and the document count, is recomputed only when
        // the marks really differ.
        const SelectionTally tally = m_list->tally(m_marks);
        m_aggregates = tally.aggregates();
        m_selectedDocuments = tally.documents;
    }
    // Taken before the focus rows are added, so a focus move alone does not count as a selection
    // change.
    const bool sameSelection = touched.empty() && !touchedMany;
    if (focusedUid != m_focusedUid) {
        // Both the old and the new focused rows are repainted. An empty, unknown or filtered-out
        // uid gives -1 and is skipped.
        touched.push_back(rowOfUid(m_focusedUid));
        touched.push_back(rowOfUid(focusedUid));
        m_focusedUid = focusedUid;
    }

    // The visible set depends on the marks while the filter is on. A toggled filter, or any
    // selection change under it, therefore rebuilds the rows, while a focus move alone only
    // repaints.
    const bool filterChanged = showOnlySelected != m_showOnlySelected || (showOnlySelected && !sameSelection);
    if (filterChanged) {
        beginResetModel();
        m_showOnlySelected = showOnlySelected;
        rebuildVisible();
        endResetModel();
        return;
    }
    // The range is skipped on an empty model, because index(-1, ...) would be invalid.
    if (touchedMany) {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, kDocumentGridColumnCount - 1));
        return;
    }
    for (int row : touched)
        repaintRow(row);
}

// No bounds check is done: row must lie in 0..rowCount()-1.
const FiscalDocumentRow& DocumentGridModel::document(int row) const {
    return m_list->rows()[m_visible[static_cast<size_t>(row)]];
}

// Returns -1 for a uid not in the list, or for a uid whose row the filter hides.
int DocumentGridModel::rowOfUid(const QString& uid) const {
    const int position = m_list->positionOf(uid);
    if (position < 0)
        return -1;
    return m_rowOfPosition[static_cast<size_t>(position)];
}

// Example: order [2,0,1] with only position 0 marked and the filter on gives m_visible [0] and
// m_rowOfPosition [0,-1,-1].
void DocumentGridModel::rebuildVisible() {
    const std::vector<int>& order = m_list->sorting().order(m_sortColumn, m_sortDirection);
    m_visible.clear();
    m_rowOfPosition.assign(order.size(), -1);
    if (!m_showOnlySelected) {
        m_visible = order;
    } else {
        for (int position : order) {
            if (m_marks.contains(position))
                m_visible.push_back(position);
        }
    }
    for (size_t row = 0; row < m_visible.size(); ++row)
        m_rowOfPosition[static_cast<size_t>(m_visible[row])] = static_cast<int>(row);
}

// Negative rows stand for unknown or hidden documents and are ignored.
void DocumentGridModel::repaintRow(int row) {
    if (row < 0)
        return;
    emit dataChanged(index(row, 0), index(row, kDocumentGridColumnCount - 1));
}

// Flat table: a valid parent has no children.
int DocumentGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_visible.size());
}

int DocumentGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kDocumentGridColumnCount;
}

// Document numbers below 1 show as "-", and an empty tax reform label shows as "Normal".
QString DocumentGridModel::cellText(const FiscalDocumentRow& row, DocumentColumn column) const {
    switch (column) {
        case DocumentColumn::IssueDate:
            return NotesTextFormats::date(row.issueDate);
        case DocumentColumn::Model:
            return row.model;
        case DocumentColumn::Series:
            return orDash(row.series);
        case DocumentColumn::Number:
            return row.number >= 1 ? QString::number(row.number) : QStringLiteral("-");
        case DocumentColumn::Status:
            return row.status;
        case DocumentColumn::TaxReform:
            return row.taxReformLabel.isEmpty() ? QStringLiteral("Normal") : row.taxReformLabel;
        case DocumentColumn::Type:
            return row.type;
        case DocumentColumn::Origin:
            return DocumentRules::rowOriginText(row);
        case DocumentColumn::Party:
            return orDash(row.partyName);
        case DocumentColumn::SefazRejection:
            return DocumentRules::rowSefazRejectionText(row);
        case DocumentColumn::AccessKey:
            return orDash(row.accessKey);
        case DocumentColumn::Protocol:
            return orDash(row.protocol);
        case DocumentColumn::EventCount:
            return QString::number(row.eventCount);
        case DocumentColumn::ItemCount:
            return QString::number(row.itemCount);
        case DocumentColumn::TotalProducts:
            return NotesTextFormats::money(row.totalProducts);
        case DocumentColumn::Total:
            return NotesTextFormats::money(row.total);
    }
    return {};
}

// Only the status, origin, rejection, key and protocol columns have a tooltip. Every other column
// returns an empty string, which data turns into no tooltip.
QString DocumentGridModel::cellToolTip(const FiscalDocumentRow& row, DocumentColumn column) const {
    switch (column) {
        case DocumentColumn::Status:
            return DocumentRules::statusTooltip(row);
        case DocumentColumn::Origin:
            return DocumentRules::rowOriginText(row);
        case DocumentColumn::SefazRejection:
            return DocumentRules::rowSefazRejectionTooltip(row);
        case DocumentColumn::AccessKey:
            return row.accessKey.isEmpty() ? QStringLiteral("Sem chave de acesso") : row.accessKey;
        case DocumentColumn::Protocol:
            return row.protocol.isEmpty() ? QStringLiteral("Sem protocolo") : row.protocol;
        // The cell's text says it all.
        case DocumentColumn::IssueDate:
        case DocumentColumn::Model:
        case DocumentColumn::Series:
        case DocumentColumn::Number:
        case DocumentColumn::TaxReform:
        case DocumentColumn::Type:
        case DocumentColumn::Party:
        case DocumentColumn::EventCount:
        case DocumentColumn::ItemCount:
        case DocumentColumn::TotalProducts:
        case DocumentColumn::Total:
            break;
    }
    return {};
}

// Indexes outside the table give an empty QVariant, so the document() call below stays in range.
QVariant DocumentGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() < 0 ||
        index.column() >= kDocumentGridColumnCount)
        return {};
    const FiscalDocumentRow& row = document(index.row());
    const auto column = static_cast<DocumentColumn>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return cellText(row, column);
        case Qt::ToolTipRole: {
            const QString tip = cellToolTip(row, column);
            // An empty tip becomes a null QVariant, so the view shows no tooltip for that cell.
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        // Only the two money columns are right-aligned.
        case Qt::TextAlignmentRole:
            return column == DocumentColumn::TotalProducts || column == DocumentColumn::Total
                       ? int(Qt::AlignRight | Qt::AlignVCenter)
                       : int(Qt::AlignLeft | Qt::AlignVCenter);
        // Selection wins over focus. An empty m_focusedUid never marks a row as focused.
        case RowStateRole: {
            DocumentRowState state = DocumentRowState::Plain;
            if (m_marks.contains(m_visible[static_cast<size_t>(index.row())]))
                state = DocumentRowState::Selected;
            else if (!m_focusedUid.isEmpty() && row.uid == m_focusedUid)
                state = DocumentRowState::Focused;
            return static_cast<int>(state);
        }
        case StatusKeyRole:
            return documentStatuses().code(row.statusKey);
        default:
            return {};
    }
}

// DisplayRole gives the column's header text and UserRole gives its name. Vertical headers and
// other roles get nothing.
QVariant DocumentGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kDocumentGridColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(documentGridColumns()[section].header);
    if (role == Qt::UserRole)
        return QString::fromLatin1(documentGridColumns()[section].name);
    return {};
}
