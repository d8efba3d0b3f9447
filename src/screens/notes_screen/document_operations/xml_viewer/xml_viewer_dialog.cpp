/*
 * Builds and runs the modal viewer for one fiscal XML text. The constructor puts together a title
 * bar, a toolbar with the search field and four mode buttons, an optional red warning bar and a
 * body stack holding a parse-error page, a raw text page and a split page: the tree on the left,
 * and on the right a stack of the structure, items and totals panels. All view state lives in
 * `m_state`. Each user action first changes that state, then calls the refresh methods that redraw
 * from it. `m_applyingExpansion` stops tree signals raised by code from being written back into
 * the state, and `applySize` sizes the content so the whole dialog fits the screen.
 */
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_models.h"
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_widgets.h"
#include "widgets/dark_panel_scroll_bars.h"
#include "widgets/dialog_await.h"
#include "widgets/dialog_fit/dialog_fit.h"
#include "widgets/flow_layout.h"

using namespace FiscalXml;
using namespace XmlViewerLook;

namespace {

// The text of the red bar the constructor adds when `showUnauthorizedWarning` is set.
const QString warningText =
    QStringLiteral("NAO E UMA NOTA AUTORIZADA / VALIDA. XML sem protocolo de autorizacao SEFAZ.");

// Selects by object name, so the panel look applies to that one frame only. A `QFrame` type rule
// would also reach the `QLabel`s inside it, since labels are frames too.
QString panelStyle(const QString& objectName) {
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
        .arg(objectName, colorName(panel), colorName(border));
}

// Callers `static_cast` the returned frame's `layout()` to `QVBoxLayout` to add nested layouts or
// stretch factors. This depends on the layout always being the `QVBoxLayout` made here.
QFrame* darkPanel(const QString& objectName, int margin = 12) {
    auto* frame = new QFrame;
    frame->setObjectName(objectName);
    frame->setStyleSheet(panelStyle(objectName));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(8);
    return frame;
}

// `Qt::PlainText` keeps text taken from the XML, such as element names wrapped as "<name>", from
// being read as rich text markup.
QLabel* plainLabel(const QString& text, const QString& style = {}) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

// The detail block under an open item row: three sections of up to 42 tiles each.
class XmlItemDetails : public QWidget {
public:
    // `WA_StyledBackground` is needed so this plain `QWidget` paints the background its style
    // sheet gives it.
    explicit XmlItemDetails(const XmlItemInfo& item) {
        setObjectName(QStringLiteral("xmlItemDetails"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#xmlItemDetails { background: %1; }").arg(colorName(code)));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 12);
        layout->setSpacing(6);
        addSection(layout, QStringLiteral("Produto"), item.productFields);
        addSection(layout, QStringLiteral("Impostos"), item.taxFields);
        addSection(layout, QStringLiteral("Outros detalhes"), item.detailFields);
    }

    // The height is `heightForWidth` at the fixed 952-pixel width, so the detail row is given a
    // height that fits the wrapped tiles.
    QSize sizeHint() const override {
        const int width = XmlItemDetails::width;
        return {width, heightForWidth(width)};
    }
    static constexpr int width = 952;

private:
    // Writes a bold title, then either a muted "no data" line when the group is empty, or up to
    // the first 42 fields as tiles in a wrapping flow. With 50 fields, for example, tiles 0 to 41
    // are shown and the other 8 are left out.
    static void addSection(QVBoxLayout* layout, const QString& title, const XmlFields& fields) {
        layout->addWidget(
            plainLabel(title, QStringLiteral("color: %1; font-weight: bold;").arg(colorName(accent))));
        if (fields.empty()) {
            layout->addWidget(plainLabel(QStringLiteral("Sem dados neste grupo."),
                                         QStringLiteral("color: %1;").arg(colorName(muted))));
            return;
        }
        auto* holder = new QWidget;
        auto* flow = new FlowLayout(8, 8, holder);
        flow->setContentsMargins(0, 0, 0, 0);
        for (std::size_t i = 0; i < fields.size() && i < 42; ++i)
            flow->addWidget(xmlFieldTile(fields[i].label, fields[i].value));
        layout->addWidget(holder);
    }
};

// A card 190 pixels wide. Its value is elided to 190 - 24 = 166 pixels, which is the card width
// less its 12-pixel left and right margins, and the full value goes in the tooltip. `total.color`
// is read as ARGB and tints both the border and the value.
QWidget* totalCard(const XmlTotalInfo& total) {
    const QColor color = QColor::fromRgba(total.color);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("xmlTotalCard"));
    card->setFixedWidth(190);
    card->setStyleSheet(
        QStringLiteral("#xmlTotalCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(colorName(code), colorName(color)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    layout->addWidget(
        plainLabel(total.label, QStringLiteral("color: %1;").arg(colorName(XmlViewerLook::text))));
    auto* value = plainLabel(QString(), QStringLiteral("color: %1;").arg(colorName(color)));
    value->setObjectName(QStringLiteral("xmlTotalValue"));
    QFont font = value->font();
    font.setPixelSize(20);
    font.setBold(true);
    value->setFont(font);
    value->setText(QFontMetrics(font).elidedText(total.value, Qt::ElideRight, 190 - 24));
    value->setToolTip(total.value);
    layout->addWidget(value);
    // The key line appears only when the total carries a key, and is shown as "<key>" in
    // monospace.
    if (!total.key.isEmpty()) {
        auto* key = plainLabel(QStringLiteral("<%1>").arg(total.key),
                               QStringLiteral("color: %1;").arg(colorName(muted)));
        key->setFont(monospace(10));
        layout->addWidget(key);
    }
    return card;
}

}  // namespace

// When the parent is null, the default screen size comes from the dialog itself. The member order
// matters: `m_state` is built first because `buildParseError`, `buildTreePanel` and the other
// builders read it.
XmlViewerDialog::XmlViewerDialog(QString title, QString xml, bool showUnauthorizedWarning, QWidget* parent)
    : QDialog(parent), m_state(std::move(xml)), m_screenSize([this] {
          return DialogFit::availableArea(parentWidget() ? parentWidget() : this).size();
      }) {
    setModal(true);
    setWindowTitle(title);
    setObjectName(QStringLiteral("xmlViewerDialog"));
    // The arguments fill the placeholders in this order: background, text, panel, border, accent.
    // A checked mode button is drawn in the accent colour with background-coloured text.
    setStyleSheet(
        QStringLiteral(
            "#xmlViewerDialog { background: %1; }"
            "#xmlViewerDialog QLabel { color: %2; }"
            "#xmlViewerDialog QLineEdit { background: %3; color: %2; border: 1px solid %4; border-radius: "
            "6px;"
            " padding: 6px; }"
            "#xmlViewerDialog QLineEdit:focus { border-color: %5; }"
            "#xmlViewerDialog QToolButton, #xmlViewerDialog QPushButton { background: %3; color: %2;"
            " border: 1px solid %4; border-radius: 6px; padding: 6px 12px; }"
            "#xmlViewerDialog QToolButton:checked { background: %5; color: %1; border-color: %5; }"
            "#xmlViewerDialog QTreeView { background: %3; color: %2; border: none; }"
            "#xmlViewerDialog QHeaderView::section { background: %3; color: %2; border: none;"
            " border-bottom: 1px solid %4; padding: 6px; font-weight: bold; }"
            "#xmlViewerDialog QScrollArea { background: transparent; }"
            // A scroll area's viewport and page paint the light window colour otherwise.
            "#xmlViewerDialog QScrollArea > QWidget#qt_scrollarea_viewport,"
            " #xmlViewerDialog QScrollArea > QWidget#qt_scrollarea_viewport > QWidget"
            " { background: transparent; }")
            .arg(colorName(background), colorName(XmlViewerLook::text), colorName(panel), colorName(border),
                 colorName(accent)) +
        darkPanelScrollBarRules(code, border, muted));

    auto* layout = new QVBoxLayout(this);
    // With `SetFixedSize`, the dialog follows the layout's size hint. Because of that, the fixed
    // size `applySize` puts on `m_content` sets the dialog size, and the user cannot drag it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(buildTitleBar(title));

    // `m_content` holds everything between the title bar and the action row, and is the one part
    // `applySize` resizes.
    m_content = new QWidget;
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(10);
    contentLayout->addWidget(buildToolbar());
    if (showUnauthorizedWarning)
        contentLayout->addWidget(buildWarningBar());

    // The order the pages are added sets their indices, which `showMode` depends on: 0 is the
    // parse error, 1 is the raw text, 2 is the split page.
    m_body = new QStackedWidget;
    m_body->addWidget(buildParseError());
    m_rawXml = new XmlScrollableText(true, 11);
    m_rawXml->setObjectName(QStringLiteral("rawXmlText"));
    m_body->addWidget(m_rawXml);
    m_splitPage = new QWidget;
    auto* split = new QHBoxLayout(m_splitPage);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(10);
    // The tree panel is built before the items panel, so while it is being built `m_itemsModel` is
    // still null. The expansion guard keeps the current-changed handler from reaching it at that
    // time.
    QWidget* treePanel = buildTreePanel();
    treePanel->setFixedWidth(320);
    split->addWidget(treePanel);
    // Panel indices 0 structure, 1 items, 2 totals; `showMode` maps modes onto them.
    m_panels = new QStackedWidget;
    m_panels->addWidget(buildStructurePanel());
    m_panels->addWidget(buildItemsPanel());
    m_panels->addWidget(buildTotalsPanel());
    split->addWidget(m_panels, 1);
    m_body->addWidget(m_splitPage);
    contentLayout->addWidget(m_body, 1);
    layout->addWidget(m_content);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* copy = new QPushButton(QStringLiteral("Copiar XML"));
    copy->setObjectName(QStringLiteral("copyXmlButton"));
    // Neither button is auto-default, so pressing Enter in the search field does not copy the XML
    // or close the dialog.
    copy->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_state.xml()); });
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(copy);
    actions->addWidget(ok);
    layout->addLayout(actions);

    // These run last because each one needs widgets from all the builders above. `applySize` only
    // fixes the content size here: the dialog is not visible yet, so no re-fit happens.
    refreshStructure();
    refreshTreeCount();
    showMode();
    applySize();
}

