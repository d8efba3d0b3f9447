// The hand-overs between the company dialogs, with the dialogs answered by a script.
#include <deque>

#include <gtest/gtest.h>

#include "run_task.h"
#include "screens/client_workspace_screen/company_dialogs/company_dialogs_flow.h"

namespace {

// Builds a company whose name carries the id, so the success texts and the records in seen can be
// told apart.
PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Empresa %1").arg(id);
    return c;
}

// Answers every dialog from the queues below and records each dialog and message in seen, so a
// test can compare the whole sequence with one list.
class ScriptedCompanyDialogs : public CompanyDialogsUi {
public:
    QStringList seen;  // what opened or was shown, in order
    // Each call to a dialog pops the front answer. The queues hold exactly the answers a case
    // expects, in order; a nullopt entry stands for a dialog that ended without a result.
    std::deque<std::optional<RegistrationDialogEnd>> registrations;
    std::deque<std::optional<AccessRequestDialogEnd>> accessRequests;
    // Returned for every certificate dialog; left empty, it means nothing was saved.
    std::optional<PradelsoCompany> certificateAnswer;
    bool gone = false;
    bool shown = true;
    // Runs after each dialog returns, letting a case hide or remove the workspace between a dialog
    // and what the flow does next.
    std::function<void()> afterDialog;

    QCoro::Task<std::optional<RegistrationDialogEnd>> runRegistration(QString document) override {
        seen << "registration " + document;
        std::optional<RegistrationDialogEnd> answer = registrations.front();
        registrations.pop_front();
        if (afterDialog)
            afterDialog();
        co_return answer;
    }
    QCoro::Task<std::optional<AccessRequestDialogEnd>> runAccessRequest(QString document) override {
        seen << "access request " + document;
        std::optional<AccessRequestDialogEnd> answer = accessRequests.front();
        accessRequests.pop_front();
        if (afterDialog)
            afterDialog();
        co_return answer;
    }
    QCoro::Task<std::optional<PradelsoCompany>> runCertificateUpdate(PradelsoCompany company) override {
        seen << QStringLiteral("certificate %1").arg(company.id);
        if (afterDialog)
            afterDialog();
        co_return certificateAnswer;
    }
    QCoro::Task<void> showSuccess(QString message, QString title) override {
        seen << "success " + title + ": " + message;
        co_return;
    }
    bool workspaceGone() const override { return gone; }
    // A workspace that is gone also counts as not shown, so gone alone stops both hand-overs and
    // messages.
    bool workspaceShown() const override { return shown && !gone; }
};

TEST(CompanyDialogsFlow, TheDocumentGoesBackAndForthUntilACompanyIsCreated) {
    ScriptedCompanyDialogs ui;
    // The first registration ends with only a document, which sends the flow to the access
    // request. The second ends with company 42, which ends the flow.
    ui.registrations = {RegistrationDialogEnd{std::nullopt, QStringLiteral("11222333000181")},
                        RegistrationDialogEnd{company(42), std::nullopt}};
    // The access request ends with a document and no message, which sends the flow back to
    // registration with that document.
    ui.accessRequests = {AccessRequestDialogEnd{std::nullopt, QStringLiteral("11222333000181")}};
    QStringList handedOver;
    // Records the hand-over in seen too, so the expected list shows it came before the success
    // message.
    const CompanyHandOver onCreated = [&](const PradelsoCompany& c) {
        handedOver << QString::number(c.id);
        ui.seen << "handed over";
    };
    const auto created =
        runTask(runCompanyDialogFlow(ui, CompanyDialogStep::Registration, QStringLiteral("123"), onCreated));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->id, 42);
    EXPECT_EQ(ui.seen,
              (QStringList{"registration 123", "access request 11222333000181", "registration 11222333000181",
                           "handed over",
                           "success Empresa cadastrada: Empresa cadastrada e liberada como gestor para este "
                           "usuario."}));
}

