/*
 * Checks the certificate-update dialog in two layers. First come the plain CertificateUpdateState
 * rules and the certificate file reader. Then the whole dialog is driven through
 * runCertificateUpdate against a local HTTP server that answers the validate route. The fixture
 * points the API client at that server, installs a file-dialog plugin whose answers each test
 * queues, and writes a small certificate file into a temporary folder. Each dialog test ends by
 * answering message boxes or clicking cancel, and TearDown closes any modal still open and resets
 * the plugins so the next test starts without them.
 */
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "fake_plugins.h"
#include "platform/plugins/plugin_registry.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/client_workspace_screen/company_dialogs/certificate_update_dialog.h"
#include "screens/client_workspace_screen/company_dialogs/company_dialogs.h"
#include "stand_in_server.h"

namespace {

// The one route the dialog posts to; tests that must send nothing check the server's request list
// instead.
const std::string kValidate = "/api/ovrin-pradelso/certificates/validate";
// The explicit length makes QByteArray keep every byte, including the zero byte, rather than
// stopping at the first zero as it would for a bare C string.
const QByteArray kPfx = QByteArray("\x30\x82\x0a\x1c pfx \x00\xff bytes", 17);

// submitProblem reports only the first failing check: file, then password, then confirmation. So
// the first case names the file even though both passwords are also empty, and the second, with a
// path but no bytes, still fails on the file.
TEST(CertificateUpdateState, SubmitChecksInOrder) {
    const struct {
        const char* name;
        QString path;
        QByteArray bytes;
        QString password;
        QString confirmation;
        std::optional<QString> expected;
    } cases[] = {
        {"nothing picked, no passwords", "", "", "", "", "Selecione o arquivo PFX/P12."},
        {"empty file", "/tmp/a.pfx", "", "x", "x", "Selecione o arquivo PFX/P12."},
        {"no password", "/tmp/a.pfx", kPfx, "", "", "Informe a senha do certificado."},
        {"blanks are a password", "/tmp/a.pfx", kPfx, "  ", "  ", std::nullopt},
        {"case differs", "/tmp/a.pfx", kPfx, "Senha", "senha",
         "A senha e a confirmacao precisam ser iguais."},
        {"trailing blank", "/tmp/a.pfx", kPfx, "senha", "senha ",
         "A senha e a confirmacao precisam ser iguais."},
        {"all good", "/tmp/a.pfx", kPfx, "senha", "senha", std::nullopt},
    };
    // The cases also pin down that passwords are compared exactly: blanks alone count as a
    // password, and a different letter case or a trailing blank makes the two fields differ.
    for (const auto& c : cases) {
        CertificateUpdateState state;
        state.filePath = c.path;
        state.bytes = c.bytes;
        state.password = c.password;
        state.confirmation = c.confirmation;
        EXPECT_EQ(state.submitProblem(), c.expected) << c.name;
    }
}

// The name is only the last path component, with spaces and the extension kept as they are.
TEST(CertificateUpdateState, TheNameIsTheFilesOwnName) {
    CertificateUpdateState state;
    state.filePath = QStringLiteral("/home/ana/Certificados 2026/Loja A.p12");
    EXPECT_EQ(state.certificateName(), "Loja A.p12");
}

TEST(CertificateFileReading, ReadsSmallFilesAndRefusesLargeOnesBeforeReading) {
    QTemporaryDir folder;
    const QString small = folder.filePath("a.pfx");
    const QString large = folder.filePath("b.pfx");
    {
        QFile file(small);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kPfx);
        QFile big(large);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // resize makes the file exactly one byte over the limit without writing content, so the
        // large case sits right at the boundary.
        ASSERT_TRUE(big.resize(kMaxCertificateBytes + 1));
    }
    const CertificateFile read = readCertificateFile(small);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.bytes, kPfx);
    EXPECT_FALSE(readCertificateFile(large).ok);
    // A missing file and a folder path both come back with ok false instead of empty bytes.
    EXPECT_FALSE(readCertificateFile(folder.filePath("missing.pfx")).ok);
    EXPECT_FALSE(readCertificateFile(folder.path()).ok);
}

// Recursive list of every file, hidden ones included, so a before-and-after comparison shows
// whether the save left anything on disk.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

