// The batch run without a dialog: one request at a time, the stop flag read between
// documents, the counters, the texts of the four variants and the failure rule of reprocessing.
#include <QCoroTimer>

#include <gtest/gtest.h>

#include "run_task.h"
#include "screens/notes_screen/batch_operations/batch_fiscal_run.h"

namespace {

// Each row has only a uid, d1 to dN, because the sender keys its script by uid.
QList<FiscalDocumentRow> documents(int count) {
    QList<FiscalDocumentRow> rows;
    for (int i = 1; i <= count; ++i) {
        FiscalDocumentRow row;
        row.uid = QStringLiteral("d%1").arg(i);
        rows.append(row);
    }
    return rows;
}

// Answers each document after a short wait, by a script keyed by uid: a message, or a
// failure when the text starts with "!".
struct ScriptedSender {
    QHash<QString, QString> answers;
    QStringList sent;
    int inFlight = 0;
    int maxInFlight = 0;
    // Called when the document with this index starts (to press the stop button there).
    std::function<void(int)> onSend;

    // The returned closure captures this, so the sender must outlive the run that calls it.
    BatchFiscalSend send() {
        return [this](FiscalDocumentRow row) -> QCoro::Task<Result<QString>> {
            // The uid is recorded before onSend is called, so sent.size() - 1 is this document's
            // index.
            sent << row.uid;
            if (onSend)
                onSend(static_cast<int>(sent.size()) - 1);
            // inFlight stays raised across the sleep. If the run started a second send before this
            // one returned, maxInFlight would go above 1.
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            co_await QCoro::sleepFor(std::chrono::milliseconds(15));
            --inFlight;
            // A uid with no script entry gets the default success message.
            const QString answer = answers.value(row.uid, QStringLiteral("Numeracao inutilizada."));
            // A leading "!" becomes a server error whose message is the rest of the text.
            if (answer.startsWith(QLatin1Char('!')))
                co_return tl::unexpected(AppError::server(answer.mid(1)));
            co_return answer;
        };
    }
};

// Each case is checked on its own. Portuguese rejection, failure, manual-action and could-not
// wording counts as failure whatever the case or accents; so do English "rejected" and a database
// duplicate error. Queue messages and an empty string do not.
TEST(MessageIndicatesFiscalFailure, FoldedFragmentsAnywhere) {
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("Rejeição 539: Duplicidade de NF-e"), true},
        {QStringLiteral("Falhas na fila"), true},
        {QStringLiteral("NFC-e regerada e reenfileirada."), false},
        {QStringLiteral("NOTA REJEITADA pela SEFAZ"), true},
        {QStringLiteral("Ação manual necessária"), true},
        {QStringLiteral("status manual_action_required"), true},
        {QStringLiteral("SQLSTATE[23000]: Integrity constraint violation: Duplicate entry"), true},
        {QStringLiteral("Não foi possível reenfileirar"), true},
        {QStringLiteral("Documento não pode ser regerado"), true},
        {QStringLiteral("Erro na transmissão do lote"), true},
        {QStringLiteral("Erro de envio"), true},
        {QStringLiteral("Lote rejected"), true},
        {QStringLiteral("Enviada para a fila."), false},
        {QString(), false},
    };
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(messageIndicatesFiscalFailure(message), expected) << message.toStdString();
}

// In the summary template, %1 is the success count and %2 the failure count. Every stop note
// starts with the same sentence.
TEST(BatchOperationTexts, FourVariants) {
    struct Case {
        BatchFiscalOperation operation;
        const char* running;
        const char* finished;
        MaterialIcon icon;
        const char* summary;
        const char* sending;
        const char* answer;
    };
    const Case cases[] = {
        {BatchFiscalOperation::invalidation, "Inutilizando numeracao", "Inutilizacao concluida",
         MaterialIcon::FactCheck, "%1 concluida(s), %2 falha(s).", "Enviando", "Inutilizada"},
        {BatchFiscalOperation::reprocess, "Regerando XML e reenfileirando", "Reprocessamento concluido",
         MaterialIcon::SendTimeExtension, "%1 concluida(s), %2 falha(s).", "Enviando", "Regerada"},
        {BatchFiscalOperation::reprocessNewKey, "Gerando nova chave e reenfileirando",
         "Reprocessamento concluido", MaterialIcon::SendTimeExtension, "%1 concluida(s), %2 falha(s).",
         "Enviando", "Nova chave"},
        {BatchFiscalOperation::pdvNumber, "Solicitando novo numero ao PDV", "Solicitacao ao PDV concluida",
         MaterialIcon::ConfirmationNumber, "%1 registrada(s), %2 falha(s).", "Solicitando", "Aguardando PDV"},
        {BatchFiscalOperation::deleteAttempt, "Excluindo tentativas fiscais", "Exclusao concluida",
         MaterialIcon::DeleteSweep, "%1 concluida(s), %2 falha(s).", "Excluindo", "Excluida"},
    };
    for (const Case& c : cases) {
        const BatchOperationTexts& t = batchOperationTexts(c.operation);
        EXPECT_EQ(t.variant.runningTitle, c.running);
        EXPECT_EQ(t.variant.finishedTitle, c.finished);
        EXPECT_EQ(t.variant.headerIcon, c.icon);
        EXPECT_EQ(t.variant.finishedSummary, c.summary);
        EXPECT_EQ(t.sendingStatus, c.sending);
        EXPECT_EQ(t.answerStatus, c.answer);
        EXPECT_TRUE(t.variant.stopNote.startsWith("Cancelamento solicitado. "));
    }
}