XmlViewerDialog::~XmlViewerDialog() = default;

// The new source takes effect right away; the size is worked out again from it.
void XmlViewerDialog::setScreenSizeSource(std::function<QSize()> source) {
    m_screenSize = std::move(source);
    applySize();
}

void XmlViewerDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The focus goes to the search field on each show, so typing starts filtering at once.
    m_search->setFocus();
}

QWidget* XmlViewerDialog::buildTitleBar(const QString& title) {
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = plainLabel(QStringLiteral("</>"),
                            QStringLiteral("color: %1; font-weight: bold;").arg(colorName(accent)));
    icon->setFont(monospace(14, true));
    layout->addWidget(icon);
    auto* titleLabel = new ElidedLabel(title);
    titleLabel->setObjectName(QStringLiteral("xmlViewerTitle"));
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    QPalette titlePalette = titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, XmlViewerLook::text);
    titleLabel->setPalette(titlePalette);
    layout->addWidget(titleLabel, 1);
    m_maximizeButton = new QToolButton;
    m_maximizeButton->setObjectName(QStringLiteral("maximizeButton"));
    m_maximizeButton->setAutoRaise(true);
    // Flips the state first, so that `applySize` picks the matching icon, tooltip and content
    // size.
    connect(m_maximizeButton, &QToolButton::clicked, this, [this] {
        m_state.toggleMaximized();
        applySize();
    });
    layout->addWidget(m_maximizeButton);
    return bar;
}

