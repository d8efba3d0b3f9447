/*
 * Builds the modal error-details dialog from a prepared ErrorDetailsContent. It shows the error
 * text in a framed box, then, when the error names items, a reference line, an optional notice and
 * one red-bordered card per item. After that come chips for documents with the same failure and
 * one button per entry in the content's button list. Each helper in the anonymous namespace builds
 * one widget for the caller's layout and themes it through palette-driven stylesheets. A button
 * click stores its action in m_answer before accept, which is how the caller learns the choice;
 * the query methods read the built widgets back by object name, accessible name or button text.
 */
#include "screens/notes_screen/diagnostics/error_details_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/notes_screen/document_actions.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/dialog_enter_key.h"
#include "widgets/tool_tips/delayed_tool_tip.h"

namespace {

using ErrorDiagnostics::ErrorDialogAction;
using FiscalXml::XmlFieldInfo;
using FiscalXml::XmlItemInfo;

// Cap on tiles per product or tax group; with four columns that is at most eight rows per group.
constexpr int kMaxSectionTiles = 32;
constexpr int kTileColumns = 4;
// Chips per row in the similar-documents box; column 6, past the last chip column, takes the spare
// width.
constexpr int kChipColumns = 6;

// Turns a literal ARGB constant into a #rrggbb name for a stylesheet; name() drops the alpha byte.
QString rgb(QRgb value) {
    return QColor::fromRgba(value).name();
}

// Plain text keeps an error message containing '<' or '&' from being read as rich text, and
// wrapping keeps long messages within the available width.
QLabel* plainLabel(const QString& text, QWidget* parent, bool selectable = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Always selectable, so titles and values can be copied; a pixelSize of 0 or less keeps the
// inherited size.
QLabel* boldLabel(const QString& text, QWidget* parent, int pixelSize = 0) {
    QLabel* label = plainLabel(text, parent, true);
    QFont font = label->font();
    font.setBold(true);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

// A framed box in the palette's border colour.
QFrame* borderedBox(QWidget* parent, const QString& name) {
    auto* box = new QFrame(parent);
    // The object name scopes the QFrame#name selector to this box alone; QLabel derives from
    // QFrame, so an unscoped QFrame rule would also frame every label inside.
    box->setObjectName(name);
    ThemeStyle::setThemedStyleSheet(box, [name](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px; background: %3; }")
            .arg(name, palette.border.name(), palette.surface.name());
    });
    return box;
}

// One value tile: the label on one line, cut with an ellipsis, over the value (bold, at most
// two lines, "-" when blank).
QWidget* errorItemField(const QString& label, const QString& value, QWidget* parent) {
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("errorItemField"));
    tile->setMinimumWidth(94);
    tile->setMaximumWidth(230);
    // tileLabels() reads this full label back, since the visible one may be cut.
    tile->setAccessibleName(label);
    ThemeStyle::setThemedStyleSheet(tile, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral(
                   "QFrame#errorItemField { border: 1px solid %1; border-radius: 6px; background: %2; }")
            .arg(palette.border.name(), palette.surfaceMuted.name());
    });
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    auto* name = new QLabel(tile);
    name->setTextFormat(Qt::PlainText);
    QFont small = name->font();
    small.setPixelSize(10);
    name->setFont(small);
    // 214 px is the tile's 230 px maximum width minus its 8 px left and right margins, so the cut
    // label fits the widest tile; the tooltip keeps the full text.
    name->setText(QFontMetrics(small).elidedText(label, Qt::ElideRight, 214));
    name->setToolTip(label);
    ThemeStyle::setThemedStyleSheet(name, [](const OvrinPradelsoPalette& palette) {
        // The light muted grey reaches only 4.48:1 on the tile's muted surface.
        const QColor ink =
            isDark(palette) ? palette.textMuted : lerpColour(palette.textMuted, palette.text, 0.2);
        return QStringLiteral("color: %1; border: none;").arg(ink.name());
    });
    // A blank or whitespace-only value shows as "-", while a non-blank one is shown untrimmed.
    const QString shown = value.trimmed().isEmpty() ? QStringLiteral("-") : value;
    QLabel* text = boldLabel(shown, tile);
    text->setObjectName(QStringLiteral("fieldValue"));
    text->setStyleSheet(QStringLiteral("border: none;"));
    // Two lines at most: a third starts below the bottom edge.
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // For a line spacing of 16 px the cap is 32 px.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2);
    column->addWidget(name);
    column->addWidget(text);
    return tile;
}

