#include "screens/legacy_systems_screen/sped/legacy_sped_dialog_state.h"

#include "platform/owned_flow.h"
#include "screens/zip_code_step.h"
#include "via_cep_service/via_cep_service.h"

namespace {

const QString& kZipCode = ZipCodeLookup::kFieldKey;

}  // namespace

QDate LegacySpedDialogState::pickerInitialDate(const QDate& date) {
    if (!date.isValid())
        return firstPickableDate();
    return std::clamp(date, firstPickableDate(), lastPickableDate());
}

LegacySpedDialogState::LegacySpedDialogState(LegacyCompany company, const SpedConfig& config,
                                             const FilterPeriod& period, std::shared_ptr<ViaCepService> cep,
                                             QObject* parent)
    : QObject(parent),
      m_company(std::move(company)),
      m_form(LegacySpedForm::initial(config, period)),
      m_zipCode(std::move(cep)) {}

QString LegacySpedDialogState::companyLine() const {
    const QString name = m_company.name.isEmpty() ? m_company.document : m_company.name;
    return name + QStringLiteral(" - ") + m_company.document;
}

QString LegacySpedDialogState::periodRowError() const {
    const QString period = error(QStringLiteral("period"));
    return period.isEmpty() ? error(QStringLiteral("source_types")) : period;
}

void LegacySpedDialogState::setText(const QString& key, const QString& text) {
    m_form.texts.insert(key, text);
    // "Escritorio" and "Complemento" carry no error of their own.
    if (key != QLatin1String("office_name") && key != QLatin1String("complement"))
        clearFieldError(key);
    emit changed();
    if (key == kZipCode && legacyDigits(text).size() == ZipCodeLookup::kDigits)
        startOwnedFlow(this, lookupZipCode(true));
}

void LegacySpedDialogState::setChoice(QString& field, const QString& value) {
    field = value;
    emit changed();
}

void LegacySpedDialogState::setIncludeNfe(bool on) {
    m_form.includeNfe = on;
    m_errors.remove(QStringLiteral("source_types"));
    m_formError.clear();
    emit changed();
}

void LegacySpedDialogState::setIncludeNfce(bool on) {
    m_form.includeNfce = on;
    m_errors.remove(QStringLiteral("source_types"));
    m_formError.clear();
    emit changed();
}

void LegacySpedDialogState::pickDate(PeriodEnd end, QDate date) {
    if (!date.isValid())
        return;
    m_form.period.setDay(end, date);
    // The period error stays until the next "Gerar".
    m_formError.clear();
    emit changed();
}

void LegacySpedDialogState::clearFieldError(const QString& key) {
    if (!m_errors.contains(key) && m_formError.isEmpty())
        return;
    m_errors.remove(key);
    if (m_errors.isEmpty())
        m_formError.clear();
}

QCoro::Task<void> LegacySpedDialogState::lookupZipCode(bool silent) {
    return lookUpZipCodeInto(openScope(), m_zipCode, silent, m_form.texts, m_errors, m_formError,
                             [this] { emit changed(); });
}

void LegacySpedDialogState::submit() {
    if (!isOpen())
        return;
    const LegacySpedErrors errors = legacySpedErrors(m_form);
    if (!errors.isEmpty()) {
        m_errors = errors;
        m_formError = QStringLiteral("Corrija os campos marcados antes de gerar o SPED.");
        emit changed();
        return;
    }
    m_answer = LegacySpedRequest::of(m_form);
    emit closeRequested();
}

void LegacySpedDialogState::cancel() {
    m_answer.reset();
    emit closeRequested();
}
