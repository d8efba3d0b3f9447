// The SPED export dialog's rules without widgets: starting values, field checks, the request
// and the postal-code lookup against a loopback stand-in of the service.
#include <gtest/gtest.h>

#include <memory>

#include "run_task.h"
#include "screens/notes_screen/exports/sped_export_form.h"
#include "stand_in_server.h"
#include "via_cep_service/via_cep_service.h"

namespace {

const std::string kCepPath = "/ws/01001000/json/";

// Dereferences the parse result unchecked, so every JSON passed here must parse.
SpedConfig config(const char* json) {
    return SpedConfig::fromJson(*JsonValue::parse(json));
}

PradelsoCompany company() {
    PradelsoCompany c;
    c.id = 7;
    c.name = QStringLiteral("Mercado Bom Preco Ltda");
    // Formatted with punctuation, unlike the dialog test. initialValues copies it into the legacy
    // document as is.
    c.document = QStringLiteral("11.222.333/0001-81");
    return c;
}

// A form that passes every check.
SpedExportValues validValues() {
    SpedExportValues v;
    v.period = FilterPeriod{PeriodChoice::Custom, QDate(2025, 3, 1), QDate(2025, 3, 31)};
    // source keeps its default, under which the empty legacy login passes (see the legacy test
    // below).
    v.texts = {{"name", "Ana"},
               {"cpf", "52998224725"},
               {"crc", "PE-012345/O-1"},
               {"crc_state", "PE"},
               {"email", "ana@exemplo.com.br"},
               {"phone", ""},
               {"office_document", ""},
               {"office_name", ""},
               {"zipcode", "50030230"},
               {"street", "Rua A"},
               {"number", "1"},
               {"complement", ""},
               {"district", "Centro"},
               {"city", "Recife"},
               {"state", "PE"},
               {"city_ibge_code", "2611606"},
               {"legacy_user", ""},
               {"legacy_password", ""},
               {"legacy_company_document", ""}};
    return v;
}

// Values are trimmed. The text "null" (even padded), a JSON null, a blank string and a missing key
// all give the fallback, or "" without one. A number becomes its decimal text, e.g. 125 → "125".
TEST(SpedExportForm, InitialTextTrimsAndReadsNullAsEmpty) {
    const JsonValue json =
        *JsonValue::parse(R"({"a":" x ","b":"null","c":null,"d":125,"e":"  ","f":" null "})");
    EXPECT_EQ(SpedExportForm::initialText(json["a"]), "x");
    EXPECT_EQ(SpedExportForm::initialText(json["b"], "C"), "C");
    EXPECT_EQ(SpedExportForm::initialText(json["c"], "C"), "C");
    EXPECT_EQ(SpedExportForm::initialText(json["d"]), "125");
    EXPECT_EQ(SpedExportForm::initialText(json["e"], "new"), "new");
    EXPECT_EQ(SpedExportForm::initialText(json["f"], "0"), "0");
    EXPECT_EQ(SpedExportForm::initialText(json["missing"]), "");
}

TEST(SpedExportForm, StartsFromTheConfiguration) {
    // sped_profile "null" falls back to "C". The numeric efd_purpose 1 becomes "1", and the absent
    // activity gives "1". The numeric zipcode is read as text. Both legacy model boxes start
    // checked.
    const SpedExportValues v = SpedExportForm::initialValues(
        company(),
        config(R"({"settings":{"default_source":"both","sped_profile":"null","efd_purpose":1},)"
               R"("accountant":{"name":" Ana ","cpf":"null","zipcode":50030230,"complement":null}})"),
        FilterPeriod{PeriodChoice::Custom, QDate(2025, 3, 1), QDate(2025, 3, 31)});
    EXPECT_EQ(v.source, "both");
    EXPECT_EQ(v.profile, "C");
    EXPECT_EQ(v.purpose, "1");
    EXPECT_EQ(v.activity, "1");
    EXPECT_TRUE(v.legacyNfe);
    EXPECT_TRUE(v.legacyNfce);
    EXPECT_EQ(v.text("name"), "Ana");
    EXPECT_EQ(v.text("cpf"), "");
    EXPECT_EQ(v.text("zipcode"), "50030230");
    EXPECT_EQ(v.text("complement"), "");
    EXPECT_EQ(v.text("legacy_user"), "");
    EXPECT_EQ(v.text("legacy_password"), "");
    EXPECT_EQ(v.text("legacy_company_document"), "11.222.333/0001-81");
    EXPECT_EQ(v.period.from, QDate(2025, 3, 1));
}

TEST(SpedExportForm, ValidateFieldsGivesEachFieldsMessage) {
    ASSERT_TRUE(SpedExportForm::validateFields(validValues()).isEmpty());
    // Each case changes one field of validValues. It expects either no error at all or exactly
    // that field's message, so every check stands alone.
    const struct {
        const char* key;
        QString typed;
        QString message;  // "" when the value passes
    } cases[] = {
        {"name", "  ", "Obrigatorio."},
        {"crc", "", "Obrigatorio."},
        {"number", " ", "Obrigatorio."},
        {"cpf", "11111111111", "CPF invalido."},  // check digits would match
        {"cpf", "", "CPF invalido."},
        {"cpf", "52998224724", "CPF invalido."},
        {"cpf", "529.982.247-25", ""},
        {"email", "", "E-mail invalido."},
        {"email", "ana@exemplo", "E-mail invalido."},
        {"email", " ana@exemplo.com ", ""},
        {"phone", "812345678", "Telefone invalido."},
        {"phone", "8132240000", ""},
        {"zipcode", "5003023", "Informe 8 digitos."},
        {"zipcode", "50030-230", ""},
        {"crc_state", "P", "UF invalida."},
        {"crc_state", " pe ", ""},
        {"state", "P1", "UF invalida."},
        {"city_ibge_code", "261160", "Informe 7 digitos."},
        {"office_document", "ABCDEF123456", "Informe CPF ou CNPJ."},  // 12 letters and digits
        {"office_document", "11.222.333/0001-81", ""},
        {"office_document", "529.982.247-25", ""},
        {"office_document", "  ", ""},
        {"office_name", "", ""},
        {"complement", "", ""},
    };
    for (const auto& c : cases) {
        // A fresh copy per case keeps one case's change from leaking into the next.
        SpedExportValues v = validValues();
        v.texts[c.key] = c.typed;
        const SpedFieldErrors errors = SpedExportForm::validateFields(v);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty()) << c.key << " = " << c.typed.toStdString();
        } else {
            EXPECT_EQ(errors, (SpedFieldErrors{{c.key, c.message}}))
                << c.key << " = " << c.typed.toStdString();
        }
    }
}

