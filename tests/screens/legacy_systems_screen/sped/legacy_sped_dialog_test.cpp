// "Gerar SPED Fiscal" as a user sees it, on the offscreen platform: the dialog over its state,
// and the whole SPED and SINTEGRA runs from the page's buttons against the stand-in servers.
#include "screens/legacy_systems_screen/sped/legacy_sped_dialog.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "platform/secret_protection.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/legacy_systems_screen/legacy_filter_panel.h"
#include "screens/legacy_systems_screen/legacy_systems_screen.h"
#include "stand_in_server.h"
#include "via_cep_service/via_cep_service.h"
#include "widgets/app_message_dialog/app_message_dialog.h"
#include "widgets/dialog_field/dialog_field.h"

using namespace std::chrono_literals;

namespace {

// Exercises the SPED dialog widget over its own state, and the SPED and SINTEGRA buttons on the
// full legacy screen. LegacySpedDialogWidgetTest builds a LegacySpedDialogState from kRegister
// with a ViaCepService aimed at a local CEP server, opens the dialog, drives it with QTest key and
// button clicks, and reads back labels, errors and the state's answer. LegacySpedScreenTest stores
// a protected saved login in the local database, scripts the auth, accountant and export routes,
// shows the screen in a window and waits for its single company. Modal dialogs the runs open are
// found with waitForModal.
const std::string kCep = "/ws/01001000/json/";

// The address fields are empty, which is why the CEP lookup fills them and why submitting without
// it flags them as required.
const char* kRegister = R"({"tables_ready":true,
    "settings":{"sped_profile":"","efd_purpose":"1"},
    "accountant":{"id":9,"name":"Ana Souza","cpf":"52998224725","crc":"SP-123","crc_state":"SP",
      "email":"ana@escritorio.com","phone":"","office_document":"12.345.678/0001-99",
      "office_name":"Escritorio Souza","zipcode":"","street":"","number":"1",
      "complement":"","district":"","city":"","state":"","city_ibge_code":""}})";

PradelsoCompany workspaceCompany() {
    PradelsoCompany company;
    // Id 7 matches the companies/7 auth route scripted for the screen.
    company.id = 7;
    company.name = QStringLiteral("Loja 7");
    return company;
}

