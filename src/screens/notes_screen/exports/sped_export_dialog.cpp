/*
 * Builds the "Gerar SPED Fiscal" window and keeps its widgets in step with a SpedExportDialogState
 * owned by the dialog. Every user edit, dropdown choice, checkbox click or date pick is passed to
 * the state, which emits changed. refresh then rewrites the date buttons, dropdowns, texts, error
 * labels, legacy section and search button from the state. "Gerar" asks the state to submit: a
 * request is stored and the dialog accepted, or the state's errors are shown and the dialog stays
 * open. done empties the legacy password in both the field and the state before closing.
 */
#include "screens/notes_screen/exports/sped_export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroCore>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "models/calendar_dates.h"
#include "platform/owned_flow.h"
#include "theme/theme_style.h"
#include "via_cep_service/via_cep_service.h"
#include "widgets/dialog_field/dialog_field.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icons.h"
#include "widgets/period_selection/period_dialogs.h"
#include "widgets/section_title.h"

namespace {

// The same key the state and the postal-code lookup use, so the CEP field is matched to their
// texts and errors.
const QString& kZipCodeKey = ZipCodeLookup::kFieldKey;
// "Buscar" beside the CEP field; the pair is as wide as the field's own width.
constexpr int kSearchWidth = 108;

// Chooses the typing filter of a field by its key, the number being the length handed to the rule;
// a key not listed, such as "name", gets no filter.
std::optional<InputFilterRule> filterFor(const QString& key) {
    if (key == QLatin1String("cpf") || key == QLatin1String("phone"))
        return InputFilterRule::digits(11);
    if (key == QLatin1String("crc_state") || key == QLatin1String("state"))
        return InputFilterRule::upperAlpha(2);
    if (key == QLatin1String("office_document"))
        return InputFilterRule::upperRegistration(18);
    if (key == kZipCodeKey)
        return InputFilterRule::digits(8);
    if (key == QLatin1String("city_ibge_code"))
        return InputFilterRule::digits(7);
    return std::nullopt;
}

// The label starts hidden and is plain text, so a message is never read as markup; a pointSize of
// zero or less keeps the label's own font size.
QLabel* errorText(QWidget* parent, int pointSize) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    ThemeStyle::setThemedStyleSheet(label, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral("color: %1;").arg(errorTextColour(p).name());
    });
    if (pointSize > 0) {
        QFont font = label->font();
        font.setPointSize(pointSize);
        label->setFont(font);
    }
    label->hide();
    return label;
}

// An empty text hides the label, so clearing an error also removes the space it took; a null label
// is ignored.
void showError(QLabel* label, const QString& text) {
    if (!label)
        return;
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// The end's name on the first line and the chosen date on the second, as shown on the two period
// buttons.
QString dateButtonText(const QString& label, const QDate& date) {
    return label + QLatin1Char('\n') + displayDate(date);
}

}  // namespace

