/*
 * Draws grid cells and header sections with their own fonts and splits a header's width between
 * columns by weight. GridCellDelegate installs itself on its view, paints the style's item
 * background, then a first line at 12 points and an optional muted second line at 10 points, and
 * gives a delayed tool tip from each cell's tool tip data. weightedWidths divides a total by
 * weights, then raises columns to their minimums by taking from columns above theirs.
 * HeaderCellView applies that split again whenever its size, weights, minimums or section count
 * change, and paints bold 11-point titles.
 */
#include "widgets/grid_cells/grid_cells.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <numeric>

#include "widgets/tool_tips/delayed_tool_tip.h"

namespace tax_review {

namespace {

constexpr int kPadding = 6;

// The font comes by value, so the caller's font keeps its size and weight.
QFont sized(QFont font, qreal points, bool bold) {
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

}  // namespace

GridCellDelegate::GridCellDelegate(QAbstractItemView* view) : QStyledItemDelegate(view) {
    view->setItemDelegate(this);
    // The tool tip callback holds a guarded pointer, so it gives no text once the view is gone.
    QPointer<QAbstractItemView> guard(view);
    m_toolTip =
        new DelayedToolTip(view->viewport(), kGridCellToolTipDelayMs, [guard](const QPoint& position) {
            if (!guard)
                return QString();
            return guard->indexAt(position).data(Qt::ToolTipRole).toString();
        });
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    // Text and icon are cleared so the style paints only the background, selection and focus; the
    // text is drawn below in the delegate's fonts.
    panel.text.clear();
    panel.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);

    const QString text = index.data(Qt::DisplayRole).toString();
    const QString second = index.data(GridCellRole::SecondLine).toString();
    const QFont first = sized(option.font, 12, index.data(GridCellRole::Bold).toBool());
    const QFont muted = sized(option.font, 10, false);
    const QFontMetrics firstMetrics(first);
    const QFontMetrics mutedMetrics(muted);
    const QRect area = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    const int height = firstMetrics.height() + (second.isEmpty() ? 0 : mutedMetrics.height());
    // The one or two lines are centred as a block; in a cell shorter than the block the offset
    // turns negative and the block spills equally above and below.
    int top = area.top() + (area.height() - height) / 2;

    const bool selected = option.state & QStyle::State_Selected;
    QColor colour = index.data(Qt::ForegroundRole).value<QColor>();
    // A colour from the model wins over the palette, on selected rows too.
    if (!colour.isValid())
        colour = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->save();
    painter->setFont(first);
    painter->setPen(colour);
    painter->drawText(QRect(area.left(), top, area.width(), firstMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      firstMetrics.elidedText(text, Qt::ElideRight, area.width()));
    if (!second.isEmpty()) {
        top += firstMetrics.height();
        QColor mutedColour = colour;
        // The second line uses the first line's colour at 65 percent opacity.
        mutedColour.setAlphaF(0.65f);
        painter->setFont(muted);
        painter->setPen(mutedColour);
        painter->drawText(QRect(area.left(), top, area.width(), mutedMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          mutedMetrics.elidedText(second, Qt::ElideRight, area.width()));
    }
    painter->restore();
}

QSize GridCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics first(sized(option.font, 12, index.data(GridCellRole::Bold).toBool()));
    const QString second = index.data(GridCellRole::SecondLine).toString();
    const int height =
        first.height() + (second.isEmpty() ? 0 : QFontMetrics(sized(option.font, 10, false)).height());
    const int width = first.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // Padding on each side and 4 pixels of height are added; the width comes from the first line
    // alone.
    return {width + 2 * kPadding, height + 4};
}

QList<int> weightedWidths(int total, const QList<int>& weights) {
    QList<int> widths;
    const int sum =
        std::accumulate(weights.begin(), weights.end(), 0, [](int s, int w) { return s + std::max(0, w); });
    // With no positive weight or no positive total, every column gets 0.
    if (sum <= 0 || total <= 0)
        return QList<int>(weights.size(), 0);
    int used = 0;
    for (int weight : weights) {
        // Negative weights count as 0, and the product is taken in 64 bits. Rounding down leaves a
        // remainder that goes to the last column: 100 by weights 1, 1, 1 gives 33, 33, 34.
        const int width = static_cast<int>(qint64(total) * std::max(0, weight) / sum);
        widths.append(width);
        used += width;
    }
    if (!widths.isEmpty())
        widths.last() += total - used;
    return widths;
}

QList<int> weightedWidths(int total, const QList<int>& weights, const QList<int>& minimums) {
    QList<int> widths = weightedWidths(total, weights);
    int missing = 0;
    int spare = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        const int minimum = std::max(0, minimums.value(i));
        // Columns below their minimum are raised to it; the others add how far they stand above
        // theirs to the spare.
        if (widths[i] < minimum) {
            missing += minimum - widths[i];
            widths[i] = minimum;
        } else {
            spare += widths[i] - minimum;
        }
    }
    // Without a shortfall there is nothing to move; without spare the raised widths stand and add
    // up to more than the total.
    if (missing == 0 || spare == 0)
        return widths;
    const int taken = std::min(missing, spare);
    int given = 0;
    qsizetype lastGiver = -1;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        const int free = widths[i] - std::max(0, minimums.value(i));
        if (free <= 0)
            continue;
        // Each column with room gives up part of taken in proportion to its room, rounded down.
        // Total 100, weights 1, 1 give 50, 50; minimums 70, 0 give 70, 50 with missing 20 and
        // spare 50, so the second gives 20 and the result is 70, 30.
        const int share = static_cast<int>(qint64(taken) * free / spare);
        widths[i] -= share;
        given += share;
        lastGiver = i;
    }
    // The rounding remainder from the last column that had room to spare.
    for (qsizetype i = lastGiver; i >= 0 && given < taken; --i) {
        const int free = widths[i] - std::max(0, minimums.value(i));
        const int more = std::min(free, taken - given);
        if (more > 0) {
            widths[i] -= more;
            given += more;
        }
    }
    return widths;
}

