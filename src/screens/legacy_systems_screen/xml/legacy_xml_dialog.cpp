/*
 * Builds a modal dialog that shows one legacy XML document in four modes: tag tree, items table,
 * total cards and raw text, plus a page for a document that failed to parse, all as pages of one
 * stacked widget. LegacyXmlViewState holds the data together with the query, the mode, the
 * expanded nodes and the maximized flag. The dialog writes each user action into that state and
 * then reads back what to show. The tree is rendered through a small list model, one text line per
 * visible node; item rows and total cards are created once and only hidden or shown per query.
 * applyQuery, applyMode and applySize each resync one aspect, and all three run at the end of the
 * constructor so the first frame matches the state.
 */
#include "screens/legacy_systems_screen/xml/legacy_xml_dialog.h"

#include <QAbstractListModel>
#include <QButtonGroup>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme/theme_style.h"
#include "widgets/dark_panel_scroll_bars.h"
#include "widgets/dialog_fit/dialog_fit.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icons.h"

using LegacyXmlView::LegacyXmlViewState;

// The tree lines shown: the visible node indexes of the state, one line each.
class LegacyXmlTreeModel : public QAbstractListModel {
public:
    // Keeps a raw pointer to the state; the initial refresh fills m_shown before the view first
    // asks for rows.
    explicit LegacyXmlTreeModel(LegacyXmlViewState* state, QObject* parent)
        : QAbstractListModel(parent), m_state(state) {
        refresh();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: only the invisible root has rows, one per visible node.
        return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        // Each row maps to an index into the state's nodes; Qt::UserRole returns it so the click
        // handler can find and toggle the node.
        const int nodeIndex = m_shown[static_cast<size_t>(index.row())];
        if (role == Qt::UserRole)
            return nodeIndex;
        if (role != Qt::DisplayRole)
            return {};
        const LegacyXmlView::TreeNode& node = m_state->nodes()[static_cast<size_t>(nodeIndex)];
        // 16 px per level at this font is about two blanks.
        QString line = QString(node.depth * 2 + 1, u' ');
        // The marker is [-] for an expanded node and [+] for a collapsed one, with a middle dot
        // for a leaf; a collapsed node at depth 1 named ide reads "   [+] <ide>".
        if (node.hasChildren)
            line += m_state->isExpanded(node.index) ? QStringLiteral("[-] ") : QStringLiteral("[+] ");
        else
            line += QStringLiteral(" \u00b7  ");
        line += u'<' + node.name + u'>';
        if (!node.attributes.isEmpty())
            line += u' ' + node.attributes;
        if (!node.text.isEmpty())
            line += QStringLiteral("  ") + node.text;
        return line;
    }
    void refresh() {
        // A full reset, because toggling or searching can change any part of the visible list.
        beginResetModel();
        m_shown = m_state->visibleNodes();
        endResetModel();
    }

private:
    LegacyXmlViewState* m_state;
    std::vector<int> m_shown;
};