SpedExportDialog::SpedExportDialog(PradelsoCompany company, SpedConfig config, QDate dateFrom, QDate dateTo,
                                   std::shared_ptr<ViaCepService> zipCodeService, QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(QStringLiteral("Gerar SPED Fiscal"));
    // The state is a child of the dialog and dies with it; the page's dates become a Custom period
    // so the dialog opens on them.
    m_state = new SpedExportDialogState(std::move(company), std::move(config),
                                        FilterPeriod{PeriodChoice::Custom, dateFrom, dateTo},
                                        std::move(zipCodeService), this);

    auto* outer = new QVBoxLayout(this);
    auto* heading = new QHBoxLayout;
    auto* headingIcon = new QLabel(this);
    headingIcon->setPixmap(MaterialIcons::icon(MaterialIcon::Description).pixmap(22, 22));
    auto* headingText = new QLabel(QStringLiteral("Gerar SPED Fiscal"), this);
    QFont headingFont = headingText->font();
    // The heading is drawn four points larger than the font's actual size.
    headingFont.setPointSize(QFontInfo(headingFont).pointSize() + 4);
    headingText->setFont(headingFont);
    heading->addWidget(headingIcon);
    heading->addWidget(headingText);
    heading->addStretch();
    outer->addLayout(heading);

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumSize(920, 560);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(0);

    const PradelsoCompany& shown = m_state->company();
    auto* companyLine = new QLabel(shown.name + QStringLiteral(" - ") + shown.document, content);
    companyLine->setTextFormat(Qt::PlainText);
    QFont semiBold = companyLine->font();
    semiBold.setWeight(QFont::DemiBold);
    companyLine->setFont(semiBold);
    column->addWidget(companyLine);
    column->addSpacing(10);

    // Period and file options.
    column->addWidget(sectionTitle(QStringLiteral("Periodo e arquivos"), content));
    auto* optionsRow = new QWidget(content);
    auto* options = new FlowLayout(10, 10, optionsRow);
    options->setContentsMargins(0, 0, 0, 0);
    // One pass per end: the end decides which member keeps the button and which end pickDate
    // receives on a click.
    for (const PeriodEnd end : {PeriodEnd::From, PeriodEnd::To}) {
        auto* button = new QPushButton(optionsRow);
        ThemeStyle::setButtonVariant(button, ThemeStyle::ButtonVariant::Outlined);
        button->setIcon(MaterialIcons::icon(MaterialIcon::CalendarToday));
        button->setFixedWidth(150);
        button->setMinimumHeight(48);
        connect(button, &QPushButton::clicked, this, [this, end] { pickDate(end); });
        options->addWidget(button);
        (end == PeriodEnd::From ? m_startButton : m_endButton) = button;
    }
    const auto& dropdowns = SpedExportForm::dropdowns();
    // The position i ties each combo to a state setter and to the keys array in refresh, so the
    // list's order (source, profile, purpose, activity) must stay as it is; any index past 2 goes
    // to the activity.
    for (int i = 0; i < dropdowns.size(); ++i) {
        const SpedExportForm::Dropdown& field = dropdowns[i];
        auto* box = new QWidget(optionsRow);
        box->setFixedWidth(field.width);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(4);
        auto* label = new QLabel(field.label, box);
        auto* combo = new QComboBox(box);
        label->setBuddy(combo);
        // The option's key is stored as item data; the state keeps keys, and refresh looks combos
        // up with findData.
        for (const SpedExportForm::Option& option : field.options)
            combo->addItem(option.label, option.key);
        boxLayout->addWidget(label);
        boxLayout->addWidget(combo);
        options->addWidget(box);
        m_dropdowns.append(combo);
        // activated fires only on a user's choice, never on the setCurrentIndex done by refresh,
        // so redrawing does not feed back into the state.
        connect(combo, &QComboBox::activated, this, [this, combo, i] {
            const QString key = combo->currentData().toString();
            switch (i) {
                case 0:
                    m_state->setSource(key);
                    break;
                case 1:
                    m_state->setProfile(key);
                    break;
                case 2:
                    m_state->setPurpose(key);
                    break;
                default:
                    m_state->setActivity(key);
                    break;
            }
        });
    }
    column->addWidget(optionsRow);

    // The accountant's register.
    column->addSpacing(14);
    column->addWidget(sectionTitle(QStringLiteral("Contabilista"), content));
    auto* accountantRow = new QWidget(content);
    auto* accountant = new FlowLayout(10, 10, accountantRow);
    accountant->setContentsMargins(0, 0, 0, 0);
    // makeField records each input in m_fields by key, which is how refresh and edit() reach it
    // later.
    for (const SpedExportForm::Field& field : SpedExportForm::accountantFields())
        accountant->addWidget(makeField(field, accountantRow));
    column->addWidget(accountantRow);

    // The legacy login, only for the legacy sources.
    m_legacySection = new QWidget(content);
    auto* legacyColumn = new QVBoxLayout(m_legacySection);
    legacyColumn->setContentsMargins(0, 16, 0, 0);
    legacyColumn->setSpacing(0);
    legacyColumn->addWidget(sectionTitle(QStringLiteral("Modulo antigo"), m_legacySection));
    auto* legacyRow = new QWidget(m_legacySection);
    auto* legacy = new FlowLayout(10, 10, legacyRow);
    legacy->setContentsMargins(0, 0, 0, 0);
    for (const SpedExportForm::Field& field : SpedExportForm::legacyFields())
        legacy->addWidget(makeField(field, legacyRow));
    legacyColumn->addWidget(legacyRow);
    auto* boxes = new QHBoxLayout;
    m_legacyNfe = new QCheckBox(QStringLiteral("NF-e"), m_legacySection);
    m_legacyNfce = new QCheckBox(QStringLiteral("NFC-e"), m_legacySection);
    boxes->addWidget(m_legacyNfe);
    boxes->addSpacing(12);
    boxes->addWidget(m_legacyNfce);
    boxes->addStretch();
    legacyColumn->addSpacing(8);
    legacyColumn->addLayout(boxes);
    m_legacySourcesError = errorText(m_legacySection, 12);
    legacyColumn->addWidget(m_legacySourcesError);
    // clicked rather than toggled: refresh's setChecked does not emit it, so only the user's
    // clicks reach the state.
    connect(m_legacyNfe, &QCheckBox::clicked, this, [this](bool on) { m_state->setLegacyNfe(on); });
    connect(m_legacyNfce, &QCheckBox::clicked, this, [this](bool on) { m_state->setLegacyNfce(on); });
    column->addWidget(m_legacySection);

    column->addSpacing(12);
    auto* note =
        new QLabel(QStringLiteral("O arquivo gerado contem somente saidas encontradas nos XMLs. Nesta fase a "
                                  "geracao e para Simples Nacional/MEI."),
                   content);
    note->setWordWrap(true);
    QFont small = note->font();
    // The note is one point under the font's actual size, never below 7.
    small.setPointSize(std::max(7, QFontInfo(small).pointSize() - 1));
    note->setFont(small);
    ThemeStyle::setThemedStyleSheet(note, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("color: %1;").arg(palette.textMuted.name());
    });
    column->addWidget(note);
    // The form's error uses the dialog's own point size, while field errors go one point smaller.
    m_formError = errorText(content, QFontInfo(font()).pointSize());
    m_formError->setContentsMargins(0, 10, 0, 0);
    column->addWidget(m_formError);
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    ThemeStyle::setButtonVariant(cancel, ThemeStyle::ButtonVariant::Text);
    m_generateButton =
        new QPushButton(MaterialIcons::icon(MaterialIcon::Save), QStringLiteral("Gerar"), this);
    ThemeStyle::setButtonVariant(m_generateButton, ThemeStyle::ButtonVariant::Filled);
    m_generateButton->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(m_generateButton);
    outer->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // On failed checks submit stores the errors and emits changed, so refresh shows them and the
    // dialog stays open; only a built request closes it.
    connect(m_generateButton, &QPushButton::clicked, this, [this] {
        if (std::optional<SpedExportRequest> request = m_state->submit()) {
            m_request = std::move(request);
            accept();
        }
    });

    // Connected before the first refresh, which fills every widget from the state's starting
    // values.
    connect(m_state, &SpedExportDialogState::changed, this, &SpedExportDialog::refresh);
    refresh();
    m_generateButton->setFocus();
}