QWidget* XmlViewerDialog::buildToolbar() {
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("xmlSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar no XML"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(QIcon::fromTheme(QStringLiteral("edit-find"),
                                         style()->standardIcon(QStyle::SP_FileDialogContentsView)),
                        QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, &XmlViewerDialog::searchChanged);
    layout->addWidget(m_search, 1);
    m_modes = new QButtonGroup(this);
    // The button ids are the mode values themselves, so `idClicked` hands the mode straight to the
    // state. A button's object name is "mode" followed by that value.
    const std::pair<const char*, int> modes[] = {{"Estrutura", XmlViewerState::Structure},
                                                 {"Itens", XmlViewerState::Items},
                                                 {"Totalizadores", XmlViewerState::Totals},
                                                 {"XML", XmlViewerState::RawXml}};
    for (const auto& [label, mode] : modes) {
        auto* button = new QToolButton;
        button->setText(QString::fromLatin1(label));
        button->setObjectName(QStringLiteral("mode%1").arg(mode));
        button->setCheckable(true);
        m_modes->addButton(button, mode);
        layout->addWidget(button);
    }
    // `idClicked` fires only for user clicks. `showMode` checks the matching button itself for
    // modes set in code.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int mode) {
        m_state.setMode(mode);
        showMode();
    });
    return bar;
}

