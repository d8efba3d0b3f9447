// The legacy SPED form's checks, request and reports, over plain data.
#include "screens/legacy_systems_screen/sped/legacy_sped_form.h"

#include <gtest/gtest.h>

#include "screens/legacy_systems_screen/legacy_systems_state.h"
#include "screens/legacy_systems_screen/sped/legacy_sped_dialog_state.h"

namespace {

// Checks the legacy SPED form as plain values, with no widgets and no server. It covers the
// text-cleaning helpers, CPF check digits, the form's opening values from a saved register, each
// field check and its message, the request built from the form, the SPED and SINTEGRA report texts
// and the date picker's opening date. Most tests start from validForm, which passes every check,
// change one thing, and read what legacySpedErrors, LegacySpedRequest::of or the report functions
// give back. configOf dereferences the parse result, so each JSON text passed to it must parse.
SpedConfig configOf(const char* json) {
    return SpedConfig::fromJson(*JsonValue::parse(json));
}

// A register that passes every check.
const char* kValidRegister = R"({"tables_ready":true,
    "settings":{"sped_profile":"B","efd_purpose":"0","activity_indicator":"0"},
    "accountant":{"id":9,"name":" Ana Souza ","cpf":"529.982.247-25","crc":"SP-123","crc_state":"sp",
      "email":"ana@escritorio.com","phone":"(11) 3333-4444","office_document":"12.345.678/0001-99",
      "office_name":"Escritorio Souza","zipcode":"01001-000","street":"Praca da Se","number":"1",
      "complement":"","district":"Se","city":"Sao Paulo","state":"sp","city_ibge_code":3550308}})";

// Builds a form from kValidRegister with a custom one-month period. The tests below rely on it
// having no errors, both sources ticked, purpose "0" and activity "0".
LegacySpedForm validForm() {
    return LegacySpedForm::initial(configOf(kValidRegister),
                                   FilterPeriod{PeriodChoice::Custom, QDate(2025, 1, 1), QDate(2025, 1, 31)});
}

// legacyDigits keeps only digits. legacyCpfCnpj keeps letters and digits in upper case and drops
// the accented letter as well. legacyInitialText trims a value and turns a number into its text.
// When the value is missing, null or blank it falls back to the given default, or to an empty
// string when no default is given.
TEST(LegacySpedForm, TextRules) {
    EXPECT_EQ(legacyDigits("12.345/678-9a "), "123456789");
    EXPECT_EQ(legacyDigits(""), "");
    EXPECT_EQ(legacyCpfCnpj("12.abc/0001-x9 é"), "12ABC0001X9");
    EXPECT_EQ(legacyInitialText(JsonValue()), "");
    EXPECT_EQ(legacyInitialText(JsonValue(), "C"), "C");
    EXPECT_EQ(legacyInitialText((*JsonValue::parse(R"({"a":"  "})"))["a"], "C"), "C");
    EXPECT_EQ(legacyInitialText((*JsonValue::parse(R"({"a":null})"))["a"], "x"), "x");
    EXPECT_EQ(legacyInitialText((*JsonValue::parse(R"({"a":3550308})"))["a"]), "3550308");
    EXPECT_EQ(legacyInitialText((*JsonValue::parse(R"({"a":" B "})"))["a"], "C"), "B");
}

// Only eleven digits with both check digits right pass. A run of one repeated digit is refused
// even though its check digits match, and ten or twelve digits are refused.
TEST(LegacySpedForm, CpfCheckDigits) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"529.982.247-25", true},  {"52998224725", true}, {"529.982.247-24", false},  // second digit wrong
        {"529.982.247-15", false},                                                    // first digit wrong
        {"111.111.111-11", false},                         // equal digits, although their check digits add up
        {"000.000.000-00", false}, {"5299822472", false},  // ten digits
        {"529982247250", false},   {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(legacyValidCpf(c.text), c.valid) << c.text;
}

