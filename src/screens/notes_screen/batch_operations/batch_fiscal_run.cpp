/*
 * Holds the wording for each batch operation and sends a batch's requests into a
 * BatchFiscalProgress frame, one document after another. runBatchFiscalOperation reads the
 * documents, the stop flag and the processed count from the frame and writes each row's state,
 * status and detail back through it. The frame is held through a QPointer and checked after every
 * point where it could have been destroyed. Once the loop ends, the function does not finish the
 * frame itself; it only reveals the last processed row.
 */
#include "screens/notes_screen/batch_operations/batch_fiscal_run.h"

#include "platform/clean_app_error.h"
#include "screens/notes_screen/document_actions.h"

namespace {

// Summary templates: %1 takes the success count and %2 the failure count. The cancelled forms
// differ only by the trailing clause.
const QString kConcludedSummary = QStringLiteral("%1 concluida(s), %2 falha(s).");
const QString kConcludedCancelledSummary =
    QStringLiteral("%1 concluida(s), %2 falha(s), cancelada pelo usuario.");
const QString kRegisteredSummary = QStringLiteral("%1 registrada(s), %2 falha(s).");
const QString kRegisteredCancelledSummary =
    QStringLiteral("%1 registrada(s), %2 falha(s), cancelada pelo usuario.");

// Fills the frame's variant (titles, icon, summaries, stop note) and the per-row wording. The two
// reprocess operations share one branch, and only they mark answers as possibly reporting failure.
BatchOperationTexts makeTexts(BatchFiscalOperation operation) {
    BatchOperationTexts t;
    switch (operation) {
        case BatchFiscalOperation::invalidation:
            t.variant.runningTitle = QStringLiteral("Inutilizando numeracao");
            t.variant.finishedTitle = QStringLiteral("Inutilizacao concluida");
            t.variant.headerIcon = MaterialIcon::FactCheck;
            t.variant.finishedSummary = kConcludedSummary;
            t.variant.cancelledSummary = kConcludedCancelledSummary;
            t.variant.stopNote =
                QStringLiteral("Cancelamento solicitado. O envio atual sera finalizado antes de parar.");
            t.sendingStatus = QStringLiteral("Enviando");
            t.sendingDetail = QStringLiteral("Aguardando retorno da SEFAZ...");
            t.answerStatus = QStringLiteral("Inutilizada");
            break;
        case BatchFiscalOperation::reprocess:
        case BatchFiscalOperation::reprocessNewKey: {
            const bool newKey = operation == BatchFiscalOperation::reprocessNewKey;
            t.variant.runningTitle = newKey ? QStringLiteral("Gerando nova chave e reenfileirando")
                                            : QStringLiteral("Regerando XML e reenfileirando");
            t.variant.finishedTitle = QStringLiteral("Reprocessamento concluido");
            t.variant.headerIcon = MaterialIcon::SendTimeExtension;
            t.variant.finishedSummary = kConcludedSummary;
            t.variant.cancelledSummary = kConcludedCancelledSummary;
            t.variant.stopNote = QStringLiteral(
                "Cancelamento solicitado. O reprocessamento atual sera finalizado antes de parar.");
            t.sendingStatus = QStringLiteral("Enviando");
            t.sendingDetail =
                newKey ? QStringLiteral("Gerando nova chave com a mesma numeracao e reenfileirando...")
                       : QStringLiteral("Regerando XML assinado e reenfileirando...");
            t.answerStatus = newKey ? QStringLiteral("Nova chave") : QStringLiteral("Regerada");
            t.answerMayReportFailure = true;
            break;
        }
        case BatchFiscalOperation::pdvNumber:
            t.variant.runningTitle = QStringLiteral("Solicitando novo numero ao PDV");
            t.variant.finishedTitle = QStringLiteral("Solicitacao ao PDV concluida");
            t.variant.headerIcon = MaterialIcon::ConfirmationNumber;
            t.variant.finishedSummary = kRegisteredSummary;
            t.variant.cancelledSummary = kRegisteredCancelledSummary;
            t.variant.stopNote =
                QStringLiteral("Cancelamento solicitado. O pedido atual sera finalizado antes de parar.");
            t.sendingStatus = QStringLiteral("Solicitando");
            t.sendingDetail = QStringLiteral("Registrando pedido para o PDV responsavel...");
            t.answerStatus = QStringLiteral("Aguardando PDV");
            // Only pdvNumber leaves an answered row Waiting, because the terminal still has to
            // act; every other operation keeps the default Done.
            t.answerState = BatchRowState::Waiting;
            break;
        case BatchFiscalOperation::deleteAttempt:
            t.variant.runningTitle = QStringLiteral("Excluindo tentativas fiscais");
            t.variant.finishedTitle = QStringLiteral("Exclusao concluida");
            t.variant.headerIcon = MaterialIcon::DeleteSweep;
            t.variant.finishedSummary = kConcludedSummary;
            t.variant.cancelledSummary = kConcludedCancelledSummary;
            t.variant.stopNote =
                QStringLiteral("Cancelamento solicitado. A exclusao atual sera finalizada antes de parar.");
            t.sendingStatus = QStringLiteral("Excluindo");
            t.sendingDetail = QStringLiteral("Registrando justificativa e removendo tentativa...");
            t.answerStatus = QStringLiteral("Excluida");
            break;
    }
    return t;
}

}  // namespace