// Runs the operation over `progress` and finishes the frame, as the dialog's start does.
void runAndFinish(BatchFiscalProgress& progress, BatchFiscalOperation operation, BatchFiscalSend send,
                  std::function<void(QString)> onAnswer = {}, std::function<bool()> canContinue = {}) {
    // runTask drives the coroutine until it ends. finish() is then called separately, because the
    // run itself leaves the frame unfinished.
    runTask(runBatchFiscalOperation(&progress, operation, std::move(send), std::move(onAnswer),
                                    std::move(canContinue)));
    progress.finish();
}

TEST(BatchFiscalRun, OneRequestAtATimeInOrder) {
    ScriptedSender sender;
    BatchFiscalProgress progress(documents(5),
                                 batchOperationTexts(BatchFiscalOperation::invalidation).variant);
    QStringList summaries;
    // A summary is collected on every changed signal, to show that the in-between counts are
    // published.
    QObject::connect(&progress, &BatchFiscalProgress::changed, [&] { summaries << progress.summaryText(); });
    // onSend runs inside the send, after the run has marked the row and before the answer. Earlier
    // rows are done by then, so processed equals the index.
    sender.onSend = [&](int index) {
        // While a document is sent, the row shows the sending words and counts as not done.
        EXPECT_EQ(progress.currentIndex(), index);
        EXPECT_EQ(progress.status(index), "Enviando");
        EXPECT_EQ(progress.detail(index), "Aguardando retorno da SEFAZ...");
        EXPECT_EQ(progress.processed(), index);
    };
    EXPECT_EQ(progress.summaryText(), "0 de 5 processada(s).");
    runAndFinish(progress, BatchFiscalOperation::invalidation, sender.send());

    // Documents go out in list order, with never more than one request in flight.
    EXPECT_EQ(sender.sent, QStringList({"d1", "d2", "d3", "d4", "d5"}));
    EXPECT_EQ(sender.maxInFlight, 1);
    EXPECT_EQ(progress.frame().title, "Inutilizacao concluida");
    EXPECT_EQ(progress.summaryText(), "5 concluida(s), 0 falha(s).");
    // The current index is cleared to -1 once the run ends.
    EXPECT_EQ(progress.currentIndex(), -1);
    EXPECT_EQ(progress.result().processed, 5);
    EXPECT_EQ(progress.frame().headerIcon, MaterialIcon::FactCheck);
    EXPECT_TRUE(summaries.contains("2 de 5 processada(s)."));
}

TEST(BatchFiscalRun, StopDuringDocumentTwoFinishesItAndLeavesTheRestWaiting) {
    ScriptedSender sender;
    // d2 fails. Its message, without the "!", becomes the row's detail.
    sender.answers.insert(QStringLiteral("d2"), QStringLiteral("!Nao foi possivel inutilizar a numeracao."));
    BatchFiscalProgress progress(documents(5),
                                 batchOperationTexts(BatchFiscalOperation::invalidation).variant);
    sender.onSend = [&](int index) {
        // The cancel comes while d2 is in flight. d2 is still completed, and the flag is read
        // before d3, so d3 is never sent.
        if (index == 1) {
            progress.requestCancel();
            EXPECT_EQ(progress.frame().stopNote,
                      "Cancelamento solicitado. O envio atual sera finalizado antes de parar.");
        }
    };
    runAndFinish(progress, BatchFiscalOperation::invalidation, sender.send());

    EXPECT_EQ(sender.sent, QStringList({"d1", "d2"}));
    EXPECT_EQ(progress.processed(), 2);
    EXPECT_EQ(progress.succeeded(), 1);
    EXPECT_EQ(progress.failed(), 1);
    EXPECT_EQ(progress.summaryText(), "1 concluida(s), 1 falha(s), cancelada pelo usuario.");
    EXPECT_EQ(progress.frame().progress, 1.0);
    EXPECT_EQ(progress.frame().headerIcon, MaterialIcon::WarningAmber);
    // statuses() lists each row's word. The three rows that never ran stay "Aguardando", with an
    // empty detail.
    EXPECT_EQ(progress.model().statuses(),
              QStringList({"Inutilizada", "Falhou", "Aguardando", "Aguardando", "Aguardando"}));
    EXPECT_EQ(progress.detail(1), "Nao foi possivel inutilizar a numeracao.");
    EXPECT_EQ(progress.detail(2), "");
    EXPECT_EQ(progress.result().processed, 2);
}

