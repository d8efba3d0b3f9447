/*
 * Pure functions for the SPED dialog's data. They read the server config into a LegacySpedForm,
 * check the form field by field, turn a checked form into the request sent with the export, and
 * build the plain-text reports written beside the SPED and SINTEGRA files. The checks and the
 * request use the same cleaners (legacyDigits, legacyCpfCnpj, trimming), so the value sent is the
 * cleaned value that was checked. legacySpedFields supplies the keys that the form's texts map,
 * its initial values and the request share.
 */
#include "screens/legacy_systems_screen/sped/legacy_sped_form.h"

#include <QRegularExpression>

#include "document_validators/document_validators.h"
#include "models/calendar_dates.h"
#include "models/json_conversions.h"
#include "platform/legacy_services.h"
#include "screens/legacy_systems_screen/legacy_capability_context.h"
#include "via_cep_service/zip_code_lookup.h"

namespace {

// ASCII only: accented letters and other non-ASCII letters are dropped by legacyCpfCnpj.
bool isAsciiLetterOrDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isStateCode(const QString& text) {
    // The text must be exactly two letters after trimming and upper-casing. For example, " sp "
    // passes, while "S P" and "SPX" fail; \A and \z anchor the whole string.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Z]{2}\\z"));
    return pattern.match(text.trimmed().toUpper()).hasMatch();
}

// A settings value, trimmed; the default when empty or not one of the choices (a value the
// drop-down cannot show).
QString settingChoice(const JsonValue& settings, const char* key, const QStringList& choices,
                      const QString& fallback) {
    // The comparison is case-sensitive and an empty value matches no choice, so both fall back.
    // For example, an sped_profile of "b" is not "B" and becomes "C".
    const QString value = legacyInitialText(settings[key]);
    return choices.contains(value) ? value : fallback;
}

QString summaryText(const JsonValue& summary, const char* key) {
    const JsonValue value = summary[key];
    // An absent or null count shows as "0" in the reports; any other value shows as its text.
    return value.isMissingOrNull() ? QStringLiteral("0") : value.text();
}

QString settingText(const JsonNode& settings, const QString& key) {
    const JsonNode* value = settings.find(key);
    // A settings value that is not a JSON string reads as empty. A numeric efd_purpose, for
    // example, never equals "1" below.
    return value && value->type() == JsonNode::Type::String ? value->stringValue() : QString();
}

}  // namespace