QWidget* XmlViewerDialog::buildWarningBar() {
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("unauthorizedWarningBar"));
    // The warning colours are fixed here and do not come from the viewer's palette.
    bar->setStyleSheet(
        QStringLiteral("#unauthorizedWarningBar { background: #7f1d1d; border: 1px solid #fca5a5;"
                       " border-radius: 8px; }"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20));
    icon->setStyleSheet(QStringLiteral("border: none;"));
    layout->addWidget(icon);
    auto* text = plainLabel(warningText, QStringLiteral("color: #ffffff; font-weight: bold; border: none;"));
    text->setObjectName(QStringLiteral("unauthorizedWarningText"));
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return bar;
}

QWidget* XmlViewerDialog::buildTreePanel() {
    QFrame* frame = darkPanel(QStringLiteral("xmlTreePanel"), 8);
    auto* header = new QHBoxLayout;
    header->addWidget(
        plainLabel(QStringLiteral("Navegacao"), QStringLiteral("font-weight: bold; border: none;")));
    header->addStretch(1);
    m_treeCount = plainLabel(QString(), QStringLiteral("color: %1; border: none;").arg(colorName(muted)));
    m_treeCount->setObjectName(QStringLiteral("treeCount"));
    header->addWidget(m_treeCount);
    static_cast<QVBoxLayout*>(frame->layout())->addLayout(header);

    // The model reads nodes, the query and the expansion straight from `m_state`, so
    // `searchChanged` must `reload` it after the query changes.
    m_treeModel = new XmlTreeModel(m_state, this);
    m_tree = new XmlTreeView;
    m_tree->setObjectName(QStringLiteral("xmlTree"));
    m_tree->setModel(m_treeModel);
    // Only expansions made by the user are written to the state. While `applyTreeExpansion` runs
    // `expandAll` under a search, the guard keeps the remembered set intact, so clearing the
    // search restores it.
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (m_applyingExpansion)
            return;
        m_state.setTreeNodeExpanded(XmlTreeModel::nodeIndexOf(index), true);
        refreshTreeCount();
    });
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (m_applyingExpansion)
            return;
        m_state.setTreeNodeExpanded(XmlTreeModel::nodeIndexOf(index), false);
        refreshTreeCount();
    });
    // A new current node drives the structure panel and the items' look. An invalid current, for
    // example after `clearCurrentIndex`, is ignored and the selection in the state is kept.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (m_applyingExpansion || !current.isValid())
                    return;
                m_state.selectNode(XmlTreeModel::nodeIndexOf(current));
                refreshStructure();
                m_itemsModel->refreshLook();
            });
    // Page 0 is the tree; page 1 is the "nothing found" label, picked by `applyTreeExpansion` when
    // the filtered model has no rows.
    m_treeStack = new QStackedWidget;
    m_treeStack->addWidget(m_tree);
    auto* nothing = plainLabel(QStringLiteral("Nada encontrado."),
                               QStringLiteral("color: %1; border: none;").arg(colorName(muted)));
    nothing->setObjectName(QStringLiteral("treeNothingFound"));
    nothing->setAlignment(Qt::AlignCenter);
    m_treeStack->addWidget(nothing);
    frame->layout()->addWidget(m_treeStack);
    // Called here, before `m_itemsModel` exists. The guard flag it sets makes the current-changed
    // handler return before it calls `refreshLook`.
    applyTreeExpansion();
    return frame;
}