// A cancel during the third and last document leaves nothing to skip, so there is no cancel
// suffix, and the row keeps its answer word "Aguardando PDV".
TEST(BatchFiscalRun, StopDuringTheLastDocumentIsNotACancellation) {
    ScriptedSender sender;
    BatchFiscalProgress progress(documents(3), batchOperationTexts(BatchFiscalOperation::pdvNumber).variant);
    sender.onSend = [&](int index) {
        if (index == 2)
            progress.requestCancel();
    };
    runAndFinish(progress, BatchFiscalOperation::pdvNumber, sender.send());
    EXPECT_EQ(progress.summaryText(), "3 registrada(s), 0 falha(s).");
    EXPECT_EQ(progress.status(2), "Aguardando PDV");
}

// For reprocess, a reply that arrives as a success but reads as a rejection is recorded as a
// failure, with the server's text as the detail.
TEST(BatchFiscalRun, ReprocessAnswerReportingARejectionIsAFailureWithTheServersText) {
    ScriptedSender sender;
    sender.answers.insert(QStringLiteral("d1"), QStringLiteral("Rejeição 539: Duplicidade de NFC-e"));
    sender.answers.insert(QStringLiteral("d2"), QStringLiteral("NFC-e regerada e reenfileirada."));
    BatchFiscalProgress progress(documents(2), batchOperationTexts(BatchFiscalOperation::reprocess).variant);
    QStringList answers;
    // onAnswer is given every reply message, whether it ends up as a success or a failure.
    runAndFinish(progress, BatchFiscalOperation::reprocess, sender.send(),
                 [&](QString message) { answers << message; });
    EXPECT_EQ(progress.model().statuses(), QStringList({"Falhou", "Regerada"}));
    EXPECT_EQ(progress.detail(0), "Rejeição 539: Duplicidade de NFC-e");
    EXPECT_EQ(progress.summaryText(), "1 concluida(s), 1 falha(s).");
    // The status line still follows both answers.
    EXPECT_EQ(answers,
              QStringList({"Rejeição 539: Duplicidade de NFC-e", "NFC-e regerada e reenfileirada."}));

    // Other operations take such a message as a success.
    ScriptedSender plain;
    plain.answers.insert(QStringLiteral("d1"),
                         QStringLiteral("Falha anterior resolvida; tentativa excluida."));
    BatchFiscalProgress deletion(documents(1),
                                 batchOperationTexts(BatchFiscalOperation::deleteAttempt).variant);
    // deleteAttempt does not apply the failure rule, so this message still ends as "Excluida".
    runAndFinish(deletion, BatchFiscalOperation::deleteAttempt, plain.send());
    EXPECT_EQ(deletion.status(0), "Excluida");
}

// canContinue is called between documents. Turning it false during the first send stops the run
// after one document.
TEST(BatchFiscalRun, OwnerGoneStopsBeforeTheNextDocument) {
    ScriptedSender sender;
    bool alive = true;
    BatchFiscalProgress progress(documents(4),
                                 batchOperationTexts(BatchFiscalOperation::invalidation).variant);
    sender.onSend = [&](int index) {
        if (index == 0)
            alive = false;
    };
    runAndFinish(progress, BatchFiscalOperation::invalidation, sender.send(), {}, [&] { return alive; });
    EXPECT_EQ(sender.sent.size(), 1);
    EXPECT_EQ(progress.processed(), 1);
}

TEST(BatchFiscalRun, FrameDestroyedMidRequestEndsTheRunQuietly) {
    ScriptedSender sender;
    auto* progress = new BatchFiscalProgress(documents(3),
                                             batchOperationTexts(BatchFiscalOperation::invalidation).variant);
    // deleteLater takes effect while the send is waiting. The run must then end after that one
    // request without sending again, and finish() is not called because the progress is gone.
    sender.onSend = [&](int) { progress->deleteLater(); };
    runTask(runBatchFiscalOperation(progress, BatchFiscalOperation::invalidation, sender.send()));
    EXPECT_EQ(sender.sent.size(), 1);
}

// Each row is revealed before its send and again after its answer, and the last row is revealed
// once more at the end: 0, 0, 1, 1, 1.
TEST(BatchFiscalRun, RevealsEachRowBeforeAfterAndAtTheEnd) {
    ScriptedSender sender;
    BatchFiscalProgress progress(documents(2),
                                 batchOperationTexts(BatchFiscalOperation::invalidation).variant);
    QList<int> revealed;
    QObject::connect(&progress, &BatchFiscalProgress::revealRequested, [&](int row) { revealed << row; });
    runAndFinish(progress, BatchFiscalOperation::invalidation, sender.send());
    EXPECT_EQ(revealed, QList<int>({0, 0, 1, 1, 1}));
}

}  // namespace
