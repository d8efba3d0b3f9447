/*
 * Builds the tax review page and answers the state's requests for dialogs. The constructor stacks
 * the filter panel, the summary strip, the framed product grid and the bottom bar. It routes their
 * signals to TaxReviewScreenState coroutines started through run(), and it redraws every part
 * whenever the state emits changed(). The state in turn calls the show and ask methods here. Each
 * of them opens a dialog, awaits it and returns what was chosen, and a QPointer is checked before
 * the dialog is read after the wait. BulkDraft keeps what the last bulk dialog held, so that a
 * refused change reopens as it was left.
 */
#include "screens/tax_review_screen/tax_review_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/json_conversions.h"
#include "models/tax_rule_codes.h"
#include "platform/owned_flow.h"
#include "screens/tax_review_screen/bulk_change/bulk_tax_dialog.h"
#include "screens/tax_review_screen/report/tax_audit_dialog.h"
#include "screens/tax_review_screen/report/tax_review_report_dialog.h"
#include "screens/tax_review_screen/rules/tax_rule_dialog.h"
#include "screens/tax_review_screen/rules/tax_rules_manager_dialog.h"
#include "screens/tax_review_screen/tax_product_grid.h"
#include "screens/tax_review_screen/tax_review_controls.h"
#include "screens/tax_review_screen/tax_review_panels.h"
#include "theme/theme_style.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"
#include "widgets/edge_busy_bar.h"

namespace tax_review {

namespace {

// An absent key gives an empty string, so refillRuleDialog() clears the matching select or field
// instead of leaving it as it was.
QString mapText(const JsonNode& map, const char* key) {
    const JsonNode* node = map.find(QString::fromLatin1(key));
    return node ? node->stringValue() : QString();
}

// Puts a rule map back into a rule dialog through its controls, choices first so that their
// reactions cannot undo the texts.
void refillRuleDialog(TaxRuleDialog& dialog, const JsonNode& map) {
    // Only a new rule gets its type from the map; a dialog that is editing keeps the type it was
    // built with.
    if (!dialog.state().isEditing())
        emit dialog.ruleTypeSelect()->valueChosen(mapText(map, "type"));
    // Choices are emitted as valueChosen signals so that the dialog's own handlers run as if the
    // user had picked them, in the order regime, context, ICMS mode, then the code selects.
    emit dialog.regimeSelect()->valueChosen(mapText(map, "fiscal_regime"));
    emit dialog.contextSelect()->valueChosen(mapText(map, "tax_context"));
    emit dialog.icmsModeSelect()->valueChosen(mapText(map, "icms_mode"));
    // Texts that the dialog shows as a select are set here by choice; texts without a select for
    // the current type are skipped.
    for (int i = 0; i < kRuleTextCount; ++i) {
        const RuleText text = static_cast<RuleText>(i);
        if (DialogSelect* select = dialog.codeSelect(text))
            emit select->valueChosen(mapText(map, ruleTextKey(text).toLatin1().constData()));
    }
    // This second pass runs after every choice, so a select's reaction that resets a text cannot
    // overwrite the typed value.
    for (int i = 0; i < kRuleTextCount; ++i) {
        const RuleText text = static_cast<RuleText>(i);
        if (DialogField* field = dialog.field(text)) {
            const QString value = mapText(map, ruleTextKey(text).toLatin1().constData());
            field->setText(value);
            // setText() does not emit textEdited, so the signal is sent by hand for the dialog to
            // take the value as if it had been typed.
            emit field->textEdited(value);
        }
    }
    // Each check box is paired with its JSON key.
    const std::pair<RuleFlag, const char*> flags[] = {
        {RuleFlag::HasIcmsSt, "has_icms_st"},
        {RuleFlag::AllowsIcmsCredit, "allows_icms_credit"},
        {RuleFlag::RequiresBenefitCode, "requires_benefit_code"},
        {RuleFlag::Monophase, "monophase"},
        {RuleFlag::Active, "is_active"}};
    for (const auto& [flag, key] : flags) {
        const JsonNode* node = map.find(QString::fromLatin1(key));
        // A box is left with the dialog's own value when the dialog lacks it or the map has no
        // such key.
        if (QCheckBox* check = dialog.check(flag); check && node)
            check->setChecked(node->boolValue());
    }
}

}  // namespace

// --- "Iniciar conferencia" -------------------------------------------------------------------

SessionNameDialog::SessionNameDialog(const QString& presetName, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Iniciar conferencia"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Iniciar conferencia"), this);
    // The theme's font is sized in pixels: pointSize() is -1 there, and -1 + 3 made a 2 pt title.
    QFont font = ThemeStyle::enlarged(title->font(), 1.2);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addWidget(dialogInputDecoration(QStringLiteral("Nome da conferencia"), this));
    m_name = new QLineEdit(presetName, this);
    m_name->setFixedWidth(420);
    m_name->setAccessibleName(QStringLiteral("Nome da conferencia"));
    layout->addWidget(m_name);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_start = new QPushButton(QStringLiteral("Iniciar"), this);
    m_start->setProperty("variant", QStringLiteral("filled"));
    // With neither button auto-default, Enter presses no button; it accepts only through the
    // field's returnPressed connection.
    m_cancel->setAutoDefault(false);
    m_start->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_start);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_start, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_name, &QLineEdit::returnPressed, this, &QDialog::accept);
    m_name->setFocus();
}