QWidget* XmlViewerDialog::buildStructurePanel() {
    // Page 0 is the "no structure" message and page 1 is the panel; `refreshStructure` switches
    // between them depending on whether the state has a node.
    m_structureStack = new QStackedWidget;
    m_structureStack->setObjectName(QStringLiteral("structurePanel"));
    m_structureStack->addWidget(emptyXmlPanel(QStringLiteral("XML sem estrutura para exibir.")));

    QFrame* frame = darkPanel(QStringLiteral("xmlStructurePanel"));
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    // A 5x40 strip tinted with the node's colour. It needs `WA_StyledBackground` to paint that
    // colour.
    m_structureColorBar = new QWidget;
    m_structureColorBar->setFixedSize(5, 40);
    m_structureColorBar->setAttribute(Qt::WA_StyledBackground);
    header->addWidget(m_structureColorBar);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_structureName = plainLabel(QString(), QStringLiteral("border: none;"));
    m_structureName->setObjectName(QStringLiteral("structureName"));
    m_structureName->setFont(monospace(15, true));
    m_structurePath = plainLabel(QString(), QStringLiteral("color: %1; border: none;").arg(colorName(muted)));
    m_structurePath->setObjectName(QStringLiteral("structurePath"));
    m_structurePath->setFont(monospace(11));
    m_structurePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(m_structureName);
    names->addWidget(m_structurePath);
    header->addLayout(names, 1);
    // Holds a single chip for the node's group, deleted and made again on each `refreshStructure`.
    m_chipHolder = new QVBoxLayout;
    header->addLayout(m_chipHolder);
    static_cast<QVBoxLayout*>(frame->layout())->addLayout(header);

    // The fields area's height is set in `refreshStructure` to fit its tiles, up to a cap.
    m_fieldsArea = new QScrollArea;
    m_fieldsArea->setObjectName(QStringLiteral("structureFields"));
    m_fieldsArea->setWidgetResizable(true);
    m_fieldsArea->setFrameShape(QFrame::NoFrame);
    m_fieldsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame->layout()->addWidget(m_fieldsArea);
    frame->layout()->addWidget(
        plainLabel(QStringLiteral("Trecho XML"), QStringLiteral("font-weight: bold; border: none;")));
    m_snippet = new XmlScrollableText(false, 12);
    m_snippet->setObjectName(QStringLiteral("snippetText"));
    static_cast<QVBoxLayout*>(frame->layout())->addWidget(m_snippet, 1);
    m_structureStack->addWidget(frame);
    return m_structureStack;
}