template <typename T>
T* waitForModal() {
    T* found = nullptr;
    // The assignment inside the predicate keeps the last cast, so nullptr is returned if no modal
    // of type T appears before the wait ends.
    waitUntil([&] { return (found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
    return found;
}

class LegacySpedDialogWidgetTest : public ::testing::Test {
protected:
    LegacySpedDialog& open(QDate from = QDate(2025, 2, 1), QDate to = QDate(2025, 2, 28)) {
        LegacyCompany company;
        company.document = "11222333000181";
        // The company carries only a document, and the period is passed as a custom range so the
        // date buttons show these bounds.
        state = std::make_unique<LegacySpedDialogState>(
            company, SpedConfig::fromJson(*JsonValue::parse(kRegister)),
            FilterPeriod{PeriodChoice::Custom, from, to},
            std::make_unique<ViaCepService>(cep.baseUrl(), ZipCodeLookup::kTimeoutMs));
        // The dialog keeps a raw pointer to the state, so the state must outlive it.
        dialog = std::make_unique<LegacySpedDialog>(state.get());
        dialog->open();
        return *dialog;
    }
    void TearDown() override {
        // Dialog before state because of that pointer; the short spin lets deferred deletions and
        // pending replies settle.
        dialog.reset();
        state.reset();
        spinFor(20ms);
    }
    QLineEdit* edit(const QString& key) const { return dialog->field(key)->edit(); }

    StandInServer cep;
    std::unique_ptr<LegacySpedDialogState> state;
    std::unique_ptr<LegacySpedDialog> dialog;
};

TEST_F(LegacySpedDialogWidgetTest, OpensFilledFromTheRegister) {
    auto& shown = open();
    EXPECT_EQ(shown.windowTitle(), "Gerar SPED Fiscal");
    // The program's icon, as every window: a document glyph of its own stood out in the task bar.
    EXPECT_EQ(shown.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    QStringList labels;
    for (QLabel* label : shown.findChildren<QLabel*>())
        labels << label->text();
    for (const char* text :
         {"11222333000181 - 11222333000181", "Periodo e arquivos", "Contabilista", "Perfil", "Finalidade",
          "Atividade", "Nome", "CPF/CNPJ escritorio", "Codigo IBGE",
          "O arquivo gerado contem somente saidas encontradas nos XMLs. Nesta fase a geracao e "
          "para Simples Nacional/MEI."})
        EXPECT_TRUE(labels.contains(text)) << text;
    EXPECT_EQ(shown.profileBox()->currentText(), "C");
    EXPECT_EQ(shown.purposeBox()->currentText(), "Substituto");
    EXPECT_EQ(shown.activityBox()->currentText(), "Outros");
    EXPECT_TRUE(shown.nfeChip()->isChecked());
    EXPECT_TRUE(shown.nfceChip()->isChecked());
    EXPECT_EQ(shown.dateButton(true)->text(), "Inicio\n01/02/2025");
    EXPECT_EQ(shown.dateButton(false)->text(), "Fim\n28/02/2025");
    EXPECT_EQ(edit("name")->text(), "Ana Souza");
    EXPECT_EQ(edit("office_document")->text(), "12.345.678/0001-99");
    EXPECT_TRUE(shown.formError()->isHidden());
}

TEST_F(LegacySpedDialogWidgetTest, TypedCepIsLookedUpOnceAndFillsTheFields) {
    cep.reply("GET", kCep,
              StandInReply::json(R"({"logradouro":"Praca da Se","bairro":"Se","localidade":"Sao Paulo",)"
                                 R"("uf":"sp","ibge":"3550308"})"));
    auto& shown = open();
    // The dash and the letter are dropped, and reaching eight digits triggers the lookup once.
    QTest::keyClicks(edit("zipcode"), "01001-000x");
    EXPECT_EQ(edit("zipcode")->text(), "01001000") << "digits only, at most 8";
    ASSERT_TRUE(waitUntil([&] { return edit("city")->text() == "Sao Paulo"; }));
    EXPECT_EQ(cep.requestsTo("GET", kCep).size(), 1u);
    EXPECT_EQ(edit("street")->text(), "Praca da Se");
    EXPECT_EQ(edit("district")->text(), "Se");
    // The lower-case state from the reply is shown in upper case.
    EXPECT_EQ(edit("state")->text(), "SP");
    EXPECT_EQ(edit("city_ibge_code")->text(), "3550308");
    EXPECT_TRUE(shown.searchButton()->isEnabled());

    // The search button asks again and gets an error reply, giving a second request and both error
    // texts.
    cep.reply("GET", kCep, StandInReply::json(R"({"erro":true})"));
    shown.searchButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !shown.fieldError("zipcode")->isHidden(); }));
    EXPECT_EQ(shown.fieldError("zipcode")->text(), "CEP nao encontrado.");
    EXPECT_EQ(shown.formError()->text(),
              "Nao foi possivel buscar o CEP. Confira o numero ou preencha o endereco manualmente.");
    EXPECT_EQ(cep.requestsTo("GET", kCep).size(), 2u);

    QTest::keyClicks(edit("cpf"), "a.1");
    // The field already holds eleven digits, so the typed characters are refused.
    EXPECT_EQ(edit("cpf")->text(), "52998224725") << "already 11 digits";
    QTest::keyClicks(edit("crc_state"), "r1j");
    // The field already holds two letters, so nothing typed is added.
    EXPECT_EQ(edit("crc_state")->text(), "SP");
}

TEST_F(LegacySpedDialogWidgetTest, GerarWithBothChipsOffShowsTheMessages) {
    auto& shown = open();
    shown.nfeChip()->click();
    shown.nfceChip()->click();
    shown.submitButton()->click();
    // With both chips off, the period error, the form error and the required address errors all
    // appear on one click.
    EXPECT_EQ(shown.periodError()->text(), "Marque NF-e, NFC-e ou ambos.");
    EXPECT_FALSE(shown.periodError()->isHidden());
    EXPECT_EQ(shown.formError()->text(), "Corrija os campos marcados antes de gerar o SPED.");
    EXPECT_EQ(shown.fieldError("street")->text(), "Obrigatorio.");
    EXPECT_TRUE(shown.isVisible());
    // The dialog stays open and no answer is set.
    EXPECT_FALSE(state->answer());

    // Typing in a field clears its own error only.
    QTest::keyClicks(edit("street"), "Rua A");
    EXPECT_TRUE(shown.fieldError("street")->isHidden());
    EXPECT_EQ(shown.fieldError("city")->text(), "Obrigatorio.");
    // Turning a chip back on clears the period error.
    shown.nfceChip()->click();
    EXPECT_TRUE(shown.periodError()->isHidden());

    // Cancel closes without an answer.
    shown.cancelButton()->click();
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(state->answer());
}

TEST_F(LegacySpedDialogWidgetTest, DatePickerOpensInsideItsRange) {
    // The start lies before the calendar's minimum.
    auto& shown = open(QDate(2015, 3, 1), QDate(2015, 3, 31));
    shown.dateButton(true)->click();
    ASSERT_TRUE(waitUntil([&] { return shown.datePicker() != nullptr; }));
    auto* calendar = shown.datePicker()->findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(shown.datePicker()->windowTitle(), "Inicio do periodo");
    // The picker opens clamped to its minimum instead of the out-of-range start.
    EXPECT_EQ(calendar->selectedDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2035, 1, 1));
    calendar->setSelectedDate(QDate(2025, 6, 2));
    shown.datePicker()->accept();
    // Accepting writes the chosen start into the state's form.
    ASSERT_TRUE(waitUntil([&] { return state->form().period.from == QDate(2025, 6, 2); }));
    EXPECT_EQ(state->form().period.to, QDate(2025, 6, 2)) << "the end follows a later start";
    EXPECT_EQ(shown.dateButton(false)->text(), "Fim\n02/06/2025");
}

