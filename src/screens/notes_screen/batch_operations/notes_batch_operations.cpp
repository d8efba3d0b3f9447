// The batch fiscal operations of the fiscal documents screen: invalidating numbers,
// reprocessing, asking the terminal for a new number and deleting failed attempts, each one
// request per document inside the progress dialog.
#include <QPointer>

#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/notes_screen/batch_operations/notes_batch_operations.h"
#include "screens/notes_screen/document_actions.h"

namespace {

// Shared by the notices of the reprocess paths and the terminal-number paths.
const QString kReprocessTitle = QStringLiteral("Regerar XML");
const QString kPdvTitle = QStringLiteral("Novo numero pelo PDV");

// Keeps the rows for which rule returns true, in their original order; an empty input gives an
// empty list.
template <typename Rule>
QList<FiscalDocumentRow> passing(const QList<FiscalDocumentRow>& rows, Rule rule) {
    QList<FiscalDocumentRow> kept;
    for (const FiscalDocumentRow& row : rows) {
        if (rule(row))
            kept.append(row);
    }
    return kept;
}

// Used by reprocessSelected and reprocessDocuments, so both apply the same canReprocess rule.
bool allowsReprocess(const FiscalDocumentRow& row) {
    return row.canReprocess;
}

}  // namespace

// m_start is called at the beginning of each operation to take the current context and selection.
// m_ui is held by reference and must outlive this object.
NotesBatchOperations::NotesBatchOperations(NotesBatchUi& ui, std::function<NotesBatchContext()> start,
                                           QObject* parent)
    : QObject(parent), m_ui(ui), m_start(std::move(start)) {}

QCoro::Task<void> NotesBatchOperations::runBatch(NotesFlowContext context, BatchFiscalOperation operation,
                                                 QList<FiscalDocumentRow> documents, BatchFiscalSend send) {
    // Both callbacks test scope, so once the page is gone, status updates are skipped and
    // canContinue stops the run before its next document.
    const AsyncScope scope = context.page;
    // The frame is owned by this coroutine and lives until the dialog's await returns. The run
    // only reaches it through guard, so it stops if the frame is destroyed first.
    const auto progress =
        std::make_unique<BatchFiscalProgress>(std::move(documents), batchOperationTexts(operation).variant);
    QPointer<BatchFiscalProgress> guard(progress.get());
    std::function<void(QString)> onAnswer = [scope, setStatus = context.setStatus](QString message) {
        if (!scope)
            return;
        setStatus(std::move(message));
    };
    std::function<bool()> canContinue = [scope] { return scope.isAlive(); };
    // Captures copies of everything, so batchProgressStart can start the run later without
    // referring to this coroutine's locals.
    std::function<QCoro::Task<void>()> work = [guard, operation, send, onAnswer, canContinue] {
        return runBatchFiscalOperation(guard, operation, send, onAnswer, canContinue);
    };
    co_await m_ui.runBatchProgress(progress.get(), batchProgressStart(progress.get(), std::move(work)));
    // "OK" closed the dialog once the run had finished; a dialog destroyed before gives nothing.
    if (!context.showsCompany() || !progress->finished() || progress->result().processed <= 0)
        co_return;
    co_await context.reloadList();
}

QCoro::Task<void> NotesBatchOperations::invalidateSelected() {
    const NotesBatchContext start = m_start();
    const NotesFlowContext& context = start.flow;
    // Received documents are excluded from every batch operation, and each entry point returns
    // here at once for them.
    if (context.received)
        co_return;
    const QList<FiscalDocumentRow>& selected = start.selected;
    const QList<FiscalDocumentRow> eligible = passing(selected, DocumentRules::canInvalidateNumberRow);
    // All or nothing: with 3 rows selected and 2 eligible, only the warning shows and nothing is
    // sent.
    if (eligible.isEmpty() || eligible.size() < selected.size()) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral(
                "Selecione apenas notas com erro, numeros abertos, reservas ou numeracao pendente."),
            QStringLiteral("Inutilizacao"));
        co_return;
    }
    // Taken before the reason dialog, so the requests use the company that was shown when the
    // operation began; showsCompany is checked again after the dialog.
    const qint64 companyId = context.company.id;
    const std::optional<QString> reason =
        co_await m_ui.askBatchInvalidateReason(static_cast<int>(eligible.size()));
    if (!reason || !context.showsCompany())
        co_return;
    PradelsoApiClient* client = context.client;
    const QString text = *reason;
    // Captures the client pointer, the company id and the reason text by value, so each request of
    // the run uses the same reason.
    BatchFiscalSend send = [client, companyId, text](FiscalDocumentRow row) {
        return client->invalidateFiscalDocument(companyId, row.uid, text);
    };
    co_await runBatch(context, BatchFiscalOperation::invalidation, eligible, std::move(send));
}

