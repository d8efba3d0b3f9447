/*
 * Paints and drives the legacy documents table. A delegate paints each cell from the model's mark
 * and cursor roles. A header paints labels with sort arrows and splits its width by column
 * weights. A frame stacks the table, an empty message and a busy bar. User actions go straight to
 * LegacyNotesModel by row id: a click moves the cursor, a double click or Enter toggles a mark, a
 * header click cycles the sort, and a right click moves the cursor before asking for the row menu.
 * The frame picks which page shows after each model reset and each busy change.
 */
#include "screens/legacy_systems_screen/legacy_notes_grid.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/grid_cells/grid_cells.h"
#include "widgets/material_icons.h"
#include "widgets/tool_tips/delayed_tool_tip.h"

namespace {

constexpr int kPadding = 6;
constexpr int kToolTipDelayMs = 450;
// These fixed light tints are used only when rowLook() finds a light background.
const QColor kMarkedTint(0xFD, 0xEC, 0xEC);
const QColor kPositionedTint(0xF8, 0xC8, 0xD2);
const QColor kPositionedBar(0x8E, 0x12, 0x1A);
const QColor kEvenTint(0xF7, 0xF8, 0xFA);
const QColor kRowText(0x1F, 0x29, 0x37);
// Material Icons code points of the sort arrows.
constexpr char16_t kArrowUp = 0xe5d8;
constexpr char16_t kArrowDown = 0xe5db;
constexpr char16_t kUnfoldMore = 0xe5d7;

// The row colours: the light theme's own tints, the gray theme's from its palette.
struct RowLook {
    QColor even;
    QColor odd;
    QColor marked;
    QColor positioned;
    QColor text;
    // The edge and fill are the outline and inside of an unmarked mark box.
    QColor boxEdge;
    QColor boxFill;
};

RowLook rowLook(const OvrinPradelsoPalette& palette) {
    // A background lightness of 128 or more counts as light and keeps the fixed tints; a darker
    // background takes every colour from the palette.
    if (palette.background.lightness() >= 128)
        return {kEvenTint, QColor(Qt::white),        kMarkedTint,      kPositionedTint,
                kRowText,  QColor(0x9C, 0xA3, 0xAF), QColor(Qt::white)};
    // Even rows sit halfway between surface and muted surface. The cursor colour is the soft
    // accent mixed with the brand red at 0.3.
    return {lerpColour(palette.surface, palette.surfaceMuted, 0.5),
            palette.surface,
            palette.accentSoft,
            lerpColour(palette.accentSoft, QColor::fromRgba(kBrandRed), 0.3),
            palette.text,
            palette.textMuted,
            palette.surface};
}

// There is one weight per sortable column in grid order. The mark slot has no weight, because
// applyWidths() gives it a fixed width.
QList<int> columnWeights() {
    QList<int> weights;
    for (int i = 0; i < kLegacySortColumnCount; ++i)
        weights << legacyColumnFlex(static_cast<LegacySortColumn>(i));
    return weights;
}

}  // namespace

// --- Rows ----------------------------------------------------------------------------------------

void LegacyNoteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const bool marked = index.data(LegacyNotesModel::MarkedRole).toBool();
    const bool positioned = index.data(LegacyNotesModel::PositionedRole).toBool();
    const QColor brand = QColor::fromRgba(kBrandRed);
    const RowLook look = rowLook(OvrinPradelsoPalette::of(option.widget));
    // Stripes follow the shown row, not the list position, so rows 0, 2 and 4 take the even colour
    // whatever the sort.
    QColor background = index.row() % 2 == 0 ? look.even : look.odd;
    // A marked row keeps its mark colour even when it is also the cursor row; the cursor colour
    // shows only on unmarked rows.
    if (marked)
        background = look.marked;
    else if (positioned)
        background = look.positioned;
    painter->save();
    painter->fillRect(option.rect, background);
    // The mark slot draws a box instead of text. A 3-pixel bar on its left is brand red for a mark
    // and dark red for the cursor.
    if (index.column() == kLegacyMarkColumn) {
        if (marked || positioned)
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), 3, option.rect.height()),
                              marked ? brand : kPositionedBar);
        const int side = 16;
        // The 16-pixel box is centred in the cell: in a 34-pixel row of a 40-pixel-wide slot it
        // starts 12 across and 9 down.
        const QRect box(option.rect.left() + (option.rect.width() - side) / 2,
                        option.rect.top() + (option.rect.height() - side) / 2, side, side);
        painter->setRenderHint(QPainter::Antialiasing);
        if (marked) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(brand);
            painter->drawRoundedRect(box, 3, 3);
            // The tick is two white strokes over the filled box, from the left middle down near
            // the bottom, then up to the top right.
            QPainterPath tick;
            tick.moveTo(box.left() + 4, box.center().y() + 0.5);
            tick.lineTo(box.left() + 7, box.bottom() - 4);
            tick.lineTo(box.right() - 3, box.top() + 4);
            painter->setPen(QPen(Qt::white, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        } else {
            painter->setPen(QPen(look.boxEdge, 1.5));
            painter->setBrush(look.boxFill);
            painter->drawRoundedRect(box, 3, 3);
        }
    } else {
        // The text keeps 6 pixels of padding on each side and is cut with an ellipsis to stay on
        // one line.
        const QRect area = option.rect.adjusted(kPadding, 0, -kPadding, 0);
        const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, area.width());
        painter->setFont(option.font);
        painter->setPen(look.text);
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    }
    painter->restore();
}