// --- From the page's buttons ---------------------------------------------------------------------

class LegacySpedScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client targets the local server; the auth reply uses string ids and other company
        // keys than the report tests.
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
        server.reply(
            "POST", "/api/ovrin-pradelso/companies/7/legacy-systems/auth",
            StandInReply::json(R"({"legacy_user":{"id":41},"companies":[)"
                               R"({"legacy_id":"301","cnpj":"11222333000181","razao_social":"Mercado"}]})"));
        server.reply("GET", "/api/ovrin-pradelso/sped/accountant", StandInReply::json(kRegister));
        // A fixed size, so the page lays out all its buttons.
        window.resize(1450, 820);
    }
    void TearDown() override {
        // The screen goes first while the database and servers it uses still exist.
        screen.reset();
        spinFor(20ms);
    }
    LegacySystemsScreen& open() {
        auto services =
            LegacySystemsServices::withDatabase(database, &protector, [] { return QDate(2025, 2, 10); });
        services.downloadBasePath = downloads();
        services.cepServiceUrl = cep.baseUrl();
        // Records the path instead of opening a folder; nullopt means no error to show.
        services.openFolder = [this](const QString& path) -> std::optional<QString> {
            opened << path;
            return std::nullopt;
        };
        // The password is stored already protected, as the page expects to decrypt it with the
        // same key file.
        const QString password = *protector.protect("s3nha");
        auto connection = runTask(database.database());
        EXPECT_TRUE(connection);
        SqlValues values{QStringLiteral("contab@x.com"), password, qint64(41),
                         QStringLiteral("2025-01-01T10:00:00")};
        EXPECT_TRUE(runTask((*connection)
                                ->execute("INSERT INTO legacy_tolvar_accounts (source_type, email, password, "
                                          "legacy_user_id, updated_at) VALUES ('tolvar', ?, ?, ?, ?)",
                                          values)));
        // Parented to the window so showing the window shows the page.
        screen = std::make_unique<LegacySystemsScreen>(client, workspaceCompany(), true, services, &window);
        window.show();
        // Ready once the single company is loaded and the page is idle.
        EXPECT_TRUE(
            waitUntil([&] { return screen->state().companies().size() == 1 && !screen->state().busy(); }));
        return *screen;
    }
    // cleanPath keeps later path comparisons exact.
    QString downloads() const { return QDir::cleanPath(folder.filePath("dados/downloads")); }

    StandInServer server;
    StandInServer cep;
    // Replaced by the local server's URL in SetUp.
    PradelsoApiClient client{"https://default.invalid"};
    // Declared before the database and the key file, which are built from its path; members
    // initialise in declaration order.
    QTemporaryDir folder;
    LocalDatabase database{folder.path() + "/dados"};
    SecretProtector protector{folder.path() + "/config/secret.key"};
    QWidget window;
    QStringList opened;
    std::unique_ptr<LegacySystemsScreen> screen;
};

