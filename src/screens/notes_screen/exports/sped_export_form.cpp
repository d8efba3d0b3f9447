/*
 * Holds the SPED dialog's form rules apart from its widgets: the fixed dropdown and field lists,
 * starting values taken from the company and the server's configuration, per-field checks, and the
 * request built from the values. SpedExportDialogState keeps the current values and errors; each
 * setter updates them, drops the errors it makes stale and emits changed for the dialog to redraw.
 * submit checks first and builds a request only when no field fails. A CEP reaching eight digits
 * starts a silent lookup that is handed the texts and errors to update.
 */
#include "screens/notes_screen/exports/sped_export_form.h"

#include <QCoroCore>
#include <QRegularExpression>

#include "document_validators/document_validators.h"
#include "models/legacy_source.h"
#include "platform/owned_flow.h"
#include "platform/text_rules.h"
#include "screens/zip_code_step.h"
#include "via_cep_service/via_cep_service.h"

namespace {

// The message of every required field that is left empty.
const QString kRequired = QStringLiteral("Obrigatorio.");
const QString& kZipCodeKey = ZipCodeLookup::kFieldKey;
// A key with an error but no field: the error of the NF-e/NFC-e checkboxes.
const QString kLegacySourcesKey = QStringLiteral("legacy_sources");
const QString kLegacyPasswordKey = QStringLiteral("legacy_password");

// Reuses the CPF normaliser for every digits-only value (phone, CEP, IBGE code), so all are
// reduced the same way.
QString digitsOf(const QString& text) {
    return DocumentValidators::normalizeCpf(text);
}

QString upperTrimmed(const QString& text) {
    return trimText(text).toUpper();
}

// Anchored at both ends after trimming and upper-casing: " sp " passes, "S" and "SPX" fail.
bool isTwoLetterState(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Z]{2}\\z"));
    return pattern.match(upperTrimmed(text)).hasMatch();
}

// Counts only ASCII capitals and digits; callers upper-case first. Example: "12.345.678/0001-90"
// counts 14.
int lettersAndDigits(const QString& text) {
    int count = 0;
    for (const QChar c : text) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            ++count;
    }
    return count;
}

}  // namespace

bool SpedExportValues::usesLegacy() const {
    return source == QLatin1String("legacy") || source == QLatin1String("both");
}