namespace {

// The content area is dark in either theme, with light text.
const QString kDarkContent = QStringLiteral(
    "QStackedWidget#legacyXmlContent, QStackedWidget#legacyXmlContent QStackedWidget,"
    " QWidget#legacyXmlCards { background: #111827; color: #e5e7eb; }"
    "QAbstractScrollArea { background: #111827; color: #e5e7eb; border: 1px solid #374151;"
    " selection-background-color: #374151; selection-color: #f9fafb; }"
    "QAbstractScrollArea > QWidget { background: #111827; color: #e5e7eb; }"
    "QHeaderView::section { background: #1f2937; color: #e5e7eb; border: none;"
    " border-right: 1px solid #374151; border-bottom: 1px solid #374151; padding: 4px 6px; }"
    "QTableCornerButton::section { background: #1f2937; border: none; }"
    "QTableView { gridline-color: #374151; }"
    "QLabel { color: #e5e7eb; background: transparent; }"
    "QFrame#legacyXmlTotalCard { background: #1f2937; border: 1px solid #374151; border-radius: 6px; }"
    "QLabel#legacyXmlTotalTag { color: #9ca3af; }");

// Shows a Material icon as a glyph in the icon font at `side` pixels.
QLabel* glyphLabel(MaterialIcon icon, int side, QWidget* parent) {
    auto* label = new QLabel(MaterialIcons::glyph(icon), parent);
    label->setFont(MaterialIcons::font(side));
    return label;
}

// Plain text format, so XML content is never interpreted as rich text; the text stays selectable
// for copying.
QLabel* centredText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

LegacyXmlDialog::LegacyXmlDialog(LegacyXmlViewState* state, QWidget* parent)
    : QDialog(parent), m_state(state) {
    setWindowTitle(state->filename());
    setModal(true);
    // The system fixed font with its family replaced by the theme's fixed-pitch family; it is
    // shared by the tree, the raw text and the tag lines of the cards.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamily(ThemeStyle::fixedPitchFamily());

    auto* layout = new QVBoxLayout(this);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(glyphLabel(MaterialIcon::Code, 20, this));
    auto* title = new QLabel(state->filename(), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    m_maximize = new QToolButton(this);
    m_maximize->setObjectName(QStringLiteral("legacyXmlMaximize"));
    m_maximize->setIconSize(QSize(20, 20));
    m_maximize->setToolTip(QStringLiteral("Maximizar"));
    // The state holds the maximized flag, so the toggle flips it there first and applySize then
    // reads it back.
    connect(m_maximize, &QToolButton::clicked, this, [this] {
        m_state->toggleMaximized();
        applySize();
    });
    titleRow->addWidget(m_maximize);
    layout->addLayout(titleRow);

    auto* toolRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Buscar no XML"));
    m_search->setClearButtonEnabled(true);
    toolRow->addWidget(m_search, 1);
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);
    const char* modeLabels[] = {"Estrutura", "Itens", "Totalizadores", "XML bruto"};
    // Button ids 0 to 3 double as Mode values: setChecked compares them with mode(), idClicked
    // casts them back and modeButton looks them up. The label order must therefore follow the Mode
    // enumeration.
    for (int mode = 0; mode < 4; ++mode) {
        auto* button = new QPushButton(QString::fromLatin1(modeLabels[mode]), this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setChecked(mode == m_state->mode());
        m_modes->addButton(button, mode);
        toolRow->addWidget(button);
    }
    layout->addLayout(toolRow);

    // The red bar appears only when the state reports the document as unauthorized, and sits
    // between the toolbar and the content.
    if (state->unauthorized()) {
        auto* bar = new QFrame(this);
        bar->setObjectName(QStringLiteral("legacyXmlUnauthorizedBar"));
        bar->setStyleSheet(
            QStringLiteral("QFrame#legacyXmlUnauthorizedBar { background: #c5161d; }"
                           "QLabel { color: white; font-weight: bold; }"));
        auto* barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(8, 8, 8, 8);
        barRow->addWidget(glyphLabel(MaterialIcon::Warning, 18, bar));
        auto* barText = new QLabel(QString::fromLatin1(LegacyXmlViewState::kUnauthorizedText), bar);
        barText->setTextFormat(Qt::PlainText);
        barText->setWordWrap(true);
        barRow->addWidget(barText, 1);
        layout->addWidget(bar);
    }

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("legacyXmlContent"));
    // Set on the outer stack so the dark rules reach every page and nested stack inside it.
    m_stack->setStyleSheet(
        kDarkContent + darkPanelScrollBarRules(QColor(0xFF0B1220), QColor(0xFF374151), QColor(0xFF4B5563)));

    // Shown by applyMode in place of every mode except Raw when the state has a parse error.
    m_parseFailure = centredText(state->parseFailureText(), m_stack);
    m_stack->addWidget(m_parseFailure);

    // Tag tree.
    m_treeStack = new QStackedWidget(m_stack);
    m_tree = new QListView(m_treeStack);
    m_tree->setUniformItemSizes(true);
    m_tree->setFont(mono);
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setStyleSheet(QStringLiteral("QListView::item{height:28px;}"));
    m_treeModel = new LegacyXmlTreeModel(state, m_tree);
    m_tree->setModel(m_treeModel);
    // Clicks on leaves do nothing; toggling a parent re-reads the visible nodes and switches to
    // the empty page when none remain.
    connect(m_tree, &QListView::clicked, this, [this](const QModelIndex& index) {
        const int node = index.data(Qt::UserRole).toInt();
        if (!m_state->nodes()[static_cast<size_t>(node)].hasChildren)
            return;
        m_state->toggleExpanded(node);
        m_treeModel->refresh();
        // Page 0 is the list, page 1 the empty text; applyQuery makes the same choice.
        m_treeStack->setCurrentIndex(m_treeModel->rowCount() > 0 ? 0 : 1);
    });
    m_treeStack->addWidget(m_tree);
    m_treeStack->addWidget(centredText(QStringLiteral("Nenhuma tag encontrada."), m_treeStack));
    m_stack->addWidget(m_treeStack);

    // Items.
    m_itemsStack = new QStackedWidget(m_stack);
    // Nine columns, filled below in the same order as the ItemRow fields.
    m_itemsModel = new QStandardItemModel(0, 9, this);
    m_itemsModel->setHorizontalHeaderLabels(
        {QStringLiteral("Item"), QStringLiteral("Codigo"), QStringLiteral("Produto"), QStringLiteral("NCM"),
         QStringLiteral("CFOP"), QStringLiteral("UN"), QStringLiteral("Qtd."), QStringLiteral("Unit."),
         QStringLiteral("Total")});
    // Rows are appended in state order, so row i is item i; applyQuery relies on this when it
    // hides rows by item index.
    for (const LegacyXmlView::ItemRow& item : state->items()) {
        QList<QStandardItem*> cells;
        for (const QString* text : {&item.number, &item.code, &item.description, &item.ncm, &item.cfop,
                                    &item.unit, &item.quantity, &item.unitValue, &item.total}) {
            auto* cell = new QStandardItem(*text);
            cell->setEditable(false);
            cells << cell;
        }
        m_itemsModel->appendRow(cells);
    }
    m_items = new QTableView(m_itemsStack);
    m_items->setModel(m_itemsModel);
    m_items->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_items->verticalHeader()->hide();
    // Only the Produto column gets a set width, for long descriptions.
    m_items->setColumnWidth(2, 300);
    m_itemsStack->addWidget(m_items);
    m_itemsStack->addWidget(centredText(QStringLiteral("Nenhum item encontrado no XML."), m_itemsStack));
    m_stack->addWidget(m_itemsStack);

    // Total cards.
    m_totalsStack = new QStackedWidget(m_stack);
    auto* scroller = new QScrollArea(m_totalsStack);
    scroller->setWidgetResizable(true);
    auto* cardsHost = new QWidget(scroller);
    cardsHost->setObjectName(QStringLiteral("legacyXmlCards"));
    // The flow layout wraps the cards onto new lines as the width changes.
    auto* flow = new FlowLayout(10, 10, cardsHost);
    for (const LegacyXmlView::TotalRow& total : state->totals()) {
        auto* card = new QFrame(cardsHost);
        card->setObjectName(QStringLiteral("legacyXmlTotalCard"));
        card->setMaximumSize(210, 86);
        card->setMinimumWidth(160);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(10, 6, 10, 6);
        cardLayout->setSpacing(2);
        // kind 0 is the label, 1 the value in a larger bold font, 2 the tag name in a smaller mono
        // font.
        for (const auto& [text, kind] :
             {std::pair{total.label, 0}, std::pair{total.value, 1}, std::pair{u'<' + total.tag + u'>', 2}}) {
            auto* label = new QLabel(text, card);
            label->setTextFormat(Qt::PlainText);
            // The theme's fonts are sized in pixels: scaled, never by point size.
            QFont font = kind == 2 ? mono : label->font();
            if (kind == 1) {
                font = ThemeStyle::enlarged(font, 1.3);
                font.setBold(true);
                label->setObjectName(QStringLiteral("legacyXmlTotalValue"));
            }
            if (kind == 2) {
                // The tag font is 80% of the label's pixel size, with a floor of 10 px: 13 px
                // gives qRound(10.4) = 10, and 16 px gives 13.
                font.setPixelSize(std::max(10, qRound(QFontInfo(label->font()).pixelSize() * 0.8)));
                label->setObjectName(QStringLiteral("legacyXmlTotalTag"));
            }
            label->setFont(font);
            cardLayout->addWidget(label);
        }
        // Stored so shownTotalLabels can report cards without reading their child labels.
        card->setProperty("totalLabel", total.label);
        flow->addWidget(card);
        // m_cards[i] is total i; applyQuery hides cards by the indexes from visibleTotals.
        m_cards << card;
    }
    scroller->setWidget(cardsHost);
    m_totalsStack->addWidget(scroller);
    m_totalsStack->addWidget(
        centredText(QStringLiteral("Nenhum totalizador encontrado no XML."), m_totalsStack));
    // The page is chosen once, from the full list of totals; a query only hides cards.
    m_totalsStack->setCurrentIndex(state->totals().empty() ? 1 : 0);
    m_stack->addWidget(m_totalsStack);

    // Raw text, filled once.
    m_raw = new QPlainTextEdit(m_stack);
    m_raw->setReadOnly(true);
    m_raw->setFont(mono);
    m_raw->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The raw text is set once and is not filtered by the search.
    m_raw->setPlainText(state->rawText());
    m_stack->addWidget(m_raw);

    layout->addWidget(m_stack, 1);

    auto* bottom = new QHBoxLayout;
    m_notice = new QLabel(this);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->hide();
    bottom->addWidget(m_notice, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(QStringLiteral("Copiar XML"), QDialogButtonBox::ActionRole);
    // Neither button auto-defaults, so neither becomes the dialog's default button while typing in
    // the search box.
    copy->setAutoDefault(false);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, &LegacyXmlDialog::copyXml);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    connect(m_search, &QLineEdit::textChanged, this, &LegacyXmlDialog::applyQuery);
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int mode) {
        m_state->setMode(static_cast<LegacyXmlViewState::Mode>(mode));
        applyMode();
    });
    // The initial sync, in the order query, mode, size, so the first frame shows the state's mode
    // with nothing filtered.
    applyQuery(QString());
    applyMode();
    applySize();
    m_search->setFocus();
}