class CertificateDialog : public ::testing::Test {
protected:
    // The client must point at the test server before any dialog runs, and the workspace is shown
    // because the dialogs open over it.
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("tk");
        workspace.show();
        // The shared files object is the same one the tests read calls and answers from, so
        // queuing an answer here decides what the next file pick returns.
        PlatformPlugins::setFileDialogs(files);
        ASSERT_TRUE(folder.isValid());
        pfxPath = folder.filePath("Loja Modelo.pfx");
        QFile file(pfxPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kPfx);
        // The company the dialog edits; its id is the company_id expected in the request body.
        company.id = 7;
        company.name = QStringLiteral("Loja Modelo Ltda");
        company.certificateValidUntil = QStringLiteral("2025-01-10");
    }
    void TearDown() override {
        // Closing one modal may reveal another, so the loop runs the event loop briefly after each
        // close and asks again.
        while (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
            spinFor(std::chrono::milliseconds(10));
        }
        // Resetting keeps the scripted file dialogs from leaking into later tests.
        PlatformPlugins::reset();
    }

    // Picks the file through the fake dialog and waits until the dialog holds it.
    void pick(CertificateUpdateDialog* dialog, const QString& path) {
        files->fileAnswers.push_back(path);
        QTest::mouseClick(dialog->fileButton(), Qt::LeftButton);
        // First wait until the dialog has taken the queued answer, so a later answer cannot be
        // consumed by this click.
        waitUntil([&] { return files->fileAnswers.empty(); });
        // A failed read leaves the earlier path in place and only sets the unreadable-file error,
        // so waiting for the path alone would time out on a bad pick.
        waitUntil([&] {
            return dialog->state().filePath == path ||
                   dialog->state().error == QString::fromLatin1(CertificateUpdateState::kUnreadableFile);
        });
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QWidget workspace;
    std::shared_ptr<FakeFileDialogs> files = std::make_shared<FakeFileDialogs>();
    QTemporaryDir folder;
    QString pfxPath;
    PradelsoCompany company;
};

// The server's record, not the company passed in, is what the run returns and what the callback
// receives; the validity date differs between the two so this shows.
TEST_F(CertificateDialog, ConfirmedSaveSendsTheFileAndGivesTheServersRecord) {
    server.reply("POST", kValidate,
                 StandInReply::json(R"({"ok":true,"company":{"id":7,"name":"Loja Modelo Ltda",)"
                                    R"("has_certificate":true,"certificate_valid_until":"2027-05-31"}})"));
    // The folder comes from the environment so the test can check that the save writes nothing
    // there.
    const QString dataFolder = qEnvironmentVariable("OVRIN_PRADELSO_DATA_DIR");
    const QStringList dataBefore = filesUnder(dataFolder);
    std::optional<PradelsoCompany> replaced;
    Running<std::optional<PradelsoCompany>> run(runCertificateUpdate(
        &workspace, client, company, [&replaced](const PradelsoCompany& record) { replaced = record; }));
    auto* dialog = waitForDialog<CertificateUpdateDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->companyLabel()->text(), "Loja Modelo Ltda");
    EXPECT_EQ(dialog->fileButton()->text(), "Selecionar PFX/P12");
    bool secretsGoneAtClose = false;
    // Runs when the dialog finishes. It records whether both password fields, the stored bytes and
    // the stored password were already empty at that moment.
    QObject::connect(dialog, &QDialog::finished, dialog, [&secretsGoneAtClose, dialog] {
        secretsGoneAtClose = dialog->passwordField()->text().isEmpty() &&
                             dialog->confirmationField()->text().isEmpty() &&
                             dialog->state().bytes.isEmpty() && dialog->state().password.isEmpty();
    });

    pick(dialog, pfxPath);
    ASSERT_EQ(files->calls.size(), 1);
    ASSERT_EQ(files->calls[0].filters.size(), 1);
    // Exactly one file-dialog call with one filter, labelled for A1 certificates and limited to
    // the two extensions.
    EXPECT_EQ(files->calls[0].filters[0].label, "Certificado A1");
    EXPECT_EQ(files->calls[0].filters[0].extensions, QStringList({"pfx", "p12"}));
    EXPECT_EQ(dialog->fileButton()->text(), "Loja Modelo.pfx");

    QTest::keyClicks(dialog->passwordField(), "S3nha!");
    QTest::keyClicks(dialog->confirmationField(), "s3nha!");
    // Return in the confirmation field tries to submit; the mismatch only differs in the first
    // letter's case.
    QTest::keyClick(dialog->confirmationField(), Qt::Key_Return);
    EXPECT_EQ(dialog->errorLabel()->text(), "A senha e a confirmacao precisam ser iguais.");
    EXPECT_TRUE(dialog->errorLabel()->isVisibleTo(dialog));

    dialog->confirmationField()->setText("S3nha!");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Declining the confirmation box must send nothing and keep the mismatch error from before,
    // since only the fields changed and no new check was shown.
    const SeenMessage declined = answerMessage("Cancelar");
    EXPECT_EQ(declined.title, "Atualizar certificado");
    EXPECT_EQ(declined.message,
              "Confirma a troca do certificado A1 de Loja Modelo Ltda? As proximas emissoes, "
              "inutilizacoes e consultas fiscais usarao este certificado.");
    EXPECT_EQ(declined.buttons, QStringList({"Cancelar", "Salvar certificado"}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(dialog->errorLabel()->text(),
              "A senha e a confirmacao precisam ser iguais.");  // an earlier error stays

    // The second attempt confirms and then dismisses the success box, after which the run
    // finishes.
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    answerMessage("Salvar certificado");
    const SeenMessage saved = answerMessage("OK");
    EXPECT_EQ(saved.title, "Certificado atualizado");
    EXPECT_EQ(saved.message, "Certificado salvo com sucesso. O vencimento atualizado ja aparece na tela.");

    const std::optional<PradelsoCompany>& result = run.result();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->id, 7);
    EXPECT_EQ(result->certificateValidUntil, "2027-05-31");
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->certificateValidUntil, "2027-05-31");
    EXPECT_TRUE(secretsGoneAtClose);

    const RecordedRequest request = server.lastRequest();
    EXPECT_EQ(request.path, kValidate);
    // The body carries the file's own name, the bytes as base64 and the password twice, in this
    // key order.
    EXPECT_EQ(request.body,
              QStringLiteral(R"({"company_id":7,"save":true,"certificate_name":"Loja Modelo.pfx",)"
                             R"("pfx_base64":"%1","password":"S3nha!","password_confirmation":"S3nha!"})")
                  .arg(QString::fromLatin1(kPfx.toBase64()))
                  .toStdString());
    // Comparing the file lists shows the certificate and password were not written into the data
    // folder.
    EXPECT_EQ(filesUnder(dataFolder), dataBefore);
}

