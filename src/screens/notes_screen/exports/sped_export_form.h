#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "models/filter_period.h"
#include "models/sped_records.h"
#include "platform/json/json_node.h"
#include "via_cep_service/zip_code_lookup.h"

class ViaCepService;

// What the SPED export dialog closes with; the screen sends it as it is.
struct SpedExportRequest {
    QDate dateFrom;
    QDate dateTo;
    QString source;
    JsonNode settings;
    JsonNode accountant;
    JsonNode legacy;  // always present; user and password empty when the source is "new"
};

// Field keys to messages shown under the fields.
using SpedFieldErrors = QMap<QString, QString>;

// Everything the form holds, as the pure rules below read it.
struct SpedExportValues {
    FilterPeriod period;  // the days it covers; its choice plays no part
    QString source = QStringLiteral("new");
    QString profile = QStringLiteral("C");
    QString purpose = QStringLiteral("0");
    QString activity = QStringLiteral("1");
    bool legacyNfe = true;
    bool legacyNfce = true;
    QHash<QString, QString> texts;  // by field key, as typed

    QString text(const QString& key) const { return texts.value(key); }
    // "legacy" or "both": the legacy login and models are asked for.
    bool usesLegacy() const;
};

namespace SpedExportForm {

// One choice of a dropdown: the label shown and the key kept.
struct Option {
    QString label;
    QString key;
};
struct Dropdown {
    QString label;
    int width = 0;
    QList<Option> options;
};
const QList<Dropdown>& dropdowns();  // source, profile, purpose, activity

// One text field of the form: label, width and key (the error key unless `showsError` is off).
struct Field {
    QString label;
    int width = 0;
    QString key;
    bool showsError = true;
};
// The sixteen accountant and address fields, in the order shown.
const QList<Field>& accountantFields();
// The three legacy fields.
const QList<Field>& legacyFields();

// The value's text, trimmed; `fallback` when that is empty or exactly "null".
QString initialText(const JsonValue& value, const QString& fallback = {});

// The form's starting values: options from the configuration's settings, the accountant and
// address fields from its accountant map, the legacy company document from the company.
SpedExportValues initialValues(const PradelsoCompany& company, const SpedConfig& config,
                               const FilterPeriod& period);

// Field problems with their messages; empty when the form may be sent.
SpedFieldErrors validateFields(const SpedExportValues& values);

// The request for valid values. `accountantId` is the configuration's accountant "id" as
// received (missing gives null).
SpedExportRequest buildRequest(const SpedExportValues& values, const JsonValue& accountantId);

// The first and last day the date buttons offer.
QDate firstPickableDate();
QDate lastPickableDate();

}  // namespace SpedExportForm

// The SPED export dialog's data and rules, without widgets: the values, the messages under
// the fields and the form, the postal-code lookup. Lives on the user-interface thread; the
// dialog widget reads it after every changed().
class SpedExportDialogState : public QObject {
    Q_OBJECT
public:
    SpedExportDialogState(PradelsoCompany company, SpedConfig config, const FilterPeriod& period,
                          std::shared_ptr<ViaCepService> zipCodeService, QObject* parent = nullptr);
    ~SpedExportDialogState() override;

    const PradelsoCompany& company() const { return m_company; }
    const SpedExportValues& values() const { return m_values; }
    const SpedFieldErrors& fieldErrors() const { return m_fieldErrors; }
    QString fieldError(const QString& key) const { return m_fieldErrors.value(key); }
    const QString& formError() const { return m_formError; }
    bool lookingUpZipCode() const { return m_zipCode.running(); }
    const QString& lastZipCodeLookup() const { return m_zipCode.lastCode(); }

    // Typing into a field: clears its error (see clearFieldError); a CEP whose digits then
    // number eight starts a silent lookup.
    void editText(const QString& key, const QString& text);
    void setSource(const QString& key);
    void setProfile(const QString& key);
    void setPurpose(const QString& key);
    void setActivity(const QString& key);
    void setLegacyNfe(bool on);
    void setLegacyNfce(bool on);
    // A picked day for one end; a later start moves the end along (and the other way round).
    void pickDate(PeriodEnd end, QDate date);
    void clearFieldError(const QString& key);

    // Looks the CEP up and fills the address. One lookup at a time; a silent one is not
    // repeated for the digits of the last lookup and shows no message under the form.
    QCoro::Task<void> lookupZipCode(bool silent = false);

    // The request, or none with the field problems and the form message set.
    std::optional<SpedExportRequest> submit();

    // The dialog closed: the legacy password is forgotten.
    void forgetSecrets();

signals:
    void changed();

private:
    PradelsoCompany m_company;
    SpedConfig m_config;
    ZipCodeLookup m_zipCode;
    SpedExportValues m_values;
    SpedFieldErrors m_fieldErrors;
    QString m_formError;
};