namespace SpedExportForm {

// The order is the one the dialog relies on (index 0 source, 1 profile, 2 purpose, 3 activity);
// each option's second text is the key stored in the values and sent.
const QList<Dropdown>& dropdowns() {
    static const QList<Dropdown> list = {
        {QStringLiteral("Fonte dos XMLs"),
         210,
         {{QStringLiteral("Novo"), QStringLiteral("new")},
          {QStringLiteral("Antigo"), QStringLiteral("legacy")},
          {QStringLiteral("Novo + antigo"), QStringLiteral("both")}}},
        {QStringLiteral("Perfil"),
         150,
         {{QStringLiteral("A"), QStringLiteral("A")},
          {QStringLiteral("B"), QStringLiteral("B")},
          {QStringLiteral("C"), QStringLiteral("C")}}},
        {QStringLiteral("Finalidade"),
         190,
         {{QStringLiteral("Original"), QStringLiteral("0")},
          {QStringLiteral("Substituto"), QStringLiteral("1")}}},
        {QStringLiteral("Atividade"),
         190,
         {{QStringLiteral("Industrial"), QStringLiteral("0")},
          {QStringLiteral("Outros"), QStringLiteral("1")}}},
    };
    return list;
}

// The order is both the layout order and the order of the request's accountant entries; a fourth
// value of false marks a field with no error label.
const QList<Field>& accountantFields() {
    static const QList<Field> list = {
        {QStringLiteral("Nome"), 330, QStringLiteral("name")},
        {QStringLiteral("CPF"), 150, QStringLiteral("cpf")},
        {QStringLiteral("CRC"), 130, QStringLiteral("crc")},
        {QStringLiteral("UF CRC"), 90, QStringLiteral("crc_state")},
        {QStringLiteral("E-mail"), 270, QStringLiteral("email")},
        {QStringLiteral("Telefone"), 150, QStringLiteral("phone")},
        {QStringLiteral("CPF/CNPJ escritorio"), 180, QStringLiteral("office_document")},
        {QStringLiteral("Escritorio"), 300, QStringLiteral("office_name"), false},
        {QStringLiteral("CEP"), 250, kZipCodeKey},
        {QStringLiteral("Endereco"), 320, QStringLiteral("street")},
        {QStringLiteral("Numero"), 100, QStringLiteral("number")},
        {QStringLiteral("Complemento"), 180, QStringLiteral("complement"), false},
        {QStringLiteral("Bairro"), 190, QStringLiteral("district")},
        {QStringLiteral("Cidade"), 220, QStringLiteral("city")},
        {QStringLiteral("UF"), 80, QStringLiteral("state")},
        {QStringLiteral("Codigo IBGE"), 140, QStringLiteral("city_ibge_code")},
    };
    return list;
}

// The user and password start empty for each dialog; the company document is prefilled from the
// company.
const QList<Field>& legacyFields() {
    static const QList<Field> list = {
        {QStringLiteral("Usuario antigo"), 240, QStringLiteral("legacy_user")},
        {QStringLiteral("Senha antiga"), 180, kLegacyPasswordKey},
        {QStringLiteral("CPF/CNPJ da empresa"), 200, QStringLiteral("legacy_company_document"), false},
    };
    return list;
}

// Trims the configuration's text; an empty text or the word "null" gives the fallback. Example: "
// B " gives "B".
QString initialText(const JsonValue& value, const QString& fallback) {
    const QString text = trimText(value.text());
    if (text.isEmpty() || text == QLatin1String("null"))
        return fallback;
    return text;
}

SpedExportValues initialValues(const PradelsoCompany& company, const SpedConfig& config,
                               const FilterPeriod& period) {
    SpedExportValues values;
    values.period = period;
    const JsonValue& settings = config.settings;
    values.source = initialText(settings["default_source"], QStringLiteral("new"));
    values.profile = initialText(settings["sped_profile"], QStringLiteral("C"));
    values.purpose = initialText(settings["efd_purpose"], QStringLiteral("0"));
    values.activity = initialText(settings["activity_indicator"], QStringLiteral("1"));
    for (const Field& field : accountantFields())
        values.texts.insert(field.key, initialText(config.accountant.value(field.key)));
    values.texts.insert(QStringLiteral("legacy_user"), QString());
    values.texts.insert(kLegacyPasswordKey, QString());
    values.texts.insert(QStringLiteral("legacy_company_document"), company.document);
    return values;
}

// Maps each failing key to its message; an empty map means the values may be sent.
SpedFieldErrors validateFields(const SpedExportValues& values) {
    SpedFieldErrors errors;
    for (const char* key : {"name", "crc", "street", "number", "district", "city"}) {
        if (trimText(values.text(QLatin1String(key))).isEmpty())
            errors.insert(QLatin1String(key), kRequired);
    }
    // The CPF is checked as typed, so an empty CPF fails here too.
    if (!DocumentValidators::isValidCpf(values.text(QStringLiteral("cpf"))))
        errors.insert(QStringLiteral("cpf"), QStringLiteral("CPF invalido."));
    const QString email = trimText(values.text(QStringLiteral("email")));
    // The e-mail is required, and an empty one gets the "invalid" message rather than kRequired.
    if (email.isEmpty() || !DocumentValidators::isValidEmail(email))
        errors.insert(QStringLiteral("email"), QStringLiteral("E-mail invalido."));
    const qsizetype phoneDigits = digitsOf(values.text(QStringLiteral("phone"))).size();
    // The phone is optional: no digits passes, one to nine fail. Example: "11 9876" has 6 digits
    // and fails.
    if (phoneDigits >= 1 && phoneDigits <= 9)
        errors.insert(QStringLiteral("phone"), QStringLiteral("Telefone invalido."));
    if (digitsOf(values.text(kZipCodeKey)).size() != ZipCodeLookup::kDigits)
        errors.insert(kZipCodeKey, ZipCodeLookup::kWrongDigitsText);
    for (const char* key : {"crc_state", "state"}) {
        if (!isTwoLetterState(values.text(QLatin1String(key))))
            errors.insert(QLatin1String(key), QStringLiteral("UF invalida."));
    }
    if (digitsOf(values.text(QStringLiteral("city_ibge_code"))).size() != 7)
        errors.insert(QStringLiteral("city_ibge_code"), QStringLiteral("Informe 7 digitos."));
    // Optional; when filled it needs 11 or 14 letters and digits together, the lengths of a CPF
    // and a CNPJ.
    const QString office = upperTrimmed(values.text(QStringLiteral("office_document")));
    if (!office.isEmpty()) {
        const int count = lettersAndDigits(office);
        if (count != 11 && count != 14)
            errors.insert(QStringLiteral("office_document"), QStringLiteral("Informe CPF ou CNPJ."));
    }
    // The legacy login is checked only for the "legacy" and "both" sources; the password is not
    // trimmed.
    if (values.usesLegacy()) {
        if (trimText(values.text(QStringLiteral("legacy_user"))).isEmpty())
            errors.insert(QStringLiteral("legacy_user"), kRequired);
        if (values.text(kLegacyPasswordKey).isEmpty())
            errors.insert(kLegacyPasswordKey, kRequired);
        if (!values.legacyNfe && !values.legacyNfce)
            errors.insert(kLegacySourcesKey, QStringLiteral("Marque NF-e, NFC-e ou ambos."));
    }
    return errors;
}

// Expects values already passed by validateFields; nothing is checked here.
SpedExportRequest buildRequest(const SpedExportValues& values, const JsonValue& accountantId) {
    SpedExportRequest request;
    request.dateFrom = values.period.from;
    request.dateTo = values.period.to;
    request.source = values.source;
    // "simple_national_only" is always true, matching the dialog's note that generation is for
    // Simples Nacional/MEI.
    request.settings = JsonNode::object({
        {QStringLiteral("sped_profile"), values.profile},
        {QStringLiteral("efd_purpose"), values.purpose},
        {QStringLiteral("activity_indicator"), values.activity},
        {QStringLiteral("default_source"), values.source},
        {QStringLiteral("simple_national_only"), true},
    });

    static const QStringList kDigitsOnly = {QStringLiteral("cpf"), QStringLiteral("phone"), kZipCodeKey,
                                            QStringLiteral("city_ibge_code")};
    static const QStringList kUpperCase = {QStringLiteral("crc_state"), QStringLiteral("office_document"),
                                           QStringLiteral("state")};
    JsonNode accountant = JsonNode::object();
    accountant.insert(QStringLiteral("id"), JsonNode::fromValue(accountantId));
    for (const Field& field : accountantFields()) {
        const QString typed = values.text(field.key);
        // Digits-only fields are reduced to their digits, the listed ones trimmed and upper-cased
        // (" sp " becomes "SP"), and all others only trimmed.
        const QString sent = kDigitsOnly.contains(field.key)  ? digitsOf(typed)
                             : kUpperCase.contains(field.key) ? upperTrimmed(typed)
                                                              : trimText(typed);
        accountant.insert(field.key, sent);
    }
    request.accountant = std::move(accountant);

    // The legacy login only travels when the legacy system is a source.
    const bool legacy = values.usesLegacy();
    JsonNode sourceTypes = JsonNode::array();
    if (values.legacyNfe)
        sourceTypes.append(legacySourceCode(LegacySource::Nfe));
    if (values.legacyNfce)
        sourceTypes.append(legacySourceCode(LegacySource::Nfce));
    JsonNode legacyMap = JsonNode::object();
    legacyMap.insert(QStringLiteral("legacy_user"),
                     legacy ? trimText(values.text(QStringLiteral("legacy_user"))) : QString());
    legacyMap.insert(kLegacyPasswordKey, legacy ? values.text(kLegacyPasswordKey) : QString());
    legacyMap.insert(QStringLiteral("legacy_company_document"),
                     upperTrimmed(values.text(QStringLiteral("legacy_company_document"))));
    legacyMap.insert(QStringLiteral("source_types"), std::move(sourceTypes));
    request.legacy = std::move(legacyMap);
    return request;
}

// The picker's first and last days; pickDate clamps a period outside them to the nearest one.
QDate firstPickableDate() {
    return QDate(2020, 1, 1);
}

QDate lastPickableDate() {
    return QDate(2035, 1, 1);
}

}  // namespace SpedExportForm

