// The document actions as the user meets them on the screen: the real dialogs, the viewer
// with a fake web view, and the messages, against the stand-in server.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "../../../widgets/pdf_viewer/fake_pdf_view.h"
#include "local_database/local_database.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/zip/zip_archive.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/notes_screen/batch_fiscal_progress_dialog.h"
#include "screens/notes_screen/bulk_save/xml_batch_save_dialog.h"
#include "screens/notes_screen/document_operation_dialogs.h"
#include "screens/notes_screen/notes_screen.h"
#include "stand_in_server.h"
#include "widgets/app_message_dialog/app_message_dialog.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"

using namespace std::chrono_literals;

namespace {

// Base path of the company's issued-document list; the per-document endpoints are built by
// appending "/<uid>/..." to it.
const std::string kIssued = "/api/ovrin-pradelso/companies/7/nfe/documents";
const QString kKey = QStringLiteral("35250612345678000190650010000001231000001234");

// Polls until the active modal widget is a T. If waitUntil gives up, the last check found no T, so
// nullptr is returned and callers ASSERT against it.
template <typename T>
T* waitForModal() {
    T* found = nullptr;
    waitUntil([&] { return (found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
    return found;
}

// Starts a flow that waits on dialogs; done() once it has ended.
class Started {
public:
    explicit Started(QCoro::Task<void> task) : m_task(watch(std::move(task), m_done)) {}
    bool done() const { return *m_done; }

private:
    // The coroutine frame keeps its own copy of the shared flag, so the flag it sets remains valid
    // even if the Started object is gone by then.
    static QCoro::Task<void> watch(QCoro::Task<void> task, std::shared_ptr<bool> done) {
        co_await std::move(task);
        *done = true;
    }
    // m_done must stay declared before m_task, since members are initialized in declaration order.
    // Otherwise m_task's initializer would hand watch an empty shared_ptr.
    std::shared_ptr<bool> m_done = std::make_shared<bool>(false);
    QCoro::Task<void> m_task;
};

class NotesDocumentActionsWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        // An empty list reply, so any list query the screen makes succeeds without documents
        // unless a test registers its own reply.
        server.reply("GET", kIssued, StandInReply::json(R"({"ok":true,"items":[],"total_available":0})"));
        NotesScreenServices services = NotesScreenServices::withDatabase(database);
        services.dataDirectory = [this] { return data.path(); };
        // Records each path the flow asks to open instead of opening a folder; the save test
        // compares these paths.
        services.openFolder = [this](const QString& path) -> std::optional<QString> {
            opened << path;
            return std::nullopt;
        };
        PradelsoCompany company;
        company.id = 7;
        screen = std::make_unique<NotesScreen>(client, company, false, std::move(services));
        // The screen is shown at a real size so that its window exists for findChild and the
        // dialogs open over it.
        screen->resize(1400, 900);
        screen->show();
    }
    void TearDown() override {
        // A failed assertion can leave dialogs open. Each one is deleted in turn, and the loop
        // repeats because removing one can make another the active modal.
        while (QWidget* modal = QApplication::activeModalWidget())
            delete modal;
        screen.reset();
        PlatformPlugins::reset();
        // Gives the event loop time to handle events still pending after the deletions, before the
        // next test starts.
        spinFor(20ms);
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    QTemporaryDir data;
    // Built from folder.path(), so folder must be declared above it.
    LocalDatabase database{folder.path()};
    std::unique_ptr<NotesScreen> screen;
    QStringList opened;
};

// The fake view refuses to open the file. The viewer must still appear and report both where the
// PDF was saved and the view's own failure text.
TEST_F(NotesDocumentActionsWidgetTest, ABrokenPdfShowsWhereItWasSaved) {
    auto factory = std::make_shared<FakePdfViewFactory>();
    factory->openFailure = QStringLiteral("o arquivo nao e um PDF valido.");
    PlatformPlugins::setPdfViewFactory(factory);
    StandInReply pdf;
    // Unlike the "nao e pdf" body in the operations test, this body begins with "%PDF-" and is
    // saved. The failure comes from the factory's openFailure.
    pdf.body = "%PDF-\x01\x02 lixo";
    pdf.contentType = "application/pdf";
    server.reply("GET", kIssued + "/u1/danfe", pdf);
    FiscalDocumentRow row;
    row.uid = QStringLiteral("u1");
    row.seriesNumber = QStringLiteral("1/123");
    row.model = QStringLiteral("NFC-e");
    row.accessKey = kKey;
    row.hasDanfe = true;
    Started run(screen->state().handleDocumentAction(DocumentAction::viewDanfe, row));

    auto* viewer = waitForModal<PdfViewerDialog>();
    ASSERT_NE(viewer, nullptr);
    // The error text is read only after loading has ended.
    ASSERT_TRUE(waitUntil([&] { return !viewer->isLoading(); }));
    // The saved name follows the row: model "NFC-e" becomes "NFCE", series "1/123" becomes
    // "1-123", and the 44-character key is appended.
    const QString path = QDir(data.path()).filePath("visualizadores/DANFE-NFCE-1-123-" + kKey + ".pdf");
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(viewer->errorText().contains("Arquivo PDF salvo em:\n")) << viewer->errorText().toStdString();
    // Either separator form is accepted, so the check holds whichever form the message uses on
    // this platform.
    EXPECT_TRUE(viewer->errorText().contains(QDir::toNativeSeparators(path)) ||
                viewer->errorText().contains(path));
    EXPECT_TRUE(viewer->errorText().endsWith("Detalhe tecnico: o arquivo nao e um PDF valido."));
    // Closing the viewer lets the flow finish; waiting on run.done() confirms that it did.
    viewer->okButton()->click();
    EXPECT_TRUE(waitUntil([&] { return run.done(); }));
}

TEST_F(NotesDocumentActionsWidgetTest, AFailedInvalidationShowsAtencao) {
    server.reply("POST", kIssued + "/u1/invalidate",
                 StandInReply::json(R"({"ok":false,"message":"SEFAZ indisponivel"})", 500));
    FiscalDocumentRow row;
    row.uid = QStringLiteral("u1");
    row.seriesNumber = QStringLiteral("1/123");
    row.statusKey = DocumentStatus::Error;
    row.number = 123;
    Started run(screen->state().handleDocumentAction(DocumentAction::invalidate, row));

    auto* reason = waitForModal<DocumentInputDialog>();
    ASSERT_NE(reason, nullptr);
    // " Numero pulado  " trims to 13 characters, below the minimum of 15, so the dialog stays open
    // with an error.
    reason->areaField(0)->setPlainText(" Numero pulado  ");
    reason->okButton()->click();
    EXPECT_EQ(reason->errorText(), "Informe uma justificativa com pelo menos 15 caracteres.");
    // "Numero pulado no PDV" is 20 characters and is accepted; this trimmed text is what the POST
    // body must carry.
    reason->areaField(0)->setPlainText("Numero pulado no PDV");
    reason->okButton()->click();

    auto* error = waitForModal<AppMessageDialog>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->titleLabel()->text(), "Atencao");
    EXPECT_EQ(error->messageLabel()->text(), "SEFAZ indisponivel");
    const auto posts = server.requestsTo("POST", kIssued + "/u1/invalidate");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, R"({"reason":"Numero pulado no PDV"})");
    // After the failed invalidation, the list is not queried again.
    EXPECT_TRUE(server.requestsTo("GET", kIssued).empty());
    error->buttons().first()->click();
    EXPECT_TRUE(waitUntil([&] { return run.done(); }));
}

// One selected document with an XML goes through the options dialog, the progress dialog and the
// summary. The XML then lands in a year/month folder under downloads, and the company folder is
// opened.
TEST_F(NotesDocumentActionsWidgetTest, SaveXmlsRunsThroughItsDialogsAndIgnoresEscape) {
    server.reply("GET", kIssued,
                 StandInReply::json(
                     R"({"ok":true,"items":[{"uid":"u1","issue_date":"2025-03-15",)"
                     R"("model":"NFC-e","series_number":"1/123","has_xml":true}],"total_available":1})"));
    // The document is loaded first, and toggle marks it, so the save works on a selection rather
    // than asking about the whole filter.
    runTask(screen->state().loadDocuments());
    screen->state().toggle(screen->state().fields().documents().first());
    QByteArray package;
    {
        QTemporaryDir zipFolder;
        const QString path = zipFolder.filePath("p.zip");
        // The archive is written to disk and read back, because the reply body is raw bytes; the
        // manifest ties uid "u1" to the entry "n.xml".
        auto writer = ZipWriter::create(path);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->addBytes("n.xml", "<NFe>1</NFe>"));
        ASSERT_TRUE(writer->addBytes("manifest.json", R"({"items":[{"uid":"u1","filename":"n.xml"}]})"));
        ASSERT_TRUE(writer->commit());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        package = file.readAll();
    }
    StandInReply zip;
    zip.body = package.toStdString();
    zip.contentType = "application/zip";
    // The delay keeps the progress dialog mid-download when the first Escape arrives.
    zip.delay = 200ms;
    server.reply("GET", kIssued + "/xml-zip", zip);
    Started run(screen->state().bulkSave().saveSelectedXmls());

