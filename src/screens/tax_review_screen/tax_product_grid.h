#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <QWidget>

#include "widgets/grid_cells/grid_cells.h"

class QLabel;
class QPropertyAnimation;
class QStackedLayout;

namespace tax_review {

class TaxReviewScreenState;

// Roles of the product grid besides the cell roles.
namespace ProductRole {
enum : int {
    Selected = Qt::UserRole + 500,  // bool
    Focused,                        // bool
};
}

// The listed products of a TaxReviewScreenState, one row each, in the grid's twelve columns.
// Selection and focus are roles painted as row colours; ticking the check column toggles the
// product through the state. A load is one reset; a toggle or focus move changes only its
// rows. The state must outlive the model.
class TaxProductTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 12;
    static constexpr int kCheckColumnWidth = 34;
    // The weights of columns 1 to 11.
    static const QList<int>& columnWeights();

    TaxProductTableModel(TaxReviewScreenState& state, bool dark, QObject* parent = nullptr);

    void setDark(bool dark);
    // The row's background, by the first rule that applies.
    QColor rowColour(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void productsReplaced();
    void marksChanged(const QList<qint64>& ids);

    TaxReviewScreenState& m_state;
    bool m_dark = false;
};

// The grid's titles: the check column 34 px, the others sharing the rest by weight.
class TaxGridHeader : public HeaderCellView {
public:
    explicit TaxGridHeader(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void shareWidths();
};

// The table of the grid: 36 px rows, Qt's own selection off, keys and clicks to the state.
class TaxProductTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;
    static constexpr int kScrollMs = 80;

    TaxProductTableView(TaxReviewScreenState& state, QWidget* parent = nullptr);
    // Scrolls just enough for the row to show, in an 80 ms ease-out animation.
    void scrollToIndex(int index);
    QPropertyAnimation* scrollAnimation() const { return m_animation; }

signals:
    // "Ver auditoria" in the row's menu.
    void auditRequested(qint64 id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    qint64 productAt(const QPoint& position) const;
    void showContextMenu(qint64 id, const QPoint& globalPosition);

    TaxReviewScreenState& m_state;
    QPropertyAnimation* m_animation = nullptr;
};

// The middle of the page: the table, or "Nenhum produto encontrado no filtro." without a
// header when nothing is listed. Follows the state's focus into view.
class TaxProductGrid : public QWidget {
    Q_OBJECT
public:
    TaxProductGrid(TaxReviewScreenState& state, QWidget* parent = nullptr);

    TaxProductTableModel* model() const { return m_model; }
    TaxProductTableView* table() const { return m_table; }
    QLabel* emptyLabel() const { return m_empty; }
    bool showsTable() const;

signals:
    void auditRequested(qint64 id);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void followFocus();

    TaxReviewScreenState& m_state;
    TaxProductTableModel* m_model = nullptr;
    TaxProductTableView* m_table = nullptr;
    QLabel* m_empty = nullptr;
    QStackedLayout* m_stack = nullptr;
    std::optional<qint64> m_shownFocus;
};

}  // namespace tax_review
