/*
 * Drives the registration and access-request dialogs through runCompanyRegistration and
 * runAccessRequest against a local HTTP server that serves the document check, company creation,
 * access requests and the postal-code lookup. The fixture points the API client and the
 * postal-code lookup at that server. Each test then types into fields by key, clicks buttons, and
 * answers the message boxes the dialogs open. The tests check both what is shown and the exact
 * JSON bodies sent. Replies can be swapped between clicks, since a later server.reply for the same
 * route takes effect for the next request. TearDown closes leftover modals so that one test's
 * dialog never takes another's answers.
 */
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "sample_routes.h"
#include "screens/client_workspace_screen/company_dialogs/access_request_dialog.h"
#include "screens/client_workspace_screen/company_dialogs/company_dialogs.h"
#include "screens/client_workspace_screen/company_dialogs/company_registration_dialog.h"
#include "stand_in_server.h"
#include "widgets/dialog_field/dialog_field.h"

namespace {

// The postal-code route includes the code's eight digits, so only a lookup of that code gets the
// scripted address.
const std::string kCheck = "/api/ovrin-pradelso/companies/check-document";
const std::string kCreate = "/api/ovrin-pradelso/companies";
const std::string kAccess = "/api/ovrin-pradelso/access-requests";
const std::string kCep = "/ws/01001000/json/";
// The CNPJ digits that formatted inputs are expected to reduce to.
const QString kCnpj = QStringLiteral("11222333000181");

class CompanyDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The lookup URL comes from the environment, so it must be set before any dialog runs and
        // cleared after. Otherwise lookups in later tests would go to this server.
        qputenv("OVRIN_PRADELSO_VIACEP_URL", server.baseUrl().toUtf8());
        client.setBaseUrl(server.baseUrl());
        client.setToken("tk");
        workspace.show();
    }
    void TearDown() override {
        qunsetenv("OVRIN_PRADELSO_VIACEP_URL");
        // Nothing may stay open for the next test.
        while (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
            spinFor(std::chrono::milliseconds(10));
        }
    }

    // Fields are reached by their JSON key, the same name the create request uses for that value.
    static void setText(CompanyRegistrationDialog* dialog, const char* key, const QString& text) {
        dialog->field(key)->edit()->setText(text);
    }
    static QString text(CompanyRegistrationDialog* dialog, const char* key) {
        return dialog->field(key)->edit()->text();
    }
    // Every input valid except the address, which the postal-code lookup fills.
    static void fillAllButAddress(CompanyRegistrationDialog* dialog) {
        setText(dialog, "legal_name", "Loja Modelo Ltda");
        setText(dialog, "email", "contato@loja.com.br");
        setText(dialog, "phone", "(11) 98765-4321");
        setText(dialog, "number", "100");
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QWidget workspace;
};