QString SessionNameDialog::name() const {
    return m_name->text().trimmed();
}

// --- The page --------------------------------------------------------------------------------

struct TaxReviewScreen::BulkDraft {
    BulkTaxAction action = BulkTaxAction::TaxProfile;
    qint64 taxProfileId = -1;
    qint64 reformProfileId = -1;
    QString originCode;
    QString specialFiscalType;
    bool clearValue = false;
    QList<std::pair<BulkText, QString>> texts;

    // Copies every value of the dialog's state, including the seven listed texts, so that
    // restore() can refill a newly built dialog.
    static BulkDraft of(BulkTaxDialogState& state) {
        BulkDraft draft;
        draft.action = state.action();
        draft.taxProfileId = state.taxProfileId();
        draft.reformProfileId = state.reformProfileId();
        draft.originCode = state.originCode();
        draft.specialFiscalType = state.specialFiscalType();
        draft.clearValue = state.clearValue();
        for (BulkText which : {BulkText::Ncm, BulkText::Cest, BulkText::Benefit, BulkText::DesonRate,
                               BulkText::DesonReason, BulkText::Anp, BulkText::Reason})
            draft.texts.append({which, state.text(which)});
        return draft;
    }

    void restore(BulkTaxDialog& dialog) const {
        BulkTaxDialogState& state = dialog.state();
        state.setAction(action);
        state.setTaxProfileId(taxProfileId);
        state.setReformProfileId(reformProfileId);
        state.setOriginCode(originCode);
        state.setSpecialFiscalType(specialFiscalType);
        state.setClearValue(clearValue);
        // Each text goes to the state and also to its field when the dialog has one; a text with
        // no field lives only in the state.
        for (const auto& [which, text] : texts) {
            state.setText(which, text);
            if (DialogField* field = dialog.field(which))
                field->setText(text);
        }
    }
};

TaxReviewScreen::TaxReviewScreen(PradelsoApiClient& client, PradelsoCompany company, QWidget* parent,
                                 std::function<QDate()> today)
    : ModulePage(parent), m_client(client), m_company(company) {
    setObjectName(QStringLiteral("taxReviewScreen"));
    // The page passes itself as the TaxReviewScreenUi that the state calls for dialogs, and the
    // state is a child of the page.
    m_state = new TaxReviewScreenState(client, std::move(company), *this, std::move(today), this);

    m_filterPanel = new TaxFilterPanel(*m_state, this);
    m_summary = new SummaryStrip(this);
    m_grid = new TaxProductGrid(*m_state, this);
    auto* gridBox = new QFrame(this);
    gridBox->setObjectName(QStringLiteral("taxGridBox"));
    gridBox->setFrameShape(QFrame::StyledPanel);
    auto* gridLayout = new QVBoxLayout(gridBox);
    gridLayout->setContentsMargins(1, 1, 1, 1);
    gridLayout->addWidget(m_grid);
    m_bottomBar = new TaxBottomBar(this);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(m_filterPanel);
    layout->addWidget(m_summary);
    layout->addWidget(gridBox, 1);
    // The busy bar sits on the grid's frame, and refresh() ties its visibility to the state's busy
    // flag.
    m_progress = new EdgeBusyBar(gridBox, 2);
    // The bar ends before the support chat's bubble.
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(m_bottomBar);
    layout->addLayout(bottomRow);
    keepContentMargins(layout, bottomRow);

    // Every action becomes a coroutine of the state started through run(), so none of them blocks
    // the event loop.
    connect(m_filterPanel, &TaxFilterPanel::loadRequested, this, [this] { run(m_state->load()); });
    connect(m_filterPanel, &TaxFilterPanel::startReviewRequested, this,
            [this] { run(m_state->startReview()); });
    connect(m_bottomBar, &TaxBottomBar::clicked, this, &TaxReviewScreen::onBottomButton);
    connect(m_bottomBar, &TaxBottomBar::refreshRequested, this, [this] { run(m_state->load()); });
    connect(m_grid, &TaxProductGrid::auditRequested, this,
            [this](qint64 id) { run(m_state->auditProduct(id)); });
    connect(m_state, &TaxReviewScreenState::changed, this, &TaxReviewScreen::refresh);
    // This first refresh() draws the empty state before the load begins.
    refresh();
    // The first query runs with the page, not when its tab is first shown.
    run(m_state->load());
}