const BatchOperationTexts& batchOperationTexts(BatchFiscalOperation operation) {
    // Built once on the first call, so the reference kept in runBatchFiscalOperation stays valid
    // across its awaits.
    static const BatchOperationTexts table[] = {
        makeTexts(BatchFiscalOperation::invalidation),    makeTexts(BatchFiscalOperation::reprocess),
        makeTexts(BatchFiscalOperation::reprocessNewKey), makeTexts(BatchFiscalOperation::pdvNumber),
        makeTexts(BatchFiscalOperation::deleteAttempt),
    };
    // Indexed by the enum's underlying value, so the entries must stay in the enum's declaration
    // order.
    return table[static_cast<int>(operation)];
}

// Returns at the first fragment found in the folded message. A message with no match, including an
// empty one, is not treated as a failure.
bool messageIndicatesFiscalFailure(const QString& message) {
    static const QLatin1StringView fragments[] = {
        QLatin1StringView("rejeicao"),
        QLatin1StringView("rejeitada"),
        QLatin1StringView("rejeitado"),
        QLatin1StringView("rejected"),
        QLatin1StringView("erro envio"),
        QLatin1StringView("erro de envio"),
        QLatin1StringView("erro na transmissao"),
        QLatin1StringView("acao manual"),
        QLatin1StringView("manual_action_required"),
        QLatin1StringView("falha"),
        QLatin1StringView("nao foi possivel"),
        QLatin1StringView("nao pode"),
        QLatin1StringView("duplicidade"),
        QLatin1StringView("duplicate entry"),
        QLatin1StringView("integrity constraint"),
    };
    // Matching runs on the folded text, so each fragment must be written the way it appears after
    // folding.
    const QString folded = DocumentRules::foldFiscalMessage(message);
    for (const QLatin1StringView fragment : fragments) {
        if (folded.contains(fragment))
            return true;
    }
    return false;
}

QCoro::Task<void> runBatchFiscalOperation(QPointer<BatchFiscalProgress> progress,
                                          BatchFiscalOperation operation, BatchFiscalSend send,
                                          std::function<void(QString)> onAnswer,
                                          std::function<bool()> canContinue) {
    const BatchOperationTexts& texts = batchOperationTexts(operation);
    int index = 0;
    // The QPointer is tested first, so a destroyed frame ends the loop before documentCount or
    // cancelRequested is called on it. The stop flag and canContinue are read only between
    // documents.
    while (progress && index < progress->documentCount() && !progress->cancelRequested() &&
           (!canContinue || canContinue())) {
        // Marks the row as current and Working before the request, so the frame shows it in flight
        // during the await.
        progress->setCurrentIndex(index);
        progress->setStatus(index, BatchRowState::Working, texts.sendingStatus, texts.sendingDetail);
        progress->revealRow(index);

        // The row is copied out of the frame before the await, so the request does not depend on
        // the frame's list while suspended.
        const FiscalDocumentRow document = progress->documents().at(index);
        QCoro::Task<Result<QString>> request = send(document);
        const Result<QString> answer = co_await std::move(request);
        // The frame can be destroyed while the request is pending. Returning here means the
        // outcome is dropped and nothing is touched.
        if (!progress)
            co_return;
        if (answer) {
            const QString message = *answer;
            // For reprocess answers that carry rejection text, the row is recorded as failed but
            // keeps the server's message as its detail.
            if (texts.answerMayReportFailure && messageIndicatesFiscalFailure(message)) {
                progress->recordFailure(index, kBatchFailedStatus, message);
            } else {
                // answerState comes from the operation's texts, so a pdvNumber row ends Waiting
                // rather than Done.
                progress->recordSuccess(index, texts.answerState, texts.answerStatus, message);
            }
            progress->revealRow(index);
            // onAnswer receives only server answers; request failures reach the row's detail
            // alone.
            if (onAnswer)
                onAnswer(message);
        } else {
            progress->recordFailure(index, kBatchFailedStatus, cleanAppError(answer.error()));
            progress->revealRow(index);
        }
        // Checked again after recording and onAnswer, so a frame destroyed during them is not
        // touched by setCurrentIndex.
        if (!progress)
            co_return;
        progress->setCurrentIndex(-1);
        ++index;
    }
    // Reveals the last processed row. With nothing processed, processed() - 1 gives -1.
    if (progress)
        progress->revealRow(progress->processed() - 1);
}