TEST(SpedExportForm, LegacyFieldsAreCheckedOnlyForTheLegacySources) {
    SpedExportValues v = validValues();
    v.legacyNfe = false;
    v.legacyNfce = false;
    // With the default source the legacy checks do not run, so even both model boxes unchecked
    // pass.
    EXPECT_TRUE(SpedExportForm::validateFields(v).isEmpty());
    for (const char* source : {"legacy", "both"}) {
        v.source = source;
        // Both legacy sources trigger all three legacy errors at once: empty user, empty password
        // and no model checked.
        EXPECT_EQ(SpedExportForm::validateFields(v),
                  (SpedFieldErrors{{"legacy_user", "Obrigatorio."},
                                   {"legacy_password", "Obrigatorio."},
                                   {"legacy_sources", "Marque NF-e, NFC-e ou ambos."}}))
            << source;
    }
    // A one-character user is enough, and one checked box clears the sources error.
    v.texts["legacy_user"] = "u";
    v.texts["legacy_password"] = " ";  // a password is not trimmed
    v.legacyNfce = true;
    EXPECT_TRUE(SpedExportForm::validateFields(v).isEmpty());
}

TEST(SpedExportForm, RequestCleansTheFieldsAndSendsTheLoginOnlyForLegacySources) {
    SpedExportValues v = validValues();
    v.texts["name"] = " Ana ";
    v.texts["cpf"] = "529.982.247-25";
    v.texts["crc_state"] = " pe ";
    v.texts["phone"] = "(81) 3224-0000";
    v.texts["office_document"] = " 11.222.333/0001-81 ";
    v.texts["zipcode"] = "50030-230";
    v.texts["state"] = "pe";
    v.texts["city_ibge_code"] = "26.11606";
    v.texts["legacy_user"] = " u ";
    v.texts["legacy_password"] = " p ";
    v.texts["legacy_company_document"] = " 11.222.333/0001-81 ";
    v.legacyNfe = false;
    const JsonValue config = *JsonValue::parse(R"({"id":"acc-1"})");

    SpedExportRequest request = SpedExportForm::buildRequest(v, config["id"]);
    // Fields absent from the values take their defaults. The JSON is compared as text, so key
    // order is part of the contract.
    EXPECT_EQ(request.settings.toJson(), R"({"sped_profile":"C","efd_purpose":"0","activity_indicator":"1",)"
                                         R"("default_source":"new","simple_national_only":true})");
    // The id is copied as given, here a string. The CPF, phone, zipcode and IBGE code are reduced
    // to digits, and the UF fields are upper-cased. office_document is only trimmed and keeps its
    // punctuation.
    EXPECT_EQ(request.accountant.toJson(),
              R"({"id":"acc-1","name":"Ana","cpf":"52998224725","crc":"PE-012345/O-1","crc_state":"PE",)"
              R"("email":"ana@exemplo.com.br","phone":"8132240000","office_document":"11.222.333/0001-81",)"
              R"("office_name":"","zipcode":"50030230","street":"Rua A","number":"1","complement":"",)"
              R"("district":"Centro","city":"Recife","state":"PE","city_ibge_code":"2611606"})");
    // With source "new" the typed user and password are sent empty. The company document is still
    // trimmed and sent. source_types lists only NFC-e because legacyNfe is off.
    EXPECT_EQ(request.legacy.toJson(),
              R"({"legacy_user":"","legacy_password":"",)"
              R"("legacy_company_document":"11.222.333/0001-81","source_types":["tolvar_nfce"]})");

    v.source = "legacy";
    // A missing id is sent as JSON null.
    request = SpedExportForm::buildRequest(v, config["missing"]);
    EXPECT_TRUE(request.accountant.toJson().startsWith(R"({"id":null,"name":"Ana")"));
    // With a legacy source the user is trimmed to "u", but the password keeps its spaces.
    EXPECT_EQ(request.legacy.toJson(),
              R"({"legacy_user":"u","legacy_password":" p ",)"
              R"("legacy_company_document":"11.222.333/0001-81","source_types":["tolvar_nfce"]})");
    EXPECT_EQ(request.source, "legacy");
    EXPECT_EQ(request.dateFrom, QDate(2025, 3, 1));
}