QWidget* XmlViewerDialog::buildItemsPanel() {
    // Page 0 is the "no items" message and page 1 is the grid, picked by `refreshItems` from the
    // model's shown count.
    m_itemsStack = new QStackedWidget;
    m_itemsStack->setObjectName(QStringLiteral("itemsPanel"));
    m_itemsStack->addWidget(emptyXmlPanel(QStringLiteral("Nenhum item encontrado no XML.")));
    QFrame* frame = darkPanel(QStringLiteral("xmlItemsPanel"), 0);
    m_itemsModel = new XmlItemsModel(m_state, this);
    m_itemsView = new QTreeView;
    m_itemsView->setObjectName(QStringLiteral("xmlItems"));
    m_itemsView->setModel(m_itemsModel);
    m_itemsView->setItemDelegate(new XmlItemsDelegate(m_itemsView));
    // A flat grid: no branch marks, and the user cannot expand rows. Detail rows are opened and
    // closed only by `openItemDetails`, following the state.
    m_itemsView->setRootIsDecorated(false);
    m_itemsView->setIndentation(0);
    m_itemsView->setItemsExpandable(false);
    m_itemsView->setExpandsOnDoubleClick(false);
    m_itemsView->setSelectionMode(QAbstractItemView::NoSelection);
    m_itemsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_itemsView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_itemsView->header()->setStretchLastSection(false);
    m_itemsView->header()->setSectionsMovable(false);
    // Fixed-mode columns take their widths from the model's `columnWidths`, and scroll sideways
    // rather than stretch.
    m_itemsView->header()->setSectionResizeMode(QHeaderView::Fixed);
    for (int column = 0; column < XmlItemsModel::columns; ++column)
        m_itemsView->setColumnWidth(column, XmlItemsModel::columnWidths[column]);
    // Clicks on a detail block are ignored. `ItemPositionRole` gives the item's position in
    // `m_state.items()`, which differs from the row once a search hides items. After the tap,
    // details are reopened, the tree follows the state's selected node and the structure is
    // redrawn.
    connect(m_itemsView, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || XmlItemsModel::isDetailRow(index))
            return;
        m_state.tapItem(index.data(XmlItemsModel::ItemPositionRole).toInt());
        openItemDetails();
        selectTreeNode(m_state.selectedNodeIndex());
        refreshStructure();
    });
    // Like a click, but finishes with `showMode`, so the view follows whatever mode the state is
    // in after the double tap.
    connect(m_itemsView, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || XmlItemsModel::isDetailRow(index))
            return;
        m_state.doubleTapItem(index.data(XmlItemsModel::ItemPositionRole).toInt());
        selectTreeNode(m_state.selectedNodeIndex());
        refreshStructure();
        showMode();
    });
    frame->layout()->addWidget(m_itemsView);
    m_itemsStack->addWidget(frame);
    // Runs after `m_itemsView` has its model, because `openItemDetails` works on both.
    refreshItems();
    return m_itemsStack;
}

// Built once. The search does not filter totals, so this panel is never refreshed, and with no
// totals it is just the message panel.
QWidget* XmlViewerDialog::buildTotalsPanel() {
    if (m_state.totals().empty())
        return emptyXmlPanel(QStringLiteral("Nenhum totalizador encontrado no XML."));
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("totalsPanel"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("totalsCards"));
    auto* flow = new FlowLayout(10, 10, holder);
    for (const XmlTotalInfo& total : m_state.totals())
        flow->addWidget(totalCard(total));
    area->setWidget(holder);
    return area;
}

QWidget* XmlViewerDialog::buildParseError() {
    QFrame* frame = darkPanel(QStringLiteral("xmlParseErrorPanel"));
    frame->layout()->addWidget(plainLabel(QStringLiteral("Nao foi possivel montar a navegacao do XML."),
                                          QStringLiteral("font-weight: bold; border: none;")));
    // The error label is empty, and the received text is left blank, whenever the state has no
    // parse error; this page is only shown when it does.
    auto* error =
        plainLabel(m_state.parseError().value_or(QString()), QStringLiteral("color: #fca5a5; border: none;"));
    error->setObjectName(QStringLiteral("parseErrorText"));
    error->setWordWrap(true);
    error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    frame->layout()->addWidget(error);
    auto* received = new XmlScrollableText(true, 11);
    received->setObjectName(QStringLiteral("parseErrorXml"));
    if (m_state.parseError())
        received->setText(m_state.xml());
    static_cast<QVBoxLayout*>(frame->layout())->addWidget(received, 1);
    return frame;
}

