/*
 * Presents the viewer state's node records as a navigation tree and its items as a grid with one
 * detail row under each item, plus the delegates and view that paint them. XmlTreeModel::reload
 * builds sibling lists and a row-in-parent table from the state's nodes, and index, parent and
 * rowCount answer from those tables with the node index stored as each index's internal id.
 * XmlItemsModel keeps the state's shown item positions; item rows carry internal id 0 and each
 * detail row carries its parent row plus one. Both models read the state's search only in reload,
 * so they must be reloaded after the query changes.
 */
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_models.h"

#include <QPainter>
#include <QPainterPath>

#include "platform/text_rules.h"
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_state.h"
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_widgets.h"

using namespace FiscalXml;
using namespace XmlViewerLook;

namespace {

// Draws the open/closed expander: a framed square with a horizontal bar, plus a vertical bar when
// closed, giving "-" or "+".
void drawBox(QPainter* painter, const QRect& box, bool open, const QColor& frame) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(frame);
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen on drawRect reaches one pixel past the right and bottom edges, so the
    // rectangle is shrunk by one to keep the outline inside box.
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    painter->setPen(QPen(XmlViewerLook::text, 1));
    const QPoint c = box.center();
    painter->drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
    // Only a closed box gets the vertical stroke that turns "-" into "+".
    if (!open)
        painter->drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
    painter->restore();
}

// A document for a leaf, an open or closed folder for a node with children.
void drawNodeIcon(QPainter* painter, const QRect& r, const QColor& color, bool leaf, bool open) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, 1.4));
    painter->setBrush(Qt::NoBrush);
    if (leaf) {
        QPainterPath page;
        page.moveTo(r.left() + 3, r.top() + 1);
        page.lineTo(r.right() - 5, r.top() + 1);
        page.lineTo(r.right() - 2, r.top() + 4);
        page.lineTo(r.right() - 2, r.bottom() - 1);
        page.lineTo(r.left() + 3, r.bottom() - 1);
        page.closeSubpath();
        painter->drawPath(page);
    } else {
        QPainterPath folder;
        folder.moveTo(r.left() + 1, r.bottom() - 2);
        folder.lineTo(r.left() + 1, r.top() + 3);
        folder.lineTo(r.left() + 6, r.top() + 3);
        folder.lineTo(r.left() + 8, r.top() + 5);
        folder.lineTo(r.right() - 1, r.top() + 5);
        folder.lineTo(r.right() - 1, r.bottom() - 2);
        folder.closeSubpath();
        // The open folder is only outlined, with a translucent block inside; the closed folder has
        // its whole outline filled.
        if (open) {
            painter->drawPath(folder);
            // Alpha 90 of 255 gives the same hue at roughly a third of full opacity.
            painter->setBrush(QColor(color.red(), color.green(), color.blue(), 90));
            painter->drawRect(QRectF(r.left() + 3, r.top() + 8, r.width() - 5, r.height() - 11));
        } else {
            painter->setBrush(QColor(color.red(), color.green(), color.blue(), 90));
            painter->drawPath(folder);
        }
    }
    painter->restore();
}

}  // namespace

// --- tree ---------------------------------------------------------------------------------

XmlTreeModel::XmlTreeModel(const XmlViewerState& state, QObject* parent)
    : QAbstractItemModel(parent), m_state(state) {
    reload();
}

