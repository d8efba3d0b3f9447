/*
 * Builds the modal bulk tax change dialog and its two helper widgets: a read-only preview table of
 * the selected products and the coloured note under the NCM field. The dialog keeps no form data
 * of its own. Each editor forwards user input to the BulkTaxDialogState member, and every
 * changed() from that state runs refresh(), which pushes the state back into the selects, the
 * clear check, the NCM note and the error label. Only the editor of the current action is visible.
 * On "Aplicar" the state either stores a refusal, shown by the next refresh, or returns the
 * change, which is kept before the dialog accepts; done() and the destructor close the state so no
 * lookup acts after the dialog.
 */
#include "screens/tax_review_screen/bulk_change/bulk_tax_dialog.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/text_rules.h"
#include "screens/tax_review_screen/tax_review_control_rules.h"
#include "screens/tax_review_screen/tax_review_controls.h"
#include "screens/tax_review_screen/tax_review_labels.h"
#include "theme/ovrin_pradelso_palette.h"
#include "widgets/flow_layout.h"
#include "widgets/grid_cells/grid_cells.h"
#include "widgets/wrapped_text_lines.h"

namespace tax_review {

namespace {

// Fixed box height. After the 28 px header, the 1 px layout margins and the frame, it leaves room
// for about five 28 px rows; further rows scroll vertically.
constexpr int kPreviewHeight = 172;
constexpr int kPreviewRowHeight = 28;
// Width of the NCM column and of its note; the note's text width in setNotice is derived from it,
// so the two must change together.
constexpr int kNoticeWidth = 360;
// Background of odd-indexed preview rows when the palette is not dark; a dark palette uses its
// muted surface instead.
const QColor kOddTint(0xF6, 0xF8, 0xFA);
const QColor kErrorRed(0xB4, 0x23, 0x18);

// One validator shared by every digits-only field for the program's lifetime. The pattern accepts
// ASCII digits and also the empty string, so a field can be emptied.
const QValidator* digitsValidator() {
    static const QRegularExpressionValidator validator(QRegularExpression(QStringLiteral("[0-9]*")));
    return &validator;
}

// Two fixed entries head the list. -1 means nothing chosen and is refused by collectFields, which
// rejects any negative id. 0 passes that check and is sent as the id to clear the profile. Real
// profiles follow with their own ids.
QList<SelectEntry> profileEntries(const QList<TaxReviewProfile>& profiles) {
    QList<SelectEntry> entries = {{qlonglong(-1), QStringLiteral("Escolha o perfil")},
                                  {qlonglong(0), QStringLiteral("Limpar perfil")}};
    for (const TaxReviewProfile& profile : profiles)
        entries.append({qlonglong(profile.id), profile.shortLabel()});
    return entries;
}

// A preview column: its header title and the weight handed to the header view, listed in the same
// order as the model's column numbers.
struct PreviewColumn {
    const char* title;
    int weight;
};
constexpr PreviewColumn kPreviewColumns[] = {{"Produto", 26}, {"NCM", 8},   {"CEST", 8},    {"Perfil", 18},
                                             {"CST", 7},      {"CFOP", 10}, {"Reforma", 12}};
constexpr int kPreviewColumnCount = int(std::size(kPreviewColumns));

// Read-only model over its own copy of the products. It holds no link to the dialog state, so the
// preview shows the selection as it was when the dialog opened.
class PreviewModel : public QAbstractTableModel {
public:
    PreviewModel(QList<TaxReviewProduct> products, QObject* parent)
        : QAbstractTableModel(parent), m_products(std::move(products)) {}