TEST_F(CompanyDialogs, NeedsAccessHandsOverToTheRequestAndCompanyNotFoundHandsBack) {
    // needs_access makes the document check offer an access request instead of continuing the
    // registration.
    server.reply("POST", kCheck, StandInReply::json(R"({"status":"needs_access"})"));
    server.reply("POST", kAccess, StandInReply::json(R"({"status":"company_not_found"})"));
    server.reply("GET", kCep,
                 StandInReply::json(R"({"logradouro":"Praca da Se","bairro":"Se","localidade":"Sao Paulo",)"
                                    R"("uf":"sp","ibge":"3550308"})"));
    server.reply("POST", kCreate,
                 StandInReply::json(
                     R"({"ok":true,"company":{"id":42,"name":"Loja Modelo","document":"11222333000181"}})"));
    std::optional<PradelsoCompany> handedOver;
    bool handedOverBeforeSuccessMessage = false;
    // An empty document opens registration with the document field blank. The callback is how the
    // created company is handed to the workspace.
    Running<std::optional<PradelsoCompany>> run(runCompanyRegistration(
        &workspace, client, {}, [&handedOver](const PradelsoCompany& company) { handedOver = company; }));

    auto* registration = waitForDialog<CompanyRegistrationDialog>();
    ASSERT_NE(registration, nullptr);
    EXPECT_EQ(text(registration, "document"), "");
    // The document is typed formatted; the check request below shows it sent as digits only.
    setText(registration, "document", "11.222.333/0001-81");
    registration->checkDocumentAction()->trigger();
    const SeenMessage exists = answerMessage("Pedir acesso");
    EXPECT_EQ(exists.title, "Empresa ja cadastrada");
    EXPECT_EQ(exists.message,
              "Esta empresa ja existe no Ovrin. Envie um pedido de acesso ao cliente antes de "
              "cadastrar novamente.");
    EXPECT_EQ(exists.buttons, QStringList({"Cancelar", "Pedir acesso"}));
    EXPECT_EQ(server.lastRequest().body, R"({"document":"11222333000181"})");

    auto* access = waitForDialog<AccessRequestDialog>();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->documentField()->text(), kCnpj);
    // The leading and trailing blanks are trimmed before sending, as the request body shows.
    access->messageField()->setPlainText("  Bom dia, pode liberar?  ");
    QTest::mouseClick(access->sendButton(), Qt::LeftButton);
    const SeenMessage notFound = answerMessage("Cadastrar empresa");
    EXPECT_EQ(notFound.title, "Empresa nao cadastrada");
    EXPECT_EQ(notFound.message, "Empresa nao cadastrada. Deseja abrir o cadastro de empresa?");
    EXPECT_EQ(notFound.buttons, QStringList({"Cancelar", "Cadastrar empresa"}));
    const RecordedRequest request = server.requestsTo("POST", kAccess).at(0);
    EXPECT_EQ(request.body, R"({"document":"11222333000181","message":"Bom dia, pode liberar?"})");
    // The access request carries the client's token as a bearer header.
    EXPECT_EQ(request.header("Authorization"), "Bearer tk");

    // company_not_found closes the access dialog and opens registration again, now with the
    // document from the request.
    registration = waitForDialog<CompanyRegistrationDialog>();
    ASSERT_NE(registration, nullptr);
    EXPECT_EQ(text(registration, "document"), kCnpj);
    fillAllButAddress(registration);
    setText(registration, "zipcode", "01001-000");
    registration->lookupCepAction()->trigger();
    // Waiting for the lookup to finish before reading fields keeps the test from racing the reply.
    ASSERT_TRUE(waitUntil([&] { return !registration->state().lookingUpCep(); }));
    // The zipcode is kept as digits, and the state code from the reply is upper-cased.
    EXPECT_EQ(text(registration, "zipcode"), "01001000");
    EXPECT_EQ(text(registration, "street"), "Praca da Se");
    EXPECT_EQ(text(registration, "district"), "Se");
    EXPECT_EQ(text(registration, "city"), "Sao Paulo");
    EXPECT_EQ(text(registration, "state"), "SP");
    EXPECT_EQ(text(registration, "national_ibge_code"), "3550308");
    // The regime picked by its label is sent as its short code in tax_regime.
    registration->regimeChoice()->setCurrentIndex(registration->regimeChoice()->findText("Lucro Real"));

    // Submit checks the document again before creating. The check now answers free so the creation
    // goes ahead.
    server.reply("POST", kCheck, StandInReply::json(R"({"status":"free"})"));
    QTest::mouseClick(registration->submitButton(), Qt::LeftButton);
    AppMessageDialog* success = waitForDialog<AppMessageDialog>();
    ASSERT_NE(success, nullptr);
    // Read while the success box is still open, so true means the hand-over happened before the
    // message was answered.
    handedOverBeforeSuccessMessage = handedOver.has_value();
    const SeenMessage created = answerMessage("OK");
    EXPECT_EQ(created.title, "Empresa cadastrada");
    EXPECT_EQ(created.message, "Empresa cadastrada e liberada como gestor para este usuario.");

    const std::optional<PradelsoCompany>& result = run.result();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->id, 42);
    EXPECT_EQ(result->name, "Loja Modelo");
    EXPECT_TRUE(handedOverBeforeSuccessMessage);
    ASSERT_EQ(server.requestsTo("POST", kCreate).size(), 1u);
    // Empty optional fields go as empty strings and the phone as digits only. The module flags
    // were never touched, so they are the dialog's initial choices.
    EXPECT_EQ(
        server.requestsTo("POST", kCreate).at(0).body,
        R"({"legal_name":"Loja Modelo Ltda","trade_name":"","document":"11222333000181",)"
        R"("email":"contato@loja.com.br","phone":"11987654321","zipcode":"01001000","street":"Praca da Se",)"
        R"("number":"100","district":"Se","city":"Sao Paulo","state":"SP","national_ibge_code":"3550308",)"
        R"("municipal_registration":"","state_registration":"","tax_regime":"LR","module_nfe_enabled":1,)"
        R"("module_dfe_enabled":1,"module_nfse_enabled":0,"module_mdfe_enabled":0})");
}

