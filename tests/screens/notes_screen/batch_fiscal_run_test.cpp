// The batch run without a dialog: one request at a time, the stop flag read between
// documents, the counters, the texts of the four variants and the failure rule of reprocessing.
#include <QCoroTimer>

#include <gtest/gtest.h>

#include "run_task.h"
#include "screens/notes_screen/batch_fiscal_run.h"

namespace {

// Builds count rows with uids d1 to d<count> and every other field left at its default; a count of
// zero or less gives an empty list.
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
    // Scripted answers by uid; any uid not listed gets a plain success text.
    QHash<QString, QString> answers;
    // The uids in the order the run asked for them.
    QStringList sent;
    // inFlight counts sends that have started but not yet answered, and maxInFlight keeps its
    // peak, which must stay 1 for a run that sends one document at a time.
    int inFlight = 0;
    int maxInFlight = 0;
    // Called when the document with this index starts (to press the stop button there).
    std::function<void(int)> onSend;

    // Returns the Send callback the run calls once per document. onSend runs before the 15 ms
    // wait, so checks inside it see the run's state for the document being sent, and the wait
    // leaves room for overlap if the run ever sent in parallel.
    BatchFiscalRun::Send send() {
        return [this](FiscalDocumentRow row) -> QCoro::Task<Result<QString>> {
            sent << row.uid;
            if (onSend)
                onSend(static_cast<int>(sent.size()) - 1);
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            co_await QCoro::sleepFor(std::chrono::milliseconds(15));
            --inFlight;
            const QString answer = answers.value(row.uid, QStringLiteral("Numeracao inutilizada."));
            // A leading '!' marks a failure, and the rest of the text becomes the server error:
            // '!Nao foi possivel inutilizar a numeracao.' fails with 'Nao foi possivel inutilizar
            // a numeracao.'.
            if (answer.startsWith(QLatin1Char('!')))
                co_return tl::unexpected(AppError::server(answer.mid(1)));
            co_return answer;
        };
    }
};

// The check finds failure fragments in any letter case and at any position, as 'NOTA REJEITADA'
// and 'Lote rejected' show; re-queue and send confirmations and the empty string are not failures.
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

TEST(BatchOperationTexts, FourVariants) {
    struct Case {
        BatchFiscalOperation operation;
        const char* running;
        const char* finished;
        const char* word;
        const char* sending;
        const char* answer;
    };
    // pdvNumber alone counts its successes as 'registrada(s)' and says 'Solicitando' while
    // sending, and both reprocess variants share one finished title.
    const Case cases[] = {
        {BatchFiscalOperation::invalidation, "Inutilizando numeracao", "Inutilizacao concluida",
         " concluida(s), ", "Enviando", "Inutilizada"},
        {BatchFiscalOperation::reprocess, "Regerando XML e reenfileirando", "Reprocessamento concluido",
         " concluida(s), ", "Enviando", "Regerada"},
        {BatchFiscalOperation::reprocessNewKey, "Gerando nova chave e reenfileirando",
         "Reprocessamento concluido", " concluida(s), ", "Enviando", "Nova chave"},
        {BatchFiscalOperation::pdvNumber, "Solicitando novo numero ao PDV", "Solicitacao ao PDV concluida",
         " registrada(s), ", "Solicitando", "Aguardando PDV"},
        {BatchFiscalOperation::deleteAttempt, "Excluindo tentativas fiscais", "Exclusao concluida",
         " concluida(s), ", "Excluindo", "Excluida"},
    };
    for (const Case& c : cases) {
        const BatchOperationTexts& t = batchOperationTexts(c.operation);
        EXPECT_EQ(t.runningTitle, c.running);
        EXPECT_EQ(t.finishedTitle, c.finished);
        EXPECT_EQ(t.successWord, c.word);
        EXPECT_EQ(t.sendingStatus, c.sending);
        EXPECT_EQ(t.answerStatus, c.answer);
        // Every variant has a stop note, which the run shows after a stop is requested.
        EXPECT_FALSE(t.stopNote.isEmpty());
    }
}

