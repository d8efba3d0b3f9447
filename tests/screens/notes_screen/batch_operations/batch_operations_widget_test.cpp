// The batch operations and "Ver erro" as the user meets them: the action bar, the reason
// dialog, the progress frame and the error dialog, against the stand-in server (company 7).
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "platform/plugins/plugin_registry.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "real_nfe_samples.h"
#include "run_task.h"
#include "screens/notes_screen/batch_fiscal_progress_dialog.h"
#include "screens/notes_screen/batch_operations/batch_operation_dialogs.h"
#include "screens/notes_screen/diagnostics/error_details_dialog.h"
#include "screens/notes_screen/notes_screen.h"
#include "screens/notes_screen/notes_screen_frame.h"
#include "stand_in_server.h"
#include "widgets/app_message_dialog/app_message_dialog.h"

using namespace std::chrono_literals;
using ErrorDiagnostics::ErrorDialogAction;

namespace {

// This is the list endpoint for company 7. Per-document actions add "/<uid>/<action>" to it.
const std::string kIssued = "/api/ovrin-pradelso/companies/7/nfe/documents";

// waitForModal returns nullptr if no modal of type T shows up before waitUntil gives up, so
// callers assert on the result.
template <typename T>
T* waitForModal() {
    T* found = nullptr;
    waitUntil([&] { return (found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
    return found;
}

// Started runs a task through watch, which sets the shared flag once the task returns. The test
// can then poll done() while the coroutine is still open.
class Started {
public:
    // m_done is declared before m_task, so it is built first and watch receives a valid flag.
    explicit Started(QCoro::Task<void> task) : m_task(watch(std::move(task), m_done)) {}
    bool done() const { return *m_done; }

private:
    // Both arguments are taken by value, so the coroutine frame keeps the task and the flag alive
    // on its own.
    static QCoro::Task<void> watch(QCoro::Task<void> task, std::shared_ptr<bool> done) {
        co_await std::move(task);
        *done = true;
    }
    std::shared_ptr<bool> m_done = std::make_shared<bool>(false);
    QCoro::Task<void> m_task;
};

// testXml reads a bundled sample by name and decodes it as UTF-8.
QString testXml(const char* name) {
    return QString::fromUtf8(realSampleBytes(QString::fromLatin1(name)));
}

// errorRow builds one document in the error status, with its error text, can_reprocess and has_xml
// set. The series is 1/<number>.
QJsonObject errorRow(const QString& uid, int number, const QString& error) {
    return QJsonObject{{"uid", uid},
                       {"series_number", QStringLiteral("1/%1").arg(number)},
                       {"number", number},
                       {"model", "NFC-e"},
                       {"document_model", "65"},
                       {"status", "Erro"},
                       {"status_key", "error"},
                       {"source_type", "sale_fiscal_document"},
                       {"error_message", error},
                       {"can_reprocess", true},
                       {"has_xml", true}};
}

// listBody wraps the rows in the list reply, with total_available equal to the number of rows
// given.
std::string listBody(const QJsonArray& rows) {
    const QJsonObject body{{"ok", true}, {"items", rows}, {"total_available", rows.size()}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
}

class BatchOperationsWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client is pointed at the test server. Company id 7 matches kIssued, and the screen's
        // data directory is a temporary folder.
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        NotesScreenServices services = NotesScreenServices::withDatabase(database);
        services.dataDirectory = [this] { return data.path(); };
        PradelsoCompany company;
        company.id = 7;
        screen = std::make_unique<NotesScreen>(client, company, false, std::move(services));
        screen->resize(1500, 900);
        screen->show();
    }
    void TearDown() override {
        // Leftover modals are deleted first, so a failed test does not leave a dialog blocking the
        // next one. The spin afterwards lets pending deletions run.
        while (QWidget* modal = QApplication::activeModalWidget())
            delete modal;
        screen.reset();
        PlatformPlugins::reset();
        spinFor(20ms);
    }
    // load serves the rows, loads them and waits until the NCM check is over. Clearing the request
    // log afterwards means later counts include only the test's own calls.
    void load(const QJsonArray& rows) {
        server.reply("GET", kIssued, StandInReply::json(listBody(rows)));
        runTask(screen->state().loadDocuments());
        ASSERT_TRUE(waitUntil([this] { return !screen->state().fields().loadingNcmAttention; }));
        server.clearRequests();
    }
    // listQueries counts list requests, to tell whether the screen refreshed after the batch.
    size_t listQueries() const { return server.requestsTo("GET", kIssued).size(); }

    StandInServer server;
    // The URL given here is replaced with the server's in SetUp.
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    QTemporaryDir data;
    // database is declared after folder, so the folder exists when the database is opened, and the
    // database is destroyed before the folder.
    LocalDatabase database{folder.path()};
    std::unique_ptr<NotesScreen> screen;
};

TEST_F(BatchOperationsWidgetTest, InvalidatingFiveFromTheActionBarWithAStopDuringTheSecond) {
    QJsonArray rows;
    for (int i = 1; i <= 5; ++i)
        rows.append(errorRow(QStringLiteral("d%1").arg(i), 120 + i, QStringLiteral("Rejeicao 999: Teste")));
    load(rows);
    screen->state().selectAll();
    // d1 answers after 200 ms. d2 takes 600 ms, which leaves time to press Stop while d2 is in
    // flight.
    StandInReply first = StandInReply::json(R"({"message":"Numeracao inutilizada."})");
    first.delay = 200ms;
    server.reply("POST", kIssued + "/d1/invalidate", first);
    // The 422 reply with a rejection message makes d2 a failure.
    StandInReply second = StandInReply::json(R"({"message":"Rejeicao 241: numero ja utilizado"})", 422);
    second.delay = 600ms;
    server.reply("POST", kIssued + "/d2/invalidate", second);

    QPushButton* invalidate = screen->actionBar()->button(NotesBarButton::Invalidate);
    ASSERT_TRUE(invalidate->isEnabled());
    invalidate->click();

    auto* reason = waitForModal<DocumentInputDialog>();
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->windowTitle(), "Inutilizar selecionadas");
    bool countShown = false;
    for (const QLabel* label : reason->findChildren<QLabel*>())
        countShown = countShown || label->text() == "5 numero(s) selecionado(s).";
    EXPECT_TRUE(countShown);
    QPlainTextEdit* area = reason->areaField(0);
    ASSERT_NE(area, nullptr);
    // Trimmed, this text has 14 characters, one short of the 15 required, so OK is refused and the
    // dialog stays open.
    area->setPlainText(QStringLiteral("  12345678901234  "));
    reason->okButton()->click();
    EXPECT_EQ(reason->errorText(), "Informe uma justificativa com pelo menos 15 caracteres.");
    EXPECT_TRUE(reason->isVisible());
    // At 15 characters after trimming, the error clears as soon as the text changes.
    area->setPlainText(QStringLiteral(" 123456789012345 "));
    EXPECT_EQ(reason->errorText(), "");
    reason->okButton()->click();

    auto* progress = waitForModal<BatchFiscalProgressDialog>();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->titleText(), "Inutilizando numeracao");
    // "1 de 5" means d1 has finished and d2 is now pending.
    ASSERT_TRUE(waitUntil([&] { return progress->summaryText() == "1 de 5 processada(s)."; }));
    progress->stopButton()->click();
    EXPECT_EQ(progress->stopButton()->text(), "Cancelando...");
    EXPECT_FALSE(progress->stopButton()->isEnabled());
    EXPECT_TRUE(progress->stopNoteShown());
    EXPECT_EQ(progress->stopNoteText(),
              "Cancelamento solicitado. O envio atual sera finalizado antes de parar.");

    ASSERT_TRUE(waitUntil([&] { return progress->okButton()->isVisible(); }));
    EXPECT_EQ(progress->titleText(), "Inutilizacao concluida");
    EXPECT_EQ(progress->summaryText(), "1 concluida(s), 1 falha(s), cancelada pelo usuario.");
    // Only d1 and d2 were posted, and the reason is sent trimmed.
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, R"({"reason":"123456789012345"})");
    // Escape does not close it; only "OK" does, and the list is queried again.
    QTest::keyClick(progress, Qt::Key_Escape);
    EXPECT_TRUE(progress->isVisible());
    // Escape leaves the dialog open, and the list is not queried again until OK is clicked.
    EXPECT_EQ(listQueries(), 0u);
    progress->okButton()->click();
    EXPECT_TRUE(waitUntil([&] { return listQueries() == 1u; }));
}