// What `scripts/run` serves: asking access to a company nobody registered leads on to its
// registration, and the company registered there is the one handed to the workspace.
TEST_F(CompanyDialogs, TheSampleOfficesUnknownCompanyLeadsFromTheAccessRequestToItsRegistration) {
    // Loads the sample routes from the fixtures folder and logs in with the sample account, so the
    // client holds that account's token.
    addSampleRoutes(server, OVRIN_TEST_FIXTURES);
    ASSERT_TRUE(runTask(client.login(server.baseUrl(), kSampleIdentifier, kSamplePassword)));
    Running<std::optional<PradelsoCompany>> run(runAccessRequest(&workspace, client));
    auto* access = waitForDialog<AccessRequestDialog>();
    ASSERT_NE(access, nullptr);
    // Keys typed into the document field show up as digits only in the registration that follows.
    QTest::keyClicks(access->documentField(), "00.000.000/0001-91");
    QTest::mouseClick(access->sendButton(), Qt::LeftButton);
    const SeenMessage notFound = answerMessage("Cadastrar empresa");
    EXPECT_EQ(notFound.title, "Empresa nao cadastrada");
    EXPECT_EQ(notFound.buttons, QStringList({"Cancelar", "Cadastrar empresa"}));

    auto* registration = waitForDialog<CompanyRegistrationDialog>();
    ASSERT_NE(registration, nullptr);
    EXPECT_EQ(text(registration, "document"), "00000000000191");
    fillAllButAddress(registration);
    setText(registration, "zipcode", "50030230");
    registration->lookupCepAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return !registration->state().lookingUpCep(); }));
    // The city comes from the sample route's address for this postal code.
    EXPECT_EQ(text(registration, "city"), "Recife");
    QTest::mouseClick(registration->submitButton(), Qt::LeftButton);
    EXPECT_EQ(answerMessage("OK").title, "Empresa cadastrada");

    const std::optional<PradelsoCompany>& created = run.result();
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->document, "00000000000191");
    EXPECT_EQ(created->name, "Loja Modelo Ltda");
}

