/*
 * Shows fiscal document rows in a fixed-width table and passes the user's row actions to
 * callbacks. DocumentGridModel supplies texts and roles; DocumentRowDelegate paints each cell with
 * colours from documentRowColors, and CellTextPainter keeps laid-out texts between repaints.
 * DocumentTableView turns keys and mouse presses into row signals, which DocumentGrid maps to
 * documents for onPosition, onToggle and the row menu. The grid keeps no sort, focus or selection
 * of its own: refresh() must be called after the model changes to reread sort indicator, empty
 * state and focused row. Tooltips come from a timer driven by the viewport's event filter.
 */
#include "screens/notes_screen/grid/document_grid.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <optional>

#include "screens/notes_screen/grid/document_grid_model.h"
#include "theme/ovrin_pradelso_palette.h"
#include "widgets/dialog_fit/dialog_fit.h"
#include "widgets/edge_busy_bar.h"

namespace {

// The divider colour is fixed, the same in both themes.
constexpr QRgb kRowDivider = 0xFFDDE7E2;
constexpr int kLeftBorder = 3;
// The row menu's edge and inner margins, and the lowest entry it takes on a small screen.
constexpr int kRowMenuFrame = 12;
// Below this the row menu's entries shrink no further, even if the menu no longer fits.
constexpr int kRowMenuLowestEntry = 24;

// Takes a pixel size and converts at 96 dpi, e.g. 11.5 px gives 8.625 pt; the pixel size holds
// exactly only where Qt's logical DPI is 96.
QFont narrowFont(double pixelSize, bool bold) {
    QFont font;
    // Arial Narrow where installed; its metric-compatible stand-in on Linux.
    font.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow")});
    font.setPointSizeF(pixelSize * 72.0 / 96.0);
    font.setBold(bold);
    return font;
}

// The row's 8 px at its two ends (after the left border) belong to the first and last
// sections; every other cell is exactly its column's width.
constexpr int kRowEndPadding = 8;

// Must match the header's section widths and the delegate's sizeHint; e.g. a first column of width
// w becomes w + 11, the last one w + 8.
int sectionWidth(int column) {
    int width = documentGridColumns()[column].width;
    if (column == 0)
        width += kLeftBorder + kRowEndPadding;
    if (column == kDocumentGridColumnCount - 1)
        width += kRowEndPadding;
    return width;
}

// Free space left and right of the text of each column.
QMargins cellPadding(int column) {
    // Column 0's left padding equals the width sectionWidth adds to it, so its text starts where
    // the first header title's padding puts the title.
    switch (column) {
        case 0:
            return {kLeftBorder + kRowEndPadding, 0, 0, 0};
        case 9:
            return {0, 0, 10, 0};
        case 10:
            return {0, 0, 12, 0};
        case 11:
            return {8, 0, 4, 0};
        case kDocumentGridColumnCount - 1:
            return {0, 0, kRowEndPadding, 0};
        default:
            return {};
    }
}

// Draws a cell's text on one line, cut with an ellipsis to its width. Laying text out is most
// of a repaint's work, and a click repaints every row shown with the same texts: each text is
// laid out once per width and kept; past a few screens' worth, all are dropped.
class CellTextPainter {
public:
    // A font change drops every kept text, since their elision and layout depend on the metrics.
    void draw(QPainter* painter, const QRect& rect, int alignment, const QString& text, const QFont& font) {
        if (font != m_font) {
            m_font = font;
            m_metrics.emplace(font);
            m_laid.clear();
        }
        // Dropped all at once, not one by one, once 4096 texts are kept; the next repaint lays out
        // again what it needs.
        if (m_laid.size() >= kKept)
            m_laid.clear();
        // Keyed by text and width, so the same text in two columns of different widths is laid out
        // twice.
        const Key key{text, rect.width()};
        auto found = m_laid.find(key);
        if (found == m_laid.end()) {
            QStaticText laid(m_metrics->elidedText(text, Qt::ElideRight, rect.width()));
            laid.setTextFormat(Qt::PlainText);
            laid.prepare(QTransform(), font);
            // The iterator is used right away; a later insert may move entries, and it is not kept
            // past this call.
            found = m_laid.insert(key, laid);
        }
        QStaticText& laid = *found;
        const qreal width = laid.size().width();
        qreal x = rect.x();
        // Horizontal place from the laid width, e.g. a 60 px text in a 100 px cell starts at x +
        // 40 right-aligned and x + 20 centred.
        if (alignment & Qt::AlignRight)
            x += rect.width() - width;
        else if (alignment & Qt::AlignHCenter)
            x += (rect.width() - width) / 2;
        // Centres the font's ascent plus descent, not the laid text, so all cells of a row share a
        // baseline: a 30 px rect with 14 px of font puts the top at y + 8.
        const qreal y = rect.y() + (rect.height() - (m_metrics->ascent() + m_metrics->descent())) / 2;
        painter->setFont(font);
        painter->drawStaticText(QPointF(x, y), laid);
    }

private:
    static constexpr qsizetype kKept = 4096;
    struct Key {
        QString text;
        int width = 0;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.text, key.width); }