// Register texts are trimmed, so " Ana Souza " opens as "Ana Souza". A number opens as its text,
// and both note sources start ticked. The field list has 16 entries, one per accountant key other
// than id.
TEST(LegacySpedForm, InitialValuesFromTheRegister) {
    const LegacySpedForm form = validForm();
    EXPECT_EQ(form.profile, "B");
    EXPECT_EQ(form.purpose, "0");
    EXPECT_EQ(form.activity, "0");
    EXPECT_EQ(form.text("name"), "Ana Souza");
    EXPECT_EQ(form.text("city_ibge_code"), "3550308");
    EXPECT_EQ(form.text("complement"), "");
    EXPECT_TRUE(form.includeNfe);
    EXPECT_TRUE(form.includeNfce);
    EXPECT_EQ(legacySpedFields().size(), 16);

    // Blank, missing or unknown choices open on their defaults; "1" opens "Substituto".
    const LegacySpedForm other = LegacySpedForm::initial(
        configOf(R"({"settings":{"sped_profile":"  ","efd_purpose":"1","activity_indicator":"7"}})"), {});
    EXPECT_EQ(other.profile, "C");
    EXPECT_EQ(other.purpose, "1");
    EXPECT_EQ(other.activity, "1");
    EXPECT_EQ(other.text("name"), "");
    // With no settings at all the choices open as profile "C", purpose "0" and activity "1".
    const LegacySpedForm empty = LegacySpedForm::initial(configOf("{}"), {});
    EXPECT_EQ(empty.profile, "C");
    EXPECT_EQ(empty.purpose, "0");
    EXPECT_EQ(empty.activity, "1");
}

// On failure the first error key and message are streamed, so the failing check is named and not
// just counted.
TEST(LegacySpedForm, ValidFormHasNoErrors) {
    const LegacySpedErrors errors = legacySpedErrors(validForm());
    EXPECT_TRUE(errors.isEmpty()) << errors.firstKey().toStdString() << ": " << errors.first().toStdString();
}

// Each case puts one text into an otherwise valid form and expects exactly one error under
// errorKey, or none. Required texts fail when they hold only blanks. Email and state codes are
// read trimmed and in any case. Phone may be empty; nine digits fail and ten pass. The zip code
// needs eight digits and the IBGE code seven. The office document may be empty, an 11-digit CPF or
// a 14-digit CNPJ; anything else fails.
TEST(LegacySpedForm, EachCheckAndItsMessage) {
    const struct {
        const char* key;
        const char* text;
        const char* errorKey;
        const char* message;  // nullptr: passes
    } cases[] = {
        {"name", "   ", "name", "Obrigatorio."},
        {"crc", "", "crc", "Obrigatorio."},
        {"street", " ", "street", "Obrigatorio."},
        {"number", "", "number", "Obrigatorio."},
        {"district", "", "district", "Obrigatorio."},
        {"city", "", "city", "Obrigatorio."},
        {"cpf", "111.111.111-11", "cpf", "CPF invalido."},
        {"cpf", "", "cpf", "CPF invalido."},
        {"cpf", "529.982.247-25", "cpf", nullptr},
        {"email", "  ", "email", "E-mail invalido."},
        {"email", "ana@escritorio", "email", "E-mail invalido."},
        {"email", " ana@escritorio.com ", "email", nullptr},
        {"phone", "", "phone", nullptr},
        {"phone", "123456789", "phone", "Telefone invalido."},
        {"phone", "1133334444", "phone", nullptr},
        {"zipcode", "0100100", "zipcode", "Informe 8 digitos."},
        {"zipcode", "01001-000", "zipcode", nullptr},
        {"crc_state", "S", "crc_state", "UF invalida."},
        {"crc_state", " sp ", "crc_state", nullptr},
        {"state", "S1", "state", "UF invalida."},
        {"city_ibge_code", "355030", "city_ibge_code", "Informe 7 digitos."},
        {"office_document", "12.345.678/0001-99", "office_document", nullptr},
        {"office_document", "", "office_document", nullptr},
        {"office_document", "529.982.247-25", "office_document", nullptr},
        {"office_document", "12.345.678/0001", "office_document", "Informe CPF ou CNPJ."},
        {"office_document", "AB.CDE.FGH/IJKL", "office_document", "Informe CPF ou CNPJ."},
        {"office_name", "", "office_name", nullptr},
        {"complement", "", "complement", nullptr},
    };
    for (const auto& c : cases) {
        LegacySpedForm form = validForm();
        // insert replaces the valid value under the key, so only this field differs from
        // validForm.
        form.texts.insert(c.key, c.text);
        const LegacySpedErrors errors = legacySpedErrors(form);
        if (c.message) {
            EXPECT_EQ(errors.size(), 1) << c.key << "=" << c.text;
            EXPECT_EQ(errors.value(c.errorKey), c.message) << c.key << "=" << c.text;
        } else {
            EXPECT_TRUE(errors.isEmpty()) << c.key << "=" << c.text;
        }
    }
}