// Each check status maps to its own message kind, title and text; replies with a message show it
// trimmed.
TEST_F(CompanyDialogs, ValidarDocumentoShowsTheMessageOfEachReply) {
    const struct {
        const char* name;
        StandInReply reply;
        const char* button;
        AppMessageKind kind;
        QString title;
        QString message;
    } cases[] = {
        {"already linked", StandInReply::json(R"({"status":"already_linked","message":" Ja liberada. "})"),
         "OK", AppMessageKind::Info, "Empresa ja liberada", "Ja liberada."},
        {"pending, cancelled", StandInReply::json(R"({"status":"pending"})"), "Cancelar",
         AppMessageKind::Warning, "Pedido pendente",
         "Esta empresa ja existe no Ovrin. Envie um pedido de acesso ao cliente antes de cadastrar "
         "novamente."},
        {"free", StandInReply::json(R"({"status":"available"})"), "OK", AppMessageKind::Success,
         "Documento validado", "Documento valido e ainda nao cadastrado. Pode continuar o cadastro."},
        {"refused", StandInReply::json(R"({"ok":false,"message":"Sem permissao para <b>isso</b>."})", 403),
         "OK", AppMessageKind::Error, "Atencao", "Sem permissao para <b>isso</b>."},
    };
    // Each case opens a fresh dialog with the document already filled, triggers the check, answers
    // the box, and cancels.
    for (const auto& c : cases) {
        server.reply("POST", kCheck, c.reply);
        Running<std::optional<PradelsoCompany>> run(
            runCompanyRegistration(&workspace, client, "11222333000181"));
        auto* dialog = waitForDialog<CompanyRegistrationDialog>();
        ASSERT_NE(dialog, nullptr) << c.name;
        dialog->checkDocumentAction()->trigger();
        // The check action stays disabled until the reply is handled, so a second check cannot
        // start meanwhile.
        EXPECT_FALSE(dialog->checkDocumentAction()->isEnabled()) << c.name << ": disabled while checking";
        const SeenMessage seen = answerMessage(c.button);
        EXPECT_EQ(seen.kind, c.kind) << c.name;
        EXPECT_EQ(seen.title, c.title) << c.name;
        EXPECT_EQ(seen.message, c.message) << c.name;
        ASSERT_TRUE(waitUntil([&] { return dialog->checkDocumentAction()->isEnabled(); })) << c.name;
        // No check outcome closes the registration dialog, not even the pending case answered with
        // Cancelar.
        EXPECT_TRUE(dialog->isVisible()) << c.name;
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        EXPECT_EQ(run.result(), std::nullopt) << c.name;
    }
    // Checks alone never create a company.
    EXPECT_TRUE(server.requestsTo("POST", kCreate).empty());
}

TEST_F(CompanyDialogs, SubmitStopsAtLocalProblemsAndAtAKnownDocument) {
    server.reply("POST", kCheck, StandInReply::json(R"({"status":"already_linked"})"));
    Running<std::optional<PradelsoCompany>> run(
        runCompanyRegistration(&workspace, client, "11.222.333/0001-81"));
    auto* dialog = waitForDialog<CompanyRegistrationDialog>();
    ASSERT_NE(dialog, nullptr);
    // A formatted document passed in is already stored as digits when the dialog opens.
    EXPECT_EQ(text(dialog, "document"), kCnpj);

    // A legal name shorter than three characters stops before any request.
    setText(dialog, "legal_name", "AB");
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    const SeenMessage local = answerMessage("OK");
    EXPECT_EQ(local.title, "Cadastro da empresa");
    EXPECT_EQ(local.message, "Informe a razao social com pelo menos 3 caracteres.");
    EXPECT_TRUE(server.requests().empty());

    fillAllButAddress(dialog);
    setText(dialog, "zipcode", "01001000");
    setText(dialog, "street", "Rua A");
    setText(dialog, "district", "Centro");
    setText(dialog, "city", "Sao Paulo");
    setText(dialog, "state", "sp");
    setText(dialog, "national_ibge_code", "3550308");
    // With every field valid, submit runs the check first; already_linked stops there without
    // creating.
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    const SeenMessage known = answerMessage("OK");
    EXPECT_EQ(known.title, "Empresa ja liberada");
    // The button text returns to its idle label once the check is over.
    ASSERT_TRUE(waitUntil([&] { return !dialog->state().checkingDocument(); }));
    EXPECT_TRUE(server.requestsTo("POST", kCreate).empty());
    EXPECT_EQ(dialog->submitButton()->text(), "Cadastrar empresa");

    // A refused creation keeps the inputs for another attempt.
    server.reply("POST", kCheck, StandInReply::json(R"({"status":""})"));
    // An empty status lets creation go ahead, and the 422 refusal shows the server's message.
    server.reply("POST", kCreate, StandInReply::json(R"({"ok":false,"message":"CNPJ bloqueado."})", 422));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    const SeenMessage refused = answerMessage("OK");
    EXPECT_EQ(refused.message, "CNPJ bloqueado.");
    ASSERT_TRUE(waitUntil([&] { return dialog->submitButton()->isEnabled(); }));
    // The refused creation leaves the typed address in place and cancel enabled.
    EXPECT_EQ(text(dialog, "street"), "Rua A");
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(run.result(), std::nullopt);
}