// --- Header --------------------------------------------------------------------------------------

LegacyGridHeader::LegacyGridHeader(LegacyNotesModel* model, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_notes(model) {
    // With fixed sections, widths come only from applyWidths(), never from the user dragging a
    // border.
    setSectionResizeMode(QHeaderView::Fixed);
    setStretchLastSection(false);
    setHighlightSections(false);
    setSectionsClickable(true);
    // A zero minimum lets a narrow viewport shrink columns below the style's default minimum
    // section size.
    setMinimumSectionSize(0);
    // The icon font must be loaded before any section paints its arrow.
    MaterialIcons::ensureLoaded();
}

void LegacyGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    const std::optional<LegacySortColumn> column = legacySortColumnAt(logicalIndex);
    if (column) {
        // A column counts as sorted only when it is the model's sort column and the direction is
        // not 0 (list order). Any other column shows the neutral unfold arrow.
        const bool sorted = m_notes->sortColumn() == column && m_notes->sortDirection() != 0;
        const char16_t arrow = !sorted ? kUnfoldMore : (m_notes->sortDirection() > 0 ? kArrowUp : kArrowDown);
        const int iconSide = 16;
        const QRect area = rect.adjusted(kPadding, 0, -kPadding, 0);
        QFont font = this->font();
        font.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(font);
        // The label gives up 20 pixels (16 for the icon, 4 for the gap); the maximum keeps the
        // width from going negative.
        const QString label = metrics.elidedText(legacyColumnLabel(*column), Qt::ElideRight,
                                                 std::max(0, area.width() - iconSide - 4));
        painter->setFont(font);
        painter->setPen(palette().color(QPalette::ButtonText));
        const QRect textRect = area.adjusted(0, 0, -(iconSide + 4), 0);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
        // The arrow follows the drawn text, not the right edge: a label 50 pixels wide puts the
        // icon at area.left() + 54.
        const int textWidth = std::min(metrics.horizontalAdvance(label), textRect.width());
        const QRect iconRect(area.left() + textWidth + 4, rect.top() + (rect.height() - iconSide) / 2,
                             iconSide, iconSide);
        painter->setFont(MaterialIcons::font(iconSide));
        painter->setPen(sorted ? palette().color(QPalette::Highlight)
                               : palette().color(QPalette::PlaceholderText));
        painter->drawText(iconRect, Qt::AlignCenter, QString(QChar(arrow)));
    }
    painter->restore();
}

void LegacyGridHeader::resizeEvent(QResizeEvent* event) {
    // The base handler runs first so the viewport has its new width before the widths are split.
    QHeaderView::resizeEvent(event);
    applyWidths();
}

void LegacyGridHeader::applyWidths() {
    // Until the model reports all eight columns there is nothing to size.
    if (count() != kLegacyColumnCount)
        return;
    resizeSection(kLegacyMarkColumn, kMarkSlotWidth);
    const QList<int> widths =
        tax_review::weightedWidths(std::max(0, viewport()->width() - kMarkSlotWidth), columnWeights());
    // widths[i] belongs to section i + 1, because section 0 is the mark slot.
    for (int i = 0; i < widths.size(); ++i)
        resizeSection(i + 1, widths[i]);
}

// --- Grid ----------------------------------------------------------------------------------------

