/*
 * Shows fiscal numbering groups as a two-level tree, with each group as a row and each pending gap
 * as a child tile carrying "Inutilizar" and "Justificar" buttons. NumberingBreaksModel holds the
 * groups and encodes the parent group in each child index's internal id. GapTileDelegate paints
 * each tile, and its buttonRect is shared with NumberingGapButtons, which places real buttons over
 * the painted rectangles through setIndexWidget. A button press makes the dialog store the model's
 * NumberingGapChoice and accept. Pressing "OK" accepts with no choice, and "PDF" calls the export
 * callback while the dialog stays open.
 */
#include "screens/notes_screen/numbering/numbering_breaks_dialog.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/text_rules.h"
#include "screens/notes_screen/numbering/numbering_dialog_sizes.h"
#include "screens/notes_screen/numbering/pdv_numbering_texts.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/dialog_fit/dialog_fit.h"
#include "widgets/material_icons.h"

namespace {

// Widths of every column but "Resumo", which takes the rest.
constexpr int kBreakColumnWidths[] = {118, 42, 104, 48, 44, 178};

// Minimum height of a gap row; sizeHint raises it when three text lines need more.
constexpr int kTileHeight = 70;
// Width kept at the tile's left for the bold range label; the three text lines start 6 px after
// it.
constexpr int kRangeWidth = 120;
// Button size shared by painting and placement through buttonRect, so painted text and real
// buttons never overlap.
constexpr int kButtonWidth = 104;
constexpr int kButtonHeight = 28;

// Shown as the single child of a group whose gap list is empty.
const QString kNoGapsNotice =
    QStringLiteral("As quebras deste grupo ja foram justificadas ou nao ha intervalo pendente.");

// The two buttons of one gap tile, laid over the tile the delegate paints. A button that takes
// the keyboard focus brings its tile into view.
class NumberingGapButtons : public QWidget {
public:
    // Parented to the viewport so it scrolls with the rows; the persistent index follows the row
    // if the model shifts.
    NumberingGapButtons(QTreeView* tree, const QModelIndex& index, const QString& description)
        : QWidget(tree->viewport()), m_tree(tree), m_index(index) {
        m_invalidate = makeButton(QStringLiteral("Inutilizar"), MaterialIcon::Block, false, description);
        m_invalidate->setObjectName(QStringLiteral("invalidateGapButton"));
        m_justify = makeButton(QStringLiteral("Justificar"), MaterialIcon::Note, true, description);
        m_justify->setObjectName(QStringLiteral("justifyGapButton"));
    }

    // Any action other than justify returns the invalidate button.
    QPushButton* button(NumberingGapChoice::Action action) const {
        return action == NumberingGapChoice::Action::justify ? m_justify : m_invalidate;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Same inset as the delegate's paint, so the buttons sit inside the painted tile frame.
        const QRect tile = rect().adjusted(2, 3, -2, -3);
        for (const auto action :
             {NumberingGapChoice::Action::invalidate, NumberingGapChoice::Action::justify})
            button(action)->setGeometry(GapTileDelegate::buttonRect(tile, action));
    }
    // Installed on both buttons by makeButton; a FocusIn from Tab scrolls the tree to this tile,
    // then the event passes on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && m_index.isValid())
            m_tree->scrollTo(m_index);
        return QWidget::eventFilter(watched, event);
    }

private:
    // Called from the constructor body, after m_index is initialized, because the accessible name
    // reads the tile's range label through it.
    QPushButton* makeButton(const QString& label, MaterialIcon glyph, bool filled,
                            const QString& description) {
        auto* button = new QPushButton(label, this);
        // White icon on the filled justify button, brand red on the outlined invalidate button.
        const QColor ink = filled ? QColor(Qt::white) : QColor::fromRgba(kBrandRed);
        button->setIcon(MaterialIcons::icon(glyph, ink));
        button->setIconSize(QSize(16, 16));
        // Enter presses the tile's button that has the focus, not the dialog's "OK".
        button->setAutoDefault(true);
        button->setFocusPolicy(Qt::StrongFocus);
        // Every tile has the same two labels: the description says which gap.
        button->setAccessibleName(label + QLatin1Char(' ') +
                                  m_index.data(NumberingBreaksModel::TileTextsRole).toStringList().value(0));
        button->setAccessibleDescription(description);
        button->setToolTip(description);
        ThemeStyle::setButtonVariant(
            button, filled ? ThemeStyle::ButtonVariant::Filled : ThemeStyle::ButtonVariant::Outlined);
        // The tile is 70 high: the theme's 38 px minimum would not fit its buttons.
        button->setStyleSheet(QStringLiteral("QPushButton { min-height: 0px; padding: 0px 8px; }"));
        button->installEventFilter(this);
        return button;
    }