TEST_F(CompanyDialogs, TheCompanyIsCreatedOnceAndTheDialogStaysUntilThen) {
    // The check and the creation are both delayed, so the second click lands while the first
    // submit is still in progress.
    StandInReply slowCheck = StandInReply::json(R"({"status":"free"})");
    slowCheck.delay = std::chrono::milliseconds(200);
    server.reply("POST", kCheck, slowCheck);
    StandInReply slow = StandInReply::json(R"({"ok":true,"company":{"id":9,"name":"Lenta"}})");
    slow.delay = std::chrono::milliseconds(400);
    server.reply("POST", kCreate, slow);
    Running<std::optional<PradelsoCompany>> run(runCompanyRegistration(&workspace, client, kCnpj));
    auto* dialog = waitForDialog<CompanyRegistrationDialog>();
    ASSERT_NE(dialog, nullptr);
    fillAllButAddress(dialog);
    for (const auto& [key, value] : {std::pair{"zipcode", "01001000"},
                                     {"street", "Rua A"},
                                     {"district", "Centro"},
                                     {"city", "Sao Paulo"},
                                     {"state", "SP"},
                                     {"national_ibge_code", "3550308"}}) {
        setText(dialog, key, value);
    }
    // Regression: a second press during the document check created the company twice.
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // The second click comes straight after the first, while the slow check is still pending.
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // While saving, the submit, cancel and lookup controls and the input fields are disabled.
    ASSERT_TRUE(waitUntil([&] { return dialog->state().saving(); }));
    EXPECT_EQ(dialog->submitButton()->text(), "Cadastrando...");
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    EXPECT_FALSE(dialog->field("legal_name")->edit()->isEnabled());
    EXPECT_FALSE(dialog->lookupCepAction()->isEnabled());
    // Escape must not close the dialog during the save; it stays until the creation answers.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(answerMessage("OK").title, "Empresa cadastrada");
    ASSERT_TRUE(run.result().has_value());
    EXPECT_EQ(run.result()->id, 9);
    // One check and one creation across both clicks.
    EXPECT_EQ(server.requestsTo("POST", kCheck).size(), 1u);
    EXPECT_EQ(server.requestsTo("POST", kCreate).size(), 1u);
}

TEST_F(CompanyDialogs, PostalCodeLookupProblemsKeepTheAddress) {
    server.reply("GET", kCep, StandInReply::json(R"({"erro":"true"})"));
    Running<std::optional<PradelsoCompany>> run(runCompanyRegistration(&workspace, client));
    auto* dialog = waitForDialog<CompanyRegistrationDialog>();
    ASSERT_NE(dialog, nullptr);
    setText(dialog, "street", "Rua A");
    // Seven digits is refused locally before any lookup request.
    setText(dialog, "zipcode", "0100100");
    dialog->lookupCepAction()->trigger();
    const SeenMessage tooShort = answerMessage("OK");
    EXPECT_EQ(tooShort.title, "CEP");
    EXPECT_EQ(tooShort.message, "Informe CEP com 8 digitos para buscar.");
    EXPECT_TRUE(server.requests().empty());

    setText(dialog, "zipcode", "01001000");
    // Return in the zipcode field starts the lookup, like the action does.
    QTest::keyClick(dialog->field("zipcode")->edit(), Qt::Key_Return);
    const SeenMessage unknown = answerMessage("OK");
    EXPECT_EQ(unknown.title, "Atencao");
    // A reply carrying erro counts as an unknown postal code.
    EXPECT_EQ(unknown.message, "CEP nao encontrado.");
    ASSERT_TRUE(waitUntil([&] { return dialog->lookupCepAction()->isEnabled(); }));
    // A failed lookup leaves the typed street alone.
    EXPECT_EQ(text(dialog, "street"), "Rua A");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(run.result(), std::nullopt);
}

