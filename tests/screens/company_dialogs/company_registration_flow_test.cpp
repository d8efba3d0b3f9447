// The registration flows without the dialog: its messages and ending answered by a script.
#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/client_workspace_screen/company_dialogs/company_registration_flow.h"
#include "screens/client_workspace_screen/company_dialogs/company_registration_state.h"
#include "via_cep_service/via_cep_service.h"
#include "stand_in_server.h"

using namespace std::chrono_literals;

namespace {

const std::string kCheck = "/api/ovrin-pradelso/companies/check-document";
const std::string kCreate = "/api/ovrin-pradelso/companies";

// Records every message as "kind: title: message" in shown, so a test can compare the whole
// sequence with one QStringList. It answers the access question with askAccess and stores the
// ending it receives.
class ScriptedRegistrationUi : public CompanyRegistrationUi {
public:
    QStringList shown;
    // Starts as true so an access question is accepted, which is what leads the pending-document
    // test to the HandOver ending.
    bool askAccess = true;
    std::optional<Ending> ending;
    // Set in SetUp to close the flow, so receiving an ending closes the flow the same way closing
    // the dialog would.
    std::function<void()> onEnd;

    QCoro::Task<void> showError(AppError error) override {
        shown << "error: " + error.message;
        co_return;
    }
    QCoro::Task<void> showWarning(QString message, QString title) override {
        shown << "warning: " + title + ": " + message;
        co_return;
    }
    QCoro::Task<void> showInfo(QString message, QString title) override {
        shown << "info: " + title + ": " + message;
        co_return;
    }
    QCoro::Task<void> showSuccess(QString message, QString title) override {
        shown << "success: " + title + ": " + message;
        co_return;
    }
    QCoro::Task<bool> confirmAccessRequest(QString message, QString title) override {
        shown << "ask access: " + title + ": " + message;
        co_return askAccess;
    }
    void end(Ending value) override {
        ending = value;
        if (onEnd)
            onEnd();
    }
};

// Fills every field with values that pass validation, so submit goes past the input checks and
// reaches the server.
void fillValid(CompanyRegistrationState& state) {
    state.setValue("document", "11.222.333/0001-81");
    state.setValue("legal_name", "Loja Modelo Ltda");
    state.setValue("email", "contato@loja.com.br");
    state.setValue("phone", "(11) 98765-4321");
    state.setValue("zipcode", "01001-000");
    state.setValue("street", "Praca da Se");
    state.setValue("number", "100");
    state.setValue("district", "Se");
    state.setValue("city", "Sao Paulo");
    state.setValue("state", "SP");
    state.setValue("national_ibge_code", "3550308");
}

class RegistrationFlow : public ::testing::Test {
protected:
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("tk");
        ui.onEnd = [this] { flow.close(); };
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    CompanyRegistrationState state;
    ScriptedRegistrationUi ui;
    CompanyRegistrationFlow flow{client, std::make_shared<ViaCepService>(server.baseUrl()), state, ui};
};

// A pending answer asks the user, using the server's message under the "Pedido pendente" title.
// Because askAccess is true, the flow ends with HandOver and keeps the document as digits only,
// for example "11.222.333/0001-81" becomes "11222333000181". The checking flag is cleared
// afterwards.
TEST_F(RegistrationFlow, AKnownDocumentHandsOverToTheAccessRequestWhenTheUserAsks) {
    server.reply("POST", kCheck,
                 StandInReply::json(R"({"status":"pending","message":"Aguardando o gestor."})"));
    state.setValue("document", "11.222.333/0001-81");
    EXPECT_FALSE(runTask(flow.checkDocument(true)));
    EXPECT_EQ(ui.shown, QStringList{"ask access: Pedido pendente: Aguardando o gestor."});
    EXPECT_EQ(ui.ending, CompanyRegistrationUi::Ending::HandOver);
    EXPECT_EQ(flow.accessRequestDocument(), "11222333000181");
    EXPECT_FALSE(state.checkingDocument());
}

// "123" fails the document rule, so submit shows a single warning titled "Cadastro da empresa" and
// stops before any request or ending.
TEST_F(RegistrationFlow, InvalidInputsWarnAndSendNothing) {
    state.setValue("document", "123");
    runTask(flow.submit());
    EXPECT_EQ(ui.shown, QStringList{"warning: Cadastro da empresa: " +
                                    QString::fromLatin1(CompanyRegistrationState::kInvalidDocument)});
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(ui.ending);
}

// The creation reply is delayed by 200 ms, so the first submit is still waiting when the second
// one is called. Exactly one create request shows the second call was dropped, and the Created
// ending carries id 42 with no message shown.
TEST_F(RegistrationFlow, ASubmissionEndsWithTheCreatedCompanyAndASecondPressIsIgnored) {
    server.reply("POST", kCheck, StandInReply::json(R"({"status":"free"})"));
    StandInReply created = StandInReply::json(R"({"ok":true,"company":{"id":42,"name":"Loja Modelo"}})");
    created.delay = 200ms;
    server.reply("POST", kCreate, created);
    fillValid(state);
    // Starts the submit without waiting for it; the empty callback discards its completion.
    QCoro::connect(flow.submit(), &flow, [] {});
    runTask(flow.submit());  // ignored: the first one runs
    // Spins the event loop until an ending arrives. ASSERT stops the test if the wait gives up,
    // because the checks after it would be meaningless.
    ASSERT_TRUE(waitUntil([&] { return ui.ending.has_value(); }));
    EXPECT_EQ(ui.ending, CompanyRegistrationUi::Ending::Created);
    ASSERT_TRUE(flow.createdCompany());
    EXPECT_EQ(flow.createdCompany()->id, 42);
    EXPECT_EQ(server.requestsTo("POST", kCreate).size(), 1u);
    EXPECT_EQ(ui.shown, QStringList{});
}

// The already_linked answer is held back 200 ms and the flow is closed before it arrives. spinFor
// waits 400 ms, well past the delay, so the empty list shows the late answer produced no message.
TEST_F(RegistrationFlow, AnAnswerArrivingAfterTheDialogClosedShowsNothing) {
    StandInReply slow = StandInReply::json(R"({"status":"already_linked"})");
    slow.delay = 200ms;
    server.reply("POST", kCheck, slow);
    state.setValue("document", "11.222.333/0001-81");
    QCoro::connect(flow.checkDocument(true), &flow, [](bool) {});
    flow.close();
    spinFor(400ms);
    EXPECT_EQ(ui.shown, QStringList{});
}

}  // namespace
