// The SPED export dialog as the user drives it (offscreen), with the postal-code service on
// a loopback stand-in.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "hostile_server.h"
#include "run_task.h"
#include "screens/notes_screen/exports/sped_export_dialog.h"
#include "stand_in_server.h"
#include "via_cep_service/via_cep_service.h"

namespace {

// The accountant's address fields are empty, so only a lookup can fill them. "phone" holds the
// text "null" and "office_name" a JSON null, and both open as empty fields. The profile "X" is not
// one of the list's entries.
const char* kConfig = R"({"tables_ready":true,"settings":{"default_source":"new","sped_profile":"X"},
  "accountant":{"id":5,"name":"Ana","cpf":"52998224725","crc":"PE-1","crc_state":"PE","email":"ana@exemplo.com.br",
    "phone":"null","office_name":null,"zipcode":"","street":"","number":"10","district":"","city":"",
    "state":"","city_ibge_code":""}})";

// The document is bare digits, and the first test expects it copied unchanged into the legacy
// company document field.
PradelsoCompany company() {
    PradelsoCompany c;
    c.id = 7;
    c.name = QStringLiteral("Mercado Bom Preco Ltda");
    c.document = QStringLiteral("11222333000181");
    return c;
}

class SpedExportDialogTest : public ::testing::Test {
protected:
    // The period is fixed to 1–31 March 2025, which the date buttons and the request assertions
    // rely on. The dialog is shown because isVisible on child widgets and keyboard focus both need
    // a visible top-level window.
    void open(std::shared_ptr<ViaCepService> service) {
        dialog =
            std::make_unique<SpedExportDialog>(company(), SpedConfig::fromJson(*JsonValue::parse(kConfig)),
                                               QDate(2025, 3, 1), QDate(2025, 3, 31), std::move(service));
        dialog->show();
    }
    // setCurrentIndex does not emit activated, since Qt emits it only for user picks. The helper
    // therefore emits it itself so the dialog reacts as it would to a real choice. An unknown key
    // makes findData return -1, which clears the selection.
    void chooseSource(const char* key) {
        QComboBox* source = dialog->dropdown(0);
        source->setCurrentIndex(source->findData(key));
        emit source->activated(source->currentIndex());
    }
    // keyClicks sends real key events, so the dialog's input filters and typing handlers run,
    // which setText would bypass. A failing ASSERT here leaves only this helper, not the test.
    void typeInto(const char* key, const QString& text) {
        QLineEdit* edit = dialog->edit(key);
        ASSERT_NE(edit, nullptr) << key;
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    // Declared before the dialog, so it is destroyed after it, and the dialog's service never
    // outlives the server it points at.
    StandInServer server;
    std::unique_ptr<SpedExportDialog> dialog;
};

TEST_F(SpedExportDialogTest, OpensPrefilledAndShowsTheLegacyFieldsOnlyForLegacySources) {
    open(std::make_shared<ViaCepService>(server.baseUrl(), 2000));
    // The program's icon, as every window: a document glyph of its own stood out in the task bar.
    EXPECT_EQ(dialog->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_EQ(dialog->edit("name")->text(), "Ana");
    EXPECT_EQ(dialog->edit("phone")->text(), "");
    EXPECT_EQ(dialog->edit("office_name")->text(), "");
    EXPECT_EQ(dialog->edit("legacy_company_document")->text(), "11222333000181");
    EXPECT_EQ(dialog->dateButton(true)->text(), "Inicio\n01/03/2025");
    EXPECT_EQ(dialog->dateButton(false)->text(), "Fim\n31/03/2025");
    EXPECT_EQ(dialog->dropdown(0)->currentText(), "Novo");
    // A profile the list does not hold is shown as it is.
    EXPECT_EQ(dialog->dropdown(1)->currentText(), "X");
    EXPECT_EQ(dialog->edit("legacy_password")->echoMode(), QLineEdit::Password);
    // Hidden because the configured default source is "new".
    EXPECT_FALSE(dialog->legacySection()->isVisible());

    chooseSource("both");
    EXPECT_EQ(dialog->state().values().source, "both");
    EXPECT_TRUE(dialog->legacySection()->isVisible());
    EXPECT_TRUE(dialog->legacyNfeBox()->isChecked());
    // Either condition is accepted because focus under the offscreen platform is not dependable.
    EXPECT_TRUE(dialog->generateButton()->hasFocus() || dialog->generateButton()->isDefault());
}

TEST_F(SpedExportDialogTest, InvalidFieldsAreMarkedAndTheDialogStaysOpen) {
    open(std::make_shared<ViaCepService>(server.baseUrl(), 2000));
    // The field starts with the configured CPF, so it is cleared first to make the typed text its
    // whole value.
    dialog->edit("cpf")->clear();
    typeInto("cpf", "111.111.111-11x");  // the filter keeps digits only
    EXPECT_EQ(dialog->edit("cpf")->text(), "11111111111");
    // Letters are upper-cased, and 12 characters is neither a CPF nor a CNPJ length, hence the
    // message below.
    typeInto("office_document", "abcdef123456");
    EXPECT_EQ(dialog->edit("office_document")->text(), "ABCDEF123456");
    QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->errorLabel("cpf")->text(), "CPF invalido.");
    EXPECT_EQ(dialog->errorLabel("office_document")->text(), "Informe CPF ou CNPJ.");
    EXPECT_TRUE(dialog->formErrorLabel()->isVisible());
    EXPECT_EQ(dialog->formErrorLabel()->text(), "Corrija os campos marcados antes de gerar o SPED.");

    chooseSource("legacy");
    // Both model boxes start checked, so one click on each leaves neither checked.
    QTest::mouseClick(dialog->legacyNfeBox(), Qt::LeftButton);
    QTest::mouseClick(dialog->legacyNfceBox(), Qt::LeftButton);
    QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->legacySourcesError()->isVisible());
    EXPECT_EQ(dialog->legacySourcesError()->text(), "Marque NF-e, NFC-e ou ambos.");
}