LegacyXmlDialog::~LegacyXmlDialog() = default;

QAbstractButton* LegacyXmlDialog::modeButton(LegacyXmlViewState::Mode mode) const {
    return m_modes->button(mode);
}

// Descends one level into a nested stack, so callers get the list, table, scroller or empty text
// actually on screen.
QWidget* LegacyXmlDialog::currentContent() const {
    QWidget* page = m_stack->currentWidget();
    if (auto* inner = qobject_cast<QStackedWidget*>(page))
        return inner->currentWidget();
    return page;
}

QStringList LegacyXmlDialog::shownTotalLabels() const {
    QStringList labels;
    for (QWidget* card : m_cards)
        if (!card->isHidden())
            labels << card->property("totalLabel").toString();
    return labels;
}

// Reads each line through the model's display role, the same text the view paints.
QStringList LegacyXmlDialog::shownTreeLines() const {
    QStringList lines;
    for (int row = 0; row < m_treeModel->rowCount(); ++row)
        lines << m_treeModel->index(row).data().toString();
    return lines;
}

// The tree is rebuilt from the state, while item rows and total cards are only hidden or shown.
void LegacyXmlDialog::applyQuery(const QString& text) {
    m_state->setQuery(text);
    m_treeModel->refresh();
    m_treeStack->setCurrentIndex(m_treeModel->rowCount() > 0 ? 0 : 1);

    const std::vector<int> items = m_state->visibleItems();
    // Flags indexed by item: with 5 items and visible items {0, 3}, rows 1, 2 and 4 are hidden.
    std::vector<char> itemShown(m_state->items().size(), 0);
    for (const int i : items)
        itemShown[static_cast<size_t>(i)] = 1;
    for (int row = 0; row < m_itemsModel->rowCount(); ++row)
        m_items->setRowHidden(row, !itemShown[static_cast<size_t>(row)]);
    // The empty page appears when the query matches no item.
    m_itemsStack->setCurrentIndex(items.empty() ? 1 : 0);

    std::vector<char> totalShown(m_cards.size(), 0);
    for (const int i : m_state->visibleTotals())
        totalShown[static_cast<size_t>(i)] = 1;
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setHidden(!totalShown[static_cast<size_t>(i)]);
}