// Five documents, each answered after 15 ms, check the sending order, the one-at-a-time rule and
// the finished state.
TEST(BatchFiscalRun, OneRequestAtATimeInOrder) {
    ScriptedSender sender;
    auto run =
        std::make_shared<BatchFiscalRun>(BatchFiscalOperation::invalidation, documents(5), sender.send());
    QStringList summaries;
    // Collects each summary published through onChanged, to show that the count moves during the
    // run.
    run->onChanged = [&] { summaries << run->summary(); };
    // The document being sent is not counted yet: while index 1 is sending, processed() is 1.
    sender.onSend = [&](int index) {
        // While a document is sent, the row shows the sending words and counts as not done.
        EXPECT_EQ(run->currentIndex(), index);
        EXPECT_EQ(run->statuses()[index], "Enviando");
        EXPECT_EQ(run->details()[index], "Aguardando retorno da SEFAZ...");
        EXPECT_EQ(run->processed(), index);
    };
    // Before the start, the summary counts zero of the total.
    EXPECT_EQ(run->summary(), "0 de 5 processada(s).");
    runTask(BatchFiscalRun::run(run));

    EXPECT_EQ(sender.sent, QStringList({"d1", "d2", "d3", "d4", "d5"}));
    EXPECT_EQ(sender.maxInFlight, 1);
    EXPECT_TRUE(run->finished());
    EXPECT_EQ(run->title(), "Inutilizacao concluida");
    EXPECT_EQ(run->summary(), "5 concluida(s), 0 falha(s).");
    // After finishing, progress is 1.0 and no row is current, which currentIndex() marks with -1.
    EXPECT_EQ(run->progress(), 1.0);
    EXPECT_EQ(run->currentIndex(), -1);
    EXPECT_EQ(run->closingResult().processed, 5);
    EXPECT_EQ(run->headerIcon(), batchOperationTexts(BatchFiscalOperation::invalidation).icon);
    // An intermediate count proves the summaries were published while the run was still going.
    EXPECT_TRUE(summaries.contains("2 de 5 processada(s)."));
    // A second start does nothing.
    runTask(BatchFiscalRun::run(run));
    EXPECT_EQ(sender.sent.size(), 5);
}

TEST(BatchFiscalRun, StopDuringDocumentTwoFinishesItAndLeavesTheRestWaiting) {
    ScriptedSender sender;
    // d2 is scripted to fail, and the stop is requested while it is in flight.
    sender.answers.insert(QStringLiteral("d2"), QStringLiteral("!Nao foi possivel inutilizar a numeracao."));
    auto run =
        std::make_shared<BatchFiscalRun>(BatchFiscalOperation::invalidation, documents(5), sender.send());
    sender.onSend = [&](int index) {
        if (index == 1) {
            // requestCancel only sets the stop flag: the stop note shows at once, but the title
            // keeps its running text until the run ends.
            run->requestCancel();
            EXPECT_TRUE(run->showsStopNote());
            EXPECT_EQ(run->title(), "Inutilizando numeracao");
        }
    };
    runTask(BatchFiscalRun::run(run));

    // The stop flag is read between documents, so d2 still completes, as a failure, and d3 onward
    // are never sent.
    EXPECT_EQ(sender.sent, QStringList({"d1", "d2"}));
    EXPECT_EQ(run->processed(), 2);
    EXPECT_EQ(run->succeeded(), 1);
    EXPECT_EQ(run->failed(), 1);
    EXPECT_EQ(run->summary(), "1 concluida(s), 1 falha(s), cancelada pelo usuario.");
    EXPECT_FALSE(run->showsStopNote());
    // Progress is 1.0 although only two of five were processed, because the run has ended; the
    // header switches to the warning icon.
    EXPECT_EQ(run->progress(), 1.0);
    EXPECT_EQ(run->headerIcon(), kBatchWarningIcon);
    EXPECT_EQ(run->statuses(),
              QStringList({"Inutilizada", "Falhou", "Aguardando", "Aguardando", "Aguardando"}));
    EXPECT_EQ(run->details()[1], "Nao foi possivel inutilizar a numeracao.");
    EXPECT_EQ(run->details()[2], "");
    EXPECT_EQ(run->closingResult().processed, 2);
}