// In every case the flow ends early, and no company is handed over.
TEST(CompanyDialogsFlow, EndingsThatStopTheRun) {
    struct Case {
        const char* name;
        CompanyDialogStep first;
        std::deque<std::optional<RegistrationDialogEnd>> registrations;
        std::deque<std::optional<AccessRequestDialogEnd>> accessRequests;
        bool goneAfterDialog;
        bool hiddenAfterDialog;
        QStringList seen;
    };
    const QString doc = QStringLiteral("11222333000181");
    // RegistrationDialogEnd holds an optional company and then an optional document.
    // AccessRequestDialogEnd holds an optional message and then an optional document. Empty
    // answers and nullopt both end the run after the first dialog.
    const Case cases[] = {
        {"registration cancelled",
         CompanyDialogStep::Registration,
         {RegistrationDialogEnd{}},
         {},
         false,
         false,
         {"registration 1"}},
        {"registration dialog destroyed",
         CompanyDialogStep::Registration,
         {std::nullopt},
         {},
         false,
         false,
         {"registration 1"}},
        {"request sent",
         CompanyDialogStep::AccessRequest,
         {},
         {AccessRequestDialogEnd{QStringLiteral("Enviado."), {}}},
         false,
         false,
         {"access request 1", "success Pedido enviado: Enviado."}},
        {"request sent while the workspace is hidden",
         CompanyDialogStep::AccessRequest,
         {},
         {AccessRequestDialogEnd{QStringLiteral("Enviado."), {}}},
         false,
         true,
         {"access request 1"}},
        {"no hand-over to a hidden workspace",
         CompanyDialogStep::Registration,
         {RegistrationDialogEnd{std::nullopt, doc}},
         {},
         false,
         true,
         {"registration 1"}},
        {"workspace gone: a created company is not handed over",
         CompanyDialogStep::Registration,
         {RegistrationDialogEnd{company(5), std::nullopt}},
         {},
         true,
         false,
         {"registration 1"}},
        {"workspace gone: no hand-over back",
         CompanyDialogStep::AccessRequest,
         {},
         {AccessRequestDialogEnd{std::nullopt, doc}},
         true,
         false,
         {"access request 1"}},
    };
    for (const Case& c : cases) {
        ScriptedCompanyDialogs ui;
        ui.registrations = c.registrations;
        ui.accessRequests = c.accessRequests;
        // Captures the case by reference; the case array outlives the run, so the flags it sets
        // stay valid.
        ui.afterDialog = [&ui, &c] {
            ui.gone = c.goneAfterDialog;
            ui.shown = !c.hiddenAfterDialog;
        };
        int handOvers = 0;
        const CompanyHandOver onCreated = [&handOvers](const PradelsoCompany&) { ++handOvers; };
        runTask(runCompanyDialogFlow(ui, c.first, QStringLiteral("1"), onCreated));
        EXPECT_EQ(ui.seen, c.seen) << c.name;
        // Even the cases that create a company must not hand it over once the workspace is gone or
        // hidden.
        EXPECT_EQ(handOvers, 0) << c.name;
    }
}

// A saved certificate is handed over to replace the company before the success message is shown.
TEST(CompanyDialogsFlow, ASavedCertificateReplacesTheCompanyThenIsAnnounced) {
    ScriptedCompanyDialogs ui;
    ui.certificateAnswer = company(7);
    const CompanyHandOver onReplaced = [&ui](const PradelsoCompany&) { ui.seen << "replaced"; };
    const auto updated = runTask(runCertificateUpdateFlow(ui, company(7), onReplaced));
    ASSERT_TRUE(updated);
    EXPECT_EQ(ui.seen,
              (QStringList{"certificate 7", "replaced",
                           "success Certificado atualizado: Certificado salvo com sucesso. O vencimento "
                           "atualizado ja aparece na tela."}));

    ScriptedCompanyDialogs nothingSaved;
    // With no saved company, the flow returns nothing and shows no message after the dialog.
    EXPECT_FALSE(runTask(runCertificateUpdateFlow(nothingSaved, company(7), onReplaced)));
    EXPECT_EQ(nothingSaved.seen, QStringList{"certificate 7"});
}

}  // namespace
