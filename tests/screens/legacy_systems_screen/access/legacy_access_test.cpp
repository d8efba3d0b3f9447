// The legacy logins ("Usuarios") and access requests ("Pedir acesso"): their dialogs' flows
// against the stand-in server and a real database file, their messages recorded by their own UI.
#include <QFile>
#include <functional>

#include "legacy_state_fixture.h"

using namespace std::chrono_literals;
using namespace legacy_test;

namespace {

using LegacyAccessTest = LegacyStateTest;

// The company-7 prefix of the legacy endpoints; to() appends a tail to it.
const std::string kLegacy7 = "/api/ovrin-pradelso/companies/7/legacy-systems";

class LegacyAccessRequestTest : public LegacyStateTest {
protected:
    void SetUp() override {
        LegacyStateTest::SetUp();
        // The auth reply lists one company, so ready() can wait for exactly one.
        server.reply("POST", kAuth7,
                     StandInReply::json(R"({"legacy_user":{"id":41},"companies":[{"legacy_id":"301"}]})"));
        // The fixture's insertRow gives the page a saved login with legacy user id 41 before it
        // starts.
        insertRow("contab@x.com", "s3nha", "2025-01-01T10:00:00", 41);
    }
    // The page with its saved login and companies loaded.
    LegacySystemsScreenState& ready() {
        auto& page = make();
        // Waiting for not busy as well as for the company ensures the company load has finished,
        // not just delivered its list.
        EXPECT_TRUE(waitUntil([&] { return page.companies().size() == 1 && !page.busy(); }));
        return page;
    }
    std::vector<RecordedRequest> to(const std::string& tail) {
        return server.requestsTo("POST", kLegacy7 + tail);
    }
};

// Without a saved login the flows that need one warn, each through its own UI, then open the
// users dialog; nothing is sent.
TEST_F(LegacyAccessTest, WithoutALoginTheQueryAndTheAccessRequestWarnThenOpenTheUsersDialog) {
    auto& page = make();
    // With no saved login, starting the page opens the users dialog on its own; it is cancelled
    // here so each case below can count the dialog its flow opens.
    ASSERT_TRUE(waitUntil([&] { return ui.access.openDialogs == 1; }));
    ui.access.lastDialog()->cancel();  // the prompt of the start
    ASSERT_TRUE(waitUntil([&] { return ui.access.openDialogs == 0; }));
    const struct {
        const char* name;
        std::function<QCoro::Task<void>()> flow;
        bool accessWarns;  // else the page's UI does
        QString text;
        QString title;
    } cases[] = {
        {"Pedir acesso", [&] { return page.access().openLegacyAccessRequestDialog(); }, true,
         "Configure um usuario do sistema antigo antes de pedir acesso.", "Pedir acesso"},
        {"Consultar", [&] { return page.refreshLegacyData(); }, false,
         "Configure um usuario antigo antes de consultar as notas.", "Modulo antigo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        ui.access.messages.clear();
        const qsizetype before = ui.access.dialogs.size();
        // The flow runs tied to the page, with an empty continuation; the wait below watches the
        // dialog count rather than the task.
        QCoro::connect(c.flow(), &page, [] {});
        ASSERT_TRUE(waitUntil([&] { return ui.access.dialogs.size() == before + 1; }));
        // Each flow warns through a different UI: the access-request flow through the access UI,
        // the query through the page's UI. The other must stay silent.
        const auto& warned = c.accessWarns ? ui.access.messages : ui.messages;
        const auto& quiet = c.accessWarns ? ui.messages : ui.access.messages;
        ASSERT_EQ(warned.size(), 1);
        EXPECT_EQ(warned[0].kind, LegacyMessageKind::Warning);
        EXPECT_EQ(warned[0].text, c.text);
        EXPECT_EQ(warned[0].title, c.title);
        EXPECT_TRUE(quiet.isEmpty());
        // No access-request dialog opens; the users dialog opens in its place.
        EXPECT_TRUE(ui.access.accessDialogs.isEmpty());
        ui.access.lastDialog()->cancel();
        ASSERT_TRUE(waitUntil([&] { return ui.access.openDialogs == 0; }));
    }
    // Neither flow sends anything while there is no login.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LegacyAccessTest, ValidateAndSaveSendsTheLoginStoresItProtectedAndSelectsIt) {
    const struct {
        const char* name;
        std::optional<PradelsoCompany> company;
        std::string path;
        std::string reply;
        QString message;
        // The saved legacy user id comes from legacy_user.id. The text "41" becomes 41, while "x9"
        // or a missing legacy_user gives 0.
        qint64 legacyUserId;
    } cases[] = {
        {"company 7", company(7), kAuth7,
         R"({"ok":true,"legacy_user":{"id":"41"},"companies":[{"cnpj":"11a"}]})",
         "Acesso legado validado e salvo neste computador.", 41},
        {"legacy only", std::nullopt, kAuth, R"({"ok":true,"message":"Bem-vindo."})", "Bem-vindo.", 0},
        {"id not a number", company(7), kAuth7, R"({"ok":true,"legacy_user":{"id":"x9"}})",
         "Acesso legado validado e salvo neste computador.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty accounts table and no recorded requests, so the single
        // row and single request checked below are its own.
        ASSERT_TRUE(runTask(db()->execute("DELETE FROM legacy_tolvar_accounts")));
        server.clearRequests();
        server.reply("POST", c.path, StandInReply::json(c.reply));
        ui.access.messages.clear();
        auto& page = make(c.company);
        ASSERT_TRUE(waitUntil([&] { return ui.access.lastDialog() && ui.access.openDialogs == 1; }));
        QPointer<LegacyUsersDialogState> dialog = ui.access.lastDialog();
        submit(dialog, "contab@x.com ", " s3nha ");
        EXPECT_TRUE(ui.access.errors.isEmpty());
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.lastRequest().method, "POST");
        EXPECT_EQ(server.lastRequest().path, c.path);
        EXPECT_EQ(server.lastRequest().body,
                  R"({"source_type":"tolvar_nfe","legacy_user":"contab@x.com","legacy_password":" s3nha "})");
        ASSERT_EQ(ui.access.messages.size(), 1);
        EXPECT_EQ(ui.access.messages[0].kind, LegacyMessageKind::Success);
        EXPECT_EQ(ui.access.messages[0].text, c.message);
        EXPECT_EQ(ui.access.messages[0].title, kTitle);
        EXPECT_TRUE(ui.messages.isEmpty()) << "the page's own UI shows nothing of the login";

        const SqlRows stored = rows();
        ASSERT_EQ(stored.size(), 1);
        // The stored source_type is "tolvar", not the "tolvar_nfe" sent to the server.
        EXPECT_EQ(stored[0].value("source_type").toString(), "tolvar");
        EXPECT_EQ(stored[0].value("email").toString(), "contab@x.com");
        EXPECT_EQ(stored[0].value("legacy_user_id").toLongLong(), c.legacyUserId);
        const QString password = stored[0].value("password").toString();
        // The stored password carries the "ovp1:" prefix. The plain password appears neither in
        // the row nor anywhere in the database file's bytes.
        EXPECT_TRUE(password.startsWith("ovp1:"));
        EXPECT_FALSE(password.contains("s3nha"));
        EXPECT_FALSE(stored[0].value("last_validated_at").toString().isEmpty());
        // Both timestamps are written by the same save, so they are equal.
        EXPECT_EQ(stored[0].value("last_validated_at"), stored[0].value("updated_at"));
        QFile file(folder.path() + "/dados/" + LocalDatabase::kFileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("s3nha"));

        // A successful save closes the users dialog; the QPointer also covers the dialog already
        // being gone.
        EXPECT_FALSE(dialog && dialog->isOpen());
        ASSERT_TRUE(page.selectedAccount());
        EXPECT_EQ(page.selectedAccount()->email, "contab@x.com");
        EXPECT_EQ(page.selectedAccount()->password, " s3nha ");
        EXPECT_EQ(page.selectedAccount()->legacyUserId, c.legacyUserId);
        // The loaded companies belong to the login just selected.
        EXPECT_EQ(page.companiesAccountId(), page.selectedAccountId());
        EXPECT_EQ(page.userText(), "contab@x.com");
        // The page's fields show the login as saved, with the password's spaces kept.
        EXPECT_EQ(page.passwordText(), " s3nha ");
    }
    // The first case's companies reached the page and the filter was saved with them.
    EXPECT_TRUE(setting(LegacySystemsScreenState::kFilterKey));
}

TEST_F(LegacyAccessTest, SavingTheSameEmailAgainUpdatesItsRow) {
    make();
    ASSERT_TRUE(waitUntil([&] { return ui.access.openDialogs == 1; }));
    submit(ui.access.lastDialog(), "contab@x.com", "um");
    const QString first = rows()[0].value("password").toString();
    // The second reply gives a different legacy user id, and no companies.
    server.reply("POST", kAuth7, StandInReply::json(R"({"legacy_user":{"id":7}})"));
    submit(openDialog(), "contab@x.com", "dois");
    const SqlRows stored = rows();
    // The same email replaces its row instead of adding one: a single row, with a different
    // protected password and the new id 7.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_NE(stored[0].value("password").toString(), first);
    EXPECT_EQ(stored[0].value("legacy_user_id").toLongLong(), 7);
    EXPECT_EQ(state->selectedAccount()->password, "dois");
}

TEST_F(LegacyAccessTest, EmptyFieldsRefusalsAndCancellingSaveNothing) {
    make();
    ASSERT_TRUE(waitUntil([&] { return ui.access.openDialogs == 1; }));
    auto* dialog = ui.access.lastDialog();
    // A user that is blank once trimmed, or an empty password, gives the same warning, and nothing
    // is sent.
    for (const auto& [user, password] : {std::pair<QString, QString>{"  ", "s3nha"}, {"contab@x.com", ""}}) {
        submit(dialog, user, password);
        ASSERT_FALSE(ui.access.messages.isEmpty());
        EXPECT_EQ(ui.access.messages.last().kind, LegacyMessageKind::Warning);
        EXPECT_EQ(ui.access.messages.last().text, "Informe usuario e senha do sistema antigo.");
        EXPECT_EQ(ui.access.messages.last().title, kTitle);
    }
    EXPECT_TRUE(server.requests().empty());

    // A refusal: the stand-in's text, nothing saved, the dialog open with the fields as typed.
    server.reply("POST", kAuth7,
                 StandInReply::json(R"({"ok":false,"message":"Senha antiga incorreta."})", 401));
    // A 401 with a message shows that message as the dialog's error. The dialog stays open with
    // the fields as typed, including the password's spaces, and no row is written.
    submit(dialog, "contab@x.com", " errada ");
    ASSERT_EQ(ui.access.errors.size(), 1);
    EXPECT_EQ(ui.access.errors[0], "Senha antiga incorreta.");
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_FALSE(dialog->validating());
    EXPECT_EQ(dialog->user(), "contab@x.com");
    EXPECT_EQ(dialog->password(), " errada ");
    EXPECT_TRUE(rows().isEmpty());

    // "Cancelar" while a slow validation runs: the answer is dropped.
    StandInReply slow = StandInReply::json(R"({"legacy_user":{"id":5},"companies":[{"cnpj":"1"}]})");
    // The delay keeps validating() true long enough to cancel in between.
    slow.delay = 300ms;
    server.reply("POST", kAuth7, slow);
    dialog->setPassword("s3nha");
    QCoro::connect(dialog->submit(), state.get(), [] {});
    ASSERT_TRUE(waitUntil([&] { return dialog->validating(); }));
    dialog->cancel();
    // Cancelling does not stop the request from being sent; there are two requests, the refusal's
    // and this one.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    // Waiting past the 300 ms delay lets the late answer arrive, so the checks below show it was
    // not applied: no row, no companies, no selected login.
    spinFor(500ms);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(state->companies().isEmpty());
    EXPECT_FALSE(state->selectedAccount());
    EXPECT_EQ(ui.access.messages.size(), 2);  // only the two warnings
}

TEST_F(LegacyAccessTest, AProtectorWithoutAKeyFolderSavesNothing) {
    // A plain file named "blocker" stands where the key's folder would be, so the key under
    // "blocker/secret.key" cannot be written and protecting the password fails.
    QFile blocker(folder.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SecretProtector broken(folder.path() + "/blocker/secret.key");
    state = std::make_unique<LegacySystemsScreenState>(
        client, company(7), true, uisOf(ui), LegacySystemsServices::withDatabase(database, &broken));
    state->start();
    ASSERT_TRUE(waitUntil([&] { return ui.access.openDialogs == 1; }));
    auto* dialog = ui.access.lastDialog();
    submit(dialog, "contab@x.com", "s3nha");
    // The failure reaches the dialog as an error; the dialog stays open and nothing is stored.
    ASSERT_EQ(ui.access.errors.size(), 1);
    EXPECT_EQ(ui.access.errors[0], "Nao foi possivel proteger a senha neste computador.");
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(LegacyAccessTest, RemovingAsksThenDeletesEveryCaseVariantAndEmptiesTheDialog) {
    // Two rows differ only in the email's case, and the second is newer.
    insertRow("Contab@X.com", *protector.protect("velha"), "2025-01-01T10:00:00.000");
    insertRow("contab@x.com", *protector.protect("nova"), "2025-01-02T10:00:00.000");
    auto& page = make();
    // The case variants are listed as one account, and the dialog shows the newer row's email and
    // password ("nova").
    ASSERT_EQ(page.accounts().size(), 1);
    // Showing the page loads the login's companies; the removal itself must send nothing.
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }));
    server.clearRequests();
    QPointer<LegacyUsersDialogState> dialog = openDialog();
    EXPECT_EQ(dialog->user(), "contab@x.com");
    EXPECT_EQ(dialog->password(), "nova");

    // Declining the question deletes nothing and keeps the dialog open.
    ui.access.confirmAnswer = false;
    runTask(dialog->remove());
    ASSERT_EQ(ui.access.questions.size(), 1);
    EXPECT_EQ(ui.access.questions[0],
              "Remove este usuario antigo salvo neste computador? A senha salva tambem sera removida.");
    EXPECT_EQ(ui.access.questionTitles[0], "Remover usuario");
    EXPECT_EQ(rows().size(), 2);
    EXPECT_TRUE(dialog->isOpen());

    ui.access.confirmAnswer = true;
    // Confirming deletes both case variants locally, without any request to the server.
    runTask(dialog->remove());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(dialog && dialog->isOpen());
    // The page learns of the removal later, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return page.accounts().isEmpty(); }));
    EXPECT_FALSE(page.selectedAccount());
    EXPECT_EQ(page.userText(), "");
    EXPECT_EQ(page.passwordText(), "");
    // A dialog opened afterwards starts empty, with no account selected.
    auto* next = openDialog();
    EXPECT_EQ(next->user(), "");
    EXPECT_EQ(next->password(), "");
    EXPECT_FALSE(next->selectedAccountId());
}

// The access request first checks the document with the saved login, then needs a reason of at
// least ten characters once trimmed. " 123456789 " is eleven characters as typed but nine trimmed,
// so it is refused, while "1234567890" is sent.
TEST_F(LegacyAccessRequestTest, AccessRequestChecksThenSendsAReasonOfTenCharacters) {
    auto& page = ready();
    QCoro::connect(page.access().openLegacyAccessRequestDialog(), &page, [] {});
    ASSERT_TRUE(waitUntil([&] { return ui.access.accessDialogs.size() == 1; }));
    LegacyAccessRequestDialogState* dialog = ui.access.accessDialogs[0];

    server.reply(
        "POST", kLegacy7 + "/access-requests/check",
        StandInReply::json(R"({"status":"company_not_found","company_found":false,"can_request_access":false,
                                        "message":"Confira o documento."})"));
    dialog->setDocument(" 99888777000166 ");
    // The document is sent trimmed, as the check body shows.
    runTask(dialog->submit());  // without a check result, submitting validates
    ASSERT_EQ(to("/access-requests/check").size(), 1u);
    EXPECT_EQ(
        to("/access-requests/check")[0].bodyText(),
        R"({"legacy_user":"contab@x.com","legacy_password":"s3nha","company_document":"99888777000166"})");
    ASSERT_TRUE(dialog->result());
    EXPECT_EQ(dialog->result()->headline(), "Empresa nao localizada no modulo antigo");
    EXPECT_FALSE(dialog->result()->isGood());
    // While the check result is not good, the button still validates.
    EXPECT_EQ(dialog->submitLabel(), "Validar");

    server.reply("POST", kLegacy7 + "/access-requests/check",
                 StandInReply::json(R"({"can_request_access":true,"company_found":true,
                                        "company":{"name":"Padaria","document":"99888777000166","city":"Olinda"}})"));
    // A good check switches the button, so the next submit sends the request instead of checking
    // again.
    runTask(dialog->validate());
    ASSERT_TRUE(dialog->result() && dialog->result()->isGood());
    EXPECT_EQ(dialog->submitLabel(), "Enviar solicitacao");

    dialog->setReason(" 123456789 ");
    runTask(dialog->submit());
    ASSERT_FALSE(ui.access.messages.isEmpty());
    EXPECT_EQ(ui.access.messages.last().text, "Explique o motivo do pedido com pelo menos 10 caracteres.");
    EXPECT_EQ(ui.access.messages.last().title, "Pedir acesso");
    // The short reason stops the flow before any request is sent.
    EXPECT_TRUE(to("/access-requests").empty());

    server.reply("POST", kLegacy7 + "/access-requests", StandInReply::json(R"({"ok":true})"));
    dialog->setReason("1234567890");
    runTask(dialog->submit());
    ASSERT_EQ(to("/access-requests").size(), 1u);
    EXPECT_EQ(
        to("/access-requests")[0].bodyText(),
        R"({"legacy_user":"contab@x.com","legacy_password":"s3nha","company_document":"99888777000166",)"
        R"("message":"1234567890"})");
    // A sent request closes the dialog and reports that the request is pending.
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_EQ(ui.access.messages.last().text, "Solicitacao enviada e pendente de aprovacao.");

    // Editing the document clears a result.
    QCoro::connect(page.access().openLegacyAccessRequestDialog(), &page, [] {});
    ASSERT_TRUE(waitUntil([&] { return ui.access.accessDialogs.size() == 2; }));
    LegacyAccessRequestDialogState* second = ui.access.accessDialogs[1];
    // Editing the document after a check clears the result, so a check never stands for a
    // different document.
    second->setDocument("1");
    runTask(second->validate());
    ASSERT_TRUE(second->result());
    second->setDocument("12");
    EXPECT_FALSE(second->result());
    second->cancel();
}

}  // namespace