class SpedExportDialogStateTest : public ::testing::Test {
protected:
    // The default service points at this fixture's server. The configured CPF 11111111111 is
    // invalid, and most other required fields are absent, so submit fails with several errors.
    void make(std::shared_ptr<ViaCepService> service = {}) {
        if (!service)
            service = std::make_shared<ViaCepService>(server.baseUrl(), 2000);
        state = std::make_unique<SpedExportDialogState>(
            company(), config(R"({"accountant":{"id":3,"name":"Ana","cpf":"11111111111"}})"),
            FilterPeriod{PeriodChoice::Custom, QDate(2025, 3, 1), QDate(2025, 3, 31)}, std::move(service));
    }
    void SetUp() override { make(); }
    // Counts only GET requests to the lookup path for 01001000.
    size_t lookups() const { return server.requestsTo("GET", kCepPath).size(); }

    StandInServer server;
    std::unique_ptr<SpedExportDialogState> state;
};

TEST_F(SpedExportDialogStateTest, SubmitMarksTheFieldsAndTypingClearsThem) {
    EXPECT_FALSE(state->submit());
    EXPECT_EQ(state->fieldError("cpf"), "CPF invalido.");
    EXPECT_EQ(state->formError(), "Corrija os campos marcados antes de gerar o SPED.");
    const int before = static_cast<int>(state->fieldErrors().size());
    // Editing a field clears that field's error even though "5299822472" is still invalid. The
    // form message stays while other errors remain.
    state->editText("cpf", "5299822472");
    EXPECT_EQ(state->fieldError("cpf"), "");
    EXPECT_EQ(static_cast<int>(state->fieldErrors().size()), before - 1);
    EXPECT_EQ(state->formError(), "Corrija os campos marcados antes de gerar o SPED.");
    // Fields without an error of their own clear nothing.
    state->editText("office_name", "Escritorio");
    EXPECT_EQ(static_cast<int>(state->fieldErrors().size()), before - 1);
    // Once the last field error is cleared, the form message goes too.
    for (const QString& key : state->fieldErrors().keys())
        state->clearFieldError(key);
    EXPECT_EQ(state->formError(), "");
}

TEST_F(SpedExportDialogStateTest, SourceAndModelBoxesDropTheLegacyErrors) {
    state->setSource("both");
    state->setLegacyNfe(false);
    state->setLegacyNfce(false);
    EXPECT_FALSE(state->submit());
    EXPECT_EQ(state->fieldError("legacy_sources"), "Marque NF-e, NFC-e ou ambos.");
    EXPECT_EQ(state->fieldError("legacy_user"), "Obrigatorio.");
    // Ticking a model box clears the sources error and the form message, although cpf and
    // legacy_user remain marked.
    state->setLegacyNfce(true);
    EXPECT_EQ(state->fieldError("legacy_sources"), "");
    EXPECT_EQ(state->formError(), "");
    // Leaving the legacy sources drops the login errors but keeps unrelated ones.
    state->setSource("new");
    EXPECT_EQ(state->fieldError("legacy_user"), "");
    EXPECT_EQ(state->fieldError("legacy_password"), "");
    EXPECT_EQ(state->fieldError("cpf"), "CPF invalido.");
}