void addTiles(QGridLayout* grid, const QList<std::pair<QString, QString>>& tiles, QWidget* parent) {
    // Tiles fill row by row: tile i goes to row i / 4, column i % 4, so the eighth tile (i = 7)
    // lands at row 1, column 3.
    for (int i = 0; i < tiles.size(); ++i)
        grid->addWidget(errorItemField(tiles[i].first, tiles[i].second, parent), i / kTileColumns,
                        i % kTileColumns);
    // Equal columns, so that a short group keeps to the left instead of spreading out.
    for (int column = 0; column < kTileColumns; ++column)
        grid->setColumnStretch(column, 1);
}

// A titled group of an item's fields: the first 32 as tiles, or a note when there are none.
QWidget* errorItemSection(const QString& title, const FiscalXml::XmlFields& fields, QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(6);
    column->addWidget(boldLabel(title, section, 12));
    // An empty group still shows its title, with a note instead of an empty grid.
    if (fields.empty()) {
        column->addWidget(plainLabel(QStringLiteral("Sem dados neste grupo."), section));
        return section;
    }
    QList<std::pair<QString, QString>> tiles;
    // Fields past the 32nd are not shown; the rest keep their XML order.
    for (size_t i = 0; i < fields.size() && i < kMaxSectionTiles; ++i)
        tiles.append({fields[i].label, fields[i].value});
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    addTiles(grid, tiles, section);
    column->addLayout(grid);
    return section;
}

QWidget* errorItemCard(const XmlItemInfo& item, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("errorItemCard"));
    ThemeStyle::setThemedStyleSheet(card, [](const OvrinPradelsoPalette& palette) {
        // The border red is fixed per light or dark palette instead of being taken from the
        // palette's colours.
        return QStringLiteral("QFrame#errorItemCard { border: 1px solid %1; border-radius: 8px; }")
            .arg(rgb(isDark(palette) ? 0xFFFF6B72 : 0xFFE11D2E));
    });
    auto* column = new QVBoxLayout(card);
    // The 1 px inset keeps the header's fill inside the rounded border; the body adds its own 10
    // px side margins.
    column->setContentsMargins(1, 1, 1, 10);
    column->setSpacing(8);
    // A blank description reads "Produto sem descricao" in the header.
    const QString description =
        ErrorDiagnostics::ifEmpty(item.description, QStringLiteral("Produto sem descricao"));
    QLabel* header =
        boldLabel(QStringLiteral("Item ") + item.number + QStringLiteral(" - ") + description, card);
    header->setObjectName(QStringLiteral("errorItemHeader"));
    ThemeStyle::setThemedStyleSheet(header, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("QLabel#errorItemHeader { background: %1; padding: 8px 10px; border: none; }")
            .arg(rgb(isDark(palette) ? 0xFF2A1013 : 0xFFFFF1F2));
    });
    column->addWidget(header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 0);
    body->setSpacing(8);
    QList<std::pair<QString, QString>> values{
        {QStringLiteral("Codigo"), item.code},      {QStringLiteral("NCM"), item.ncm},
        {QStringLiteral("CFOP"), item.cfop},        {QStringLiteral("UN"), item.unit},
        {QStringLiteral("Qtd."), item.quantity},    {QStringLiteral("Unit."), item.unitValue},
        {QStringLiteral("Total"), item.totalValue},
    };
    // The seven fixed tiles fill row 0 and three cells of row 1, and a discount adds an eighth. A
    // discount written exactly as "R$ 0,00" is hidden like an empty one.
    if (!item.discount.isEmpty() && item.discount != QLatin1String("R$ 0,00"))
        values.append({QStringLiteral("Desc."), item.discount});
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    addTiles(grid, values, card);
    body->addLayout(grid);
    body->addWidget(errorItemSection(QStringLiteral("Produto"), item.productFields, card));
    body->addWidget(errorItemSection(QStringLiteral("Impostos"), item.taxFields, card));
    column->addLayout(body);
    return card;
}