    // Child indexes get no rows, which keeps the model a flat table.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_products.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kPreviewColumnCount;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < kPreviewColumnCount)
            return QString::fromLatin1(kPreviewColumns[section].title);
        return {};
    }
    // Roles are answered in order: the background tint, then the bold flag (true for column 0
    // only), then display text; any other role gets an empty variant. For example row 3 is tinted
    // and row 2 is not.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_products.size())
            return {};
        const TaxReviewProduct& product = m_products[index.row()];
        if (role == Qt::BackgroundRole) {
            const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(this);
            const bool dark = isDark(palette);
            return index.row() % 2 ? QVariant(dark ? palette.surfaceMuted : kOddTint) : QVariant();
        }
        if (role == GridCellRole::Bold)
            return index.column() == 0;
        if (role != Qt::DisplayRole)
            return {};
        // Empty codes show a dash through orDash. CFOP and reform texts come from shared label
        // helpers, and every column past 5 falls to the reform label.
        switch (index.column()) {
            case 0:
                return product.name;
            case 1:
                return orDash(product.ncmCode);
            case 2:
                return orDash(product.cestCode);
            case 3:
                return orDash(product.taxProfileName);
            case 4:
                return orDash(product.icmsCode);
            case 5:
                return cfopLabel(product);
            default:
                return reformLabel(product);
        }
    }

private:
    QList<TaxReviewProduct> m_products;
};

// Colour per notice kind; Waiting and Incomplete share one. Hidden yields an invalid QColor, which
// accent() returns while the note is hidden.
QColor noticeAccent(NcmNoticeKind kind) {
    switch (kind) {
        case NcmNoticeKind::Loading:
            return QColor(0xFF6B7280);
        case NcmNoticeKind::Error:
            return QColor(0xFFDC2626);
        case NcmNoticeKind::Waiting:
        case NcmNoticeKind::Incomplete:
            return QColor(0xFFF59E0B);
        case NcmNoticeKind::Valid:
            return QColor(0xFF0F766E);
        case NcmNoticeKind::Invalid:
            return QColor(0xFFF97316);
        case NcmNoticeKind::Hidden:
            break;
    }
    return {};
}

// Standard style icon per kind; the return after the switch covers values outside the enum.
QStyle::StandardPixmap noticeIcon(NcmNoticeKind kind) {
    switch (kind) {
        case NcmNoticeKind::Loading:
            return QStyle::SP_BrowserReload;
        case NcmNoticeKind::Error:
            return QStyle::SP_MessageBoxCritical;
        case NcmNoticeKind::Valid:
            return QStyle::SP_DialogApplyButton;
        case NcmNoticeKind::Invalid:
            return QStyle::SP_MessageBoxWarning;
        case NcmNoticeKind::Hidden:
        case NcmNoticeKind::Waiting:
        case NcmNoticeKind::Incomplete:
            return QStyle::SP_MessageBoxInformation;
    }
    return QStyle::SP_MessageBoxInformation;
}

}  // namespace

// Fixed to the dialog's computed width, with the horizontal scroll bar off, so the columns must
// fit that width.
SelectedProductsPreview::SelectedProductsPreview(int width, const QList<TaxReviewProduct>& products,
                                                 QWidget* parent)
    : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(width, kPreviewHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_table = new QTableView(this);
    // The custom header does the column sizing: weights and minimum widths are set on it, not on
    // the table.
    auto* header = new HeaderCellView(m_table);
    m_table->setHorizontalHeader(header);
    m_table->setModel(new PreviewModel(products, m_table));
    QList<int> weights;
    for (const PreviewColumn& column : kPreviewColumns)
        weights << column.weight;
    header->setWeights(weights);
    // The codes are shown whole: an NCM's eight digits and a CEST's seven never cut.
    header->setMinimumWidths({0, gridCellTextWidth(m_table->font(), QStringLiteral("00000000")),
                              gridCellTextWidth(m_table->font(), QStringLiteral("0000000"))});
    header->setFixedHeight(kPreviewRowHeight);
    new GridCellDelegate(m_table);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kPreviewRowHeight);
    // No selection, editing or focus: the table only displays.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    layout->addWidget(m_table);
}

// Starts hidden; setNotice shows it for any kind but Hidden.
NcmValidationNotice::NcmValidationNotice(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ncmNotice"));
    setFixedWidth(kNoticeWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignTop);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_icon);
    layout->addWidget(m_text, 1);
    hide();
}