    QTreeView* m_tree;
    QPersistentModelIndex m_index;
    QPushButton* m_invalidate = nullptr;
    QPushButton* m_justify = nullptr;
};

}  // namespace

// --- The model ------------------------------------------------------------------------------

NumberingBreaksModel::NumberingBreaksModel(QList<FiscalNumberingGroup> groups,
                                           QList<PdvFiscalConfiguration> configurations, QObject* parent)
    : QAbstractItemModel(parent), m_groups(std::move(groups)) {
    // m_texts runs parallel to m_groups and is read by group row in data().
    m_texts.reserve(m_groups.size());
    for (const FiscalNumberingGroup& group : m_groups) {
        const QList<PdvFiscalConfiguration> terminals =
            PdvNumberingTexts::pdvConfigurationsForNumbering(group, configurations);
        m_texts.append(
            {PdvNumberingTexts::pdvDeviceSummary(terminals), PdvNumberingTexts::pdvDeviceDetail(terminals),
             PdvNumberingTexts::numberingGapText(group, QStringLiteral("Sem quebra pendente neste grupo"))});
    }
}

// A group's index carries 0; a child's carries its group's row + 1.
QModelIndex NumberingBreaksModel::index(int row, int column, const QModelIndex& parent) const {
    // hasIndex rejects rows and columns out of range, for example a child row past the gap count.
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    // Example: the third child (row 2) of the group at row 4 gets id 5, and parent() turns that
    // back into row 4.
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex NumberingBreaksModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // A parent is always reported in column 0, the column that owns the children.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int NumberingBreaksModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(m_groups.size());
    // Children have no children, and only column 0 of a group has any.
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    // At least one child row: a group with 0 gaps shows one notice row, while a group with 3 gaps
    // shows 3 tiles.
    return static_cast<int>(std::max<qsizetype>(m_groups[parent.row()].gaps.size(), 1));
}

int NumberingBreaksModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

std::optional<NumberingGapChoice> NumberingBreaksModel::gapAt(const QModelIndex& index,
                                                              NumberingGapChoice::Action action) const {
    // Group rows carry id 0 and give no choice.
    if (!index.isValid() || index.internalId() == 0)
        return std::nullopt;
    const FiscalNumberingGroup& group = m_groups[static_cast<int>(index.internalId() - 1)];
    // The notice row of an empty group is row 0 with 0 gaps, so it gives no choice.
    if (index.row() >= group.gaps.size())
        return std::nullopt;
    return NumberingGapChoice{action, group, group.gaps[index.row()]};
}

QVariant NumberingBreaksModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (index.internalId() != 0) {
        const int groupRow = static_cast<int>(index.internalId() - 1);
        const FiscalNumberingGroup& group = m_groups[groupRow];
        // A child row is either a gap tile or, past the gap list, the notice row.
        const bool gap = index.row() < group.gaps.size();
        if (role == KindRole)
            return gap ? GapTile : NoGapsNotice;
        // The notice row has text only in column 0; the span set by the dialog lets it cross every
        // column.
        if (!gap)
            return role == Qt::DisplayRole && index.column() == 0 ? QVariant(kNoGapsNotice) : QVariant();
        if (role == TileTextsRole || (role == Qt::DisplayRole && index.column() == 0)) {
            const FiscalNumberingGap& item = group.gaps[index.row()];
            // Four texts: the range label, the numbers before and after the gap, and the terminal
            // detail. The delegate draws the first in bold and the other three as lines.
            const QStringList texts{
                item.rangeLabel(),
                QStringLiteral("Antes: ") + PdvNumberingTexts::gapEndpointText(item.previous),
                QStringLiteral("Depois: ") + PdvNumberingTexts::gapEndpointText(item.next),
                QStringLiteral("Serie configurada em: ") + m_texts[groupRow].deviceDetail,
            };
            // The tile texts role keeps the list for the delegate, while display joins the four
            // texts with line breaks.
            return role == TileTextsRole ? QVariant(texts) : QVariant(texts.join(QLatin1Char('\n')));
        }
        return {};
    }
    if (role == KindRole)
        return GroupRow;
    const FiscalNumberingGroup& group = m_groups[index.row()];
    // For a group row, the tooltip on the device column gives the full terminal detail behind the
    // short summary.
    if (role == Qt::ToolTipRole && index.column() == Device)
        return m_texts[index.row()].deviceDetail;
    // The fixed column is narrower than "NFC-e / Homologacao": the whole text on hover.
    if (role == Qt::ToolTipRole && index.column() == Fiscal)
        return PdvNumberingTexts::numberingFiscalText(group);
    // The two count columns align right so their digits line up.
    if (role == Qt::TextAlignmentRole && (index.column() == Gaps || index.column() == Justified))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
        case Fiscal:
            return PdvNumberingTexts::numberingFiscalText(group);
        case Series:
            return orDash(group.series);
        case Range:
            return PdvNumberingTexts::numberingRangeText(group);
        case Gaps:
            return QString::number(group.gapTotal);
        case Justified:
            return QString::number(group.justifiedTotal);
        case Device:
            return m_texts[index.row()].device;
        case Summary:
            return m_texts[index.row()].summary;
        default:
            return {};
    }
}