    QFont m_font;
    std::optional<QFontMetricsF> m_metrics;
    QHash<Key, QStaticText> m_laid;
};

// Paints a row cell from the model's roles: background and text by row state and status,
// the 1 px divider below and, on the first cell, the 3 px left border.
class DocumentRowDelegate : public QStyledItemDelegate {
public:
    // The view is the parent and must outlive the delegate, which reads its darkTheme() on every
    // paint.
    explicit DocumentRowDelegate(DocumentTableView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto state = static_cast<DocumentRowState>(index.data(DocumentGridModel::RowStateRole).toInt());
        const DocumentRowColors colors = documentRowColors(
            state, index.data(DocumentGridModel::StatusKeyRole).toString(), m_view->darkTheme());
        const QRect rect = option.rect;
        painter->save();
        // Order matters: background, then the divider on the rect's last pixel row, then the
        // border above the divider, so the divider runs under the border too.
        painter->fillRect(rect, colors.background);
        painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), QColor::fromRgba(kRowDivider));
        if (index.column() == 0 && colors.border.alpha() > 0)
            painter->fillRect(QRect(rect.left(), rect.top(), kLeftBorder, rect.height() - 1), colors.border);
        // The text rect loses the divider's row as well as the padding, so centring ignores the
        // divider.
        const QRect textRect = rect.marginsRemoved(cellPadding(index.column())).adjusted(0, 0, 0, -1);
        painter->setPen(colors.text);
        m_text.draw(painter, textRect, index.data(Qt::TextAlignmentRole).toInt(),
                    index.data(Qt::DisplayRole).toString(), option.font);
        painter->restore();
    }

    // Gives each cell its column's full section width and the fixed row height, so cell sizes
    // follow the header's.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {sectionWidth(index.column()), DocumentGrid::kRowHeight};
    }

private:
    DocumentTableView* m_view;
    // mutable because paint() is const yet fills the cache.
    mutable CellTextPainter m_text;
};

}  // namespace

// --- The table ---------------------------------------------------------------------------------

DocumentTableView::DocumentTableView(QWidget* parent) : QTableView(parent) {}

// Only the main Return key, pressed and not repeating, toggles the current row; holding it down
// therefore toggles once.
void DocumentTableView::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier);
    if (isReturn && !event->isAutoRepeat()) {
        if (currentIndex().isValid()) {
            emit togglePressed(currentIndex().row());
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A Return with no current row falls here too, so Return and Enter never reach the table's
        // own handling.
        event->ignore();  // repeats and the keypad's Enter pass on
        return;
    }
    // positionMoved is emitted only when the row changes, so moving across columns or hitting the
    // first or last row reports nothing.
    const int before = currentIndex().row();
    QTableView::keyPressEvent(event);
    const int after = currentIndex().row();
    if (currentIndex().isValid() && after != before)
        emit positionMoved(after);
}