TEST_F(CertificateDialog, ARefusalKeepsEverythingForAnotherAttempt) {
    server.reply("POST", kValidate,
                 StandInReply::json(R"({"ok":false,"message":"Senha do certificado invalida."})", 422));
    Running<std::optional<PradelsoCompany>> run(runCertificateUpdate(&workspace, client, company));
    auto* dialog = waitForDialog<CertificateUpdateDialog>();
    ASSERT_NE(dialog, nullptr);
    pick(dialog, pfxPath);
    dialog->passwordField()->setText("x");
    dialog->confirmationField()->setText("x");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    answerMessage("Salvar certificado");
    // While the request is in flight the save button reads as busy, and cancel and the reveal
    // action are off, so the dialog cannot be closed or the password shown mid-save.
    ASSERT_TRUE(waitUntil([&] { return dialog->state().saving; }));
    EXPECT_EQ(dialog->saveButton()->text(), "Salvando...");
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    EXPECT_FALSE(dialog->revealAction()->isEnabled());
    const SeenMessage refused = answerMessage("OK");
    EXPECT_EQ(refused.title, "Atencao");
    EXPECT_EQ(refused.message, "Senha do certificado invalida.");
    // After the refusal the button comes back and the password and bytes stay, so the user can
    // retry without picking the file again.
    ASSERT_TRUE(waitUntil([&] { return dialog->saveButton()->isEnabled(); }));
    EXPECT_EQ(dialog->saveButton()->text(), "Salvar certificado");
    EXPECT_EQ(dialog->passwordField()->text(), "x");
    EXPECT_EQ(dialog->state().bytes, kPfx);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // Cancel after a refusal ends the run with no company.
    EXPECT_EQ(run.result(), std::nullopt);
}

TEST_F(CertificateDialog, PickingProblemsAndTheEyeButton) {
    Running<std::optional<PradelsoCompany>> run(runCertificateUpdate(&workspace, client, company));
    auto* dialog = waitForDialog<CertificateUpdateDialog>();
    ASSERT_NE(dialog, nullptr);

    // Saving with nothing picked shows the file problem inline instead of opening a confirmation.
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->errorLabel()->text(), "Selecione o arquivo PFX/P12.");

    pick(dialog, pfxPath);
    EXPECT_TRUE(dialog->errorLabel()->text().isEmpty());  // a pick clears the error
    EXPECT_FALSE(dialog->errorLabel()->isVisibleTo(dialog));

    // Picking a file that does not exist sets the read error but keeps the earlier, working pick.
    pick(dialog, folder.filePath("sumiu.pfx"));
    EXPECT_EQ(dialog->errorLabel()->text(), "Nao foi possivel ler o arquivo selecionado.");
    EXPECT_EQ(dialog->state().filePath, pfxPath);  // the earlier pick stays
    EXPECT_EQ(dialog->state().bytes, kPfx);

    // A nullopt answer is a cancelled file dialog. The short spin gives any late state change time
    // to happen before the path is checked.
    files->fileAnswers.push_back(std::nullopt);  // cancelled: nothing changes
    QTest::mouseClick(dialog->fileButton(), Qt::LeftButton);
    waitUntil([&] { return files->fileAnswers.empty(); });
    spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(dialog->state().filePath, pfxPath);

    EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->confirmationField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->revealAction()->toolTip(), "Mostrar senha");
    // One action toggles both fields' echo mode and flips its tooltip to match.
    dialog->revealAction()->trigger();
    EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog->confirmationField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog->revealAction()->toolTip(), "Ocultar senha");

    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(run.result(), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CertificateDialog, WithoutAFileDialogPluginTheUserIsTold) {
    // With no file-dialog plugin installed, the pick falls back to the same unreadable-file
    // message.
    PlatformPlugins::reset();
    Running<std::optional<PradelsoCompany>> run(runCertificateUpdate(&workspace, client, company));
    auto* dialog = waitForDialog<CertificateUpdateDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->fileButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !dialog->errorLabel()->text().isEmpty(); }));
    EXPECT_EQ(dialog->errorLabel()->text(), "Nao foi possivel ler o arquivo selecionado.");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(run.result(), std::nullopt);
}

}  // namespace