TaxReviewScreen::~TaxReviewScreen() {
    // The state is closed while the page is still whole; QObject deletes it later as a child.
    m_state->close();
}

void TaxReviewScreen::setCompany(std::optional<PradelsoCompany> company) {
    // An empty optional changes nothing, so the page keeps the last company.
    if (!company)
        return;
    m_company = company;
    // The state compares the ids and decides whether to clear the selection and reload.
    m_state->setCompany(std::move(*company));
}

void TaxReviewScreen::run(QCoro::Task<void> flow) {
    startOwnedFlow(m_state, std::move(flow));
}

void TaxReviewScreen::onBottomButton(int button) {
    // The int from the bar's clicked signal is cast back to its Button; a value outside the enum
    // matches no case and does nothing.
    switch (static_cast<TaxBottomBar::Button>(button)) {
        case TaxBottomBar::SelectAll:
            m_state->selectAll();
            break;
        case TaxBottomBar::Clear:
            m_state->clearSelection();
            break;
        case TaxBottomBar::Bulk:
            run(m_state->showBulkDialog());
            break;
        case TaxBottomBar::Checked:
            // Checked and Pending share one request and differ only in the flag, true for checked
            // and false for pending.
            run(m_state->markSessionChecked(true));
            break;
        case TaxBottomBar::Pending:
            run(m_state->markSessionChecked(false));
            break;
        case TaxBottomBar::Reviewed:
            run(m_state->markAccountingReviewed());
            break;
        case TaxBottomBar::NewRule:
            run(m_state->showRuleDialog());
            break;
        case TaxBottomBar::Audit:
            run(m_state->showAuditDialog());
            break;
        case TaxBottomBar::Report:
            run(m_state->showReportDialog());
            break;
    }
}

void TaxReviewScreen::refresh() {
    m_filterPanel->refresh();
    m_summary->setSummary(m_state->summary());
    m_progress->setVisible(m_state->busy());
    m_bottomBar->refresh(*m_state);
}

void TaxReviewScreen::updateCompact() {
    // Compact mode follows the top-level window's width rather than the page's: a window 1280 wide
    // is compact, one 1300 wide is not.
    m_filterPanel->setCompact(window()->width() < TaxFilterPanel::kCompactBelow);
}

void TaxReviewScreen::resizeEvent(QResizeEvent* event) {
    ModulePage::resizeEvent(event);
    updateCompact();
}

void TaxReviewScreen::showEvent(QShowEvent* event) {
    ModulePage::showEvent(event);
    updateCompact();
}

// --- Dialogs ---------------------------------------------------------------------------------
// Nothing of the page is touched after a wait unless a guard says it is still there.

QCoro::Task<void> TaxReviewScreen::showWarning(QString message, QString title) {
    co_await showAppMessage(this, AppMessageKind::Warning, std::move(message), std::move(title));
}

QCoro::Task<void> TaxReviewScreen::showSuccess(QString message, QString title) {
    co_await showAppSuccess(this, std::move(message), std::move(title));
}

QCoro::Task<void> TaxReviewScreen::showError(AppError error) {
    co_await showAppError(this, std::move(error));
}

QCoro::Task<std::optional<QString>> TaxReviewScreen::askSessionName(QString presetName) {
    QPointer<SessionNameDialog> dialog = new SessionNameDialog(presetName, this);
    // After the wait the dialog may have been deleted with its parent; the QPointer then reads
    // null and nothing is touched.
    const int code = co_await awaitDialog(dialog.data());
    if (!dialog)
        co_return std::nullopt;
    const QString name = dialog->name();
    dialog->deleteLater();
    // A cancelled dialog gives nullopt even when a name was typed.
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return name;
}