// The starting values are computed once here; after that only the setters, the lookup and
// forgetSecrets change them.
SpedExportDialogState::SpedExportDialogState(PradelsoCompany company, SpedConfig config,
                                             const FilterPeriod& period,
                                             std::shared_ptr<ViaCepService> zipCodeService, QObject* parent)
    : QObject(parent),
      m_company(std::move(company)),
      m_config(std::move(config)),
      m_zipCode(std::move(zipCodeService)) {
    m_values = SpedExportForm::initialValues(m_company, m_config, period);
}

SpedExportDialogState::~SpedExportDialogState() {
    // The password is emptied here too, so it goes with the state even without the dialog's done.
    forgetSecrets();
}

// Returns early when there is nothing to clear. The form's message goes only when the last field
// error goes: with errors on cpf and email, editing cpf keeps the message and editing email then
// clears it.
void SpedExportDialogState::clearFieldError(const QString& key) {
    if (!m_fieldErrors.contains(key) && m_formError.isEmpty())
        return;
    m_fieldErrors.remove(key);
    if (m_fieldErrors.isEmpty())
        m_formError.clear();
}

void SpedExportDialogState::editText(const QString& key, const QString& text) {
    m_values.texts.insert(key, text);
    // These fields are never checked, so editing them leaves every error, including the form's
    // message, as it is.
    static const QStringList kWithoutError = {QStringLiteral("office_name"), QStringLiteral("complement"),
                                              QStringLiteral("legacy_company_document")};
    if (!kWithoutError.contains(key))
        clearFieldError(key);
    // Emitted before any lookup starts, so the dialog shows the typed text first.
    emit changed();
    // Typing the eighth digit of a CEP starts a silent lookup tied to this state.
    if (key == kZipCodeKey && digitsOf(text).size() == 8)
        startOwnedFlow(this, lookupZipCode(true));
}