LegacyNotesGrid::LegacyNotesGrid(LegacyNotesModel* model, RowMenuRequest onRowMenu, QWidget* parent)
    : QFrame(parent), m_notes(model), m_onRowMenu(std::move(onRowMenu)) {
    setFrameShape(QFrame::StyledPanel);
    m_view = new QTableView(this);
    // The header reads the sort state from the model to draw its arrows.
    m_header = new LegacyGridHeader(model, m_view);
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(model);
    m_view->setItemDelegate(new LegacyNoteDelegate(m_view));
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->setShowGrid(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // There is no horizontal scroll, because the header fits the columns to the viewport width.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setWordWrap(false);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sees Enter before the view handles it; see eventFilter().
    m_view->installEventFilter(this);

    // Rows are addressed by id, not by place, so each action finds its document whatever the
    // current order.
    auto idAt = [](const QModelIndex& index) { return index.data(LegacyNotesModel::RowIdRole).toString(); };
    connect(m_view, &QTableView::clicked, this, [this, idAt](const QModelIndex& index) {
        if (index.isValid())
            m_notes->positionDocument(idAt(index));
    });
    connect(m_view, &QTableView::doubleClicked, this, [this, idAt](const QModelIndex& index) {
        if (index.isValid())
            m_notes->toggleMark(idAt(index));
    });
    // The cursor moves to the right-clicked row first, so the menu and the highlighted row agree.
    // There is no menu outside a row or without a callback.
    connect(m_view, &QTableView::customContextMenuRequested, this, [this, idAt](const QPoint& position) {
        const QModelIndex index = m_view->indexAt(position);
        if (!index.isValid() || !m_onRowMenu)
            return;
        const QString id = idAt(index);
        m_notes->positionDocument(id);
        m_onRowMenu(id, m_view->viewport()->mapToGlobal(position));
    });
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int section) {
        // Section 0 gives no sort column, so a click on the mark header does nothing.
        if (const std::optional<LegacySortColumn> column = legacySortColumnAt(section))
            m_notes->cycleSort(*column);
    });
    // Guarded pointers let the tip return an empty text once the model or header is gone.
    QPointer<LegacyNotesModel> notes(model);
    QPointer<LegacyGridHeader> header(m_header);
    // The tip is parented to the header's viewport and asks for its text at the hovered point
    // after 450 ms.
    new tax_review::DelayedToolTip(
        m_header->viewport(), kToolTipDelayMs, [notes, header](const QPoint& position) {
            if (!notes || !header)
                return QString();
            return notes->headerData(header->logicalIndexAt(position), Qt::Horizontal, Qt::ToolTipRole)
                .toString();
        });

    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    ThemeStyle::setThemedStyleSheet(m_empty, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("color: %1;").arg(palette.textMuted.name());
    });

    m_busyPage = new QWidget(this);
    auto* busyLayout = new QVBoxLayout(m_busyPage);
    auto* spinner = new QProgressBar(m_busyPage);
    // A range of 0 to 0 makes the bar an endless busy indicator.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    busyLayout->addStretch(1);
    busyLayout->addWidget(spinner, 0, Qt::AlignCenter);
    busyLayout->addStretch(1);

    // The page order is view, empty label, busy page; updateBody() picks pages by widget, not by
    // index.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_busyPage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // Any reset can take the count to or from zero, so the page is picked again.
    connect(model, &QAbstractItemModel::modelReset, this, &LegacyNotesGrid::updateBody);
    // The header's arrows come from model state, so every stateChanged repaints it.
    connect(model, &LegacyNotesModel::stateChanged, m_header->viewport(), qOverload<>(&QWidget::update));
    // This sets the normal row and header heights.
    setCompact(false);
    updateBody();
}

void LegacyNotesGrid::setBusy(bool busy) {
    m_busy = busy;
    updateBody();
}

void LegacyNotesGrid::setEmptyText(const QString& text) {
    m_empty->setText(text);
}

void LegacyNotesGrid::setCompact(bool compact) {
    m_view->verticalHeader()->setDefaultSectionSize(compact ? 30 : 34);
    m_header->setFixedHeight(compact ? 28 : 32);
}

bool LegacyNotesGrid::showsRows() const {
    return m_stack->currentWidget() == m_view;
}

void LegacyNotesGrid::updateBody() {
    // Busy takes precedence; otherwise the table shows only when there is at least one row, and
    // the empty text shows otherwise.
    if (m_busy)
        m_stack->setCurrentWidget(m_busyPage);
    else if (m_notes->rowCount() > 0)
        m_stack->setCurrentWidget(m_view);
    else
        m_stack->setCurrentWidget(m_empty);
}

bool LegacyNotesGrid::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a current row toggles its mark and is consumed, so the view does not also act on
    // it. Other keys, and Enter with no current row, pass on.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QModelIndex current = m_view->currentIndex();
            if (current.isValid()) {
                m_notes->toggleMark(current.data(LegacyNotesModel::RowIdRole).toString());
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}