// A small red pill; the tooltip only when given.
QLabel* similarTextChip(const QString& text, const QString& tooltip, QWidget* parent) {
    auto* chip = new QLabel(text, parent);
    chip->setObjectName(QStringLiteral("similarChip"));
    chip->setTextFormat(Qt::PlainText);
    QFont font = chip->font();
    font.setBold(true);
    font.setPixelSize(11);
    chip->setFont(font);
    // A blank tooltip leaves the chip with no tooltip at all, which is what the "+N" overflow chip
    // receives.
    if (!tooltip.trimmed().isEmpty()) {
        chip->setToolTip(tooltip);
        // The row's error text after the pointer rests for 350 ms.
        new tax_review::DelayedToolTip(chip, 350, [tooltip](const QPoint&) { return tooltip; });
    }
    ThemeStyle::setThemedStyleSheet(chip, [](const OvrinPradelsoPalette& palette) {
        const bool dark = isDark(palette);
        return QStringLiteral(
                   "QLabel#similarChip { background: %1; border: 1px solid %2; color: %2; "
                   "border-radius: 10px; padding: 2px 8px; }")
            .arg(rgb(dark ? 0xFF2A1013 : 0xFFFFF1F2),
                 dark ? rgb(0xFFFF6B72) : errorTextColour(palette).name());
    });
    return chip;
}