QCoro::Task<void> NotesBatchOperations::reprocessSelected() {
    const NotesBatchContext start = m_start();
    if (start.flow.received)
        co_return;
    const QList<FiscalDocumentRow>& selected = start.selected;
    const QList<FiscalDocumentRow> eligible = passing(selected, allowsReprocess);
    // Same all-or-nothing rule as invalidation; reprocessDocuments then filters again with a fresh
    // context.
    if (eligible.isEmpty() || eligible.size() < selected.size()) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral(
                "Selecione apenas NFC-e de venda com erro que permita regerar XML e reenfileirar."),
            kReprocessTitle);
        co_return;
    }
    co_await reprocessDocuments(eligible, false);
}

QCoro::Task<void> NotesBatchOperations::reprocessDocuments(QList<FiscalDocumentRow> documents, bool newKey) {
    // Takes its own context, because it is also called from reprocessWithNewKey.
    const NotesFlowContext context = m_start().flow;
    if (context.received)
        co_return;
    // Unlike the selection paths, ineligible rows are dropped here without a warning; the notice
    // shows only when none remain.
    const QList<FiscalDocumentRow> eligible = passing(documents, allowsReprocess);
    if (eligible.isEmpty()) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Nenhuma NFC-e selecionada permite regerar XML e reenfileirar neste momento."),
            kReprocessTitle);
        co_return;
    }
    PradelsoApiClient* client = context.client;
    const qint64 companyId = context.company.id;
    BatchFiscalSend send = [client, companyId, newKey](FiscalDocumentRow row) {
        return client->reprocessFiscalDocument(companyId, row.uid, newKey);
    };
    // newKey selects both the request flag and the operation, so the dialog wording matches the
    // request sent.
    const BatchFiscalOperation operation =
        newKey ? BatchFiscalOperation::reprocessNewKey : BatchFiscalOperation::reprocess;
    co_await runBatch(context, operation, eligible, std::move(send));
}

QCoro::Task<void> NotesBatchOperations::reprocessWithNewKey(FiscalDocumentRow row) {
    const NotesFlowContext context = m_start().flow;
    // The confirmation comes before any eligibility check; reprocessDocuments filters the row
    // afterwards and shows its notice if the row is not eligible.
    const bool confirmed = co_await m_ui.confirmReprocessWithNewKey();
    // Stops if the user declined or the page went away during the confirmation.
    if (!confirmed || !context.page)
        co_return;
    QList<FiscalDocumentRow> alone{row};
    co_await reprocessDocuments(std::move(alone), true);
}

QCoro::Task<void> NotesBatchOperations::requestPdvNumberSelected() {
    const NotesBatchContext start = m_start();
    if (start.flow.received)
        co_return;
    const QList<FiscalDocumentRow>& selected = start.selected;
    const QList<FiscalDocumentRow> eligible = passing(selected, DocumentRules::canRequestPdvNumber);
    // All or nothing, like the other selection paths.
    if (eligible.isEmpty() || eligible.size() < selected.size()) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Selecione apenas NFC-e de venda rejeitada por duplicidade com "
                           "diferenca de chave, como a rejeicao 539. Para 204, use Tentar "
                           "baixar XML."),
            kPdvTitle);
        co_return;
    }
    co_await requestPdvNumberDocuments(eligible);
}

