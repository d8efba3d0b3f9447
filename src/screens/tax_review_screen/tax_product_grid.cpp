/*
 * Shows the tax review products as a check-box table backed directly by TaxReviewScreenState. The
 * model keeps no copy of the products; every cell, colour and check state is read from the state
 * when the view asks. The view turns keys, clicks and the context menu into calls on the state,
 * such as toggling, focusing or moving focus, and animates scrolling to the row those calls
 * return. The grid stacks an empty-filter label over the table. On productsReplaced it resets the
 * model and picks which widget to show; on marksChanged it repaints the touched rows and scrolls
 * to a newly focused product.
 */
#include "screens/tax_review_screen/tax_product_grid.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/text_rules.h"
#include "screens/tax_review_screen/tax_review_labels.h"
#include "screens/tax_review_screen/tax_review_screen_state.h"
#include "theme/ovrin_pradelso_palette.h"

namespace tax_review {

namespace {

// One title per model column; index 0 is the untitled check column.
const char* const kTitles[TaxProductTableModel::kColumnCount] = {
    "",       "Produto", "NCM",  "CEST",      "Status",  "Rev.",
    "Perfil", "CST",     "CFOP", "Beneficio", "Reforma", "Alertas",
};

// The line drawn under the name in column 1, e.g. "A12 | Inativo/apagado"; empty when there is no
// SKU and the product is active.
QString secondLine(const TaxReviewProduct& product) {
    QStringList parts;
    if (!product.sku.isEmpty())
        parts << product.sku;
    if (!product.isActive)
        parts << QStringLiteral("Inativo/apagado");
    return parts.join(QStringLiteral(" | "));
}

// Column 0 has no text because it shows only the check state; columns past 11 also give empty
// text.
QString cellText(const TaxReviewProduct& product, int column) {
    switch (column) {
        case 1:
            return product.name;
        case 2:
            return orDash(product.ncmCode);
        case 3:
            return orDash(product.cestCode);
        case 4:
            return ncmStatusLabel(product.ncmStatus, kUncheckedNcmLabel);
        case 5:
            return product.accountingReviewed ? QStringLiteral("OK") : QStringLiteral("Pendente");
        case 6:
            return orDash(product.taxProfileName);
        case 7:
            return orDash(product.icmsCode);
        case 8:
            return cfopLabel(product);
        case 9:
            return orDash(product.benefitCode);
        case 10:
            return reformLabel(product);
        case 11:
            // Every alert is joined into the one cell, and "OK" is shown when there are none.
            return product.alerts.isEmpty() ? QStringLiteral("OK")
                                            : product.alerts.join(QStringLiteral(" | "));
        default:
            return {};
    }
}

// Columns 0, 1, 4 and 11 have no tooltip; the others explain the cell or say the value is missing.
QString cellToolTip(const TaxReviewProduct& product, int column, const TaxReviewCatalogs& catalogs) {
    switch (column) {
        case 2:
            return ncmTooltip(product);
        case 3:
            return product.cestCode.isEmpty() ? QStringLiteral("CEST nao informado.")
                                              : QStringLiteral("CEST ") + product.cestCode;
        case 5:
            // A reviewed product names when and by whom it was reviewed, taken from the product's
            // fields.
            return product.accountingReviewed
                       ? QStringLiteral("Produto revisado pela contabilidade em %1 por %2.")
                             .arg(product.accountingReviewedAt, product.accountingReviewedBy)
                       : QStringLiteral(
                             "Produto pendente de revisao da contabilidade ou alterado depois da "
                             "ultima revisao.");
        case 6:
            return profileTooltip(product);
        case 7:
            return icmsTooltip(product, catalogs);
        case 8:
            return cfopTooltip(product, catalogs);
        case 9:
            return product.benefitCode.isEmpty()
                       ? QStringLiteral("Codigo de beneficio fiscal nao informado.")
                       : QStringLiteral("Codigo de beneficio fiscal: ") + product.benefitCode;
        case 10:
            return reformTooltip(product, catalogs);
        default:
            return {};
    }
}

bool isDark(const QWidget* widget) {
    // A palette whose surface lightness is below the midpoint of the 0 to 255 scale counts as
    // dark.
    return OvrinPradelsoPalette::of(widget).surface.lightness() < 128;
}

}  // namespace

// --- Model -----------------------------------------------------------------------------------

const QList<int>& TaxProductTableModel::columnWeights() {
    // Relative widths for columns 1 to 11; the check column gets a fixed width instead of a
    // weight.
    static const QList<int> weights{24, 9, 7, 9, 7, 16, 7, 8, 10, 13, 20};
    return weights;
}

TaxProductTableModel::TaxProductTableModel(TaxReviewScreenState& state, bool dark, QObject* parent)
    : QAbstractTableModel(parent), m_state(state), m_dark(dark) {
    // The model mirrors the state through these two signals and never calls back to refresh.
    connect(&state, &TaxReviewScreenState::productsReplaced, this, &TaxProductTableModel::productsReplaced);
    connect(&state, &TaxReviewScreenState::marksChanged, this, &TaxProductTableModel::marksChanged);
}

void TaxProductTableModel::setDark(bool dark) {
    // Only the background role is re-sent, since rowColour is the only output that depends on
    // m_dark.
    if (m_dark == dark)
        return;
    m_dark = dark;
    // An empty model is skipped, because index(-1, ...) would be invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1), {Qt::BackgroundRole});
}

void TaxProductTableModel::productsReplaced() {
    // An empty reset is enough, because all data is read from the state when the view asks for it.
    beginResetModel();
    endResetModel();
}

void TaxProductTableModel::marksChanged(const QList<qint64>& ids) {
    // Past this many rows one repaint of the view costs less than one per row.
    constexpr qsizetype kRowsRepaintedOneByOne = 64;
    // More than 64 changed ids trigger one dataChanged over the whole table instead of one per
    // row.
    if (ids.size() > kRowsRepaintedOneByOne) {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
        return;
    }
    for (qint64 id : ids) {
        // Ids the state no longer lists give -1 and are skipped.
        const int row = m_state.indexOf(id);
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
    }
}

QColor TaxProductTableModel::rowColour(int row) const {
    // Order of precedence: selected, then focused, then inactive, then alert, then plain, so a
    // selected inactive row shows the selected shade.
    const TaxReviewProduct& product = m_state.products()[row];
    const std::optional<qint64> focused = m_state.focusedId();
    if (m_state.isSelected(product.id))
        return m_dark ? QColor(0xFF4A1218) : QColor(0xFFFFD6DA);
    if (focused && *focused == product.id)
        return m_dark ? QColor(0xFF2E171B) : QColor(0xFFFFF0F1);
    if (!product.isActive)
        return m_dark ? QColor(0xFF202226) : QColor(0xFFE9ECEF);
    if (product.hasAlert())
        return m_dark ? QColor(0xFF302711) : QColor(0xFFFFFBEB);
    return m_dark ? OvrinPradelsoPalette::gray().surface : QColor(Qt::white);
}

int TaxProductTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: any valid parent index has no children.
    return parent.isValid() ? 0 : int(m_state.products().size());
}

int TaxProductTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TaxProductTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display titles are given; the vertical header is hidden by the view.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
        return QString::fromLatin1(kTitles[section]);
    return {};
}

QVariant TaxProductTableModel::data(const QModelIndex& index, int role) const {
    // Rows past the state's current product list return nothing instead of reading out of range.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TaxReviewProduct& product = m_state.products()[index.row()];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return cellText(product, column);
        case Qt::ToolTipRole:
            return cellToolTip(product, column, m_state.catalogs());
        case Qt::CheckStateRole:
            // The tick comes from the state's marks and is not stored in the model.
            if (column == 0)
                return m_state.isSelected(product.id) ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::BackgroundRole:
            return rowColour(index.row());
        // Bold and the second line apply only to the name column and are read by the grid
        // delegate.
        case GridCellRole::Bold:
            return column == 1;
        case GridCellRole::SecondLine:
            return column == 1 ? secondLine(product) : QString();
        case ProductRole::Selected:
            return m_state.isSelected(product.id);
        case ProductRole::Focused: {
            const std::optional<qint64> focused = m_state.focusedId();
            return focused && *focused == product.id;
        }
        default:
            return {};
    }
}

bool TaxProductTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only a check-state change on column 0 is accepted; every other edit returns false.
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole || index.row() >= rowCount())
        return false;
    const qint64 id = m_state.products()[index.row()].id;
    const bool wanted = value.toInt() == Qt::Checked;
    // Toggles only when the wanted state differs, so setting the current state never flips the
    // mark.
    if (wanted != m_state.isSelected(id))
        m_state.toggleProduct(id);
    return true;
}