void LegacyXmlDialog::applyMode() {
    const auto mode = m_state->mode();
    // With a parse error every mode but Raw shows the failure text; the raw text is still
    // readable.
    if (!m_state->parseError().isEmpty() && mode != LegacyXmlViewState::Raw) {
        m_stack->setCurrentWidget(m_parseFailure);
        return;
    }
    switch (mode) {
        case LegacyXmlViewState::Items:
            m_stack->setCurrentWidget(m_itemsStack);
            break;
        case LegacyXmlViewState::Totals:
            m_stack->setCurrentWidget(m_totalsStack);
            break;
        case LegacyXmlViewState::Raw:
            m_stack->setCurrentWidget(m_raw);
            break;
        case LegacyXmlViewState::Structure:
            m_stack->setCurrentWidget(m_treeStack);
            break;
    }
}

void LegacyXmlDialog::applySize() {
    const QRect area = DialogFit::availableArea(parentWidget() ? parentWidget() : this);
    const bool big = m_state->maximized();
    // Both sizes are clamped to fixed ranges: a 1366 × 768 area gives 1220 × 588 normally (1246 is
    // capped at 1220) and 1286 × 618 maximized.
    const int width = std::clamp(area.width() - (big ? 80 : 120), 900, big ? 1800 : 1220);
    const int height = std::clamp(area.height() - (big ? 150 : 180), big ? 580 : 560, big ? 980 : 760);
    resize(width, height);
    m_maximize->setToolTip(big ? QStringLiteral("Restaurar") : QStringLiteral("Maximizar"));
    m_maximize->setIcon(MaterialIcons::icon(big ? MaterialIcon::FullscreenExit : MaterialIcon::Fullscreen));
}

void LegacyXmlDialog::copyXml() {
    // Copies the state's XML text, not the indented text of the raw page.
    QGuiApplication::clipboard()->setText(m_state->xml());
    m_notice->setText(QStringLiteral("XML copiado."));
    m_notice->show();
    QPointer<QLabel> notice(m_notice);
    // Timed with `this` as context, so the timer is dropped when the dialog goes; the QPointer
    // also checks that the label still exists after 4 seconds.
    QTimer::singleShot(4000, this, [notice] {
        if (notice)
            notice->hide();
    });
}