void SpedExportDialogState::setSource(const QString& key) {
    m_values.source = key;
    // The legacy checks depend on the source, so their errors and the form's message go when it
    // changes.
    m_fieldErrors.remove(QStringLiteral("legacy_user"));
    m_fieldErrors.remove(kLegacyPasswordKey);
    m_fieldErrors.remove(kLegacySourcesKey);
    m_formError.clear();
    emit changed();
}

void SpedExportDialogState::setProfile(const QString& key) {
    m_values.profile = key;
    emit changed();
}

void SpedExportDialogState::setPurpose(const QString& key) {
    m_values.purpose = key;
    emit changed();
}

void SpedExportDialogState::setActivity(const QString& key) {
    m_values.activity = key;
    emit changed();
}

void SpedExportDialogState::setLegacyNfe(bool on) {
    m_values.legacyNfe = on;
    m_fieldErrors.remove(kLegacySourcesKey);
    m_formError.clear();
    emit changed();
}

void SpedExportDialogState::setLegacyNfce(bool on) {
    m_values.legacyNfce = on;
    m_fieldErrors.remove(kLegacySourcesKey);
    m_formError.clear();
    emit changed();
}

// An invalid date is ignored; a valid one clears only the form's message, field errors stay.
void SpedExportDialogState::pickDate(PeriodEnd end, QDate date) {
    if (!date.isValid())
        return;
    m_values.period.setDay(end, date);
    m_formError.clear();
    emit changed();
}

QCoro::Task<void> SpedExportDialogState::lookupZipCode(bool silent) {
    // The lookup is scoped to this state and gets its texts and errors to write into; each change
    // it makes is announced through changed.
    return lookUpZipCodeInto(AsyncScope(this), m_zipCode, silent, m_values.texts, m_fieldErrors, m_formError,
                             [this] { emit changed(); });
}

std::optional<SpedExportRequest> SpedExportDialogState::submit() {
    SpedFieldErrors errors = SpedExportForm::validateFields(m_values);
    if (!errors.isEmpty()) {
        // The new errors replace the old ones as a whole, so an error fixed since the last press
        // disappears.
        m_fieldErrors = std::move(errors);
        m_formError = QStringLiteral("Corrija os campos marcados antes de gerar o SPED.");
        emit changed();
        return std::nullopt;
    }
    // The accountant's id is taken from the configuration as it is, never from the form.
    return SpedExportForm::buildRequest(m_values, m_config.accountant["id"]);
}

void SpedExportDialogState::forgetSecrets() {
    // Overwrites the stored password with an empty text.
    m_values.texts.insert(kLegacyPasswordKey, QString());
}