    auto* options = waitForModal<XmlBatchSaveDialog>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->windowTitle(), "Salvar XMLs selecionados");
    options->saveButton()->click();

    auto* progress = waitForModal<BatchFiscalProgressDialog>();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->titleText(), "Salvando XMLs");
    // Escape is sent while the work is still running. The test then waits for the OK button that
    // appears when the work ends, and the dialog must still be visible.
    QTest::keyClick(progress, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return progress->okButton()->isVisible(); }));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->summaryText(), "1 salvo(s), 0 ignorado(s), 0 falha(s).");
    // A second Escape after the end is ignored too; only the OK button closes the progress dialog.
    QTest::keyClick(progress, Qt::Key_Escape);
    EXPECT_TRUE(progress->isVisible());
    progress->okButton()->click();

    auto* summary = waitForModal<AppMessageDialog>();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->titleLabel()->text(), "XMLs salvos");
    summary->buttons().first()->click();
    EXPECT_TRUE(waitUntil([&] { return run.done(); }));
    // This fixture's company has no name, and the expected company folder is "Empresa"; the
    // operations test, whose company is named "Loja", gets "Loja".
    const QString folder = QDir(data.path()).filePath("downloads/Empresa");
    EXPECT_EQ(opened, QStringList{QDir::toNativeSeparators(folder)});
    QFile saved(folder + "/2025/03 - Marco/n.xml");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("<NFe>1</NFe>"));
}

