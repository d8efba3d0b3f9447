/*
 * Builds the company registration dialog and acts as the UI of its CompanyRegistrationFlow. The
 * dialog owns a CompanyRegistrationState holding one text per input; each line edit writes its
 * text into the state, and the state's valueChanged signal pushes texts the flow normalises back
 * into the edits. Buttons, suffix actions and Enter start the flow's submit, document check or
 * postal-code lookup, and the state's busyChanged signal decides which controls are enabled. The
 * flow reports back through the message methods and end(); done() closes the flow before the
 * dialog finishes.
 */
#include "screens/client_workspace_screen/company_dialogs/company_registration_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/owned_flow.h"
#include "theme/theme_style.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_enter_key.h"
#include "widgets/dialog_field/dialog_field.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icons.h"

namespace {

// One input of the form: its state key, label, width and input filter.
struct FieldSpec {
    const char* key;
    const char* label;
    int width;
    InputFilterRule filter;
};

}  // namespace

// m_state is declared before m_flow, so it is constructed before the flow receives a reference to
// it and destroyed after the flow. The cast picks the private CompanyRegistrationUi base, which
// only the class itself can reach, as the flow's UI.
CompanyRegistrationDialog::CompanyRegistrationDialog(PradelsoApiClient& client,
                                                     std::shared_ptr<ViaCepService> cepService,
                                                     const QString& initialDocument, QWidget* parent)
    : QDialog(parent),
      m_state(initialDocument),
      m_flow(std::make_unique<CompanyRegistrationFlow>(client, std::move(cepService), m_state,
                                                       static_cast<CompanyRegistrationUi&>(*this))) {
    setWindowTitle(QStringLiteral("Cadastrar empresa"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Cadastrar empresa"), this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont = ThemeStyle::enlarged(titleFont, 1.25);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto* scroll = new QScrollArea(this);
    // With the content resizable and no horizontal bar, the content takes the viewport's width,
    // the fields are laid out within it and any overflow scrolls vertically.
    scroll->setFixedSize(720, 560);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // On the dialog's own background: as a panel of another shade (the gray theme's), its
    // edges ran along the fields, "Numero" touching its right edge.
    scroll->setObjectName(QStringLiteral("registrationFields"));
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#registrationFields, QWidget#registrationContent "
                       "{ background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("registrationContent"));
    // Fields are built before the valueChanged connection below and take their starting texts
    // straight from the state.
    buildFields(content);
    scroll->setWidget(content);
    layout->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    ThemeStyle::setButtonVariant(m_cancel, ThemeStyle::ButtonVariant::Text);
    m_submit = new QPushButton(QStringLiteral("Cadastrar empresa"), this);
    m_submit->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    ThemeStyle::setButtonVariant(m_submit, ThemeStyle::ButtonVariant::Filled);
    for (QPushButton* button : {m_cancel, m_submit}) {
        // Enter in a field has its own meaning; it must not press a button of the dialog.
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Submit stays enabled while the document is being checked, because updateEnabled disables it
    // only while saving; a second press reaches submit(), which ignores it while a submission
    // runs.
    connect(m_submit, &QPushButton::clicked, this, [this] { startOwnedFlow(this, m_flow->submit()); });
    connect(&m_state, &CompanyRegistrationState::busyChanged, this,
            &CompanyRegistrationDialog::updateEnabled);
    // Every key the state accepts (fieldKeys) has a field in m_fields, so this lookup finds a
    // field. The comparison stops the echo: the edit's textChanged calls setValue, which emits
    // nothing for an unchanged text, and an edit already showing the value is not rewritten.
    connect(&m_state, &CompanyRegistrationState::valueChanged, this, [this](const QString& key) {
        QLineEdit* edit = m_fields.value(key)->edit();
        if (edit->text() != m_state.value(key))
            edit->setText(m_state.value(key));
    });
    // busyChanged fires only on a change, so the controls are brought in line with the flags once
    // here.
    updateEnabled();
    keepEnterForAction(this);
    m_fields.value(QStringLiteral("document"))->edit()->setFocus();
}

void CompanyRegistrationDialog::buildFields(QWidget* content) {
    // Widgets are added in reading order: the first three fields, the tax-regime box, then the
    // rest. m_fields is a hash and keeps no order.
    auto* flow = new FlowLayout(10, 10, content);
    const FieldSpec first[] = {
        {"document", "CPF/CNPJ", 260, InputFilterRule::upperAlphanumeric(14)},
        {"legal_name", "Razao social", 430, InputFilterRule::maxLengthOnly(120)},
        {"trade_name", "Nome fantasia", 345, InputFilterRule::maxLengthOnly(120)},
    };
    const FieldSpec second[] = {
        {"municipal_registration", "Inscricao municipal", 230, InputFilterRule::upperRegistration(20)},
        {"state_registration", "Inscricao estadual", 230, InputFilterRule::upperRegistration(20)},
        {"email", "E-mail", 345, {QStringLiteral("\\s+"), 120, false}},
        {"phone", "Telefone", 220, {QStringLiteral("[^0-9()\\-+\\s]+"), 18, false}},
        {"zipcode", "CEP", 170, InputFilterRule::digits(8)},
        {"street", "Endereco", 390, InputFilterRule::maxLengthOnly(120)},
        {"number", "Numero", 140, InputFilterRule::maxLengthOnly(20)},
        {"district", "Bairro", 230, InputFilterRule::maxLengthOnly(80)},
        {"city", "Cidade", 230, InputFilterRule::maxLengthOnly(80)},
        {"state", "UF", 80, InputFilterRule::upperAlpha(2)},
        {"national_ibge_code", "Codigo IBGE", 160, InputFilterRule::digits(7)},
    };
    // The edit is filled from the state before textChanged is connected, so the initial setText
    // does not write back; afterwards each edit goes through setValue.
    auto addField = [&](const FieldSpec& entry) {
        const QString key = QString::fromLatin1(entry.key);
        auto* field = new DialogField(QString::fromLatin1(entry.label), entry.width, content);
        field->setFilter(entry.filter);
        field->edit()->setText(m_state.value(key));
        connect(field->edit(), &QLineEdit::textChanged, this,
                [this, key](const QString& text) { m_state.setValue(key, text); });
        m_fields.insert(key, field);
        flow->addWidget(field);
        return field;
    };
    for (const FieldSpec& entry : first)
        addField(entry);

    auto* regimeBox = new QWidget(content);
    regimeBox->setFixedWidth(220);
    auto* regimeLayout = new QVBoxLayout(regimeBox);
    regimeLayout->setContentsMargins(0, 0, 0, 0);
    regimeLayout->setSpacing(4);
    regimeLayout->addWidget(new QLabel(QStringLiteral("Regime"), regimeBox));
    m_regime = new QComboBox(regimeBox);
    for (const auto& regime : CompanyRegistrationState::taxRegimes())
        m_regime->addItem(regime.label, regime.value);
    // The default regime "SN" is the first item, index 0. A regime missing from the list gives
    // index -1 and no selection.
    m_regime->setCurrentIndex(m_regime->findData(m_state.taxRegime()));
    // Connected after the initial selection, so it does not fire for it. For index -1, itemData is
    // invalid, toString gives an empty string and chooseTaxRegime keeps the current regime.
    connect(m_regime, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_state.chooseTaxRegime(m_regime->itemData(index).toString()); });
    regimeLayout->addWidget(m_regime);
    flow->addWidget(regimeBox);

    for (const FieldSpec& entry : second)
        addField(entry);

    DialogField* document = m_fields.value(QStringLiteral("document"));
    document->edit()->setPlaceholderText(QStringLiteral("CNPJ pode conter letras"));
    // In the text's colour: the style's green check read as "valid" beside an empty field.
    m_checkDocument = document->addSuffix(MaterialIcons::icon(MaterialIcon::VerifiedUser),
                                          QStringLiteral("Validar documento"));
    m_checkDocumentBusy = new BusyIcon(m_checkDocument, this);
    // With true, a check from the button or Enter also confirms a free document with a success
    // message, unlike the silent check inside submit().
    auto runCheck = [this] { startOwnedFlow(this, m_flow->checkDocument(true)); };
    connect(m_checkDocument, &QAction::triggered, this, runCheck);
    // Enter in the document field runs the check instead of moving on, and the postal-code field
    // below does the same for the lookup.
    connect(document->edit(), &QLineEdit::returnPressed, this, runCheck);

    DialogField* zipcode = m_fields.value(QStringLiteral("zipcode"));
    zipcode->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_fields.value(QStringLiteral("national_ibge_code"))->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_fields.value(QStringLiteral("phone"))->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_fields.value(QStringLiteral("email"))->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_lookupCep = zipcode->addSuffix(MaterialIcons::icon(MaterialIcon::Search), QStringLiteral("Buscar CEP"));
    m_lookupCepBusy = new BusyIcon(m_lookupCep, this);
    auto runLookup = [this] { startOwnedFlow(this, m_flow->lookupCep()); };
    connect(m_lookupCep, &QAction::triggered, this, runLookup);
    connect(zipcode->edit(), &QLineEdit::returnPressed, this, runLookup);

    // Every other field moves focus to the next widget on Enter.
    for (DialogField* field : std::as_const(m_fields)) {
        if (field == document || field == zipcode)
            continue;
        connect(field->edit(), &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    }
}

// Saving locks every input, both actions and both buttons. A document check or postal-code lookup
// disables only its own action, and the busy icons follow those two flags regardless of saving.
void CompanyRegistrationDialog::updateEnabled() {
    const bool saving = m_state.saving();
    for (DialogField* field : std::as_const(m_fields))
        field->edit()->setEnabled(!saving);
    m_regime->setEnabled(!saving);
    m_checkDocument->setEnabled(!saving && !m_state.checkingDocument());
    m_lookupCep->setEnabled(!saving && !m_state.lookingUpCep());
    m_checkDocumentBusy->setBusy(m_state.checkingDocument());
    m_lookupCepBusy->setBusy(m_state.lookingUpCep());
    m_cancel->setEnabled(!saving);
    m_submit->setEnabled(!saving);
    m_submit->setText(saving ? QStringLiteral("Cadastrando...") : QStringLiteral("Cadastrar empresa"));
}

// Cancelar, reject() and end() all pass here. The flow is closed before the dialog finishes, so a
// flow resuming from a wait afterwards sees its scope closed.
void CompanyRegistrationDialog::done(int result) {
    m_flow->close();
    QDialog::done(result);
}

// QDialog also calls this for Escape and the window's close button, so the saving guard covers
// those as well as Cancelar.
void CompanyRegistrationDialog::reject() {
    // Closing now would hide a company the server is creating.
    if (m_state.saving())
        return;
    QDialog::reject();
}

// --- The flow's UI --------------------------------------------------------------------------

QCoro::Task<void> CompanyRegistrationDialog::showError(AppError error) {
    return showAppError(this, std::move(error));
}

QCoro::Task<void> CompanyRegistrationDialog::showWarning(QString message, QString title) {
    return showAppMessage(this, AppMessageKind::Warning, std::move(message), std::move(title));
}

QCoro::Task<void> CompanyRegistrationDialog::showInfo(QString message, QString title) {
    return showAppMessage(this, AppMessageKind::Info, std::move(message), std::move(title));
}

QCoro::Task<void> CompanyRegistrationDialog::showSuccess(QString message, QString title) {
    return showAppSuccess(this, std::move(message), std::move(title));
}

QCoro::Task<bool> CompanyRegistrationDialog::confirmAccessRequest(QString message, QString title) {
    const QList<AppMessageAction<bool>> actions = {
        {QStringLiteral("Cancelar"), false, false, true},
        {QStringLiteral("Pedir acesso"), true, true, false},
    };
    const std::optional<bool> choice = co_await showAppMessage<bool>(
        this, AppMessageKind::Warning, std::move(message), std::move(title), actions);
    // An empty choice counts as Cancelar, so only "Pedir acesso" yields true.
    const bool confirmed = choice.value_or(false);
    co_return confirmed;
}

void CompanyRegistrationDialog::end(Ending ending) {
    // Created maps to QDialog::Accepted (1) and HandOver to kHandOver (2), so a caller can tell
    // both apart from Rejected (0), which Cancelar gives.
    done(ending == Ending::Created ? QDialog::Accepted : kHandOver);
}