// Right presses skip the base handler, so they never start a selection or drag; a press outside
// any row is only accepted.
void DocumentTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            setCurrentIndex(index);
            emit rightPressed(index.row(), event->globalPosition().toPoint());
        }
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void DocumentTableView::paintEvent(QPaintEvent* event) {
    // Decided from the palette's surface colour on every paint, before the delegates run: a white
    // surface (lightness 255) is light, anything under 128 is dark.
    m_darkTheme = OvrinPradelsoPalette::of(this).surface.lightness() < 128;
    QTableView::paintEvent(event);
}

void DocumentTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only left double clicks reach the base handler, which emits doubleClicked and with it
    // onToggle.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// --- The panel ---------------------------------------------------------------------------------

DocumentGrid::DocumentGrid(DocumentGridCallbacks callbacks, QWidget* parent)
    : QFrame(parent), m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("documentGrid"));
    setStyleSheet(QStringLiteral(
        "#documentGrid { background: #FFFFFF; border: 1px solid #D5E1DC; border-radius: 8px; }"));

    // Owned by the grid; the view only shows it.
    m_model = new DocumentGridModel(this);

    m_view = new DocumentTableView(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new DocumentRowDelegate(m_view));
    m_view->setFont(narrowFont(11.5, false));
    m_view->setShowGrid(false);
    // Selected rows are painted from the model's row state by the delegate; the view selects
    // nothing itself but still keeps a current index for the keys.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The right press opens the row menu itself, so Qt's context menu event is turned off.
    m_view->setContextMenuPolicy(Qt::PreventContextMenu);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setWordWrap(false);
    m_view->setFrameShape(QFrame::NoFrame);
    // The panel is white in both themes, below the last row too.
    m_view->setStyleSheet(QStringLiteral("QTableView { background-color: #FFFFFF; border: none; }"));
    m_view->setMouseTracking(true);
    m_view->setSortingEnabled(false);  // the screen's state sorts; the model keeps the order

    QHeaderView* rows = m_view->verticalHeader();
    rows->setVisible(false);
    // Fixed row heights let the view place rows without asking every row for a size.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(kRowHeight);
    rows->setDefaultSectionSize(kRowHeight);

    QHeaderView* header = m_view->horizontalHeader();
    // Columns keep the widths set below; extra panel width is left blank, not shared out.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    // Hidden until refresh() finds a sort in the model.
    header->setSortIndicatorShown(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFixedHeight(kRowHeight);
    header->setFont(narrowFont(11, true));
    // The first title stands over its column's text, past the rows' left border. Past the last
    // title, the header's own background shows: the titles' colour too, in both themes.
    header->setStyleSheet(
        QStringLiteral(
            "QHeaderView { background: #EAF1EE; }"
            "QHeaderView::section { background: #EAF1EE; color: #25362F; border: none; padding: 0px; }"
            "QHeaderView::section:first { padding-left: %1px; }"
            "QHeaderView::section:last { padding-right: %2px; }")
            .arg(kLeftBorder + kRowEndPadding)
            .arg(kRowEndPadding));
    // Uses the same widths as the delegate's sizeHint, so titles and cells line up.
    for (int column = 0; column < kDocumentGridColumnCount; ++column)
        header->resizeSection(column, sectionWidth(column));
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        // The range check keeps any other section index from being cast to a DocumentColumn.
        if (m_callbacks.onSort && section >= 0 && section < kDocumentGridColumnCount)
            m_callbacks.onSort(static_cast<DocumentColumn>(section));
    });

    // A child of the viewport, shown and sized by refresh() and resized again through the event
    // filter; it lets mouse events through to the table.
    m_emptyLabel = new QLabel(QStringLiteral("Sem notas carregadas no filtro."), m_view->viewport());
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyLabel->setStyleSheet(QStringLiteral("color: #5B6B64; background: transparent;"));

    // Tooltips open after our own delay, not the platform's.
    m_toolTipTimer = new QTimer(this);
    m_toolTipTimer->setSingleShot(true);
    // Single-shot: each mouse move restarts it, so the delay counts from the last move.
    m_toolTipTimer->setInterval(kToolTipDelayMs);
    connect(m_toolTipTimer, &QTimer::timeout, this, &DocumentGrid::showToolTipNow);
    m_view->viewport()->installEventFilter(this);

    // Reads the model when the signal arrives, so the document is the one on that row at that
    // moment.
    const auto rowDocument = [this](int row) { return m_model->document(row); };
    connect(m_view, &QAbstractItemView::clicked, this, [this, rowDocument](const QModelIndex& index) {
        if (index.isValid() && m_callbacks.onPosition)
            m_callbacks.onPosition(rowDocument(index.row()));
    });
    connect(m_view, &DocumentTableView::positionMoved, this, [this, rowDocument](int row) {
        if (m_callbacks.onPosition)
            m_callbacks.onPosition(rowDocument(row));
    });
    // Only left double clicks get here, since the view accepts all others before the base handler.
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this, rowDocument](const QModelIndex& index) {
        if (index.isValid() && m_callbacks.onToggle)
            m_callbacks.onToggle(rowDocument(index.row()));
    });
    connect(m_view, &DocumentTableView::togglePressed, this, [this, rowDocument](int row) {
        if (m_callbacks.onToggle)
            m_callbacks.onToggle(rowDocument(row));
    });
    connect(m_view, &DocumentTableView::rightPressed, this, [this, rowDocument](int row, QPoint position) {
        const FiscalDocumentRow document = rowDocument(row);
        if (m_callbacks.onPosition)
            m_callbacks.onPosition(document);
        // Positioning may have rebuilt the rows: open the menu on the same document.
        const int shown = m_model->rowOfUid(document.uid);
        // If positioning left the document off the list, no menu opens.
        if (shown >= 0)
            openRowMenu(shown, position);
    });

    auto* layout = new QVBoxLayout(this);
    // A 1 px margin keeps the frame's rounded border from being covered by the view.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    m_busyBar = new EdgeBusyBar(m_view, 3);

    refresh();
}