SpedExportDialog::~SpedExportDialog() = default;

std::shared_ptr<ViaCepService> SpedExportDialog::defaultZipCodeService() {
    // Each call makes a new service with the lookup's timeout; the dialog receives it through its
    // constructor.
    return std::make_shared<ViaCepService>(ZipCodeLookup::kTimeoutMs);
}

// Builds one labelled input inside a fixed-width box, adds an error label when the field declares
// one, and registers both under the field's key. The CEP field also gets the "Buscar" button and
// its busy icon, which refresh enables and animates.
QWidget* SpedExportDialog::makeField(const SpedExportForm::Field& field, QWidget* parent) {
    const bool zipCode = field.key == kZipCodeKey;
    auto* box = new QWidget(parent);
    box->setFixedWidth(field.width);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The CEP shares its width with "Buscar", 8 apart.
    auto* input = new DialogField(field.label, zipCode ? field.width - 8 - kSearchWidth : field.width, box);
    if (const std::optional<InputFilterRule> rule = filterFor(field.key))
        input->setFilter(*rule);
    if (field.key == QLatin1String("legacy_password")) {
        input->edit()->setEchoMode(QLineEdit::Password);
        // The password is masked and drawn with a bullet character.
        input->edit()->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    }
    if (zipCode) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(input, 0, Qt::AlignBottom);
        m_searchButton =
            new QPushButton(MaterialIcons::icon(MaterialIcon::Search), QStringLiteral("Buscar"), box);
        ThemeStyle::setButtonVariant(m_searchButton, ThemeStyle::ButtonVariant::Outlined);
        m_searchButton->setFixedSize(kSearchWidth, 48);
        m_searchBusy = new BusyIcon(m_searchButton, this);
        row->addWidget(m_searchButton, 0, Qt::AlignBottom);
        layout->addLayout(row);
        // A lookup started by the button, passing false, unlike the automatic lookup started by
        // the state once eight digits are typed, which passes true; the flow is tied to the
        // dialog.
        connect(m_searchButton, &QPushButton::clicked, this,
                [this] { startOwnedFlow(this, m_state->lookupZipCode(false)); });
    } else {
        layout->addWidget(input);
    }
    const QString key = field.key;
    // textEdited, not textChanged: setText from refresh does not emit it, so only typing is sent
    // to the state.
    connect(input->edit(), &QLineEdit::textEdited, this,
            [this, key](const QString& text) { m_state->editText(key, text); });
    m_fields.insert(key, input);
    // Fields declared with false as their fourth value ("office_name", "complement",
    // "legacy_company_document") get no error label.
    if (field.showsError) {
        QLabel* error = errorText(box, QFontInfo(font()).pointSize() - 1);
        layout->addWidget(error);
        m_errorLabels.insert(key, error);
    }
    return box;
}