QVariant NumberingBreaksModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The seven titles follow the column order, and ColumnCount bounds the lookup.
    static const char* const titles[] = {"Fiscal", "Serie",       "Faixa", "Queb.",
                                         "Just.",  "Dispositivo", "Resumo"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
}

// --- The gap tiles ----------------------------------------------------------------------------

QRect GapTileDelegate::buttonRect(const QRect& tile, NumberingGapChoice::Action action) {
    // Buttons are centred vertically, with justify 10 px from the tile's right edge and invalidate
    // 8 px to its left. Example: a 70 px row gives a 64 px tile and a top of 18; a right edge of
    // 700 puts justify at 586 and invalidate at 474.
    const int top = tile.top() + (tile.height() - kButtonHeight) / 2;
    const int justifyLeft = tile.right() - 10 - kButtonWidth;
    if (action == NumberingGapChoice::Action::justify)
        return {justifyLeft, top, kButtonWidth, kButtonHeight};
    return {justifyLeft - 8 - kButtonWidth, top, kButtonWidth, kButtonHeight};
}

void GapTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // Group rows and the notice row fall back to the default item painting.
    if (index.data(NumberingBreaksModel::KindRole).toInt() != NumberingBreaksModel::GapTile) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(option.widget);
    const QStringList texts = index.data(NumberingBreaksModel::TileTextsRole).toStringList();
    // The 2 and 3 px inset leaves a visible gap between neighbouring tiles.
    const QRect tile = option.rect.adjusted(2, 3, -2, -3);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The half-pixel inset keeps the 1 px border on whole pixels.
    frame.addRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter->fillPath(frame, palette.surfaceMuted);
    painter->setPen(QPen(palette.border, 1));
    painter->drawPath(frame);

    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(palette.text);
    // The range label gets kRangeWidth minus its 10 px padding and is elided past that.
    const QRect range(tile.left() + 10, tile.top(), kRangeWidth - 10, tile.height());
    painter->drawText(range, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(texts.value(0), Qt::ElideRight, range.width()));

    painter->setFont(option.font);
    const QFontMetrics metrics(option.font);
    const int textLeft = tile.left() + kRangeWidth + 6;
    // Text stops 10 px left of the invalidate button, so lines never run under the overlaid
    // buttons.
    const int textRight = buttonRect(tile, NumberingGapChoice::Action::invalidate).left() - 10;
    const int lineHeight = metrics.height();
    // The three lines are centred as a block; the third, the terminal detail, uses the muted
    // color.
    int y = tile.top() + (tile.height() - 3 * lineHeight) / 2;
    for (int line = 1; line <= 3; ++line) {
        // The width is clamped at zero when the tile is too narrow to leave room beside the
        // buttons.
        const QRect area(textLeft, y, std::max(0, textRight - textLeft), lineHeight);
        painter->setPen(line == 3 ? palette.textMuted : palette.text);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(texts.value(line), Qt::ElideRight, area.width()));
        y += lineHeight;
    }

    painter->restore();
}

QSize GapTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.data(NumberingBreaksModel::KindRole).toInt() == NumberingBreaksModel::GapTile)
        size.setHeight(std::max(kTileHeight, 3 * option.fontMetrics.height() + 18));
    else
        size.setHeight(std::max(size.height(), 27));
    return size;
}