// The content size comes from the state, then shrinks by any excess of the whole dialog over what
// `DialogFit` allows for the screen. Example: the content is 1200x700, the total hint is 1232x820
// and the largest allowed size is 1350x740. The excess is (-118, 80), clamped to (0, 80), so the
// content becomes 1200x620. It never drops below 320x240.
void XmlViewerDialog::applySize() {
    const bool maximized = m_state.maximized();
    m_maximizeButton->setToolTip(maximized ? QStringLiteral("Restaurar") : QStringLiteral("Maximizar"));
    m_maximizeButton->setIcon(
        style()->standardIcon(maximized ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton));
    const QSize screen = m_screenSize();
    QSize content = XmlViewerState::contentSize(maximized, screen);
    m_content->setFixedSize(content);
    // The title, tool and action rows come on top of the content: on a small screen the content
    // gives way, so that the dialog with its frame fits the work area and "OK" stays in sight.
    const QSize excess = layout()->totalSizeHint() - DialogFit::largestSize(QRect(QPoint(), screen));
    if (excess.width() > 0 || excess.height() > 0) {
        content -= excess.expandedTo(QSize(0, 0));
        m_content->setFixedSize(content.expandedTo(QSize(320, 240)));
    }
    // Before the first show, the fixed-size layout sizes the dialog by itself; only a dialog
    // already on screen needs adjusting and re-fitting.
    if (isVisible()) {
        adjustSize();
        // Centred again, and never larger than the screen.
        setAttribute(Qt::WA_Moved, false);
        DialogFit::fit(this);
    }
}

// The mode button is checked even when a parse error forces page 0. The raw text is filled only
// the first time raw mode is shown; after that the flag keeps it. Any other mode than Items or
// Totals shows the structure panel.
void XmlViewerDialog::showMode() {
    const int mode = m_state.mode();
    if (QAbstractButton* button = m_modes->button(mode))
        button->setChecked(true);
    if (m_state.parseError()) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (mode == XmlViewerState::RawXml) {
        if (!m_rawXmlFilled) {
            m_rawXml->setText(m_state.rawXmlText());
            m_rawXmlFilled = true;
        }
        m_body->setCurrentIndex(1);
        return;
    }
    m_body->setCurrentIndex(2);
    m_panels->setCurrentIndex(mode == XmlViewerState::Items ? 1 : mode == XmlViewerState::Totals ? 2 : 0);
}

// The order matters. The tree model reloads on the new query before expansion is applied to its
// new indexes, then the count and the items, with their open details, follow. Totals stay as they
// are.
void XmlViewerDialog::searchChanged(const QString& text) {
    m_state.setQuery(text);
    m_treeModel->reload();
    applyTreeExpansion();
    refreshTreeCount();
    refreshItems();
}

// With a query, every node is expanded so the matches show. Without one, only the remembered nodes
// that have children are expanded again. The current index goes back to the selected node if it is
// still in the filtered tree. The guard covers all of these tree changes.
void XmlViewerDialog::applyTreeExpansion() {
    m_applyingExpansion = true;
    if (!m_state.query().isEmpty()) {
        m_tree->expandAll();
    } else {
        for (const XmlNodeInfo& node : m_state.nodes()) {
            if (node.hasChildren && m_state.expandedNodes().contains(node.index))
                m_tree->setExpanded(m_treeModel->indexForNode(node.index), true);
        }
    }
    const QModelIndex selected = m_treeModel->indexForNode(m_state.selectedNodeIndex());
    if (selected.isValid())
        m_tree->setCurrentIndex(selected);
    m_applyingExpansion = false;
    m_treeStack->setCurrentIndex(m_treeModel->rowCount() == 0 ? 1 : 0);
}

// The count comes from the state's visible nodes, not from the model's top-level row count.
void XmlViewerDialog::refreshTreeCount() {
    m_treeCount->setText(QString::number(m_state.visibleTreeNodes().size()));
}