TEST_F(BatchOperationsWidgetTest, VerErroOpensTheErrorDialogWithTheItemCard) {
    // The error names item 2 through [nItem:2], and the XML for the item card is served from the
    // document's xml endpoint.
    load(QJsonArray{errorRow("e1", 123, QStringLiteral("Rejeicao 778: NCM inexistente [nItem:2]"))});
    const QJsonObject xml{{"xml", testXml("bfr__nfe_mei.xml")}, {"filename", "nota.xml"}};
    server.reply("GET", kIssued + "/e1/xml",
                 StandInReply::json(QJsonDocument(xml).toJson(QJsonDocument::Compact).toStdString()));
    const FiscalDocumentRow row = screen->state().fields().documents().at(0);
    // The action awaits the dialog, so it is kept running through Started.
    Started run(screen->state().handleDocumentAction(DocumentAction::viewError, row));

    auto* dialog = waitForModal<ErrorDetailsDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Erro da nota 1/123");
    QStringList labels;
    for (const QLabel* label : dialog->content()->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Item apontado no erro: 2"));
    EXPECT_TRUE(labels.contains("Item 2 - CAPA DE BANCO EMBORRACHADA TITAN 2000 C/BICO ESCRITO TITAN"));
    EXPECT_TRUE(labels.contains("Produto"));
    EXPECT_TRUE(labels.contains("Impostos"));
    // The scroll area is expected to have a fixed size.
    EXPECT_EQ(dialog->findChild<QScrollArea*>()->size(), QSize(900, 560));
    QStringList buttons;
    for (const QPushButton* button : dialog->buttons())
        buttons << button->text();
    // OK is the last button and is the one that gets focus.
    EXPECT_EQ(buttons,
              QStringList({"Regerar XML e enviar", "Nova chave mesmo numero", "Inutilizar numeracao", "OK"}));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dialog->button("OK"); }));
    // The XML is fetched exactly once for the dialog.
    EXPECT_EQ(server.requestsTo("GET", kIssued + "/e1/xml").size(), 1u);
    dialog->button("OK")->click();
    EXPECT_TRUE(waitUntil([&] { return run.done(); }));
}