TEST(BatchFiscalRun, StopDuringTheLastDocumentIsNotACancellation) {
    ScriptedSender sender;
    auto run = std::make_shared<BatchFiscalRun>(BatchFiscalOperation::pdvNumber, documents(3), sender.send());
    // With the stop requested during the last document nothing is left to skip, so the summary
    // carries no cancellation phrase.
    sender.onSend = [&](int index) {
        if (index == 2)
            run->requestCancel();
    };
    runTask(BatchFiscalRun::run(run));
    EXPECT_EQ(run->summary(), "3 registrada(s), 0 falha(s).");
    EXPECT_EQ(run->statuses().last(), "Aguardando PDV");
}

TEST(BatchFiscalRun, ReprocessAnswerReportingARejectionIsAFailureWithTheServersText) {
    ScriptedSender sender;
    // For reprocess, a successful reply whose text reports a rejection becomes a failure, with
    // that text as the row's detail.
    sender.answers.insert(QStringLiteral("d1"), QStringLiteral("Rejeição 539: Duplicidade de NFC-e"));
    sender.answers.insert(QStringLiteral("d2"), QStringLiteral("NFC-e regerada e reenfileirada."));
    auto run = std::make_shared<BatchFiscalRun>(BatchFiscalOperation::reprocess, documents(2), sender.send());
    QStringList answers;
    // onAnswer receives every reply message, whether it counted as a failure or not.
    run->onAnswer = [&](QString message) { answers << message; };
    runTask(BatchFiscalRun::run(run));
    EXPECT_EQ(run->statuses(), QStringList({"Falhou", "Regerada"}));
    EXPECT_EQ(run->details()[0], "Rejeição 539: Duplicidade de NFC-e");
    EXPECT_EQ(run->summary(), "1 concluida(s), 1 falha(s).");
    // The status line still follows both answers.
    EXPECT_EQ(answers,
              QStringList({"Rejeição 539: Duplicidade de NFC-e", "NFC-e regerada e reenfileirada."}));

    // Other operations take such a message as a success.
    ScriptedSender plain;
    // A deletion answer containing 'Falha' still counts as a success, because the text check is
    // not applied to deleteAttempt.
    plain.answers.insert(QStringLiteral("d1"),
                         QStringLiteral("Falha anterior resolvida; tentativa excluida."));
    auto deletion =
        std::make_shared<BatchFiscalRun>(BatchFiscalOperation::deleteAttempt, documents(1), plain.send());
    runTask(BatchFiscalRun::run(deletion));
    EXPECT_EQ(deletion->statuses(), QStringList({"Excluida"}));
}

TEST(BatchFiscalRun, OwnerGoneStopsBeforeTheNextDocument) {
    ScriptedSender sender;
    bool alive = true;
    auto run =
        std::make_shared<BatchFiscalRun>(BatchFiscalOperation::invalidation, documents(4), sender.send());
    // canContinue is read before each document; turning it false during the first send stops the
    // run after that document, and the run still reports finished.
    run->canContinue = [&] { return alive; };
    sender.onSend = [&](int index) {
        if (index == 0)
            alive = false;
    };
    runTask(BatchFiscalRun::run(run));
    EXPECT_EQ(sender.sent.size(), 1);
    EXPECT_TRUE(run->finished());
}

TEST(BatchFiscalRun, RevealsEachRowBeforeAfterAndAtTheEnd) {
    ScriptedSender sender;
    auto run =
        std::make_shared<BatchFiscalRun>(BatchFiscalOperation::invalidation, documents(2), sender.send());
    QList<int> revealed;
    run->onReveal = [&](int index) { revealed << index; };
    runTask(BatchFiscalRun::run(run));
    // onReveal fires for a row before and after its send, and once more for the last row at the
    // end, giving 0, 0, 1, 1, then 1.
    EXPECT_EQ(revealed, QList<int>({0, 0, 1, 1, 1}));
}

}  // namespace