// Rebuilds the lookup tables from the state. m_children and m_rowInParent are sized to the full
// node list so any node index can be looked up, and -1 marks a node that is not shown. Example:
// node 0 has children 1 and 2, and node 1 has child 3; the result is m_top=[0],
// m_children[0]=[1,2], m_children[1]=[3], m_rowInParent=[0,0,1,0].
void XmlTreeModel::reload() {
    // The reset must begin before the tables are cleared so views drop indexes that point at old
    // rows.
    beginResetModel();
    const auto& nodes = m_state.nodes();
    m_top.clear();
    m_children.assign(nodes.size(), {});
    m_rowInParent.assign(nodes.size(), -1);
    const auto append = [this](const XmlNodeInfo& node) {
        std::vector<int>& siblings =
            node.parentIndex ? m_children[static_cast<std::size_t>(*node.parentIndex)] : m_top;
        // A node's row is its position among the siblings appended so far, so row order follows
        // node-list order.
        m_rowInParent[static_cast<std::size_t>(node.index)] = static_cast<int>(siblings.size());
        siblings.push_back(node.index);
    };
    // With no search, every node gets a row and the view's own expansion decides what is visible;
    // with a search, only matches and their ancestors get rows.
    if (m_state.query().isEmpty()) {
        for (const XmlNodeInfo& node : nodes)
            append(node);
    } else {
        for (const int shown : m_state.visibleTreeNodes())
            append(nodes[static_cast<std::size_t>(shown)]);
    }
    endResetModel();
}

// Returns an invalid index for an out-of-range node or for one that reload left unshown (row -1);
// otherwise the internal id is the node index, which nodeIndexOf reads back.
QModelIndex XmlTreeModel::indexForNode(int nodeIndex) const {
    if (nodeIndex < 0 || nodeIndex >= static_cast<int>(m_rowInParent.size()))
        return {};
    const int row = m_rowInParent[static_cast<std::size_t>(nodeIndex)];
    return row < 0 ? QModelIndex() : createIndex(row, 0, static_cast<quintptr>(nodeIndex));
}

QModelIndex XmlTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    // The parent's node index selects its list of shown children; an invalid parent means the top
    // level.
    const std::vector<int>& rows =
        parent.isValid() ? m_children[static_cast<std::size_t>(nodeIndexOf(parent))] : m_top;
    if (row >= static_cast<int>(rows.size()))
        return {};
    return createIndex(row, 0, static_cast<quintptr>(rows[static_cast<std::size_t>(row)]));
}

// Finds the parent through the state's node record rather than through the model's own tables,
// then maps it back with indexForNode; a top-level node gives an invalid parent.
QModelIndex XmlTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    const XmlNodeInfo* node = m_state.nodeByIndex(nodeIndexOf(child));
    if (!node || !node->parentIndex)
        return {};
    return indexForNode(*node->parentIndex);
}

int XmlTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, which is what QTreeView expects.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return static_cast<int>(m_top.size());
    return static_cast<int>(m_children[static_cast<std::size_t>(nodeIndexOf(parent))].size());
}

int XmlTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant XmlTreeModel::data(const QModelIndex& index, int role) const {
    const XmlNodeInfo* node = index.isValid() ? m_state.nodeByIndex(nodeIndexOf(index)) : nullptr;
    if (!node)
        return {};
    switch (role) {
        case Qt::DisplayRole:
            // A node named x is displayed as "<x>".
            return QStringLiteral("<%1>").arg(node->name);
        case Qt::ToolTipRole:
            return node->path;
        case NodeIndexRole:
            return node->index;
        case PreviewRole:
            return node->preview;
        case ColorRole:
            // The node stores its colour as an ARGB integer, turned here into a QColor.
            return QColor::fromRgba(node->color);
        default:
            return {};
    }
}

// Uniform row heights let the view size every row from one sizeHint, and the indentation of 15 is
// the strip drawBranches highlights.
XmlTreeView::XmlTreeView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setIndentation(15);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setItemDelegate(new XmlTreeDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// Extends the selection fill over the last indentation step to the left of the row, then draws an
// 11x11 expander that ends three pixels before the branch area's right edge. Example: with
// rect.right() at 44, the box spans x 31 to 41.
void XmlTreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    if (selectionModel()->isSelected(index))
        painter->fillRect(rect.adjusted(rect.width() - indentation(), 0, 0, 0), selection);
    // Childless rows get no box; with a search, this follows the children reload kept, not the
    // full document.
    if (!model()->hasChildren(index))
        return;
    const QRect box(rect.right() - 13, rect.center().y() - 5, 11, 11);
    drawBox(painter, box, isExpanded(index),
            selectionModel()->isSelected(index) ? QColor(0xFFE2E8F0) : border);
}