QCoro::Task<std::optional<JsonNode>> TaxReviewScreen::askRule(QList<TaxReviewProfile> taxProfiles,
                                                              QList<TaxReviewProfile> reformProfiles,
                                                              TaxReviewCatalogs catalogs,
                                                              std::optional<JsonNode> refused) {
    // A first request opens the rules manager, which returns the rule to save or nothing.
    if (!refused) {
        std::optional<JsonNode> rule = co_await TaxRulesManagerDialog::ask(
            this, std::move(taxProfiles), std::move(reformProfiles), std::move(catalogs));
        co_return rule;
    }
    // The refused rule comes back in the rule dialog as it was sent: a new rule stays new, an
    // edited one keeps its id, and every choice, text and box is put back through the
    // dialog's own controls.
    const JsonNode* idNode = refused->find(QStringLiteral("id"));
    // A missing id reads as 0, which keeps the rule new.
    const qint64 id = idNode ? idNode->integerValue() : 0;
    const TaxRuleType type = taxRuleTypeOf(mapText(*refused, "type"));
    std::optional<TaxReviewProfile> profile;
    // Only an id above 0 makes a profile: the map is serialised and parsed again as a
    // TaxReviewProfile for the dialog, and a parse failure leaves the dialog with no profile.
    if (id > 0) {
        const std::optional<JsonValue> parsed = JsonValue::parse(refused->toJson());
        if (parsed)
            profile = TaxReviewProfile::fromJson(*parsed);
    }
    QPointer<TaxRuleDialog> dialog = new TaxRuleDialog(std::move(catalogs), profile, type, this);
    // The dialog is refilled before it is shown, so the user sees the refused values from the
    // start.
    refillRuleDialog(*dialog, *refused);
    const int code = co_await awaitDialog(dialog.data());
    if (!dialog)
        co_return std::nullopt;
    std::optional<JsonNode> rule;
    if (code == QDialog::Accepted)
        rule = dialog->ruleMap();
    dialog->deleteLater();
    co_return rule;
}

QCoro::Task<std::optional<BulkTaxChange>> TaxReviewScreen::askBulkChange(BulkTaxRequest request,
                                                                         bool reopen) {
    BulkTaxDialogInput input;
    input.companyId = m_state->company().id;
    input.selectedCount = request.selectedCount;
    input.products = std::move(request.products);
    input.taxProfiles = std::move(request.taxProfiles);
    input.reformProfiles = std::move(request.reformProfiles);
    input.catalogs = std::move(request.catalogs);
    QPointer<TaxReviewScreen> self(this);
    QPointer<BulkTaxDialog> dialog = new BulkTaxDialog(m_client, std::move(input), this);
    // The draft is restored only on a reopen after a refusal; a first open starts fresh even when
    // an older draft is kept.
    const std::shared_ptr<BulkDraft> draft = reopen ? m_bulkDraft : nullptr;
    if (draft)
        draft->restore(*dialog);
    const int code = co_await awaitDialog(dialog.data());
    if (!dialog)
        co_return std::nullopt;
    std::optional<BulkTaxChange> change;
    if (code == QDialog::Accepted)
        change = dialog->change();
    // The draft is saved on every close while the page exists, accepted or not, so that the next
    // reopen shows what was left.
    if (self)
        m_bulkDraft = std::make_shared<BulkDraft>(BulkDraft::of(dialog->state()));
    dialog->deleteLater();
    co_return change;
}

QCoro::Task<void> TaxReviewScreen::showAudit(QList<TaxReviewAuditEntry> entries) {
    QPointer<TaxAuditDialog> dialog = new TaxAuditDialog(std::move(entries), this);
    // The audit dialog yields no value, and runDialog still needs a reader, so this one returns a
    // fixed true that is ignored.
    const auto readNothing = [](const TaxAuditDialog&) { return true; };
    co_await runDialog<bool>(dialog.data(), readNothing);
}

QCoro::Task<void> TaxReviewScreen::showReviewReport(PradelsoCompany company, QList<TaxReviewProduct> products,
                                                    OrderedMap<qint64> summary) {
    co_await TaxReviewReportDialog::showFor(this, std::move(company), std::move(products),
                                            std::move(summary));
}

}  // namespace tax_review