TEST_F(SpedExportDialogStateTest, PickedDatesKeepTheStartBeforeTheEnd) {
    // A start after the current end drags the end along. An end before the start drags the start
    // back. An end after the start leaves the start alone.
    state->pickDate(PeriodEnd::From, QDate(2025, 5, 10));
    EXPECT_EQ(state->values().period.from, QDate(2025, 5, 10));
    EXPECT_EQ(state->values().period.to, QDate(2025, 5, 10));
    state->pickDate(PeriodEnd::To, QDate(2025, 2, 1));
    EXPECT_EQ(state->values().period.from, QDate(2025, 2, 1));
    EXPECT_EQ(state->values().period.to, QDate(2025, 2, 1));
    state->pickDate(PeriodEnd::To, QDate(2025, 2, 28));
    EXPECT_EQ(state->values().period.from, QDate(2025, 2, 1));
    // Pickable dates run from 1 Jan 2020 to 1 Jan 2035.
    EXPECT_EQ(SpedExportForm::firstPickableDate(), QDate(2020, 1, 1));
    EXPECT_EQ(SpedExportForm::lastPickableDate(), QDate(2035, 1, 1));
}

TEST_F(SpedExportDialogStateTest, TheEighthDigitLooksUpOnceAndFillsTheAddress) {
    // The reply carries a padded bairro, a lower-case uf and a punctuated ibge. The state stores
    // "Se", "SP" and "3550308".
    server.reply("GET", kCepPath,
                 StandInReply::json(R"({"cep":"01001-000","logradouro":"Praca da Se","bairro":" Se ",)"
                                    R"("localidade":"Sao Paulo","uf":"sp","ibge":"35.50308"})"));
    // Submitting first marks the address fields, so the assertions below show that the fill clears
    // them while cpf stays marked.
    EXPECT_FALSE(state->submit());
    state->editText("zipcode", "0100100");
    // Seven digits must not start a lookup. The short spin gives a wrongly started one time to
    // arrive.
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(lookups(), 0u);
    state->editText("zipcode", "01001000");
    // The lookup flag is set as soon as the eighth digit is typed, before any reply.
    EXPECT_TRUE(state->lookingUpZipCode());
    ASSERT_TRUE(waitUntil([&] { return !state->lookingUpZipCode(); }));
    EXPECT_EQ(lookups(), 1u);
    const RecordedRequest request = server.lastRequest();
    // The lookup sends no Authorization header and no version header.
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.hasHeader("X-Ovrin-Pradelso-Version"));

    const SpedExportValues& v = state->values();
    EXPECT_EQ(v.text("zipcode"), "01001000");
    EXPECT_EQ(v.text("street"), "Praca da Se");
    EXPECT_EQ(v.text("district"), "Se");
    EXPECT_EQ(v.text("city"), "Sao Paulo");
    EXPECT_EQ(v.text("state"), "SP");
    EXPECT_EQ(v.text("city_ibge_code"), "3550308");
    for (const char* key : {"zipcode", "street", "district", "city", "state", "city_ibge_code"})
        EXPECT_EQ(state->fieldError(key), "") << key;
    EXPECT_EQ(state->fieldError("cpf"), "CPF invalido.");
    EXPECT_EQ(state->lastZipCodeLookup(), "01001000");

    // Deleting and retyping the same digits does not ask again; "Buscar" does.
    state->editText("zipcode", "0100100");
    // The formatted text reduces to the last looked-up digits, so no automatic lookup follows,
    // while an explicit lookupZipCode(false) always asks.
    state->editText("zipcode", "01001-000");
    spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(lookups(), 1u);
    runTask(state->lookupZipCode(false));
    EXPECT_EQ(lookups(), 2u);
}

TEST_F(SpedExportDialogStateTest, OneLookupAtATime) {
    StandInReply slow = StandInReply::json(R"({"logradouro":"Praca da Se"})");
    slow.delay = std::chrono::milliseconds(300);
    server.reply("GET", kCepPath, slow);
    state->editText("zipcode", "01001000");
    // This explicit lookup starts while the automatic one is still waiting on the 300 ms reply. It
    // ends at once without sending, so only one request arrives.
    runTask(state->lookupZipCode(false));
    EXPECT_TRUE(state->lookingUpZipCode());
    ASSERT_TRUE(waitUntil([&] { return !state->lookingUpZipCode(); }));
    EXPECT_EQ(lookups(), 1u);
}