QCoro::Task<void> NotesBatchOperations::requestPdvNumberDocuments(QList<FiscalDocumentRow> documents) {
    const NotesFlowContext context = m_start().flow;
    if (context.received)
        co_return;
    // Filters again because this can also be called directly with a list; ineligible rows are
    // dropped without a warning.
    const QList<FiscalDocumentRow> eligible = passing(documents, DocumentRules::canRequestPdvNumber);
    if (eligible.isEmpty()) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Nenhuma NFC-e selecionada pode pedir nova numeracao ao PDV neste momento."),
            kPdvTitle);
        co_return;
    }
    // "esta" for one, else the count.
    const QString message =
        QStringLiteral(
            "O sistema vai registrar %1 NFC-e de duplicidade para o PDV responsavel gerar nova numeracao. A "
            "retaguarda nao escolhe numero novo; o PDV precisa estar ligado e sincronizando.")
            .arg(eligible.size() == 1 ? QStringLiteral("esta") : QString::number(eligible.size()));
    const qint64 companyId = context.company.id;
    // The company id is captured before the question, and showsCompany is checked again after it.
    const bool confirmed = co_await m_ui.askQuestionCancelFirst(
        message, QStringLiteral("Solicitar novo numero ao PDV?"), QStringLiteral("Solicitar ao PDV"));
    if (!confirmed || !context.showsCompany())
        co_return;
    PradelsoApiClient* client = context.client;
    BatchFiscalSend send = [client, companyId](FiscalDocumentRow row) {
        return client->requestPdvFiscalNumber(companyId, row.uid);
    };
    co_await runBatch(context, BatchFiscalOperation::pdvNumber, eligible, std::move(send));
}

QCoro::Task<void> NotesBatchOperations::deleteSelectedAttempts() {
    // Passes the raw selection along; deleteErrorAttempts takes its own context and applies the
    // received check.
    co_await deleteErrorAttempts(m_start().selected);
}

QCoro::Task<void> NotesBatchOperations::deleteErrorAttempts(QList<FiscalDocumentRow> documents) {
    const NotesFlowContext context = m_start().flow;
    if (context.received)
        co_return;
    const QList<FiscalDocumentRow>& candidates = documents;
    const QList<FiscalDocumentRow> eligible = passing(candidates, DocumentRules::canDeleteAttempt);
    const QString singleTitle = QStringLiteral("Excluir tentativa fiscal");
    // All or nothing: a single ineligible row stops the whole deletion with the warning.
    if (eligible.isEmpty() || eligible.size() < candidates.size()) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Selecione apenas notas com tentativa fiscal que possa ser excluida."),
            singleTitle);
        co_return;
    }
    // One attempt gets a message naming its series and number and the single title; several get a
    // count and the plural title.
    const bool single = eligible.size() == 1;
    const QString message =
        single ? QStringLiteral("Nota %1. A justificativa sera registrada no numero para auditoria.")
                     .arg(eligible.first().seriesNumber)
               : QStringLiteral(
                     "%1 tentativa(s) selecionada(s). A justificativa sera registrada em cada numero "
                     "para auditoria.")
                     .arg(eligible.size());
    const qint64 companyId = context.company.id;
    // The reason must have at least 10 characters. Cancelling, or the company changing during the
    // prompt, ends the operation without sending anything.
    const std::optional<QString> reason =
        co_await m_ui.askReason(QStringLiteral("Explique por que esta tentativa pode ser excluida"), message,
                                10, single ? singleTitle : QStringLiteral("Excluir tentativas fiscais"));
    if (!reason || !context.showsCompany())
        co_return;
    PradelsoApiClient* client = context.client;
    const QString text = *reason;
    // Each request carries the same reason, which the run passes with every document's uid.
    BatchFiscalSend send = [client, companyId, text](FiscalDocumentRow document) {
        return client->deleteFiscalErrorAttempt(companyId, document.uid, text);
    };
    co_await runBatch(context, BatchFiscalOperation::deleteAttempt, eligible, std::move(send));
}
