#pragma once

#include <vector>

#include <QAbstractItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

class XmlViewerState;

// The navigation tree over the viewer's node records: every node without a search, the
// matching nodes and their ancestors with one. Rows are made only as the view asks.
class XmlTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { NodeIndexRole = Qt::UserRole + 1, PreviewRole, ColorRole };

    XmlTreeModel(const XmlViewerState& state, QObject* parent = nullptr);

    // Takes the state's current search.
    void reload();
    QModelIndex indexForNode(int nodeIndex) const;
    static int nodeIndexOf(const QModelIndex& index) { return static_cast<int>(index.internalId()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const XmlViewerState& m_state;
    std::vector<int> m_top;                    // shown root(s)
    std::vector<std::vector<int>> m_children;  // shown children per node
    std::vector<int> m_rowInParent;
};

// The tree's look: "+"/"-" boxes, group-coloured icons, "<name>" over the preview.
class XmlTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit XmlTreeView(QWidget* parent = nullptr);

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
};

// The items grid: one row per shown item (eleven cells) and, under each, one spanned detail
// row whose widget exists only while the item's details are open.
class XmlItemsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { ItemPositionRole = Qt::UserRole + 1, ExpandedRole };
    static constexpr int columns = 11;
    static const int columnWidths[columns];

    XmlItemsModel(const XmlViewerState& state, QObject* parent = nullptr);

    void reload();       // takes the state's current search
    void refreshLook();  // selection and open/closed boxes changed
    int itemPositionAt(int row) const { return m_shown.at(static_cast<std::size_t>(row)); }
    int shownCount() const { return static_cast<int>(m_shown.size()); }
    static bool isDetailRow(const QModelIndex& index) { return index.isValid() && index.internalId() != 0; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const XmlViewerState& m_state;
    std::vector<int> m_shown;
};

class XmlTreeDelegate : public QStyledItemDelegate {
public:
    explicit XmlTreeDelegate(QTreeView* view) : QStyledItemDelegate(view), m_view(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTreeView* m_view;
};

class XmlItemsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