void NcmValidationNotice::setNotice(const NcmNotice& notice) {
    // refresh() calls this on every state change, so an unchanged kind and text return early
    // instead of rebuilding the pixmap and the style sheets each time.
    if (notice.kind == m_notice.kind && notice.text == m_notice.text)
        return;
    m_notice = notice;
    if (notice.kind == NcmNoticeKind::Hidden) {
        hide();
        return;
    }
    const QColor accent = noticeAccent(notice.kind);
    m_icon->setPixmap(style()->standardIcon(noticeIcon(notice.kind)).pixmap(16, 16));
    // Up to three lines, the last cut with an ellipsis; the whole text as a tooltip.
    const int textWidth = kNoticeWidth - 16 - 16 - 6;
    m_text->setText(wrappedTextLines(notice.text, m_text->font(), textWidth, 3).join(QLatin1Char('\n')));
    m_text->setToolTip(notice.text);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
    // The frame's fill is the accent at alpha 24 of 255. HexArgb keeps that alpha in the style
    // sheet, and the plain name() would drop it.
    QColor background = accent;
    background.setAlpha(24);
    setStyleSheet(
        QStringLiteral("QFrame#ncmNotice { background: %1; border-left: 3px solid %2; border-radius: 4px; }")
            .arg(background.name(QColor::HexArgb), accent.name()));
    show();
}

QString NcmValidationNotice::text() const {
    return m_notice.text;
}

QColor NcmValidationNotice::accent() const {
    return noticeAccent(m_notice.kind);
}

// The state is a member parented to the dialog and is built before the body runs, so every connect
// below can target it.
BulkTaxDialog::BulkTaxDialog(PradelsoApiClient& client, BulkTaxDialogInput input, QWidget* parent)
    : QDialog(parent), m_state(client, input.companyId, this) {
    const QString title = QStringLiteral("Alterar tributacao em lote (%1)").arg(input.selectedCount);
    setWindowTitle(title);
    setModal(true);

    // As wide as the smaller of 92 % of the window and 900.
    QRect area;
    if (parent)
        area = parent->window()->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // Example: a 1200 px window gives 1104, capped to 900; an 800 px window gives 736. Without a
    // parent the primary screen's free area is used, and with neither the width is 900.
    const int width = area.isValid() ? std::min(int(area.width() * 0.92), 900) : 900;

    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(title, this);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(15);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget below hands it to the scroll area.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);

    auto* top = new QWidget(content);
    new FlowLayout(8, 8, top);
    m_actionSelect = new DialogSelect(240, QStringLiteral("Alterar"), 1, top);
    QList<SelectEntry> actions;
    // Each action's code is its select value, and it is turned back into an action through
    // fromCode when chosen.
    for (const auto& [key, label] : bulkTaxActions().options())
        actions.append({key, label});
    m_actionSelect->setEntries(actions);
    top->layout()->addWidget(m_actionSelect);
    // All editors share one row; refresh() hides every one except the current action's.
    top->layout()->addWidget(buildEditors(top, input));
    column->addWidget(top);

    m_preview = new SelectedProductsPreview(width, input.products, content);
    column->addWidget(m_preview);

    // Shown only for actions that accept clearing; toggling it goes straight to the state.
    m_clear = new DialogCheck(QStringLiteral("Limpar este campo"), content);
    column->addWidget(m_clear);
    addField(content, BulkText::Reason, width, QStringLiteral("Motivo da alteracao"));
    column->addWidget(m_fields.value(BulkText::Reason));

    m_error = new QLabel(content);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(kErrorRed.name()));
    column->addWidget(m_error);
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_apply =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Aplicar"), this);
    // Neither button is auto-default, so Enter in a field does not press one of them.
    m_cancel->setAutoDefault(false);
    m_apply->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);
    m_apply->setFocus();

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &BulkTaxDialog::submit);
    // Unknown codes are ignored and leave the action unchanged.
    connect(m_actionSelect, &DialogSelect::valueChosen, this, [this](const QVariant& value) {
        if (const std::optional<BulkTaxAction> action = bulkTaxActions().fromCode(value.toString()))
            m_state.setAction(*action);
    });
    connect(m_clear, &QCheckBox::toggled, this, [this](bool checked) { m_state.setClearValue(checked); });
    connect(&m_state, &BulkTaxDialogState::changed, this, &BulkTaxDialog::refresh);

    // Height is 90 % of the area capped at 720, or 720 without an area. For example, an area 700
    // px tall gives 630.
    resize(width + 40, std::min(area.isValid() ? int(area.height() * 0.9) : 720, 720));
    // Fills the widgets from the initial state, because no changed() has fired yet.
    refresh();
}

