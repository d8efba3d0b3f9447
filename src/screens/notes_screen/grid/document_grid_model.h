#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

#include "models/fiscal_records.h"
#include "screens/notes_screen/document_actions.h"
#include "screens/notes_screen/grid/document_grid_rules.h"
#include "screens/notes_screen/grid/document_list.h"

// One column of the documents grid: header text, the name the benchmark prints, width in pixels.
struct DocumentGridColumn {
    const char* header;
    const char* name;
    int width;
};
inline constexpr int kDocumentGridColumnCount = kDocumentColumnCount;
// In DocumentColumn's order: a column's header cell is its position.
const std::array<DocumentGridColumn, kDocumentGridColumnCount>& documentGridColumns();

enum class DocumentRowState { Plain, Focused, Selected };

// The colours a row is painted with; `border` transparent for a plain row.
struct DocumentRowColors {
    QColor background;
    QColor text;
    QColor border;
};
// "Selected" wins over "focused"; a plain row takes the colour of its status in both themes.
DocumentRowColors documentRowColors(DocumentRowState state, const QString& statusKey, bool darkTheme);

// The rows of the fiscal documents grid, filtered and sorted in the model. It shows a
// DocumentList, usually the one the screen's state holds, whose sort keys were made with it:
// an order is worked out once per key and direction, ties in the server's order. The shown
// order is rebuilt only when the list, the sort or the "only marked" filter changes; a
// selection or focus change repaints the rows it touches.
class DocumentGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        RowStateRole = Qt::UserRole + 1,  // DocumentRowState as int
        StatusKeyRole,
    };

    explicit DocumentGridModel(QObject* parent = nullptr);

    // A new answer: selection and focus cleared.
    void setDocuments(std::shared_ptr<DocumentList> list);
    // The same, the list made here.
    void setDocuments(QList<FiscalDocumentRow> rows);
    // No column or direction 0 shows the server's order.
    void setSort(std::optional<DocumentColumn> column, int direction);
    // The marked rows by position in the list, as the screen's state keeps them.
    void setMarkedRows(const RowMarks& marks, const QString& focusedUid, bool showOnlySelected);
    // The same by uid.
    void setSelection(const QStringList& selectedUids, const QString& focusedUid, bool showOnlySelected);

    std::optional<DocumentColumn> sortColumn() const { return m_sortColumn; }
    int sortDirection() const { return m_sortDirection; }
    const FiscalDocumentRow& document(int row) const;
    // The shown row of a uid; -1 when hidden or unknown.
    int rowOfUid(const QString& uid) const;
    bool isSelected(const QString& uid) const { return m_marks.contains(m_list->positionOf(uid)); }
    // Documents marked: a uid the list repeats counts once.
    qsizetype selectedCount() const { return m_selectedDocuments; }
    const QString& focusedUid() const { return m_focusedUid; }
    const DocumentRules::SelectionAggregates& selectionAggregates() const { return m_aggregates; }
    // How many orders were worked out since the list was set (measured by the benchmark and
    // the tests).
    int sortsRun() const { return m_sortsBefore + m_list->sorting().sortsRun(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString cellText(const FiscalDocumentRow& row, DocumentColumn column) const;
    QString cellToolTip(const FiscalDocumentRow& row, DocumentColumn column) const;
    // Rebuilds the shown rows from the cached order and the selection filter.
    void rebuildVisible();
    void repaintRow(int row);

    std::shared_ptr<DocumentList> m_list;
    int m_sortsBefore = 0;             // sorts of the lists shown before
    std::vector<int> m_visible;        // shown row -> position in the answer
    std::vector<int> m_rowOfPosition;  // position in the answer -> shown row, -1 when hidden
    std::optional<DocumentColumn> m_sortColumn;
    int m_sortDirection = 0;
    RowMarks m_marks;
    QString m_focusedUid;
    bool m_showOnlySelected = false;
    DocumentRules::SelectionAggregates m_aggregates;
    qsizetype m_selectedDocuments = 0;
};