// Paints the selection fill, a 16x16 icon two pixels in from the left and centred vertically, then
// the bold "<name>" line with the muted preview line below it. Both lines are centred as one
// block, and each is elided to the width left after the icon. Example: a 34-pixel row with line
// heights 15 and 14 gives total 29 and starts the name at top + 2.
void XmlTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, selection);
    const QColor color = index.data(XmlTreeModel::ColorRole).value<QColor>();
    // Leaf or folder comes from the model's shown children, and open or closed from the view's
    // expansion state.
    const bool leaf = !index.model()->hasChildren(index);
    const QRect iconRect(option.rect.left() + 2, option.rect.top() + (option.rect.height() - 16) / 2, 16, 16);
    drawNodeIcon(painter, iconRect, color, leaf, m_view->isExpanded(index));

    const int textLeft = iconRect.right() + 8;
    const int width = option.rect.right() - textLeft - 4;
    const QFont nameFont = monospace(12, true);
    const QString preview = index.data(XmlTreeModel::PreviewRole).toString();
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics previewMetrics(option.font);
    // Without a preview, only the name line is centred.
    const int total = nameMetrics.height() + (preview.isEmpty() ? 0 : previewMetrics.height());
    int y = option.rect.top() + (option.rect.height() - total) / 2;
    painter->setFont(nameFont);
    painter->setPen(XmlViewerLook::text);
    painter->drawText(QRect(textLeft, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));
    if (!preview.isEmpty()) {
        y += nameMetrics.height();
        painter->setFont(option.font);
        painter->setPen(muted);
        painter->drawText(QRect(textLeft, y, width, previewMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          previewMetrics.elidedText(preview, Qt::ElideRight, width));
    }
    painter->restore();
}

// Room for a name line, a preview line and 8 pixels of padding, never under 34. Example: line
// heights of 12 and 12 give 32, which is raised to 34.
QSize XmlTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int height = QFontMetrics(monospace(12, true)).height() + QFontMetrics(option.font).height() + 8;
    return {200, std::max(34, height)};
}

// --- items --------------------------------------------------------------------------------

const int XmlItemsModel::columnWidths[XmlItemsModel::columns] = {32, 46, 90, 260, 76, 62, 54, 76, 82, 92, 82};

XmlItemsModel::XmlItemsModel(const XmlViewerState& state, QObject* parent)
    : QAbstractItemModel(parent), m_state(state) {
    reload();
}

// Copies the positions once so later data calls do not recompute the search.
void XmlItemsModel::reload() {
    beginResetModel();
    m_shown = m_state.shownItems();
    endResetModel();
}

// Repaints backgrounds and expander boxes without a reset by marking every cell of the item rows
// changed; detail rows are left out. An empty list returns early because index(-1, 0) would be
// invalid.
void XmlItemsModel::refreshLook() {
    if (m_shown.empty())
        return;
    emit dataChanged(index(0, 0), index(static_cast<int>(m_shown.size()) - 1, columns - 1));
}

QModelIndex XmlItemsModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columns)
        return {};
    // Item rows use internal id 0, the value isDetailRow treats as "not a detail row".
    if (!parent.isValid())
        return row < shownCount() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // The detail row: the one child of an item row.
    if (isDetailRow(parent) || row != 0)
        return {};
    // A detail row's id is its parent row plus one, so 0 stays reserved for item rows. Example:
    // the detail row under item row 4 has id 5.
    return createIndex(0, column, static_cast<quintptr>(parent.row() + 1));
}