Qt::ItemFlags TaxProductTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are never selectable; marking lives entirely in the state.
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (index.column() == 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// --- Header ----------------------------------------------------------------------------------

TaxGridHeader::TaxGridHeader(QWidget* parent) : HeaderCellView(parent) {
    // A weight of 1 goes first for the check section, so the list lines up with all twelve
    // sections; shareWidths then gives that section its fixed width.
    QList<int> weights{1};
    weights.append(TaxProductTableModel::columnWeights());
    setWeights(weights);
    setFixedHeight(30);
    // Widths are recomputed as soon as the model supplies its sections, not only on resize.
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { shareWidths(); });
}

void TaxGridHeader::resizeEvent(QResizeEvent* event) {
    HeaderCellView::resizeEvent(event);
    shareWidths();
}

void TaxGridHeader::shareWidths() {
    // Until all columns exist, nothing is resized, so the widths list always matches sections 1 to
    // 11.
    if (count() != TaxProductTableModel::kColumnCount)
        return;
    // The check column's fixed width is taken off the viewport first; a viewport narrower than
    // that leaves 0 to share.
    const int rest = std::max(0, viewport()->width() - TaxProductTableModel::kCheckColumnWidth);
    const QList<int> widths = weightedWidths(rest, TaxProductTableModel::columnWeights());
    resizeSection(0, TaxProductTableModel::kCheckColumnWidth);
    for (int i = 0; i < widths.size(); ++i)
        resizeSection(i + 1, widths[i]);
}

// --- Table -----------------------------------------------------------------------------------

namespace {

// The check column: the style's check box centred, ticked from the check state.
class CheckColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The focus frame is dropped and the box is centred in its narrow column.
        option->state &= ~QStyle::State_HasFocus;
        option->displayAlignment = Qt::AlignCenter;
    }
};

}  // namespace

TaxProductTableView::TaxProductTableView(TaxReviewScreenState& state, QWidget* parent)
    : QTableView(parent), m_state(state) {
    setObjectName(QStringLiteral("taxProductTable"));
    setHorizontalHeader(new TaxGridHeader(this));
    verticalHeader()->hide();
    // A fixed row height lets scrollToIndex compute a row's pixels as index times kRowHeight.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    // The view selects nothing; marks and focus belong to the state.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Horizontal scrolling is off because the header fits the columns to the viewport width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Per-pixel scrolling makes the scroll bar value a pixel offset, which the animation below
    // relies on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(false);
    setWordWrap(false);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    new GridCellDelegate(this);
    setItemDelegateForColumn(0, new CheckColumnDelegate(this));
    // Scrolling animates the vertical bar's value, owned by the view.
    m_animation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_animation->setDuration(kScrollMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
}

void TaxProductTableView::scrollToIndex(int index) {
    if (!model() || index < 0 || index >= model()->rowCount())
        return;
    QScrollBar* bar = verticalScrollBar();
    const int offset = bar->value();
    const int visible = viewport()->height();
    if (visible <= 0)
        return;
    // Row i spans i*kRowHeight to (i+1)*kRowHeight; a row above the view scrolls to its top, a row
    // below lines its bottom up with the view's bottom, and a row already in view leaves the view
    // where it is.
    const int top = index * kRowHeight;
    const int bottom = top + kRowHeight;
    int target = offset;
    if (top < offset)
        target = top;
    else if (bottom > offset + visible)
        target = bottom - visible;
    else
        return;
    // The target is clamped to the bar's range, and a running animation is stopped and restarted
    // from the current value, so quick key repeats chain smoothly.
    target = std::clamp(target, bar->minimum(), bar->maximum());
    m_animation->stop();
    m_animation->setStartValue(offset);
    m_animation->setEndValue(target);
    m_animation->start();
}

// Returns -1 where no product row is under the point.
qint64 TaxProductTableView::productAt(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || index.row() >= m_state.products().size())
        return -1;
    return m_state.products()[index.row()].id;
}