QLineEdit* SpedExportDialog::edit(const QString& key) const {
    // An unknown key gives null.
    DialogField* field = m_fields.value(key);
    return field ? field->edit() : nullptr;
}

QComboBox* SpedExportDialog::dropdown(int index) const {
    // An index outside the list gives null.
    return m_dropdowns.value(index);
}

std::optional<SpedExportRequest> SpedExportDialog::takeRequest() {
    // The stored request is moved out and cleared, so a second call returns none.
    std::optional<SpedExportRequest> request = std::move(m_request);
    m_request.reset();
    return request;
}

// Redraws every widget from the state; it runs on each changed signal and once in the constructor.
void SpedExportDialog::refresh() {
    const SpedExportValues& values = m_state->values();
    m_startButton->setText(dateButtonText(QStringLiteral("Inicio"), values.period.from));
    m_endButton->setText(dateButtonText(QStringLiteral("Fim"), values.period.to));
    const QString keys[] = {values.source, values.profile, values.purpose, values.activity};
    for (int i = 0; i < m_dropdowns.size(); ++i) {
        QComboBox* combo = m_dropdowns[i];
        int index = combo->findData(keys[i]);
        // A value of the server's configuration outside the list is shown as it is and sent unchanged.
        if (index < 0) {
            combo->addItem(keys[i], keys[i]);
            index = combo->count() - 1;
        }
        if (combo->currentIndex() != index) {
            // Blocked so the programmatic change emits no selection signals.
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(index);
        }
    }
    for (auto it = m_fields.constBegin(); it != m_fields.constEnd(); ++it) {
        const QString text = values.text(it.key());
        // Text is written only when it differs, so a refresh caused by typing leaves the field and
        // its cursor untouched.
        if (it.value()->edit()->text() != text)
            it.value()->edit()->setText(text);
    }
    for (auto it = m_errorLabels.constBegin(); it != m_errorLabels.constEnd(); ++it)
        showError(it.value(), m_state->fieldError(it.key()));
    m_legacySection->setVisible(values.usesLegacy());
    m_legacyNfe->setChecked(values.legacyNfe);
    m_legacyNfce->setChecked(values.legacyNfce);
    showError(m_legacySourcesError, m_state->fieldError(QStringLiteral("legacy_sources")));
    // Read before the update so the scroll below runs only when the form error first appears, not
    // on every refresh while it stays shown.
    const bool formErrorWasShown = !m_formError->isHidden();
    showError(m_formError, m_state->formError());
    // The form's error stands below the fold of the scrolling content: brought into view.
    if (!formErrorWasShown && !m_formError->isHidden()) {
        // Deferred to the next event loop turn so the label has been laid out before the area
        // scrolls; 10 pixels of vertical margin are kept around it.
        QTimer::singleShot(0, this, [this] { m_scroll->ensureWidgetVisible(m_formError, 0, 10); });
    }
    // The button stays disabled while a lookup runs.
    m_searchButton->setEnabled(!m_state->lookingUpZipCode());
    m_searchBusy->setBusy(m_state->lookingUpZipCode());
}

void SpedExportDialog::pickDate(PeriodEnd end) {
    const bool start = end == PeriodEnd::From;
    const SpedExportValues& values = m_state->values();
    const QDate first = SpedExportForm::firstPickableDate();
    const QDate last = SpedExportForm::lastPickableDate();
    // A period outside the offered years opens on the nearest day offered.
    const QDate initial = std::clamp(values.period.day(end), first, last);
    auto* picker = new DatePickerDialog(initial, first, last, this);
    picker->setWindowTitle(start ? QStringLiteral("Inicio do periodo") : QStringLiteral("Fim do periodo"));
    // The picker deletes itself when closed; the guard keeps the finished handler from using it if
    // it is already gone.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DatePickerDialog> guard(picker);
    connect(picker, &QDialog::finished, this, [this, guard, end](int result) {
        if (result != QDialog::Accepted || !guard)
            return;
        m_state->pickDate(end, guard->selectedDate());
    });
    // open() returns at once; the picked day reaches the state through the finished handler, and
    // only on Accepted.
    picker->open();
}

void SpedExportDialog::done(int result) {
    // The legacy password lives no longer than the dialog is open.
    if (QLineEdit* password = edit(QStringLiteral("legacy_password")))
        password->clear();
    // accept, reject and closing with Escape all end here, so the state's copy of the password is
    // emptied on every way out.
    m_state->forgetSecrets();
    QDialog::done(result);
}
