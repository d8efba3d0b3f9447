#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <array>
#include <vector>

#include "models/fiscal_records.h"
#include "screens/notes_screen/document_actions.h"
#include "screens/notes_screen/grid/document_grid_rules.h"

// One column of the documents grid: header text, the sort key it passes, width in pixels.
struct DocumentGridColumn {
    const char* header;
    const char* sortKey;
    int width;
};
inline constexpr int kDocumentGridColumnCount = 16;
const std::array<DocumentGridColumn, kDocumentGridColumnCount>& documentGridColumns();
// The header cell that shows `sortKey`; -1 for none.
int documentGridColumnOf(const QString& sortKey);

enum class DocumentRowState { Plain, Focused, Selected };

// The colours a row is painted with; `border` transparent for a plain row.
struct DocumentRowColors {
    QColor background;
    QColor text;
    QColor border;
};
// "Selected" wins over "focused"; a plain row takes the colour of its status in both themes.
DocumentRowColors documentRowColors(DocumentRowState state, const QString& statusKey, bool darkTheme);

// The rows of the fiscal documents grid, filtered and sorted in the model. Each answer's
// sorted orders are worked out once per sort key and direction (ties keep the server's
// order); a selection or focus change repaints only the rows it touches and works out the
// selection aggregates once.
class DocumentGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        RowStateRole = Qt::UserRole + 1,  // DocumentRowState as int
        StatusKeyRole,
    };

    explicit DocumentGridModel(QObject* parent = nullptr);

    // A new answer: sorted orders forgotten, selection and focus cleared.
    void setDocuments(QList<FiscalDocumentRow> rows);
    // Key "" or direction 0 shows the server's order.
    void setSort(const QString& key, int direction);
    void setSelection(const QStringList& selectedUids, const QString& focusedUid, bool showOnlySelected);

    const QString& sortColumn() const { return m_sortColumn; }
    int sortDirection() const { return m_sortDirection; }
    const FiscalDocumentRow& document(int row) const;
    // The shown row of a uid; -1 when hidden or unknown.
    int rowOfUid(const QString& uid) const;
    bool isSelected(const QString& uid) const { return m_selected.contains(uid); }
    qsizetype selectedCount() const { return m_selected.size(); }
    const QString& focusedUid() const { return m_focusedUid; }
    const DocumentRules::SelectionAggregates& selectionAggregates() const { return m_aggregates; }
    // How many sorts ran since the model was made (measured by the benchmark and the tests).
    int sortsRun() const { return m_cache.sortsRun(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString cellText(const FiscalDocumentRow& row, int column) const;
    QString cellToolTip(const FiscalDocumentRow& row, int column) const;
    // Rebuilds the shown rows from the cached order and the selection filter.
    void rebuildVisible();
    void repaintRow(int row);

    DocumentGridRules::DocumentSortCache m_cache;
    QHash<QString, int> m_positionOfUid;  // position in the answer
    std::vector<int> m_visible;           // shown row -> position in the answer
    std::vector<int> m_rowOfPosition;     // position in the answer -> shown row, -1 when hidden
    QString m_sortColumn;
    int m_sortDirection = 0;
    QSet<QString> m_selected;
    QString m_focusedUid;
    bool m_showOnlySelected = false;
    DocumentRules::SelectionAggregates m_aggregates;
};
