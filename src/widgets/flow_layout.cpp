/*
 * Lays items left to right and wraps them onto new lines; one arrange pass serves both placing
 * items and answering height-for-width. Items added are owned by the layout and deleted when it is
 * destroyed.
 */
#include "widgets/flow_layout.h"

#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(int horizontalGap, int verticalGap, QWidget* parent)
    : QLayout(parent), m_hGap(horizontalGap), m_vGap(verticalGap) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // takeAt returns null past the end, which ends the loop once the list is empty.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

// The minimum is the widest and the tallest single item, since each may stand on a line of its
// own.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One line of everything: the width it would like.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // The gap goes only between items, never before the first.
        if (width > 0)
            width += m_hGap;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGaps(int horizontalGap, int verticalGap) {
    if (horizontalGap == m_hGap && verticalGap == m_vGap)
        return;
    m_hGap = horizontalGap;
    m_vGap = verticalGap;
    invalidate();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint();
        // An item wider than the area is narrowed to it; the floor of 1 keeps items at least one
        // pixel wide when the area has no width.
        size.setWidth(std::min(size.width(), std::max(area.width(), 1)));
        // A line wraps only once it holds an item, so a lone wide item never leaves an empty line.
        // Area from x 0, width 100, items 60 and 50, gap 10: the second would end at 120, so it
        // moves to y 0 + 60-pixel line height + vertical gap.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_vGap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_hGap;
        lineHeight = std::max(lineHeight, size.height());
    }
    const QMargins margins = contentsMargins();
    // Height from the rect's top through the last line plus the bottom margin; heightForWidth
    // calls this with apply false, so nothing moves.
    return y + lineHeight - rect.y() + margins.bottom();
}
