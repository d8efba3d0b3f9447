/*
 * Holds the wording for each batch operation and the state of one batch of fiscal requests, and
 * sends the batch one document at a time. BatchFiscalRun keeps a status list and a detail list
 * with one entry per document, plus processed, succeeded and failed counters. The static run
 * coroutine fills these as each answer arrives, and title, headerIcon, summary and progress build
 * the dialog's view from the same state. Every change is announced through onChanged and onReveal.
 * run must be given the shared pointer that owns the object, and only its first call does
 * anything.
 */
#include "screens/notes_screen/batch_fiscal_run.h"

#include "platform/clean_app_error.h"
#include "screens/notes_screen/document_actions.h"

namespace {

// Builds one operation's wording. Both reprocess operations share a branch and differ only in
// runningTitle, sendingDetail and answerStatus. They are the only operations that set
// answerMayReportFailure, so only their successful answers are checked for rejection text.
BatchOperationTexts makeTexts(BatchFiscalOperation operation) {
    BatchOperationTexts t;
    switch (operation) {
        case BatchFiscalOperation::invalidation:
            t.runningTitle = QStringLiteral("Inutilizando numeracao");
            t.finishedTitle = QStringLiteral("Inutilizacao concluida");
            t.icon = 0xf0c5;  // fact_check
            t.successWord = QStringLiteral(" concluida(s), ");
            t.stopNote =
                QStringLiteral("Cancelamento solicitado. O envio atual sera finalizado antes de parar.");
            t.sendingStatus = QStringLiteral("Enviando");
            t.sendingDetail = QStringLiteral("Aguardando retorno da SEFAZ...");
            t.answerStatus = QStringLiteral("Inutilizada");
            break;
        case BatchFiscalOperation::reprocess:
        case BatchFiscalOperation::reprocessNewKey: {
            const bool newKey = operation == BatchFiscalOperation::reprocessNewKey;
            t.runningTitle = newKey ? QStringLiteral("Gerando nova chave e reenfileirando")
                                    : QStringLiteral("Regerando XML e reenfileirando");
            t.finishedTitle = QStringLiteral("Reprocessamento concluido");
            t.icon = 0xea5b;  // send_time_extension
            t.successWord = QStringLiteral(" concluida(s), ");
            t.stopNote = QStringLiteral(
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
            t.runningTitle = QStringLiteral("Solicitando novo numero ao PDV");
            t.finishedTitle = QStringLiteral("Solicitacao ao PDV concluida");
            t.icon = 0xe638;  // confirmation_num
            // pdvNumber is the only operation whose summary says "registrada(s)"; the others say
            // "concluida(s)".
            t.successWord = QStringLiteral(" registrada(s), ");
            t.stopNote =
                QStringLiteral("Cancelamento solicitado. O pedido atual sera finalizado antes de parar.");
            t.sendingStatus = QStringLiteral("Solicitando");
            t.sendingDetail = QStringLiteral("Registrando pedido para o PDV responsavel...");
            t.answerStatus = QStringLiteral("Aguardando PDV");
            break;
        case BatchFiscalOperation::deleteAttempt:
            t.runningTitle = QStringLiteral("Excluindo tentativas fiscais");
            t.finishedTitle = QStringLiteral("Exclusao concluida");
            t.icon = 0xe16c;  // delete_sweep
            t.successWord = QStringLiteral(" concluida(s), ");
            t.stopNote =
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
    // Built once on the first call and kept for the program's lifetime, so the reference run holds
    // in texts stays valid across its co_await.
    static const BatchOperationTexts table[] = {
        makeTexts(BatchFiscalOperation::invalidation),    makeTexts(BatchFiscalOperation::reprocess),
        makeTexts(BatchFiscalOperation::reprocessNewKey), makeTexts(BatchFiscalOperation::pdvNumber),
        makeTexts(BatchFiscalOperation::deleteAttempt),
    };
    // Indexes by the enum's underlying value, so the entries must stay in declaration order, from
    // invalidation at 0 to deleteAttempt at 4. A new operation needs its makeTexts entry at the
    // matching position.
    return table[static_cast<int>(operation)];
}

// Returns true on the first fragment found anywhere in the folded message. A message with none of
// them, including an empty one, returns false.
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
    // Fragments are matched as substrings of the folded text, not the raw message, so each
    // fragment must be written the way it appears after folding. Because the match is a plain
    // substring test, "falha" also matches longer words that contain it.
    const QString folded = DocumentRules::foldFiscalMessage(message);
    for (const QLatin1StringView fragment : fragments) {
        if (folded.contains(fragment))
            return true;
    }
    return false;
}

BatchFiscalRun::BatchFiscalRun(BatchFiscalOperation operation, QList<FiscalDocumentRow> documents, Send send)
    : m_operation(operation), m_documents(std::move(documents)), m_send(std::move(send)) {
    // Gives each document a status and a detail at the same index, so run and the dialog can index
    // all three lists with one row number. An empty document list leaves both lists empty.
    for (qsizetype i = 0; i < m_documents.size(); ++i) {
        m_statuses << kBatchWaitingStatus;
        m_details << QString();
    }
}

QString BatchFiscalRun::title() const {
    return m_finished ? texts().finishedTitle : texts().runningTitle;
}

char16_t BatchFiscalRun::headerIcon() const {
    // Switches to the warning icon as soon as one document fails, even while the run is still
    // going.
    return m_failed > 0 ? kBatchWarningIcon : texts().icon;
}

QString BatchFiscalRun::summary() const {
    // While running, 2 of 5 done reads "2 de 5 processada(s).".
    if (!m_finished)
        return QStringLiteral("%1 de %2 processada(s).").arg(m_processed).arg(m_documents.size());
    QString text = QString::number(m_succeeded) + texts().successWord + QString::number(m_failed) +
                   QStringLiteral(" falha(s)");
    // The cancellation suffix appears only when documents were left unsent. A stop requested
    // during the last document that still completed every document adds nothing. The suffix is
    // also missing when canContinue ended the run without a stop request.
    if (m_cancelRequested && m_processed < m_documents.size())
        text += QStringLiteral(", cancelada pelo usuario");
    return text + QLatin1Char('.');
}

double BatchFiscalRun::progress() const {
    // Checked first so a finished run reads 1.0, including one that was cancelled part way.
    if (m_finished)
        return 1.0;
    // An empty list that has not finished reports 0 and avoids dividing by zero.
    if (m_documents.isEmpty())
        return 0.0;
    // For example, 2 processed out of 5 gives 0.4.
    return static_cast<double>(m_processed) / static_cast<double>(m_documents.size());
}

BatchProgressResult BatchFiscalRun::closingResult() const {
    // m_result is set only when run ends. Before that, this returns the count processed so far.
    return m_result ? *m_result : BatchProgressResult{m_processed};
}

void BatchFiscalRun::requestCancel() {
    // Ignores repeated requests and requests after the end, so onChanged fires only once per stop.
    if (m_cancelRequested || m_finished)
        return;
    m_cancelRequested = true;
    changed();
}

void BatchFiscalRun::changed() {
    if (onChanged)
        onChanged();
}

void BatchFiscalRun::reveal(int index) {
    if (onReveal)
        onReveal(index);
}

// Takes the owning shared pointer by value, so the coroutine frame keeps the object alive even if
// the dialog releases its own pointer mid-run.
QCoro::Task<void> BatchFiscalRun::run(std::shared_ptr<BatchFiscalRun> self) {
    // Setting m_started before the first await means a second call made while the first is
    // suspended also returns here.
    if (!self || self->m_started)
        co_return;
    BatchFiscalRun& run = *self;
    run.m_started = true;
    const BatchOperationTexts& texts = run.texts();
    int index = 0;
    // The stop flag and canContinue are read only before each document. The request in flight is
    // never interrupted and always gets its outcome recorded.
    while (index < run.m_documents.size() && !run.m_cancelRequested &&
           (!run.canContinue || run.canContinue())) {
        // currentIndex marks the row being sent until its outcome is stored, then goes back to -1.
        run.m_currentIndex = index;
        run.m_statuses[index] = texts.sendingStatus;
        run.m_details[index] = texts.sendingDetail;
        run.reveal(index);
        run.changed();

        // The row is copied before the await, so the request does not depend on the list element
        // while suspended.
        const FiscalDocumentRow document = run.m_documents[index];
        QCoro::Task<Result<QString>> request = run.m_send(document);
        const Result<QString> answer = co_await std::move(request);
        if (answer) {
            const QString message = *answer;
            // Reprocess answers with a rejection message count as failures but keep the server's
            // message as the row's detail.
            if (texts.answerMayReportFailure && messageIndicatesFiscalFailure(message)) {
                ++run.m_failed;
                run.m_statuses[index] = kBatchFailedStatus;
            } else {
                ++run.m_succeeded;
                run.m_statuses[index] = texts.answerStatus;
            }
            run.m_details[index] = message;
            run.reveal(index);
            // onAnswer receives only answers the server returned; transport failures go to the
            // row's detail alone.
            if (run.onAnswer)
                run.onAnswer(message);
        } else {
            // A failed request still counts as processed, so progress moves past it and the loop
            // continues with the next document.
            ++run.m_failed;
            run.m_statuses[index] = kBatchFailedStatus;
            run.m_details[index] = cleanAppError(answer.error());
            run.reveal(index);
        }
        ++run.m_processed;
        run.m_currentIndex = -1;
        run.changed();
        ++index;
    }
    // m_result and m_finished are set before the final reveal and changed, so handlers called
    // there already see the finished state.
    run.m_result = BatchProgressResult{run.m_processed};
    run.m_finished = true;
    // Reveals the last processed row. When nothing was processed, this passes -1.
    run.reveal(static_cast<int>(run.m_processed) - 1);
    run.changed();
}