BulkTaxDialog::~BulkTaxDialog() {
    m_state.close();
    // The child widgets outlive the state member; nothing they signal while being torn
    // down may reach it.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

// Builds one editor per action and keys it in m_editors. The NCM and desoneration editors are
// composite widgets holding more than one field. Each select forwards its chosen value straight to
// the state's matching setter.
QWidget* BulkTaxDialog::buildEditors(QWidget* parent, const BulkTaxDialogInput& input) {
    auto* host = new QWidget(parent);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto addEditor = [&](BulkTaxAction action, QWidget* editor) {
        m_editors.insert(action, editor);
        row->addWidget(editor, 0, Qt::AlignTop);
    };

    m_taxProfile = new DialogSelect(330, QStringLiteral("Perfil tributario"), 1, host);
    m_taxProfile->setEntries(profileEntries(input.taxProfiles));
    addEditor(BulkTaxAction::TaxProfile, m_taxProfile);
    connect(m_taxProfile, &DialogSelect::valueChosen, this,
            [this](const QVariant& value) { m_state.setTaxProfileId(value.toLongLong()); });

    m_reformProfile = new DialogSelect(330, QStringLiteral("Perfil da Reforma"), 1, host);
    m_reformProfile->setEntries(profileEntries(input.reformProfiles));
    addEditor(BulkTaxAction::ReformProfile, m_reformProfile);
    connect(m_reformProfile, &DialogSelect::valueChosen, this,
            [this](const QVariant& value) { m_state.setReformProfileId(value.toLongLong()); });

    auto* ncm = new QWidget(host);
    ncm->setFixedWidth(kNoticeWidth);
    auto* ncmColumn = new QVBoxLayout(ncm);
    ncmColumn->setContentsMargins(0, 0, 0, 0);
    // The digits-only validator keeps the NCM field to 0-9.
    ncmColumn->addWidget(addField(ncm, BulkText::Ncm, 130, QStringLiteral("NCM novo"), true));
    m_notice = new NcmValidationNotice(ncm);
    ncmColumn->addWidget(m_notice);
    addEditor(BulkTaxAction::Ncm, ncm);

    addEditor(BulkTaxAction::Cest, addField(host, BulkText::Cest, 130, QStringLiteral("CEST novo"), true));
    addEditor(BulkTaxAction::Benefit,
              addField(host, BulkText::Benefit, 210, QStringLiteral("Codigo de beneficio")));

    m_origin = new DialogSelect(300, QStringLiteral("Origem fiscal"), 1, host);
    // The empty code is the placeholder for no origin chosen; collectFields refuses it unless
    // clearing.
    QList<SelectEntry> origins = {{QString(), QStringLiteral("Escolha a origem")}};
    for (const auto& [code, label] : input.catalogs.origins)
        origins.append({code, codeOptionLabel(code, label)});
    m_origin->setEntries(origins);
    addEditor(BulkTaxAction::Origin, m_origin);
    connect(m_origin, &DialogSelect::valueChosen, this,
            [this](const QVariant& value) { m_state.setOriginCode(value.toString()); });

    auto* deson = new QWidget(host);
    auto* desonRow = new QHBoxLayout(deson);
    desonRow->setContentsMargins(0, 0, 0, 0);
    desonRow->setSpacing(8);
    desonRow->addWidget(addField(deson, BulkText::DesonRate, 150, QStringLiteral("ICMS deson. %")));
    // The rate field takes decimal input; parsing and the range are checked only at submit.
    m_fields.value(BulkText::DesonRate)->lineEdit()->setValidator(decimalInputValidator());
    desonRow->addWidget(addField(deson, BulkText::DesonReason, 190, QStringLiteral("Motivo desoneracao")));
    addEditor(BulkTaxAction::Deson, deson);

    m_special = new DialogSelect(210, QStringLiteral("Tipo fiscal"), 1, host);
    // An empty key means nothing chosen and is refused at submit. "none" is a real choice and is
    // sent.
    m_special->setEntries({{QString(), QStringLiteral("Escolha o tipo")},
                           {QStringLiteral("none"), QStringLiteral("Normal")},
                           {QStringLiteral("fuel"), QStringLiteral("Combustivel")},
                           {QStringLiteral("glp"), QStringLiteral("GLP")},
                           {QStringLiteral("returnable_container"), QStringLiteral("Vasilhame")},
                           {QStringLiteral("other"), QStringLiteral("Outro")}});
    addEditor(BulkTaxAction::Special, m_special);
    connect(m_special, &DialogSelect::valueChosen, this,
            [this](const QVariant& value) { m_state.setSpecialFiscalType(value.toString()); });

    addEditor(BulkTaxAction::Anp, addField(host, BulkText::Anp, 170, QStringLiteral("Codigo ANP")));
    row->addStretch(1);
    return host;
}

// Creates a field, records it under its key and forwards each user edit to the state. Reason gets
// two lines, every other field one. refresh() never writes field text back: the field keeps what
// was typed, and the state follows it through textEdited.
DialogField* BulkTaxDialog::addField(QWidget* parent, BulkText which, int width, const QString& label,
                                     bool digitsOnly) {
    const int lines = which == BulkText::Reason ? 2 : 1;
    auto* field =
        new DialogField(width, label, lines, false, false, digitsOnly ? digitsValidator() : nullptr, parent);
    m_fields.insert(which, field);
    connect(field, &DialogField::textEdited, this,
            [this, which](const QString& text) { m_state.setText(which, text); });
    return field;
}

// Pulls every shown value from the state. It runs after every changed(), so nothing it sets may
// feed back into the state.
void BulkTaxDialog::refresh() {
    const BulkTaxAction action = m_state.action();
    m_actionSelect->setCurrentValue(bulkTaxActions().code(action));
    // Only the editor whose key equals the current action stays visible.
    for (auto it = m_editors.cbegin(); it != m_editors.cend(); ++it)
        it.value()->setVisible(it.key() == action);
    m_taxProfile->setCurrentValue(qlonglong(m_state.taxProfileId()));
    m_reformProfile->setCurrentValue(qlonglong(m_state.reformProfileId()));
    m_origin->setCurrentValue(m_state.originCode());
    m_special->setCurrentValue(m_state.specialFiscalType());
    m_clear->setVisible(bulkActionSupportsClear(action));
    {
        // Without the blocker, setChecked would emit toggled. That would call setClearValue, which
        // emits changed, reenters refresh and reschedules the NCM lookup.
        const QSignalBlocker blocker(m_clear);
        m_clear->setChecked(m_state.clearValue());
    }
    m_notice->setNotice(m_state.notice());
    m_error->setText(m_state.error());
    // The label takes space only while there is an error.
    m_error->setVisible(!m_state.error().isEmpty());
}

// On a refusal the state has already stored the message and emitted changed, so the dialog stays
// open with the error shown.
void BulkTaxDialog::submit() {
    std::optional<BulkTaxChange> change = m_state.submit();
    if (!change)
        return;
    m_change = std::move(change);
    accept();
}

// Accept, reject and Escape all end here. The state is closed first, so no pending NCM timer or
// lookup acts after the dialog has closed.
void BulkTaxDialog::done(int result) {
    m_state.close();
    QDialog::done(result);
}

}  // namespace tax_review