TEST_F(SpedExportDialogTest, TheEighthCepDigitFillsTheAddressAndGerarReturnsTheRequest) {
    // Registered before the dialog exists, so the automatic lookup already finds this reply.
    server.reply("GET", "/ws/01001000/json/",
                 StandInReply::json(R"({"logradouro":"Praca da Se","bairro":"Se","localidade":"Sao Paulo",)"
                                    R"("uf":"SP","ibge":"3550308"})"));
    open(std::make_shared<ViaCepService>(server.baseUrl(), 2000));
    // The eighth digit starts the lookup by itself. waitUntil spins the event loop until the reply
    // has been applied.
    typeInto("zipcode", "01001000");
    ASSERT_TRUE(waitUntil([&] { return dialog->edit("street")->text() == "Praca da Se"; }));
    EXPECT_EQ(server.requestsTo("GET", "/ws/01001000/json/").size(), 1u);
    EXPECT_EQ(dialog->edit("district")->text(), "Se");
    EXPECT_EQ(dialog->edit("city")->text(), "Sao Paulo");
    EXPECT_EQ(dialog->edit("state")->text(), "SP");
    EXPECT_EQ(dialog->edit("city_ibge_code")->text(), "3550308");
    EXPECT_TRUE(dialog->searchButton()->isEnabled());

    // Buscar asks again even for digits already looked up, so a second request reaches the server.
    // The button is enabled again once that lookup ends.
    QTest::mouseClick(dialog->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", "/ws/01001000/json/").size() == 2u; }));
    ASSERT_TRUE(waitUntil([&] { return dialog->searchButton()->isEnabled(); }));

    chooseSource("both");
    typeInto("legacy_user", "contabil");
    typeInto("legacy_password", "s3nha");
    EXPECT_EQ(dialog->edit("legacy_password")->text(), "s3nha");
    // The spy is attached before the click so the synchronous accepted signal is counted.
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
    ASSERT_EQ(accepted.count(), 1);
    // The password is wiped from both the widget and the state on accept, yet the request built
    // before that still carries it (see below).
    EXPECT_EQ(dialog->edit("legacy_password")->text(), "");
    EXPECT_EQ(dialog->state().values().text("legacy_password"), "");
    std::optional<SpedExportRequest> request = dialog->takeRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->dateFrom, QDate(2025, 3, 1));
    // The accountant keeps the configured id 5 and the CPF from the configuration.
    EXPECT_TRUE(request->accountant.toJson().startsWith(R"({"id":5,"name":"Ana","cpf":"52998224725")"));
    EXPECT_TRUE(request->accountant.toJson().contains(R"("zipcode":"01001000","street":"Praca da Se")"));
    EXPECT_EQ(request->legacy.toJson(), R"({"legacy_user":"contabil","legacy_password":"s3nha",)"
                                        R"("legacy_company_document":"11222333000181",)"
                                        R"("source_types":["tolvar_nfe","tolvar_nfce"]})");
    // A second call yields nothing: the request is handed out only once.
    EXPECT_FALSE(dialog->takeRequest());
}

TEST_F(SpedExportDialogTest, ASilentServiceIsGivenUpAfterEightSecondsWithoutAFormMessage) {
    // This server accepts the connection but never answers.
    HostileServer silent(HostileServer::Behaviour::Silent);
    // The variable is set only around defaultZipCodeService, which reads it when it builds the
    // service. It is removed straight after so later tests get the normal address. The assertion
    // confirms it was read.
    qputenv("OVRIN_PRADELSO_VIACEP_URL", silent.baseUrl().toUtf8());
    std::shared_ptr<ViaCepService> service = SpedExportDialog::defaultZipCodeService();
    qunsetenv("OVRIN_PRADELSO_VIACEP_URL");
    ASSERT_EQ(service->baseUrl(), silent.baseUrl());
    open(service);

    QElapsedTimer clock;
    clock.start();
    typeInto("zipcode", "01001000");
    // The search button stays disabled while a lookup is in flight.
    EXPECT_FALSE(dialog->searchButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return dialog->searchButton()->isEnabled(); }, std::chrono::seconds(15)));
    const qint64 elapsed = clock.elapsed();
    // The bounds leave room for timer slack around an eight-second give-up.
    EXPECT_GE(elapsed, 7600);
    EXPECT_LT(elapsed, 11'500);  // before the service's usual 12 s
    // The lookup started by typing is silent: the field is marked, but no form message appears.
    EXPECT_EQ(dialog->errorLabel("zipcode")->text(), "CEP nao encontrado.");
    EXPECT_FALSE(dialog->formErrorLabel()->isVisible());
}

TEST_F(SpedExportDialogTest, CancelGivesNothing) {
    open(std::make_shared<ViaCepService>(server.baseUrl(), 2000));
    chooseSource("legacy");
    typeInto("legacy_password", "s3nha");
    EXPECT_EQ(dialog->state().values().text("legacy_password"), "s3nha");
    // No zipcode was typed, so no request should have reached the server by the end of this test.
    dialog->reject();
    EXPECT_FALSE(dialog->takeRequest());
    EXPECT_EQ(dialog->state().values().text("legacy_password"), "");
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