// With nothing marked, the flow asks before acting. Choosing "Baixar tudo" runs a list query that
// fails after 300 ms, during which an XmlPreparingOverlay covers the window.
TEST_F(NotesDocumentActionsWidgetTest, SaveAllOfTheFilterAsksThenCoversTheWindowWhileQuerying) {
    StandInReply failing = StandInReply::json(R"({"ok":false,"message":"Consulta fora do ar"})", 500);
    // The delay keeps the query pending long enough to observe the overlay before the error
    // arrives.
    failing.delay = 300ms;
    server.reply("GET", kIssued, failing);
    Started run(screen->state().bulkSave().saveSelectedXmls());

    auto* question = waitForModal<AppMessageDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->titleLabel()->text(), "Salvar XMLs");
    EXPECT_EQ(question->messageLabel()->text(),
              "Nenhuma nota esta marcada. Deseja baixar todos os XMLs do filtro atual?");
    ASSERT_EQ(question->buttons().size(), 2);
    EXPECT_EQ(question->buttons()[0]->text(), "Baixar tudo");
    EXPECT_EQ(question->buttons()[1]->text(), "Cancelar");
    // Guarded: once deleted, the error dialog may be made at the address the question had.
    const QPointer<AppMessageDialog> asked(question);
    question->buttons()[0]->click();

    XmlPreparingOverlay* overlay = nullptr;
    // Searched on the top-level window, not the screen, with a 2 s limit.
    ASSERT_TRUE(waitUntil(
        [&] { return (overlay = screen->window()->findChild<XmlPreparingOverlay*>()) != nullptr; }, 2s));
    EXPECT_TRUE(overlay->isVisible());
    AppMessageDialog* error = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        error = qobject_cast<AppMessageDialog*>(QApplication::activeModalWidget());
        return error && error != asked.data();
    }));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->messageLabel()->text(), "Consulta fora do ar");
    // The overlay is removed once the query has failed.
    EXPECT_TRUE(waitUntil([&] { return screen->window()->findChild<XmlPreparingOverlay*>() == nullptr; }));
    error->buttons().first()->click();
    EXPECT_TRUE(waitUntil([&] { return run.done(); }));
    // Besides the dialog, the failure leaves this text as the state's status message.
    EXPECT_EQ(screen->state().fields().statusMessage, "Falha ao preparar todos os XMLs.");
}

}  // namespace
