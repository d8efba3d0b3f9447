#include "screens/legacy_systems_screen/sped/legacy_sped_dialog_state.h"

#include "platform/owned_flow.h"
#include "via_cep_service/via_cep_service.h"

namespace {

const QString kZipCode = QStringLiteral("zipcode");

}  // namespace

QDate LegacySpedDialogState::pickerInitialDate(const QDate& date) {
    if (!date.isValid())
        return firstPickableDate();
    return std::clamp(date, firstPickableDate(), lastPickableDate());
}

LegacySpedDialogState::LegacySpedDialogState(LegacyCompany company, const SpedConfig& config, QDate dateFrom,
                                             QDate dateTo, std::unique_ptr<ViaCepService> cep,
                                             QObject* parent)
    : QObject(parent),
      m_company(std::move(company)),
      m_form(LegacySpedForm::initial(config, dateFrom, dateTo)),
      m_cep(std::move(cep)) {}

// Out of line: ViaCepService is complete only here.
LegacySpedDialogState::~LegacySpedDialogState() = default;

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
    if (key == kZipCode && legacyDigits(text).size() == 8)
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
    if (end == PeriodEnd::From) {
        m_form.dateFrom = date;
        if (date > m_form.dateTo)
            m_form.dateTo = date;
    } else {
        m_form.dateTo = date;
        if (date < m_form.dateFrom)
            m_form.dateFrom = date;
    }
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
    const AsyncScope scope = openScope();
    const QString digits = legacyDigits(m_form.text(kZipCode));
    if (digits.size() != 8) {
        if (silent)
            co_return;
        m_errors.insert(kZipCode, QStringLiteral("Informe 8 digitos."));
        m_formError = QStringLiteral("Informe um CEP valido para buscar o endereco.");
        emit changed();
        co_return;
    }
    if (m_lookingUpZipCode || (silent && digits == m_lastZipCode))
        co_return;
    m_lookingUpZipCode = true;
    m_lastZipCode = digits;
    m_errors.remove(kZipCode);
    m_formError.clear();
    emit changed();

    const Result<CepAddress> address = co_await m_cep->lookup(digits);
    if (!scope)
        co_return;
    m_lookingUpZipCode = false;
    if (!address) {
        m_errors.insert(kZipCode, QStringLiteral("CEP nao encontrado."));
        m_formError = silent ? QString()
                             : QStringLiteral(
                                   "Nao foi possivel buscar o CEP. Confira o numero ou preencha o "
                                   "endereco manualmente.");
        emit changed();
        co_return;
    }
    m_form.texts.insert(kZipCode, digits);
    const auto fill = [this](const QString& key, const QString& value) {
        const QString text = value.trimmed();
        if (text.isEmpty())
            return;
        m_form.texts.insert(key, text);
        m_errors.remove(key);
    };
    fill(QStringLiteral("street"), address->street);
    fill(QStringLiteral("district"), address->district);
    fill(QStringLiteral("city"), address->city);
    fill(QStringLiteral("state"), address->state.toUpper());
    fill(QStringLiteral("city_ibge_code"), legacyDigits(address->ibgeCode));
    m_errors.remove(kZipCode);
    emit changed();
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