QWidget* similarDocumentsBox(const QList<FiscalDocumentRow>& similar, QWidget* parent) {
    QFrame* box = borderedBox(parent, QStringLiteral("similarBox"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    column->addWidget(boldLabel(
        QStringLiteral("Mesma rejeicao e mesmo produto no filtro atual: %1 nota(s)").arg(similar.size()),
        box));
    QLabel* note = plainLabel(
        QStringLiteral(
            "A comparacao usa o produto fiscal do item apontado no XML, nao apenas o numero do item."),
        box);
    note->setStyleSheet(QStringLiteral("border: none;"));
    column->addWidget(note);
    auto* chips = new QGridLayout;
    chips->setSpacing(6);
    // texts holds one chip per row, up to 18, then a single "+N nota(s)" chip.
    const QStringList texts = ErrorDiagnostics::similarChipTexts(similar);
    for (int i = 0; i < texts.size(); ++i) {
        // Only the first kMaxSimilarChips indexes match a row. With 20 similar rows, texts has 19
        // entries and index 18 is the "+2 nota(s)" chip, so that chip gets no tooltip rather than
        // similar[18]'s error.
        const QString tooltip =
            i < ErrorDiagnostics::kMaxSimilarChips ? DocumentRules::documentErrorText(similar[i]) : QString();
        chips->addWidget(similarTextChip(texts[i], tooltip, box), i / kChipColumns, i % kChipColumns);
    }
    // Stretch on the empty seventh column takes the spare width, keeping chips packed at the left.
    chips->setColumnStretch(kChipColumns, 1);
    column->addLayout(chips);
    return box;
}

}  // namespace

// content is taken by value and not stored; only the widgets and buttons built from it remain.
ErrorDetailsDialog::ErrorDetailsDialog(ErrorDiagnostics::ErrorDetailsContent content, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(content.title);
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 12);
    outer->setSpacing(12);
    QLabel* title = boldLabel(content.title, this, 18);
    outer->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A fixed 900 x 560 viewport keeps the dialog one size, so long content scrolls instead of
    // growing it.
    scroll->setFixedSize(900, 560);
    // m_content gets the scroll area as parent and is handed over by setWidget once filled; the
    // query methods search it afterwards.
    m_content = new QWidget(scroll);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);

    QFrame* errorBox = borderedBox(m_content, QStringLiteral("errorTextBox"));
    auto* errorLayout = new QVBoxLayout(errorBox);
    errorLayout->setContentsMargins(12, 10, 12, 10);
    QLabel* errorText = plainLabel(content.message, errorBox, true);
    errorText->setObjectName(QStringLiteral("errorText"));
    errorText->setStyleSheet(QStringLiteral("border: none;"));
    errorLayout->addWidget(errorText);
    column->addWidget(errorBox);

    const ErrorDiagnostics::DocumentErrorItemContext& context = content.itemContext;
    // Item parts appear only when the error text named item numbers; otherwise the error box is
    // followed directly by the similar documents.
    if (context.hasItemReference()) {
        column->addWidget(boldLabel(ErrorDiagnostics::itemReferenceLine(context.itemNumbers), m_content));
        if (!context.message.isEmpty()) {
            QLabel* notice = plainLabel(context.message, m_content, true);
            notice->setObjectName(QStringLiteral("itemNotice"));
            QFont font = notice->font();
            font.setPixelSize(12);
            notice->setFont(font);
            ThemeStyle::setThemedStyleSheet(notice, [](const OvrinPradelsoPalette& palette) {
                const bool dark = isDark(palette);
                return QStringLiteral(
                           "QLabel#itemNotice { background: %1; border: 1px solid %2; color: %3; "
                           "border-radius: 8px; padding: 8px 10px; }")
                    .arg(rgb(dark ? 0xFF3A2A0D : 0xFFFFF7D6), rgb(dark ? 0xFFF59E0B : 0xFFEAB308),
                         rgb(dark ? 0xFFFFE8A3 : 0xFF78350F));
            });
            // Kept for itemNotice(); stays null when there is no notice.
            m_notice = notice;
            column->addWidget(notice);
        }
        // Numbers were named but no item was found, or the XML failed to load; a framed note
        // stands in for the cards.
        if (context.items.empty()) {
            QFrame* empty = borderedBox(m_content, QStringLiteral("noItemBox"));
            auto* emptyLayout = new QVBoxLayout(empty);
            emptyLayout->setContentsMargins(12, 10, 12, 10);
            QLabel* text = plainLabel(QStringLiteral("Sem dados de item para exibir."), empty);
            text->setStyleSheet(QStringLiteral("border: none;"));
            emptyLayout->addWidget(text);
            column->addWidget(empty);
        }
        for (const XmlItemInfo& item : context.items)
            column->addWidget(errorItemCard(item, m_content));
    }
    // The list includes the row itself, so a single entry means no other document and no box.
    if (content.similarDocuments.size() > 1)
        column->addWidget(similarDocumentsBox(content.similarDocuments, m_content));
    // The final stretch holds the sections at the top when they are shorter than the viewport.
    column->addStretch(1);
    scroll->setWidget(m_content);
    outer->addWidget(scroll, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    QPushButton* ok = nullptr;
    for (const ErrorDiagnostics::ErrorDialogButton& entry : content.buttons) {
        auto* button = new QPushButton(entry.text, this);
        // With auto-default off, focusing a button does not make it the dialog's default button.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        const bool isOk = entry.action == ErrorDialogAction::ok;
        ThemeStyle::setButtonVariant(
            button, isOk ? ThemeStyle::ButtonVariant::Filled : ThemeStyle::ButtonVariant::Text);
        const ErrorDialogAction action = entry.action;
        // action is copied into each button's lambda. The click records it in m_answer before
        // accept; any other way of closing leaves m_answer empty.
        connect(button, &QPushButton::clicked, this, [this, action] {
            m_answer = action;
            accept();
        });
        if (isOk)
            ok = button;
        m_buttons.append(button);
        row->addWidget(button);
    }
    outer->addLayout(row);
    // ok is null when the content has no OK entry; it is passed on as is, and focus is then left
    // alone.
    keepEnterForAction(this, ok);
    if (ok)
        ok->setFocus();
}

// Returns the first button whose text matches exactly, or null when none does.
QPushButton* ErrorDetailsDialog::button(const QString& text) const {
    for (QPushButton* button : m_buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QStringList ErrorDetailsDialog::chipTexts() const {
    QStringList texts;
    // Searches all descendants of m_content by object name, so it finds only the similar-documents
    // chips.
    for (const QLabel* chip : m_content->findChildren<QLabel*>(QStringLiteral("similarChip")))
        texts << chip->text();
    return texts;
}

QStringList ErrorDetailsDialog::tileLabels() const {
    QStringList labels;
    // Returns the full labels from the accessible names, not the possibly cut texts on screen.
    for (const QWidget* tile : m_content->findChildren<QWidget*>(QStringLiteral("errorItemField")))
        labels << tile->accessibleName();
    return labels;
}
