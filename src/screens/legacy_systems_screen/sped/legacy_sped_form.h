#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "models/filter_period.h"
#include "models/legacy_source.h"
#include "models/sped_records.h"
#include "platform/json/json_node.h"
#include "platform/json/json_value.h"

struct LegacyCompany;

// The legacy SPED export's parameters and accountant register as plain data, with the
// checks, the request and the local reports built from them. No widgets, no I/O.

// The text without every character outside 0-9.
QString legacyDigits(const QString& text);
// The text without every character outside A-Z, a-z and 0-9, upper-cased.
QString legacyCpfCnpj(const QString& text);
// The value's text, trimmed; `fallback` when that is empty or the value is absent or null.
QString legacyInitialText(const JsonValue& value, const QString& fallback = {});
// The CPF check digits (modulus 11) of the text's digits; eleven equal digits fail.
bool legacyValidCpf(const QString& text);

// The sixteen accountant fields in dialog order: key (also the key of its error) and label.
struct LegacySpedField {
    QString key;
    QString label;
};
const QList<LegacySpedField>& legacySpedFields();

// What the SPED dialog edits.
struct LegacySpedForm {
    FilterPeriod period;                     // the days it covers; its choice plays no part
    QString profile = QStringLiteral("C");   // "A", "B" or "C"
    QString purpose = QStringLiteral("0");   // "0" Original, "1" Substituto
    QString activity = QStringLiteral("1");  // "0" Industrial, "1" Outros
    bool includeNfe = true;
    bool includeNfce = true;
    QMap<QString, QString> texts;  // field key -> text as typed
    JsonValue accountantId;        // the register's "id", sent back unchanged

    QString text(const QString& key) const { return texts.value(key); }

    // The register's values, each settings value trimmed with its default when empty or not
    // one of the choices; the period as given.
    static LegacySpedForm initial(const SpedConfig& config, const FilterPeriod& period);
};

// Field key -> message, for every check that fails: the required fields, "period",
// "source_types", then the formats.
using LegacySpedErrors = QMap<QString, QString>;
LegacySpedErrors legacySpedErrors(const LegacySpedForm& form);

// The dialog's answer.
struct LegacySpedRequest {
    QDate dateFrom;
    QDate dateTo;
    JsonNode settings;  // sped_profile, efd_purpose, activity_indicator, default_source, simple_national_only
    JsonNode accountant;  // the 17 keys, cleaned
    QList<LegacySource> sourceTypes;

    // The request of a form that passed its checks.
    static LegacySpedRequest of(const LegacySpedForm& form);
};

// The SPED report written beside the file: CR LF lines, ending with CR LF.
QString legacySpedReportText(const LegacyCompany& company, const LegacySpedRequest& request,
                             const SpedExportResult& result);
// The SINTEGRA check report: LF lines.
QString legacySintegraReportText(const SpedExportResult& result);

// The base name of a server file name, without folder ("/" or "\") and last extension.
QString legacyFileBaseName(const QString& filename);