QModelIndex XmlItemsModel::parent(const QModelIndex& child) const {
    if (!isDetailRow(child))
        return {};
    // Recovers the item row from the id by subtracting one, always pointing at column 0.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int XmlItemsModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return shownCount();
    // Each item row has exactly one child, held only under column 0, and detail rows have none.
    return !isDetailRow(parent) && parent.column() == 0 ? 1 : 0;
}

int XmlItemsModel::columnCount(const QModelIndex&) const {
    return columns;
}

QVariant XmlItemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || isDetailRow(index))
        return {};
    // Maps the grid row to a position in items(), which can differ from the row once a search
    // filters the list.
    const int position = m_shown.at(static_cast<std::size_t>(index.row()));
    const XmlItemInfo& item = m_state.items().at(static_cast<std::size_t>(position));
    switch (role) {
        case Qt::DisplayRole: {
            // Column 0 has no text because the delegate draws the expander box there.
            switch (index.column()) {
                case 1:
                    return item.number;
                case 2:
                    return item.code;
                case 3:
                    return item.description;
                case 4:
                    return item.ncm;
                case 5:
                    return item.cfop;
                case 6:
                    return item.unit;
                case 7:
                    return item.quantity;
                case 8:
                    return item.unitValue;
                case 9:
                    return item.totalValue;
                case 10:
                    return item.discount;
                default:
                    return {};
            }
        }
        case Qt::TextAlignmentRole:
            // Columns 7 and up (quantity, unit value, total and discount) are right-aligned like
            // the headers.
            return QVariant::fromValue(index.column() >= 7 ? Qt::AlignRight | Qt::AlignVCenter
                                                           : Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            // The row whose item node is selected takes the selection colour; the other rows
            // alternate two shades by row parity.
            if (item.nodeIndex == m_state.selectedNodeIndex())
                return selection;
            return index.row() % 2 == 0 ? rowShadeA : rowShadeB;
        case ItemPositionRole:
            return position;
        case ExpandedRole:
            return m_state.isItemExpanded(item);
        default:
            return {};
    }
}

// Titles are fixed Latin-1 strings, one per column; the empty first title goes through orDash like
// the rest.
QVariant XmlItemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const titles[columns] = {"",   "Item", "Codigo", "Produto",  "NCM",  "CFOP",
                                                "UN", "Qtd.", "Unit.",  "Produtos", "Desc."};
    if (orientation != Qt::Horizontal || section < 0 || section >= columns)
        return {};
    if (role == Qt::DisplayRole) {
        const QString title = QString::fromLatin1(titles[section]);
        return orDash(title);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section >= 7 ? Qt::AlignRight | Qt::AlignVCenter
                                                : Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void XmlItemsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // Detail rows paint nothing here.
    if (XmlItemsModel::isDetailRow(index))
        return;
    painter->save();
    painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
    if (index.column() == 0) {
        // Column 0 shows a centred 13x13 expander framed in the accent colour.
        const QRect box(option.rect.center().x() - 6, option.rect.center().y() - 6, 13, 13);
        drawBox(painter, box, index.data(XmlItemsModel::ExpandedRole).toBool(), accent);
    } else {
        const QString text = index.data().toString();
        // Text is inset 6 pixels on each side and elided to that width; empty values go through
        // orDash.
        const QRect area = option.rect.adjusted(6, 0, -6, 0);
        painter->setPen(XmlViewerLook::text);
        painter->setFont(option.font);
        painter->drawText(area, index.data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                          option.fontMetrics.elidedText(orDash(text), Qt::ElideRight, area.width()));
    }
    painter->restore();
}

// Detail rows ask for no space. Item cells take their width from columnWidths, indexed by column,
// so the column must be 0 to 10; the height is the font height plus 14.
QSize XmlItemsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (XmlItemsModel::isDetailRow(index))
        return {0, 0};
    return {XmlItemsModel::columnWidths[index.column()], option.fontMetrics.height() + 14};
}