void DocumentGrid::setLoading(bool loading) {
    // Only shows or hides the busy bar; the rows and the empty label are left as they are.
    m_busyBar->setVisible(loading);
}

void DocumentGrid::refresh() {
    QHeaderView* header = m_view->horizontalHeader();
    const std::optional<DocumentColumn> column = m_model->sortColumn();
    // A direction of 0 hides the indicator even when a column is set.
    if (column && m_model->sortDirection() != 0) {
        // Qt draws Qt::AscendingOrder as a down arrow; the grid points up for ascending. The
        // header's order only draws the arrow: the model sorts.
        header->setSortIndicator(static_cast<int>(*column),
                                 m_model->sortDirection() > 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
        header->setSortIndicatorShown(true);
    } else {
        header->setSortIndicatorShown(false);
    }
    // Kept in step with the model's row count here, so it appears only for an empty list.
    m_emptyLabel->setVisible(m_model->rowCount() == 0);
    m_emptyLabel->setGeometry(m_view->viewport()->rect());

    const int focused = m_model->rowOfUid(m_model->focusedUid());
    // Follows the model's focused document when rows are rebuilt; the current column is kept, or 0
    // when there is none.
    if (focused >= 0 && m_view->currentIndex().row() != focused) {
        const int currentColumn = std::max(0, m_view->currentIndex().column());
        // Set through the selection model with NoUpdate: nothing is selected and positionMoved is
        // not emitted, so this does not call onPosition back.
        m_view->selectionModel()->setCurrentIndex(m_model->index(focused, currentColumn),
                                                  QItemSelectionModel::NoUpdate);
    }
}

QMenu* DocumentGrid::openRowMenu(int row, QPoint globalPosition) {
    // Returns null and leaves any open menu as it is for a row outside the model.
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    // Only one row menu at a time; the old one deletes itself on close through WA_DeleteOnClose.
    if (m_rowMenu)
        m_rowMenu->close();
    const FiscalDocumentRow document = m_model->document(row);
    const QList<DocumentRules::DocumentMenuEntry> entries =
        DocumentRules::documentMenuEntries(document, m_model->isSelected(document.uid),
                                           m_model->selectedCount(), m_model->selectionAggregates());

    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // 48 px entries and 16 px dividers; where the screen has no room for them above or below the
    // pointer, lower ones, so that the menu still opens at the pointer.
    const QRect area = DialogFit::availableArea(this);
    const int room = std::max(area.bottom() - globalPosition.y(), globalPosition.y() - area.top());
    const int entryCount = static_cast<int>(entries.size());
    int entryHeight = 48;
    int dividerHeight = 16;
    // Example: 400 px of room and 8 entries need 8 × 48 + 32 + 12 = 428 px, so dividers go to 8 px
    // and entries to (400 − 16 − 12) / 8 = 46 px; 20 entries would get 18 px, raised to 24.
    if (entryCount * entryHeight + 2 * dividerHeight + kRowMenuFrame > room) {
        dividerHeight = 8;
        entryHeight = std::max(kRowMenuLowestEntry,
                               (room - 2 * dividerHeight - kRowMenuFrame) / std::max(1, entryCount));
    }
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; padding: 0 20px; }"
                                       "QMenu::separator { height: %2px; }")
                            .arg(entryHeight)
                            .arg(dividerHeight));
    for (const DocumentRules::DocumentMenuEntry& entry : entries) {
        if (entry.dividerBefore)
            menu->addSeparator();
        QAction* action = menu->addAction(entry.text);
        // Without an isActionAvailable callback every entry counts as available; otherwise it may
        // disable entries the rules enabled.
        const bool connected = !m_callbacks.isActionAvailable || m_callbacks.isActionAvailable(entry.action);
        action->setEnabled(entry.enabled && connected);
        // Action and document are copied into the handler, so a rebuild of the rows before the
        // click does not change its target.
        const DocumentAction chosen = entry.action;
        connect(action, &QAction::triggered, this, [this, chosen, document] {
            if (m_callbacks.onAction)
                m_callbacks.onAction(chosen, document);
        });
    }
    m_rowMenu = menu;
    // At the pointer, opening upward or leftward where the display has no room below or right.
    const QSize size = menu->sizeHint();
    QPoint at = globalPosition;
    // Flips to the other side of the pointer when the menu would pass the area: bottom 1079,
    // pointer at 900 and a 300 px menu move the top to 600, never above area.top().
    if (at.y() + size.height() > area.bottom() + 1)
        at.setY(std::max(area.top(), at.y() - size.height()));
    if (at.x() + size.width() > area.right() + 1)
        at.setX(std::max(area.left(), at.x() - size.width()));
    // popup() does not block; the handler runs later, when an entry is triggered.
    menu->popup(at);
    return menu;
}

