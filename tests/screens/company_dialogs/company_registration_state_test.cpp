/*
 * Checks the input rules that clean text as it is typed, and CompanyRegistrationState, which holds
 * the company form's fields by key. The state trims and normalises those fields, reports the first
 * invalid one, writes the cleaned values back and builds the request body from them. Each state
 * test starts from fillValid, a fully valid form, and changes only what the case is about. The
 * last test reads document-check replies into a kind plus the title and message to show.
 */
#include "screens/client_workspace_screen/company_dialogs/company_registration_state.h"

#include <QLineEdit>
#include <QTest>
#include <functional>

#include <gtest/gtest.h>

#include "widgets/dialog_field/input_filters.h"

namespace {

// The digits-only form of the document entered by fillValid, compared with what the state holds
// after normalising.
const QString kCnpj = QStringLiteral("11222333000181");

// A state whose every input passes.
void fillValid(CompanyRegistrationState& state) {
    state.setValue("document", "11.222.333/0001-81");
    state.setValue("legal_name", "Loja Modelo Ltda");
    // The blanks around the e-mail and the lower-case, padded UF are deliberate;
    // ValidValuesAreWrittenBackNormalised expects them trimmed and upper-cased.
    state.setValue("email", "  contato@loja.com.br ");
    state.setValue("phone", "(11) 98765-4321");
    state.setValue("zipcode", "01001-000");
    state.setValue("street", "Praca da Se");
    state.setValue("number", "100");
    state.setValue("district", "Se");
    state.setValue("city", "Sao Paulo");
    state.setValue("state", " sp ");
    state.setValue("national_ibge_code", "3550308");
}

// Each case applies a rule to typed text. For the first: removing punctuation from
// "12.abc.345/0001-99x" gives 15 characters, upper-casing gives "12ABC345000199X", and the cut at
// 14 gives "12ABC345000199". The brace-built rules take a pattern of characters to remove and a
// maximum length, so the phone case only loses the "x".
TEST(InputFilters, EachRuleUpperCasesRemovesAndCuts) {
    const struct {
        const char* name;
        InputFilterRule rule;
        QString typed;
        QString shown;
    } cases[] = {
        {"CNPJ mask and lower case", InputFilterRule::upperAlphanumeric(14), "12.abc.345/0001-99x",
         "12ABC3450001"
         "99"},
        {"CPF/CNPJ cut at 14", InputFilterRule::upperAlphanumeric(14), "123456789012345678",
         "12345678901234"},
        {"UF third letter dropped", InputFilterRule::upperAlpha(2), "spx", "SP"},
        {"UF digits removed", InputFilterRule::upperAlpha(2), "s1p", "SP"},
        {"registration keeps . - /", InputFilterRule::upperRegistration(20), "12.ab-c/d e#", "12.AB-C/DE"},
        {"digits only", InputFilterRule::digits(8), "01001-000 9", "01001000"},
        {"e-mail blanks removed", {QStringLiteral("\\s+"), 120, false}, " a @b.com ", "a@b.com"},
        {"phone keeps ( ) - + and blanks",
         {QStringLiteral("[^0-9()\\-+\\s]+"), 18, false},
         "+55 (11) 9x8-7",
         "+55 (11) 98-7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule.apply(c.typed), c.shown) << c.name;
}

// With the validator on a real QLineEdit, the third key is dropped by the 2-letter limit, the
// letters are upper-cased, and the caret ends after "RJ".
TEST(InputFilters, TypingIntoAFieldShowsTheFilteredTextWithTheCaretAtTheEnd) {
    QLineEdit edit;
    edit.setValidator(new InputFilterValidator(InputFilterRule::upperAlpha(2), &edit));
    QTest::keyClicks(&edit, "rjx");
    EXPECT_EQ(edit.text(), "RJ");
    EXPECT_EQ(edit.cursorPosition(), 2);
}

// Each case sets a text, puts the caret at typedAt and types one character. For the upper-case
// rules the caret jumps to the end even though the character stays where it was typed: "S" with
// the caret at 0, typing "p", gives "PS" with the caret at 2. For digits and length-only rules it
// stays just after the typed character.
TEST(InputFilters, TheCaretGoesToTheEndAlsoWhenTheTypedCharacterIsKept) {
    const struct {
        const char* name;
        InputFilterRule rule;
        const char* start;
        int typedAt;
        const char* typed;
        const char* shown;
        int caret;
    } cases[] = {
        {"CPF/CNPJ", InputFilterRule::upperAlphanumeric(14), "1234", 2, "9", "12934", 5},
        {"registration", InputFilterRule::upperRegistration(20), "AB/12", 2, "-", "AB-/12", 6},
        {"UF", InputFilterRule::upperAlpha(2), "S", 0, "p", "PS", 2},
        // Plain lengths and digits leave the caret where it was typed.
        {"CEP", InputFilterRule::digits(8), "0100", 2, "5", "01500", 3},
        {"name", InputFilterRule::maxLengthOnly(120), "Ana", 1, "n", "Anna", 2},
    };
    for (const auto& c : cases) {
        QLineEdit edit;
        edit.setValidator(new InputFilterValidator(c.rule, &edit));
        edit.setText(QString::fromLatin1(c.start));
        edit.setCursorPosition(c.typedAt);
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.text(), c.shown) << c.name;
        EXPECT_EQ(edit.cursorPosition(), c.caret) << c.name;
    }
}

// The constructor cleans the initial document with the same rule as typing: "12.abc.345/01de-35"
// becomes "12ABC34501DE35", and no argument leaves it empty.
TEST(CompanyRegistrationState, InitialDocumentIsNormalised) {
    EXPECT_EQ(CompanyRegistrationState().value("document"), "");
    EXPECT_EQ(CompanyRegistrationState("11.222.333/0001-81").value("document"), kCnpj);
    EXPECT_EQ(CompanyRegistrationState("12.abc.345/01de-35").value("document"), "12ABC34501DE35");
}

// Each case expects the first problem in field order; nullptr means none. The phone cases count
// digits only: "(11) 8765-432" has 9 and "011 98765-4321" has 12, so both fall outside 10 to 11.
TEST(CompanyRegistrationState, ValidateFieldsGivesTheFirstProblem) {
    const struct {
        const char* name;
        std::function<void(CompanyRegistrationState&)> change;
        const char* expected;
    } cases[] = {
        {"bad check digit", [](auto& s) { s.setValue("document", "11222333000182"); },
         "Informe CPF valido com 11 numeros ou CNPJ valido com 14 posicoes alfanumericas."},
        {"two-letter legal name before a bad e-mail",
         [](auto& s) {
             // Trimmed, this name has 2 characters and fails the 3-character minimum even though
             // the raw text has 4. The bad e-mail set next shows the name is checked first.
             s.setValue("legal_name", " AB ");
             s.setValue("email", "x");
         },
         "Informe a razao social com pelo menos 3 caracteres."},
        {"e-mail is required", [](auto& s) { s.setValue("email", " "); }, "Informe um e-mail valido."},
        {"9-digit phone", [](auto& s) { s.setValue("phone", "(11) 8765-432"); },
         "Informe telefone com DDD, usando 10 ou 11 digitos."},
        {"12-digit phone", [](auto& s) { s.setValue("phone", "011 98765-4321"); },
         "Informe telefone com DDD, usando 10 ou 11 digitos."},
        {"7-digit CEP", [](auto& s) { s.setValue("zipcode", "0100100"); }, "Informe CEP com 8 digitos."},
        {"blank street and number: street first",
         [](auto& s) {
             // Both fields fail, but only the street message is expected, so street is checked
             // before number.
             s.setValue("street", " ");
             s.setValue("number", "");
         },
         "Informe endereco da empresa."},
        {"blank IBGE code", [](auto& s) { s.setValue("national_ibge_code", ""); },
         "Informe codigo IBGE da empresa."},
        {"blank UF before blank IBGE",
         [](auto& s) {
             // UF is checked before the IBGE code, so only the UF message appears.
             s.setValue("state", " ");
             s.setValue("national_ibge_code", "");
         },
         "Informe UF da empresa."},
        {"one-letter UF", [](auto& s) { s.setValue("state", "S"); }, "Informe UF com 2 letras."},
        {"6-digit IBGE code", [](auto& s) { s.setValue("national_ibge_code", "355030"); },
         "Informe codigo IBGE municipal com 7 digitos."},
        {"everything valid", [](auto&) {}, nullptr},
    };
    // A fresh state per case keeps one case's changes from reaching the next.
    for (const auto& c : cases) {
        CompanyRegistrationState state;
        fillValid(state);
        c.change(state);
        const std::optional<QString> problem = state.validateFields();
        if (c.expected) {
            EXPECT_EQ(problem, QString::fromUtf8(c.expected)) << c.name;
        } else {
            // Prints the unexpected message so a failing valid case shows which rule rejected it.
            EXPECT_EQ(problem, std::nullopt) << c.name << ": " << problem.value_or("").toStdString();
        }
    }
}

// A successful validation also writes cleaned values back: the e-mail trimmed, phone and CEP as
// digits only ("11987654321", "01001000"), and the UF as "SP".
TEST(CompanyRegistrationState, ValidValuesAreWrittenBackNormalised) {
    CompanyRegistrationState state;
    fillValid(state);
    ASSERT_EQ(state.validateFields(), std::nullopt);
    EXPECT_EQ(state.value("document"), kCnpj);
    EXPECT_EQ(state.value("email"), "contato@loja.com.br");
    EXPECT_EQ(state.value("phone"), "11987654321");
    EXPECT_EQ(state.value("zipcode"), "01001000");
    EXPECT_EQ(state.value("state"), "SP");
}

// Keys come in a fixed order, with the empty registrations sent as "". With no module changed in
// this test, the nfe and dfe flags are 1 and the nfse and mdfe flags are 0.
TEST(CompanyRegistrationState, RequestBodyHasEveryKeyInOrderThenRegimeAndModules) {
    CompanyRegistrationState state;
    fillValid(state);
    state.setValue("trade_name", "  Loja  ");
    state.chooseTaxRegime("LP");
    // An empty choice leaves "LP" in place, as the tax_regime in the body shows.
    state.chooseTaxRegime("");  // a choice without a value keeps the regime
    // Validation runs first because it writes back the normalised values the body holds:
    // fillValid's "(11) 98765-4321" appears as "11987654321", and "  Loja  " appears as "Loja".
    ASSERT_EQ(state.validateFields(), std::nullopt);
    EXPECT_EQ(
        state.requestBody().toJson(),
        R"({"legal_name":"Loja Modelo Ltda","trade_name":"Loja","document":"11222333000181",)"
        R"("email":"contato@loja.com.br","phone":"11987654321","zipcode":"01001000","street":"Praca da Se",)"
        R"("number":"100","district":"Se","city":"Sao Paulo","state":"SP","national_ibge_code":"3550308",)"
        R"("municipal_registration":"","state_registration":"","tax_regime":"LP","module_nfe_enabled":1,)"
        R"("module_dfe_enabled":1,"module_nfse_enabled":0,"module_mdfe_enabled":0})");
}

TEST(CompanyRegistrationState, AnAddressOverwritesAlsoWithEmptyTexts) {
    CompanyRegistrationState state;
    fillValid(state);
    // The empty district and IBGE code replace the filled ones instead of being skipped, while
    // fields outside the address keep their values.
    state.applyAddress({"01310100", "Avenida Paulista", "", "Sao Paulo", "SP", ""});
    EXPECT_EQ(state.value("zipcode"), "01310100");
    EXPECT_EQ(state.value("street"), "Avenida Paulista");
    EXPECT_EQ(state.value("district"), "");
    EXPECT_EQ(state.value("national_ibge_code"), "");
    EXPECT_EQ(state.value("number"), "100");  // not part of an address reply
}

// The status picks the kind, and each kind has a fixed title. A non-empty server message is
// trimmed and shown; otherwise a default text is used, and pending shares the needs_access text. A
// free or missing status gives empty texts even when a message is sent.
TEST(DocumentCheckAnswer, StatusDecidesTheKindAndTheTexts) {
    using Kind = DocumentCheckAnswer::Kind;
    const QString exists = QStringLiteral(
        "Esta empresa ja existe no Ovrin. Envie um pedido de acesso ao cliente antes de cadastrar "
        "novamente.");
    const struct {
        const char* reply;
        Kind kind;
        QString title;
        QString message;
    } cases[] = {
        {R"({"status":"already_linked"})", Kind::AlreadyLinked, "Empresa ja liberada",
         "Esta empresa ja esta liberada para este usuario."},
        {R"({"status":"already_linked","message":" Ja e sua. "})", Kind::AlreadyLinked, "Empresa ja liberada",
         "Ja e sua."},
        {R"({"status":"needs_access","message":""})", Kind::NeedsAccess, "Empresa ja cadastrada", exists},
        {R"({"status":"pending"})", Kind::Pending, "Pedido pendente", exists},
        {R"({"status":"free","message":"x"})", Kind::Free, "", ""},
        {R"({})", Kind::Free, "", ""},
    };
    for (const auto& c : cases) {
        // Dereferences the parse result directly, so each reply string must be valid JSON.
        const DocumentCheckAnswer answer = DocumentCheckAnswer::read(*JsonValue::parse(c.reply));
        EXPECT_EQ(answer.kind, c.kind) << c.reply;
        EXPECT_EQ(answer.title, c.title) << c.reply;
        EXPECT_EQ(answer.message, c.message) << c.reply;
    }
}

}  // namespace