// An end date one day before the start and no ticked source each give their own error in the same
// pass. An end equal to the start is accepted, and one source is enough.
TEST(LegacySpedForm, PeriodAndSourceChecks) {
    LegacySpedForm form = validForm();
    form.period.to = form.period.from.addDays(-1);
    form.includeNfe = false;
    form.includeNfce = false;
    const LegacySpedErrors errors = legacySpedErrors(form);
    EXPECT_EQ(errors.value("period"), "Periodo final menor que o inicial.");
    EXPECT_EQ(errors.value("source_types"), "Marque NF-e, NFC-e ou ambos.");
    form.period.to = form.period.from;
    form.includeNfce = true;
    EXPECT_TRUE(legacySpedErrors(form).isEmpty());
}

// Both objects keep a fixed key order and each value is cleaned. The name is trimmed; CPF, phone,
// office document and zip code are cut to digits; both state codes are upper-cased. The IBGE code
// is sent as a string even though the register held a number. The settings add default_source and
// simple_national_only, and sourceTypes lists only the ticked source.
TEST(LegacySpedForm, RequestKeepsTheKeyOrderAndCleansEachValue) {
    LegacySpedForm form = validForm();
    form.includeNfe = false;
    const LegacySpedRequest request = LegacySpedRequest::of(form);
    EXPECT_EQ(request.settings.toJson(),
              R"({"sped_profile":"B","efd_purpose":"0","activity_indicator":"0","default_source":"legacy",)"
              R"("simple_national_only":true})");
    EXPECT_EQ(
        request.accountant.toJson(),
        R"({"id":9,"name":"Ana Souza","cpf":"52998224725","crc":"SP-123","crc_state":"SP",)"
        R"("email":"ana@escritorio.com","phone":"1133334444","office_document":"12345678000199",)"
        R"("office_name":"Escritorio Souza","zipcode":"01001000","street":"Praca da Se","number":"1",)"
        R"("complement":"","district":"Se","city":"Sao Paulo","state":"SP","city_ibge_code":"3550308"})");
    EXPECT_EQ(request.sourceTypes, QList<LegacySource>{LegacySource::Nfce});
    EXPECT_EQ(request.dateFrom, QDate(2025, 1, 1));

    // With both sources ticked, NF-e comes before NFC-e.
    form.includeNfe = true;
    EXPECT_EQ(LegacySpedRequest::of(form).sourceTypes,
              (QList<LegacySource>{LegacySource::Nfe, LegacySource::Nfce}));
    // A register without an id sends it back as null: the server creates the register.
    const LegacySpedForm fresh = LegacySpedForm::initial(configOf(R"({"accountant":{}})"), {});
    EXPECT_TRUE(LegacySpedRequest::of(fresh).accountant.toJson().startsWith(R"({"id":null,"name":"")"));
}