int gridCellTextWidth(const QFont& font, const QString& text) {
    // Uses the delegate's first-line font, its padding on both sides and 2 more pixels, so a
    // column sized by this fits the text.
    return QFontMetrics(sized(font, 12, false)).horizontalAdvance(text) + 2 * kPadding + 2;
}

HeaderCellView::HeaderCellView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // Fixed, non-stretching sections leave widths to applyWeights alone.
    setSectionResizeMode(QHeaderView::Fixed);
    setStretchLastSection(false);
    setHighlightSections(false);
    setSectionsClickable(false);
    // A minimum of 0 lets a weight or total of 0 give zero-width sections.
    setMinimumSectionSize(0);
    // New or removed sections get their widths split again at once.
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { applyWeights(); });
}

void HeaderCellView::setWeights(const QList<int>& weights) {
    m_weights = weights;
    applyWeights();
}

void HeaderCellView::setMinimumWidths(const QList<int>& minimums) {
    m_minimums = minimums;
    applyWeights();
}

void HeaderCellView::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    applyWeights();
}

void HeaderCellView::applyWeights() {
    const int sections = count();
    if (sections == 0 || m_weights.isEmpty())
        return;
    // Weights beyond the section count are dropped, and missing ones count as 1.
    QList<int> weights = m_weights.mid(0, sections);
    while (weights.size() < sections)
        weights.append(1);
    // The viewport width is split, so the widths follow the header's visible width.
    const QList<int> widths = weightedWidths(viewport()->width(), weights, m_minimums);
    for (int i = 0; i < sections; ++i)
        resizeSection(i, widths[i]);
}

void HeaderCellView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid())
        return;
    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    // The style draws the section without text; the title follows in a bold 11-point font, cut
    // with an ellipsis to the padded width.
    option.text.clear();
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

    const QString title =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    QColor colour = model()
                        ? model()->headerData(logicalIndex, orientation(), Qt::ForegroundRole).value<QColor>()
                        : QColor();
    if (!colour.isValid())
        colour = palette().color(QPalette::Text);
    const QFont font = sized(this->font(), 11, true);
    const QFontMetrics metrics(font);
    const QRect area = rect.adjusted(kPadding, 0, -kPadding, 0);
    painter->save();
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(title, Qt::ElideRight, area.width()));
    painter->restore();
}

}  // namespace tax_review