// Only ASCII digits are kept; for example, "12.345-678" gives "12345678".
QString legacyDigits(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

// Punctuation and spaces go and letters are upper-cased, so "ab.123/4" gives "AB1234". The
// office_document check counts the length of this result.
QString legacyCpfCnpj(const QString& text) {
    QString kept;
    for (const QChar c : text) {
        if (isAsciiLetterOrDigit(c))
            kept.append(c);
    }
    return kept.toUpper();
}

QString legacyInitialText(const JsonValue& value, const QString& fallback) {
    const QString text = asText(value);
    return text.isEmpty() ? fallback : text;
}

bool legacyValidCpf(const QString& text) {
    // Punctuation is stripped first, so "123.456.789-09" and "12345678909" are checked the same
    // way.
    return DocumentValidators::isValidCpf(legacyDigits(text));
}

const QList<LegacySpedField>& legacySpedFields() {
    // The list order is the dialog's field order. These keys are the ones LegacySpedForm::initial
    // reads from the register and LegacySpedRequest::of writes back.
    static const QList<LegacySpedField> fields{
        {QStringLiteral("name"), QStringLiteral("Nome")},
        {QStringLiteral("cpf"), QStringLiteral("CPF")},
        {QStringLiteral("crc"), QStringLiteral("CRC")},
        {QStringLiteral("crc_state"), QStringLiteral("UF CRC")},
        {QStringLiteral("email"), QStringLiteral("E-mail")},
        {QStringLiteral("phone"), QStringLiteral("Telefone")},
        {QStringLiteral("office_document"), QStringLiteral("CPF/CNPJ escritorio")},
        {QStringLiteral("office_name"), QStringLiteral("Escritorio")},
        {QStringLiteral("zipcode"), QStringLiteral("CEP")},
        {QStringLiteral("street"), QStringLiteral("Endereco")},
        {QStringLiteral("number"), QStringLiteral("Numero")},
        {QStringLiteral("complement"), QStringLiteral("Complemento")},
        {QStringLiteral("district"), QStringLiteral("Bairro")},
        {QStringLiteral("city"), QStringLiteral("Cidade")},
        {QStringLiteral("state"), QStringLiteral("UF")},
        {QStringLiteral("city_ibge_code"), QStringLiteral("Codigo IBGE")},
    };
    return fields;
}

LegacySpedForm LegacySpedForm::initial(const SpedConfig& config, const FilterPeriod& period) {
    LegacySpedForm form;
    form.period = period;
    const JsonValue& settings = config.settings;
    // Each setting that is not one of its choices takes the same default as the form's member
    // initializer.
    form.profile = settingChoice(settings, "sped_profile", {"A", "B", "C"}, QStringLiteral("C"));
    form.purpose = settingChoice(settings, "efd_purpose", {"0", "1"}, QStringLiteral("0"));
    form.activity = settingChoice(settings, "activity_indicator", {"0", "1"}, QStringLiteral("1"));
    // Every field gets an entry, empty when the register lacks the key, so a field's text does not
    // depend on whether the server sent that key.
    for (const LegacySpedField& field : legacySpedFields())
        form.texts.insert(field.key, legacyInitialText(config.accountant.value(field.key)));
    // The register's id is carried as raw JSON and sent back in the request whatever its type.
    form.accountantId = config.accountant["id"];
    return form;
}

LegacySpedErrors legacySpedErrors(const LegacySpedForm& form) {
    LegacySpedErrors errors;
    // A required field holding only whitespace counts as empty.
    for (const char* key : {"name", "crc", "street", "number", "district", "city"}) {
        if (form.text(QLatin1String(key)).trimmed().isEmpty())
            errors.insert(QLatin1String(key), QStringLiteral("Obrigatorio."));
    }
    // An end date before the start date is an error; equal dates pass.
    if (form.period.to < form.period.from)
        errors.insert(QStringLiteral("period"), QStringLiteral("Periodo final menor que o inicial."));
    if (!form.includeNfe && !form.includeNfce)
        errors.insert(QStringLiteral("source_types"), QStringLiteral("Marque NF-e, NFC-e ou ambos."));
    if (!legacyValidCpf(form.text(QStringLiteral("cpf"))))
        errors.insert(QStringLiteral("cpf"), QStringLiteral("CPF invalido."));
    const QString email = form.text(QStringLiteral("email")).trimmed();
    // An empty e-mail is reported as invalid, the same as a badly formed one.
    if (email.isEmpty() || !legacyValidEmail(email))
        errors.insert(QStringLiteral("email"), QStringLiteral("E-mail invalido."));
    const QString phone = legacyDigits(form.text(QStringLiteral("phone")));
    // The phone is optional, but when digits are present there must be at least ten. For example,
    // "3456-7890" has 8 digits and fails.
    if (!phone.isEmpty() && phone.size() < 10)
        errors.insert(QStringLiteral("phone"), QStringLiteral("Telefone invalido."));
    // The CEP must have exactly ZipCodeLookup::kDigits digits after stripping, so an empty CEP
    // fails too.
    if (legacyDigits(form.text(ZipCodeLookup::kFieldKey)).size() != ZipCodeLookup::kDigits)
        errors.insert(ZipCodeLookup::kFieldKey, ZipCodeLookup::kWrongDigitsText);
    if (!isStateCode(form.text(QStringLiteral("crc_state"))))
        errors.insert(QStringLiteral("crc_state"), QStringLiteral("UF invalida."));
    if (!isStateCode(form.text(QStringLiteral("state"))))
        errors.insert(QStringLiteral("state"), QStringLiteral("UF invalida."));
    if (legacyDigits(form.text(QStringLiteral("city_ibge_code"))).size() != 7)
        errors.insert(QStringLiteral("city_ibge_code"), QStringLiteral("Informe 7 digitos."));
    // The office document is optional: an empty one passes; otherwise it needs 11 or 14 kept
    // characters. "12.345.678/0001-90", for example, keeps 14 and passes.
    const int office = static_cast<int>(legacyCpfCnpj(form.text(QStringLiteral("office_document"))).size());
    if (office != 0 && office != 11 && office != 14)
        errors.insert(QStringLiteral("office_document"), QStringLiteral("Informe CPF ou CNPJ."));
    return errors;
}

LegacySpedRequest LegacySpedRequest::of(const LegacySpedForm& form) {
    LegacySpedRequest request;
    request.dateFrom = form.period.from;
    request.dateTo = form.period.to;
    // default_source and simple_national_only are always sent with these fixed values, whatever
    // the form holds.
    request.settings = JsonNode::object({
        {QStringLiteral("sped_profile"), form.profile},
        {QStringLiteral("efd_purpose"), form.purpose},
        {QStringLiteral("activity_indicator"), form.activity},
        {QStringLiteral("default_source"), QStringLiteral("legacy")},
        {QStringLiteral("simple_national_only"), true},
    });
    // Text fields go out trimmed and number fields as digits only. The two state fields are also
    // upper-cased, so " sp " is sent as "SP", the form that passed isStateCode.
    const auto trimmed = [&form](const char* key) { return form.text(QLatin1String(key)).trimmed(); };
    const auto digits = [&form](const char* key) { return legacyDigits(form.text(QLatin1String(key))); };
    request.accountant = JsonNode::object({
        {QStringLiteral("id"), JsonNode::fromValue(form.accountantId)},
        {QStringLiteral("name"), trimmed("name")},
        {QStringLiteral("cpf"), digits("cpf")},
        {QStringLiteral("crc"), trimmed("crc")},
        {QStringLiteral("crc_state"), trimmed("crc_state").toUpper()},
        {QStringLiteral("email"), trimmed("email")},
        {QStringLiteral("phone"), digits("phone")},
        {QStringLiteral("office_document"), legacyCpfCnpj(form.text(QStringLiteral("office_document")))},
        {QStringLiteral("office_name"), trimmed("office_name")},
        {QStringLiteral("zipcode"), digits("zipcode")},
        {QStringLiteral("street"), trimmed("street")},
        {QStringLiteral("number"), trimmed("number")},
        {QStringLiteral("complement"), trimmed("complement")},
        {QStringLiteral("district"), trimmed("district")},
        {QStringLiteral("city"), trimmed("city")},
        {QStringLiteral("state"), trimmed("state").toUpper()},
        {QStringLiteral("city_ibge_code"), digits("city_ibge_code")},
    });
    // NF-e always comes before NFC-e, in whichever order they were ticked.
    if (form.includeNfe)
        request.sourceTypes << LegacySource::Nfe;
    if (form.includeNfce)
        request.sourceTypes << LegacySource::Nfce;
    return request;
}

QString legacySpedReportText(const LegacyCompany& company, const LegacySpedRequest& request,
                             const SpedExportResult& result) {
    QStringList sources;
    for (const LegacySource type : request.sourceTypes)
        sources << legacySourceLabel(type);
    // The profile defaults to "C" when the request lacks it, matching the form's default.
    QString profile = settingText(request.settings, QStringLiteral("sped_profile"));
    if (profile.isEmpty())
        profile = QStringLiteral("C");
    const JsonValue& summary = result.summary;
    // The company line shows the document when the company has no name.
    QStringList lines{
        QStringLiteral("Relatorio de geracao SPED Fiscal"),
        QStringLiteral("Origem: Modulo antigo"),
        QStringLiteral("Empresa: ") + (company.name.isEmpty() ? company.document : company.name),
        QStringLiteral("CPF/CNPJ: ") + company.document,
        QStringLiteral("Periodo: ") + displayDate(request.dateFrom) + QStringLiteral(" a ") +
            displayDate(request.dateTo),
        QStringLiteral("Fontes: ") + sources.join(QStringLiteral(", ")),
        QStringLiteral("Perfil: ") + profile,
        QStringLiteral("Finalidade: ") +
            (settingText(request.settings, QStringLiteral("efd_purpose")) == QLatin1String("1")
                 ? QStringLiteral("Substituto")
                 : QStringLiteral("Original")),
        QStringLiteral("Atividade: ") +
            (settingText(request.settings, QStringLiteral("activity_indicator")) == QLatin1String("0")
                 ? QStringLiteral("Industrial")
                 : QStringLiteral("Outros")),
        QString(),
        QStringLiteral("Resumo"),
        QStringLiteral("Documentos usados: ") + summaryText(summary, "documents"),
        QStringLiteral("NF-e: ") + summaryText(summary, "nfe"),
        QStringLiteral("NFC-e: ") + summaryText(summary, "nfce"),
        QStringLiteral("Canceladas: ") + summaryText(summary, "cancelled"),
        QStringLiteral("Participantes: ") + summaryText(summary, "participants"),
        QStringLiteral("Produtos: ") + summaryText(summary, "products"),
        QStringLiteral("Linhas: ") + summaryText(summary, "lines"),
        QString(),
        QStringLiteral("Observacao"),
        QStringLiteral("Arquivo gerado somente com saidas encontradas nos XMLs. Nesta fase a geracao e para "
                       "Simples Nacional/MEI."),
    };
    if (!result.warnings.isEmpty()) {
        lines << QString() << QStringLiteral("Avisos");
        for (const QString& warning : result.warnings)
            lines << QStringLiteral("- ") + warning;
    }
    const QString crlf = QStringLiteral("\r\n");
    // The lines are joined with CRLF and one more CRLF is appended, so the last line ends with one
    // too.
    return lines.join(crlf) + crlf;
}

QString legacySintegraReportText(const SpedExportResult& result) {
    const JsonValue& summary = result.summary;
    // The lines are LF-separated and the warnings follow a blank line; with no warnings, the text
    // ends with that blank line.
    return QStringLiteral("SINTEGRA - NFC-e do filtro") + QStringLiteral("\nDocumentos: ") +
           summaryText(summary, "documents") + QStringLiteral("\nAutorizadas: ") +
           summaryText(summary, "authorized") + QStringLiteral("\nCanceladas: ") +
           summaryText(summary, "cancelled") + QStringLiteral("\n\n") +
           QStringList(result.warnings).join(QLatin1Char('\n'));
}

QString legacyFileBaseName(const QString& filename) {
    // Whichever separator comes last wins, so "a/b\\c.txt" gives "c". With no separator, both
    // searches give -1 and mid(0) keeps the whole name.
    const qsizetype slash =
        std::max(filename.lastIndexOf(QLatin1Char('/')), filename.lastIndexOf(QLatin1Char('\\')));
    QString base = filename.mid(slash + 1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // Requiring dot > 0 keeps a name that starts with a dot whole: ".env" stays ".env", while
    // "x.tar.gz" loses only ".gz".
    if (dot > 0)
        base.truncate(dot);
    return base;
}