TEST_F(CompanyDialogs, AccessRequestReportsSuccessOrKeepsTheDialogForAnotherTry) {
    const struct {
        const char* name;
        StandInReply reply;
        bool closes;
        QString title;
        QString message;
    } cases[] = {
        {"server message", StandInReply::json(R"({"status":"sent","message":" Pedido registrado. "})"), true,
         "Pedido enviado", "Pedido registrado."},
        {"no status, no message", StandInReply::json(R"({})"), true, "Pedido enviado",
         "Pedido enviado. O cliente precisa liberar o acesso na retaguarda, em www.ovrinpradelso.com.br."},
        {"refused", StandInReply::json(R"({"ok":false,"message":"Limite de pedidos."})", 429), false,
         "Atencao", "Limite de pedidos."},
    };
    for (const auto& c : cases) {
        server.reply("POST", kAccess, c.reply);
        // A formatted CPF is passed in and shows up as its eleven digits.
        Running<std::optional<PradelsoCompany>> run(runAccessRequest(&workspace, client, "529.982.247-25"));
        auto* dialog = waitForDialog<AccessRequestDialog>();
        ASSERT_NE(dialog, nullptr) << c.name;
        EXPECT_EQ(dialog->documentField()->text(), "52998224725") << c.name;
        QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        // The button switches to the sending label right after the click, before the reply comes
        // back.
        EXPECT_EQ(dialog->sendButton()->text(), "Enviando...") << c.name;
        const SeenMessage seen = answerMessage("OK");
        EXPECT_EQ(seen.title, c.title) << c.name;
        EXPECT_EQ(seen.message, c.message) << c.name;
        // An untouched message field is sent as an empty string.
        EXPECT_EQ(server.lastRequest().body, R"({"document":"52998224725","message":""})") << c.name;
        // A refusal keeps the dialog open and restores the button; in the other cases the dialog
        // has closed after the OK.
        if (!c.closes) {
            ASSERT_TRUE(waitUntil([&] { return dialog->sendButton()->isEnabled(); })) << c.name;
            EXPECT_EQ(dialog->sendButton()->text(), "Enviar pedido") << c.name;
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        }
        // An access request never yields a company, so every case ends with nullopt.
        EXPECT_EQ(run.result(), std::nullopt) << c.name;
    }
}

TEST_F(CompanyDialogs, AccessRequestChecksTheDocumentAndCancelKeepsTheDialog) {
    server.reply("POST", kAccess,
                 StandInReply::json(R"({"status":"company_not_found","message":"Nao achamos."})"));
    Running<std::optional<PradelsoCompany>> run(runAccessRequest(&workspace, client));
    auto* dialog = waitForDialog<AccessRequestDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->documentField()->text(), "");
    // The field takes in only the digits of the typed text, here ten of them.
    QTest::keyClicks(dialog->documentField(), "529.982.247-2");
    EXPECT_EQ(dialog->documentField()->text(), "5299822472");
    // Ten digits is not a valid CPF or CNPJ length, so the send stops locally and keeps the field
    // as typed.
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    const SeenMessage invalid = answerMessage("OK");
    EXPECT_EQ(invalid.title, "Documento");
    EXPECT_EQ(invalid.message,
              "Informe CPF valido com 11 numeros ou CNPJ valido com 14 posicoes alfanumericas.");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(dialog->documentField()->text(), "5299822472");

    // One more digit makes eleven, so the request is sent.
    QTest::keyClicks(dialog->documentField(), "5");
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    // Choosing Cancelar on the not-found box keeps the access dialog open instead of moving to
    // registration.
    const SeenMessage notFound = answerMessage("Cancelar");
    EXPECT_EQ(notFound.message, "Nao achamos.");
    ASSERT_TRUE(waitUntil([&] { return dialog->sendButton()->isEnabled(); }));
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(run.result(), std::nullopt);
}

}  // namespace
