#pragma once

#include <QColor>
#include <QHeaderView>
#include <QList>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace tax_review {

class DelayedToolTip;

// Roles a tax grid model gives besides Qt::DisplayRole (the text) and Qt::ToolTipRole.
namespace GridCellRole {
enum : int {
    Bold = Qt::UserRole + 400,  // bool: the text in bold
    SecondLine,                 // QString: a muted second line, none when empty
};
}

inline constexpr int kGridCellToolTipDelayMs = 450;

// Every cell of a tax review table: the text on one line in 12-point type, cut with an
// ellipsis, optionally bold, and an optional muted 10-point second line, both left aligned
// and centred vertically. Paints from the model's roles, so no widget exists per cell. Its
// tooltip shows after 450 ms and never for a blank text.
class GridCellDelegate : public QStyledItemDelegate {
public:
    // Becomes the view's item delegate and takes over the view's tooltips.
    explicit GridCellDelegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    const DelayedToolTip* toolTip() const { return m_toolTip; }

private:
    DelayedToolTip* m_toolTip = nullptr;
};

// Widths that share `total` by integer weights; the rounding remainder goes to the last
// column. Zero or negative weights count as nothing.
QList<int> weightedWidths(int total, const QList<int>& weights);
// The same, but no column narrower than its entry in `minimums` (missing entries: none) while
// the others can give up room: what a column gains, the columns above their minimum give, in
// proportion to what they have to spare.
QList<int> weightedWidths(int total, const QList<int>& weights, const QList<int>& minimums);
// The width a cell needs to show `text` whole in the cells' 12-point type, in `font`'s family.
int gridCellTextWidth(const QFont& font, const QString& text);

// The titles of a tax review table: each section's title from the model's header data in
// 11-point bold on one line, cut with an ellipsis, in the header's text colour (or the
// model's Qt::ForegroundRole for that section). The sections share the width by weight.
class HeaderCellView : public QHeaderView {
public:
    explicit HeaderCellView(QWidget* parent = nullptr);

    void setWeights(const QList<int>& weights);
    const QList<int>& weights() const { return m_weights; }
    // Widths under which a section never goes while another one can give up room.
    void setMinimumWidths(const QList<int>& minimums);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWeights();

    QList<int> m_weights;
    QList<int> m_minimums;
};

}  // namespace tax_review
