#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "models/sped_records.h"
#include "screens/async_scope.h"
#include "screens/legacy_systems_screen/legacy_capability_context.h"
#include "screens/legacy_systems_screen/sped/legacy_sped_form.h"
#include "via_cep_service/zip_code_lookup.h"

class ViaCepService;

// The "Gerar SPED Fiscal" dialog's data and actions: the form, its errors, the postal-code
// lookup and the answer. UI thread; the page's export flow owns it while the dialog is open
// and reads answer() once the dialog has closed.
class LegacySpedDialogState : public QObject {
    Q_OBJECT
public:
    static QDate firstPickableDate() { return QDate(2020, 1, 1); }
    static QDate lastPickableDate() { return QDate(2035, 1, 1); }
    // The date a picker opens on: `date` clamped into the pickable range, so that a page
    // period from before 2020 still opens a valid calendar.
    static QDate pickerInitialDate(const QDate& date);

    // `cep` answers the postal-code lookups.
    LegacySpedDialogState(LegacyCompany company, const SpedConfig& config, const FilterPeriod& period,
                          std::shared_ptr<ViaCepService> cep, QObject* parent = nullptr);

    const LegacyCompany& company() const { return m_company; }
    // "<name or document> - <document>".
    QString companyLine() const;
    const LegacySpedForm& form() const { return m_form; }
    const LegacySpedErrors& errors() const { return m_errors; }
    QString error(const QString& key) const { return m_errors.value(key); }
    // The error under the period row: "period", else "source_types".
    QString periodRowError() const;
    const QString& formError() const { return m_formError; }
    bool lookingUpZipCode() const { return m_zipCode.running(); }

    // A field's new text (already through its input filter): clears the field's error and,
    // for the CEP, starts a silent lookup when it holds 8 digits.
    void setText(const QString& key, const QString& text);
    void setProfile(const QString& profile) { setChoice(m_form.profile, profile); }
    void setPurpose(const QString& purpose) { setChoice(m_form.purpose, purpose); }
    void setActivity(const QString& activity) { setChoice(m_form.activity, activity); }
    void setIncludeNfe(bool on);
    void setIncludeNfce(bool on);
    // A date the picker answered for "Inicio" (From) or "Fim" (To); the other end follows when
    // the period would be reversed.
    void pickDate(PeriodEnd end, QDate date);

    // "Buscar" (not silent) and the typing lookup (silent). One at a time; an answer that
    // arrives after the dialog closed is dropped.
    QCoro::Task<void> lookupZipCode(bool silent);

    // "Gerar": the errors, or the answer and a close request.
    void submit();
    // "Cancelar": no answer, close request.
    void cancel();
    const std::optional<LegacySpedRequest>& answer() const { return m_answer; }
    bool isOpen() const { return !m_generation.isClosed(); }
    // The dialog is gone; running lookups end without effect.
    void markClosed() { m_generation.close(); }

signals:
    void changed();
    void closeRequested();

private:
    AsyncScope openScope() const { return AsyncScope(this, m_generation, AsyncScope::Follow::Open); }
    void setChoice(QString& field, const QString& value);
    void clearFieldError(const QString& key);

    LegacyCompany m_company;
    LegacySpedForm m_form;
    ZipCodeLookup m_zipCode;
    LegacySpedErrors m_errors;
    QString m_formError;
    std::optional<LegacySpedRequest> m_answer;
    ScopeGeneration m_generation;
};