bool DocumentGrid::eventFilter(QObject* watched, QEvent* event) {
    // Only the viewport is watched here; anything else goes to the frame's own filter.
    if (watched != m_view->viewport())
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Resize:
            m_emptyLabel->setGeometry(m_view->viewport()->rect());
            break;
        case QEvent::ToolTip:
            return true;  // the timer shows them
        case QEvent::MouseMove: {
            // Position kept so the timer's handler can look up the cell under the pointer.
            m_toolTipPosition = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = m_view->indexAt(m_toolTipPosition);
            if (QToolTip::isVisible()) {
                // Moving within the same cell leaves the shown tooltip alone; a new cell replaces
                // it at once.
                if (index != m_toolTipIndex)
                    showToolTipNow();  // moving along while a tooltip shows: no new wait
            } else {
                m_toolTipTimer->start();
            }
            break;
        }
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            // Leaving, clicking or scrolling cancels a pending tooltip and hides a shown one.
            m_toolTipTimer->stop();
            QToolTip::hideText();
            break;
        default:
            break;
    }
    // Events are only watched, not eaten: the view still gets them, except tooltip events.
    return QFrame::eventFilter(watched, event);
}

void DocumentGrid::showToolTipNow() {
    const QModelIndex index = m_view->indexAt(m_toolTipPosition);
    // Stored even when the text is empty, so the next move compares against this cell.
    m_toolTipIndex = index;
    const QString text = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // Passing the cell's rect lets Qt hide the tooltip once the pointer leaves that cell.
    QToolTip::showText(m_view->viewport()->mapToGlobal(m_toolTipPosition), text, m_view->viewport(),
                       m_view->visualRect(index));
}