// The guard stops the current-changed handler from selecting the node in the state and redrawing
// the structure again. Callers do that redraw themselves right after this call.
void XmlViewerDialog::selectTreeNode(int nodeIndex) {
    const QModelIndex index = m_treeModel->indexForNode(nodeIndex);
    m_applyingExpansion = true;
    if (index.isValid())
        m_tree->setCurrentIndex(index);
    else
        m_tree->selectionModel()->clearCurrentIndex();
    m_applyingExpansion = false;
    m_itemsModel->refreshLook();
}

// A null node shows the "no structure" page. The old chip is taken out of the layout and deleted
// along with its layout item before the new one is added.
void XmlViewerDialog::refreshStructure() {
    const XmlNodeInfo* node = m_state.structureNode();
    m_structureStack->setCurrentIndex(node ? 1 : 0);
    if (!node)
        return;
    const QColor color = QColor::fromRgba(node->color);
    m_structureColorBar->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 2px;").arg(colorName(color)));
    m_structureName->setText(QStringLiteral("<%1>").arg(node->name));
    m_structurePath->setText(node->path);
    while (QLayoutItem* old = m_chipHolder->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    m_chipHolder->addWidget(xmlChip(node->group, color));

    if (node->fields.empty()) {
        m_fieldsArea->hide();
    } else {
        auto* holder = new QWidget;
        auto* flow = new FlowLayout(8, 8, holder);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const XmlFieldInfo& field : node->fields)
            flow->addWidget(xmlFieldTile(field.label, field.value));
        m_fieldsArea->setWidget(holder);  // deletes the previous tiles
        // The height is measured at a width of at least 400, because the viewport can be narrower
        // before it is laid out. It is capped at 190: a flow 120 high gets 122, while a flow 300
        // high gets 190 and scrolls.
        const int width = std::max(400, m_fieldsArea->viewport()->width());
        m_fieldsArea->setFixedHeight(std::min(190, flow->heightForWidth(width) + 2));
        m_fieldsArea->show();
    }
    // The snippet text is replaced only when a different node is shown. Redrawing the same node
    // leaves it as it is.
    if (m_snippetNodeIndex != node->index) {
        m_snippetNodeIndex = node->index;
        m_snippet->setText(node->xml());
    }
}

void XmlViewerDialog::refreshItems() {
    m_itemsModel->reload();
    m_itemsStack->setCurrentIndex(m_itemsModel->shownCount() == 0 ? 0 : 1);
    openItemDetails();
}

// Rows whose expanded state already matches the state are skipped, so their detail widgets are
// kept. To open a row, its first child (the detail row) is made to span all columns and an
// `XmlItemDetails` is placed in it. To close it, the widget is removed.
void XmlViewerDialog::openItemDetails() {
    for (int row = 0; row < m_itemsModel->shownCount(); ++row) {
        const XmlItemInfo& item =
            m_state.items().at(static_cast<std::size_t>(m_itemsModel->itemPositionAt(row)));
        const QModelIndex itemIndex = m_itemsModel->index(row, 0);
        const bool open = m_state.isItemExpanded(item);
        if (open == m_itemsView->isExpanded(itemIndex))
            continue;
        const QModelIndex detail = m_itemsModel->index(0, 0, itemIndex);
        if (open) {
            m_itemsView->setFirstColumnSpanned(0, itemIndex, true);
            m_itemsView->setIndexWidget(detail, new XmlItemDetails(item));
        } else {
            m_itemsView->setIndexWidget(detail, nullptr);
        }
        m_itemsView->setExpanded(itemIndex, open);
    }
    m_itemsModel->refreshLook();
}

// `WA_DeleteOnClose` makes the dialog free itself once closed, and the `QPointer` then turns null
// rather than dangling.
QCoro::Task<void> showXmlViewer(QWidget* parent, QString title, QString xml, bool showUnauthorizedWarning) {
    QPointer<XmlViewerDialog> dialog =
        new XmlViewerDialog(std::move(title), std::move(xml), showUnauthorizedWarning, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await awaitDialog(dialog.data());
}