TEST_F(SpedExportDialogStateTest, FailedLookupsMarkTheCepAndSpeakOnlyWhenAsked) {
    const QString explicitMessage =
        "Nao foi possivel buscar o CEP. Confira o numero ou preencha o endereco manualmente.";
    const struct {
        const char* name;
        StandInReply reply;
    } replies[] = {
        {"erro true", StandInReply::json(R"({"erro":true})")},
        {"status 400", StandInReply::json(R"({"logradouro":"x"})", 400)},
        {"not JSON", StandInReply::html("<html>oops</html>", 200)},
        {"an array", StandInReply::json("[1]")},
    };
    for (const auto& r : replies) {
        for (const bool silent : {true, false}) {
            // A fresh state per combination keeps the previous case's errors and last lookup from
            // carrying over.
            make();
            server.reply("GET", kCepPath, r.reply);
            state->editText("street", "Rua mantida");
            state->editText("zipcode", "01001000");  // the silent lookup of the eighth digit
            ASSERT_TRUE(waitUntil([&] { return !state->lookingUpZipCode(); })) << r.name;
            // The explicit call follows the automatic one and meets the same failing reply.
            if (!silent)
                runTask(state->lookupZipCode(false));
            // Every failure kind marks the field. Only an explicit lookup adds the form message,
            // and no failure overwrites the typed street.
            EXPECT_EQ(state->fieldError("zipcode"), "CEP nao encontrado.") << r.name;
            EXPECT_EQ(state->formError(), silent ? QString() : explicitMessage) << r.name << silent;
            EXPECT_EQ(state->values().text("street"), "Rua mantida") << r.name;
        }
    }
}

TEST_F(SpedExportDialogStateTest, AReplyWithoutAddressFillsNothingAndClearsTheCepError) {
    server.reply("GET", kCepPath, StandInReply::json(R"({"erro":false,"logradouro":"null","uf":""})"));
    state->editText("street", "Rua mantida");
    state->editText("zipcode", "0100");
    // With four digits an explicit lookup sends nothing and sets both the field error and the form
    // message. A silent one also sends nothing.
    runTask(state->lookupZipCode(false));
    EXPECT_EQ(state->fieldError("zipcode"), "Informe 8 digitos.");
    EXPECT_EQ(state->formError(), "Informe um CEP valido para buscar o endereco.");
    EXPECT_EQ(lookups(), 0u);
    runTask(state->lookupZipCode(true));  // silent: no message for too few digits
    EXPECT_EQ(lookups(), 0u);

    // The formatted eight digits start an automatic lookup. erro false with no usable address
    // fills nothing, since the text "null" and an empty uf are ignored, yet it clears the zipcode
    // error and stores the digits.
    state->editText("zipcode", "01001-000");
    ASSERT_TRUE(waitUntil([&] { return lookups() == 1u && !state->lookingUpZipCode(); }));
    EXPECT_EQ(state->fieldError("zipcode"), "");
    EXPECT_EQ(state->values().text("zipcode"), "01001000");
    EXPECT_EQ(state->values().text("street"), "Rua mantida");
    EXPECT_EQ(state->values().text("state"), "");
}

TEST_F(SpedExportDialogStateTest, ADialogClosedDuringTheLookupIsLeftAlone) {
    StandInReply slow = StandInReply::json(R"({"logradouro":"Praca da Se"})");
    slow.delay = std::chrono::milliseconds(200);
    server.reply("GET", kCepPath, slow);
    state->editText("zipcode", "01001000");
    ASSERT_TRUE(waitUntil([&] { return lookups() == 1u; }));
    // The state is destroyed while the 200 ms reply is pending. The spin lets the reply arrive
    // afterwards, and the test passes if that does not crash.
    state.reset();
    spinFor(std::chrono::milliseconds(400));
    SUCCEED();
}

TEST_F(SpedExportDialogStateTest, ThePasswordIsForgottenOnClose) {
    state->setSource("legacy");
    state->editText("legacy_password", "s3nha");
    EXPECT_EQ(state->values().text("legacy_password"), "s3nha");
    // forgetSecrets empties the typed legacy password.
    state->forgetSecrets();
    EXPECT_EQ(state->values().text("legacy_password"), "");
}

}  // namespace