// The SPED report uses CRLF line ends. With no company name, the document fills the Empresa line.
// Purpose "1" prints "Substituto" and activity "0" prints "Industrial". A count given as text
// ("5") is read as a number, and null or missing counts print 0. Warnings are trimmed, blank ones
// are dropped, and each one is listed after "- ".
TEST(LegacySpedForm, SpedReportLinesWarningsAndMissingCounts) {
    LegacyCompany company;
    company.document = "11222333000181";
    LegacySpedForm form = validForm();
    form.purpose = "1";
    const LegacySpedRequest request = LegacySpedRequest::of(form);
    SpedExportResult result = SpedExportResult::fromJson(*JsonValue::parse(
        R"({"summary":{"documents":12,"nfe":"5","nfce":7,"cancelled":null},"warnings":[" a ","","b"]})"));
    const QString text = legacySpedReportText(company, request, result);
    const QString expected =
        "Relatorio de geracao SPED Fiscal\r\n"
        "Origem: Modulo antigo\r\n"
        "Empresa: 11222333000181\r\n"
        "CPF/CNPJ: 11222333000181\r\n"
        "Periodo: 01/01/2025 a 31/01/2025\r\n"
        "Fontes: NF-e, NFC-e\r\n"
        "Perfil: B\r\n"
        "Finalidade: Substituto\r\n"
        "Atividade: Industrial\r\n"
        "\r\n"
        "Resumo\r\n"
        "Documentos usados: 12\r\n"
        "NF-e: 5\r\n"
        "NFC-e: 7\r\n"
        "Canceladas: 0\r\n"
        "Participantes: 0\r\n"
        "Produtos: 0\r\n"
        "Linhas: 0\r\n"
        "\r\n"
        "Observacao\r\n"
        "Arquivo gerado somente com saidas encontradas nos XMLs. Nesta fase a geracao e para Simples "
        "Nacional/MEI.\r\n"
        "\r\n"
        "Avisos\r\n"
        "- a\r\n"
        "- b\r\n";
    EXPECT_EQ(text, expected);

    // With the warnings cleared, the report ends after the Observacao paragraph with no Avisos
    // heading, and the company name replaces the document on the Empresa line.
    company.name = "Mercado Bom Preco";
    result.warnings.clear();
    const QString plain = legacySpedReportText(company, request, result);
    EXPECT_TRUE(plain.contains("\r\nEmpresa: Mercado Bom Preco\r\n"));
    EXPECT_TRUE(plain.endsWith("Simples Nacional/MEI.\r\n"));
    EXPECT_FALSE(plain.contains("Avisos"));
}

// The SINTEGRA report joins its lines with a bare LF and has no newline after the last warning.
// The text "2" counts as 2, and a missing cancelled count prints 0.
TEST(LegacySpedForm, SintegraReportAndFileBaseNames) {
    const SpedExportResult result = SpedExportResult::fromJson(*JsonValue::parse(
        R"({"summary":{"documents":3,"authorized":"2"},"warnings":["NFC-e 5 sem XML","NFC-e 9 cancelada"]})"));
    EXPECT_EQ(legacySintegraReportText(result),
              "SINTEGRA - NFC-e do filtro\nDocumentos: 3\nAutorizadas: 2\nCanceladas: 0\n\n"
              "NFC-e 5 sem XML\nNFC-e 9 cancelada");

    // legacyFileBaseName drops any folders, whether split by / or \, and removes only the last
    // extension. A name whose only dot is its first character keeps it, and a colon stays in the
    // name.
    const QList<std::pair<QString, QString>> names = {
        {"efd_saidas.txt", "efd_saidas"}, {"..\\..\\x:y.txt", "x:y"}, {"a/b/c.tar.gz", "c.tar"},
        {"semextensao", "semextensao"},   {".oculto", ".oculto"},
    };
    for (const auto& [name, base] : names)
        EXPECT_EQ(legacyFileBaseName(name), base) << name.toStdString();
}

// The picker opens on the given date when that date is inside its range. A date before the range,
// or an invalid date, opens on 2020-01-01; a date after the range opens on 2035-01-01.
TEST(LegacySpedForm, PickerOpensInsideItsRange) {
    EXPECT_EQ(LegacySpedDialogState::pickerInitialDate(QDate(2015, 3, 1)), QDate(2020, 1, 1));
    EXPECT_EQ(LegacySpedDialogState::pickerInitialDate(QDate(2040, 3, 1)), QDate(2035, 1, 1));
    EXPECT_EQ(LegacySpedDialogState::pickerInitialDate(QDate(2025, 3, 1)), QDate(2025, 3, 1));
    EXPECT_EQ(LegacySpedDialogState::pickerInitialDate(QDate()), QDate(2020, 1, 1));
}

}  // namespace