// --- The dialog -------------------------------------------------------------------------------

NumberingBreaksDialog::NumberingBreaksDialog(QList<FiscalNumberingGroup> groups,
                                             QList<PdvFiscalConfiguration> configurations,
                                             std::function<void()> exportPdf, QWidget* parent)
    : QDialog(parent), m_exportPdf(std::move(exportPdf)) {
    setObjectName(QStringLiteral("numberingBreaksDialog"));
    setModal(true);
    // The model must exist before titleText, which sums its groups.
    m_model = new NumberingBreaksModel(std::move(groups), std::move(configurations), this);
    setWindowTitle(titleText());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(
        MaterialIcons::icon(MaterialIcon::FormatListNumbered, QColor::fromRgba(kBrandTeal)).pixmap(24, 24));
    m_title = new QLabel(titleText(), this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    heading->addWidget(icon);
    heading->addWidget(m_title, 1);
    column->addLayout(heading);

    auto* content = new QFrame(this);
    content->setObjectName(QStringLiteral("numberingBreaksContent"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // With no groups a label replaces the tree, so m_tree is never set; gapButton and showEvent
    // check it.
    if (m_model->groups().isEmpty()) {
        m_empty = new QLabel(QStringLiteral("Nenhuma numeracao carregada no filtro atual."), content);
        m_empty->setObjectName(QStringLiteral("emptyNotice"));
        m_empty->setAlignment(Qt::AlignCenter);
        contentLayout->addWidget(m_empty);
    } else {
        m_tree = new QTreeView(content);
        m_tree->setObjectName(QStringLiteral("numberingBreaksTree"));
        m_tree->setModel(m_model);
        m_tree->setItemDelegate(new GapTileDelegate(m_tree));
        // Nothing is selectable or editable, so actions come only through the tile buttons.
        m_tree->setSelectionMode(QAbstractItemView::NoSelection);
        m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Gap tiles are taller than group rows, so each row is measured separately.
        m_tree->setUniformRowHeights(false);
        m_tree->setWordWrap(false);
        m_tree->setTextElideMode(Qt::ElideRight);
        m_tree->setFrameShape(QFrame::NoFrame);
        m_tree->setMouseTracking(true);
        m_tree->setIndentation(12);
        QHeaderView* header = m_tree->header();
        header->setFixedHeight(27);
        header->setStretchLastSection(true);
        header->setSectionsMovable(false);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The first six columns get fixed widths; "Resumo", the last section, stretches to the
        // rest.
        for (int i = 0; i < static_cast<int>(std::size(kBreakColumnWidths)); ++i) {
            header->setSectionResizeMode(i, QHeaderView::Fixed);
            header->resizeSection(i, kBreakColumnWidths[i]);
        }
        const QList<FiscalNumberingGroup>& shown = m_model->groups();
        for (int row = 0; row < shown.size(); ++row) {
            const QModelIndex group = m_model->index(row, 0);
            // Every child, tile or notice, spans all columns, so the delegate paints across the
            // full width.
            for (int child = 0; child < m_model->rowCount(group); ++child)
                m_tree->setFirstColumnSpanned(child, group, true);
            // Only groups with pending gaps open expanded, judged by the group's gapTotal.
            m_tree->setExpanded(group, shown[row].gapTotal > 0);
        }
        addGapButtons();
        contentLayout->addWidget(m_tree);
    }
    ThemeStyle::setThemedStyleSheet(content, [](const OvrinPradelsoPalette& palette) {
        const bool dark = isDark(palette);
        return QStringLiteral(
                   "QFrame#numberingBreaksContent { border: 1px solid %1; border-radius: 8px; }"
                   "QTreeView { background: transparent; }"
                   "QTreeView::item { border-bottom: 1px solid %1; }"
                   "QHeaderView::section { background: %2; color: %3; border: none;"
                   " border-bottom: 1px solid %1; padding: 0 6px; font-weight: bold; }")
            .arg(dark ? "#3A4048" : "#D5E1DC", dark ? "#24282D" : "#EAF1EE", palette.text.name());
    });
    // The content frame takes a fixed size derived from the display that holds the parent.
    content->setFixedSize(NumberingDialogSizes::numberingBreaksContent(DialogFit::displaySize(parent)));
    column->addWidget(content);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    m_pdf = new QPushButton(MaterialIcons::icon(MaterialIcon::PictureAsPdf), QStringLiteral("PDF"), this);
    m_pdf->setObjectName(QStringLiteral("pdfButton"));
    // Not auto-default, so Enter does not trigger the export unless "PDF" itself has the focus.
    m_pdf->setAutoDefault(false);
    ThemeStyle::setButtonVariant(m_pdf, ThemeStyle::ButtonVariant::Outlined);
    // The viewer opens above this dialog, which stays open.
    connect(m_pdf, &QPushButton::clicked, this, [this] {
        if (m_exportPdf)
            m_exportPdf();
    });
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    ThemeStyle::setButtonVariant(m_ok, ThemeStyle::ButtonVariant::Filled);
    // "OK" accepts with m_choice left empty, which the caller reads as no action.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(m_pdf);
    footer->addWidget(m_ok);
    column->addLayout(footer);
}

QString NumberingBreaksDialog::titleText() const {
    // The sum uses qint64 across all groups.
    qint64 gaps = 0;
    for (const FiscalNumberingGroup& group : m_model->groups())
        gaps += group.gapTotal;
    return QStringLiteral("Quebras de sequencia (") + QString::number(gaps) + QLatin1Char(')');
}

void NumberingBreaksDialog::addGapButtons() {
    // Made in list order, before the dialog's own buttons: Tab goes through the tiles in the
    // order they are shown, then to "PDF" and "OK".
    const QList<FiscalNumberingGroup>& groups = m_model->groups();
    for (int row = 0; row < groups.size(); ++row) {
        const QModelIndex group = m_model->index(row, 0);
        // Buttons are made only for real gaps, never for a notice row.
        for (int gap = 0; gap < groups[row].gaps.size(); ++gap) {
            const QModelIndex index = m_model->index(gap, 0, group);
            auto* buttons = new NumberingGapButtons(
                m_tree, index, PdvNumberingTexts::gapReasonMessage(groups[row], groups[row].gaps[gap]));
            for (const auto action :
                 {NumberingGapChoice::Action::invalidate, NumberingGapChoice::Action::justify}) {
                // A persistent index keeps the captured target valid in the click handler.
                const QPersistentModelIndex target(index);
                connect(buttons->button(action), &QPushButton::clicked, this,
                        [this, target, action] { choose(target, action); });
            }
            // The tree places the button widget over the tile's cell and takes ownership of it.
            m_tree->setIndexWidget(index, buttons);
        }
    }
}

// Returns null when there is no tree or the cell has no button widget.
QPushButton* NumberingBreaksDialog::gapButton(int groupRow, int gapRow,
                                              NumberingGapChoice::Action action) const {
    if (!m_tree)
        return nullptr;
    auto* buttons = dynamic_cast<NumberingGapButtons*>(
        m_tree->indexWidget(m_model->index(gapRow, 0, m_model->index(groupRow, 0))));
    return buttons ? buttons->button(action) : nullptr;
}

// Goes through the same path as a click, addressed by group and gap row numbers.
void NumberingBreaksDialog::chooseGap(int groupRow, int gapRow, NumberingGapChoice::Action action) {
    choose(m_model->index(gapRow, 0, m_model->index(groupRow, 0)), action);
}

void NumberingBreaksDialog::choose(const QModelIndex& index, NumberingGapChoice::Action action) {
    // gapAt filters out group rows, notice rows and invalid indices, so those leave the dialog
    // open.
    std::optional<NumberingGapChoice> choice = m_model->gapAt(index, action);
    if (!choice)
        return;
    // The dialog closes before the action asks for its reason.
    m_choice = std::move(choice);
    // The choice is stored before accept, so it is in place when the close is reported.
    accept();
}

void NumberingBreaksDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The fixed widths are too narrow for the bold titles once the text is scaled up: a title
    // is never cut, and "Resumo" gives up the room.
    if (m_tree) {
        QHeaderView* header = m_tree->header();
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        for (int i = 0; i < static_cast<int>(std::size(kBreakColumnWidths)); ++i) {
            const QString title = m_model->headerData(i, Qt::Horizontal).toString();
            // A column widens to its bold title plus 6 px padding on each side and 4 px more.
            // Example: a 190 px title in a 178 px column becomes 206, and "Resumo" shrinks to make
            // room.
            header->resizeSection(
                i, std::max(kBreakColumnWidths[i], metrics.horizontalAdvance(title) + 2 * 6 + 4));
        }
    }
    // Focus goes to "OK" on each show, so Enter closes the dialog without acting on any gap.
    m_ok->setFocus();
}