// The answer is true only for the confirm button. Cancel gives false, not an empty optional.
TEST_F(BatchOperationsWidgetTest, NewKeyConfirmationAnswersTrueOnlyForItsButton) {
    NotesBatchDialogs dialogs(screen.get());
    for (bool confirm : {false, true}) {
        // The result lives in a shared_ptr, so the coroutine can write it and the test can read it
        // after the coroutine ends.
        auto question = std::make_shared<std::optional<bool>>();
        auto ask = [](NotesBatchDialogs* d, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            *out = co_await d->confirmReprocessWithNewKey();
        };
        Started run(ask(&dialogs, question));
        auto* dialog = waitForModal<NewKeyConfirmDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Gerar nova chave fiscal?");
        (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
        ASSERT_TRUE(waitUntil([&] { return run.done(); }));
        EXPECT_EQ(*question, std::optional<bool>(confirm));
    }
}

TEST_F(BatchOperationsWidgetTest, PdvQuestionFromTheActionBarOffersCancelarFirst) {
    QJsonArray rows;
    for (int i = 1; i <= 2; ++i) {
        QJsonObject row =
            errorRow(QStringLiteral("p%1").arg(i), 200 + i,
                     QStringLiteral("Rejeicao 539: Duplicidade de NFC-e com diferenca na chave"));
        // These rows carry rejection code 539 and the raw error status. With both rows selected,
        // the PDV request button is enabled.
        row["sefaz_rejection_code"] = "539";
        row["raw_status"] = "error";
        rows.append(row);
    }
    load(rows);
    screen->state().selectAll();
    QPushButton* request = screen->actionBar()->button(NotesBarButton::RequestPdvNumber);
    ASSERT_TRUE(request->isEnabled());
    request->click();

    auto* question = waitForModal<AppMessageDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->kind(), AppMessageKind::Question);
    EXPECT_EQ(question->titleLabel()->text(), "Solicitar novo numero ao PDV?");
    ASSERT_EQ(question->buttons().size(), 2);
    EXPECT_EQ(question->buttons()[0]->text(), "Cancelar");
    EXPECT_EQ(question->buttons()[1]->text(), "Solicitar ao PDV");
    // Cancelar is first and takes focus, so pressing Enter would not send the request.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == question->buttons()[0]; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    question->buttons()[0]->click();
    spinFor(100ms);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // After Cancelar, no dialog stays open and no request reaches the server.
    EXPECT_TRUE(server.requests().empty());
}

// --- The error dialog on its own ------------------------------------------------------------------

ErrorDiagnostics::ErrorDetailsContent contentWithItem(QString discount) {
    // The item has a blank description and a product group holding only cProd. Only the discount
    // changes between calls.
    FiscalXml::XmlItemInfo item;
    item.number = QStringLiteral("2");
    item.code = QStringLiteral("61");
    item.description = QStringLiteral(" ");
    item.discount = std::move(discount);
    item.productFields = {{QStringLiteral("cProd"), QStringLiteral("61")}};
    ErrorDiagnostics::ErrorDetailsContent content;
    content.title = QStringLiteral("Erro da nota 1/123");
    content.message = QStringLiteral("Rejeicao 778 [nItem:2]");
    // Item 2 is the one the error points to, and it is present among the items.
    content.itemContext = ErrorDiagnostics::itemContextFor({QStringLiteral("2")}, {item});
    content.buttons = {{QStringLiteral("OK"), ErrorDialogAction::ok}};
    return content;
}