TEST_F(LegacySpedScreenTest, SpedButtonRunsTheDialogAndTheExport) {
    cep.reply("GET", kCep,
              StandInReply::json(R"({"logradouro":"Praca da Se","bairro":"Se","localidade":"Sao Paulo",)"
                                 R"("uf":"SP","ibge":"3550308"})"));
    // The export answers file content and two warnings, and the success message reports that
    // count.
    server.reply("POST", "/api/ovrin-pradelso/legacy-systems/sped/export",
                 StandInReply::json(R"({"content_base64":"QUJD","warnings":["a","b"]})"));
    auto& page = open();
    ASSERT_TRUE(page.filterPanel()->spedButton()->isEnabled());
    ASSERT_TRUE(page.actionButton("SPED")->isEnabled());
    page.filterPanel()->spedButton()->click();
    auto* dialog = waitForModal<LegacySpedDialog>();
    ASSERT_NE(dialog, nullptr);
    // The lookup fills the required address fields, so the submit passes validation.
    QTest::keyClicks(dialog->field("zipcode")->edit(), "01001000");
    ASSERT_TRUE(waitUntil([&] { return dialog->field("city")->edit()->text() == "Sao Paulo"; }));
    dialog->submitButton()->click();

    auto* success = waitForModal<AppMessageDialog>();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(success->messageLabel()->text(),
              "SPED gerado: efd_saidas.txt. Relatorio: efd_saidas_relatorio.txt. Avisos: 2.");
    // The page stays busy while the success message is open.
    EXPECT_TRUE(page.state().busy()) << "busy until the export ends";
    success->buttons().first()->click();
    ASSERT_TRUE(waitUntil([&] { return !page.state().busy(); }));
    // Both the SPED file and its report are written to downloads.
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Files),
              (QStringList{"efd_saidas.txt", "efd_saidas_relatorio.txt"}));
    // Only the SPED file is opened afterwards.
    EXPECT_EQ(opened, QStringList{downloads() + "/efd_saidas.txt"});
    const auto sent = server.requestsTo("POST", "/api/ovrin-pradelso/legacy-systems/sped/export");
    ASSERT_EQ(sent.size(), 1u);
    // The looked-up address is sent in the export body.
    EXPECT_NE(sent[0].bodyText().indexOf(R"("city":"Sao Paulo","state":"SP","city_ibge_code":"3550308"})"),
              -1)
        << sent[0].body;
}

TEST_F(LegacySpedScreenTest, SintegraButtonWarnsForNfe) {
    auto& page = open();
    // With the default filter on NF-e, the page warns instead of exporting.
    page.actionButton("SINTEGRA")->click();
    auto* warning = waitForModal<AppMessageDialog>();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->titleLabel()->text(), "SINTEGRA");
    EXPECT_EQ(warning->messageLabel()->text(),
              "Selecione a empresa, o tipo NFC-e e um periodo de um unico mes no filtro.");
    warning->buttons().first()->click();
    // Closing the warning leaves no modal open.
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
}

}  // namespace