void TaxProductTableView::keyPressEvent(QKeyEvent* event) {
    std::optional<int> index;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Space:
            // The state's calls return the row index to bring into view, or nothing when nothing
            // moved.
            index = m_state.toggleFocused();
            break;
        case Qt::Key_Down:
            index = m_state.moveFocus(1);
            break;
        case Qt::Key_Up:
            index = m_state.moveFocus(-1);
            break;
        default:
            // All other keys keep the table's default handling.
            QTableView::keyPressEvent(event);
            return;
    }
    event->accept();
    if (index)
        scrollToIndex(*index);
}

void TaxProductTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        const qint64 id = productAt(event->position().toPoint());
        // A click on the check column does not move focus; the default handling below toggles the
        // box instead.
        if (id >= 0 && index.column() != 0)
            m_state.focusProduct(id);
    }
    // Any click takes keyboard focus so the arrow keys work next.
    setFocus(Qt::MouseFocusReason);
    QTableView::mousePressEvent(event);
}

void TaxProductTableView::mouseReleaseEvent(QMouseEvent* event) {
    // The right button opens the menu on release; the release is consumed so the default handling
    // does not also run.
    if (event->button() == Qt::RightButton) {
        const qint64 id = productAt(event->position().toPoint());
        if (id >= 0)
            showContextMenu(id, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void TaxProductTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const qint64 id = productAt(event->position().toPoint());
    // A double-click on the check column falls through, so the box is not toggled twice.
    if (event->button() == Qt::LeftButton && id >= 0 && indexAt(event->position().toPoint()).column() != 0) {
        m_state.toggleProduct(id);
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TaxProductTableView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu opens on the right button's release; a keyboard menu key opens it on the focused row.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // Only keyboard requests open a menu here; mouse requests were already handled on release
        // and are just consumed.
        const std::optional<qint64> focused = m_state.focusedId();
        if (focused && m_state.indexOf(*focused) >= 0)
            showContextMenu(*focused, event->globalPos());
    }
    event->accept();
}

void TaxProductTableView::showContextMenu(qint64 id, const QPoint& globalPosition) {
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed; the view is its parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("taxProductMenu"));
    QPointer<TaxProductTableView> self(this);
    // Using the view as the context object ties each action's lambda to the view's lifetime.
    menu->addAction(QStringLiteral("Marcar/desmarcar"), this, [this, id] { m_state.toggleProduct(id); });
    menu->addAction(QStringLiteral("Ver auditoria"), this, [this, id] { emit auditRequested(id); });
    menu->popup(globalPosition);
}

// --- Grid ------------------------------------------------------------------------------------

TaxProductGrid::TaxProductGrid(TaxReviewScreenState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    // The model starts in the dark or light shade that matches the palette at construction.
    m_model = new TaxProductTableModel(state, isDark(this), this);
    m_table = new TaxProductTableView(state, this);
    m_table->setModel(m_model);
    m_empty = new QLabel(QStringLiteral("Nenhum produto encontrado no filtro."), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setObjectName(QStringLiteral("taxGridEmpty"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The empty label is added first, and refresh picks between it and the table.
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_table);
    connect(m_table, &TaxProductTableView::auditRequested, this, &TaxProductGrid::auditRequested);
    // productsReplaced only switches widgets and resets the remembered focus; marksChanged may
    // scroll.
    connect(&state, &TaxReviewScreenState::productsReplaced, this, &TaxProductGrid::refresh);
    connect(&state, &TaxReviewScreenState::marksChanged, this, &TaxProductGrid::followFocus);
    // Sets the first page and the remembered focus before any signal arrives.
    refresh();
}

bool TaxProductGrid::showsTable() const {
    return m_stack->currentWidget() == m_table;
}

void TaxProductGrid::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Palette or style changes re-check darkness, so row colours follow a theme switch.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_model->setDark(isDark(this));
}

void TaxProductGrid::refresh() {
    const bool any = !m_state.products().isEmpty();
    m_stack->setCurrentWidget(any ? static_cast<QWidget*>(m_table) : m_empty);
    // After a replace, the current focus counts as already shown, so no scroll follows.
    m_shownFocus = m_state.focusedId();
}

void TaxProductGrid::followFocus() {
    const std::optional<qint64> focused = m_state.focusedId();
    // Scrolls only when focus actually moved, so ticking boxes leaves the view still.
    if (focused == m_shownFocus)
        return;
    m_shownFocus = focused;
    if (focused) {
        const int index = m_state.indexOf(*focused);
        if (index >= 0)
            m_table->scrollToIndex(index);
    }
}

}  // namespace tax_review