TEST(BatchReasonDialogTest, ReasonStartsAtThreeLinesAndGrowsWithTheDialog) {
    std::unique_ptr<DocumentInputDialog> dialog(makeBatchReasonDialog(5, nullptr));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QPlainTextEdit* area = dialog->areaField(0);
    ASSERT_NE(area, nullptr);
    // The minimum height is three line spacings of the field's font plus 16 pixels.
    const int threeLines = area->fontMetrics().lineSpacing() * 3 + 16;
    EXPECT_GE(area->height(), threeLines);
    const int before = area->height();
    // The dialog grows by 200 pixels, and the field must take at least 190 of them.
    dialog->resize(dialog->width(), dialog->height() + 200);
    spinFor(20ms);
    EXPECT_GE(area->height(), before + 190) << "the field takes the new height";
    // Even when the dialog is squeezed to 10 pixels, the field keeps its three-line minimum.
    dialog->resize(dialog->width(), 10);
    spinFor(20ms);
    EXPECT_GE(area->height(), threeLines) << "never fewer than three lines";
}

TEST(ErrorDetailsDialogTest, DiscountTileOnlyForARealDiscount) {
    // "R$ 0,00" counts as no discount: the tiles stop at cProd, at index 7. A real discount takes
    // index 7 as "Desc.".
    ErrorDetailsDialog zero(contentWithItem(QStringLiteral("R$ 0,00")));
    EXPECT_EQ(zero.tileLabels().mid(0, 8),
              QStringList({"Codigo", "NCM", "CFOP", "UN", "Qtd.", "Unit.", "Total", "cProd"}));
    ErrorDetailsDialog none(contentWithItem(QString()));
    EXPECT_FALSE(none.tileLabels().contains("Desc."));
    ErrorDetailsDialog real(contentWithItem(QStringLiteral("R$ 1,50")));
    EXPECT_EQ(real.tileLabels().at(7), "Desc.");
    // A blank description reads "Produto sem descricao"; an empty group says so.
    QStringList labels;
    for (const QLabel* label : real.content()->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Item 2 - Produto sem descricao"));
    EXPECT_TRUE(labels.contains("Sem dados neste grupo."));
}

TEST(ErrorDetailsDialogTest, MissingItemsNoticeAndTwentySimilarRows) {
    ErrorDiagnostics::ErrorDetailsContent content;
    content.title = QStringLiteral("Erro da nota 1/1");
    content.message = QStringLiteral("Rejeicao 1 nItem:9");
    // Item 9 is pointed to, but there are no items, so the notice lists 9 as not found.
    content.itemContext = ErrorDiagnostics::itemContextFor({QStringLiteral("9")}, {});
    for (int i = 1; i <= 20; ++i) {
        FiscalDocumentRow row;
        row.model = QStringLiteral("NFC-e");
        row.seriesNumber = QStringLiteral("1/%1").arg(i);
        row.errorMessage = QStringLiteral("Rejeicao 1 nItem:9");
        content.similarDocuments.append(row);
    }
    content.buttons = ErrorDiagnostics::errorDialogButtons(content.similarDocuments.first(), 20, 0, true);
    ErrorDetailsDialog dialog(content);
    ASSERT_NE(dialog.itemNotice(), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.itemNotice())->text(), "Nao encontrei no XML os itens: 9.");
    QStringList labels;
    for (const QLabel* label : dialog.content()->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Sem dados de item para exibir."));
    EXPECT_TRUE(labels.contains("Mesma rejeicao e mesmo produto no filtro atual: 20 nota(s)"));
    const QStringList chips = dialog.chipTexts();
    // Twenty similar documents give 18 chips plus "+2 nota(s)", 19 in all. The last chip is the
    // count and has no tooltip.
    ASSERT_EQ(chips.size(), 19);
    EXPECT_EQ(chips.last(), "+2 nota(s)");
    const auto chipLabels = dialog.content()->findChildren<QLabel*>(QStringLiteral("similarChip"));
    EXPECT_EQ(chipLabels.first()->toolTip(), "Rejeicao 1 nItem:9");
    EXPECT_EQ(chipLabels.last()->toolTip(), "");

    // The button text carries the count of 20, and clicking it makes the dialog's answer
    // selectSimilar.
    dialog.button("Selecionar 20 com mesmo produto")->click();
    EXPECT_EQ(dialog.answer(), std::optional<ErrorDialogAction>(ErrorDialogAction::selectSimilar));
}

}  // namespace
