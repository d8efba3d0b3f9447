// The batch fiscal operations of the fiscal documents screen: invalidating numbers,
// reprocessing, asking the terminal for a new number and deleting failed attempts, each one
// request per document inside the progress dialog.
#include <QPointer>

#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/notes_screen/notes_screen_state.h"

namespace {

const QString kReprocessTitle = QStringLiteral("Regerar XML");
const QString kPdvTitle = QStringLiteral("Novo numero pelo PDV");

template <typename Rule>
QList<FiscalDocumentRow> passing(const QList<FiscalDocumentRow>& rows, Rule rule) {
    QList<FiscalDocumentRow> kept;
    for (const FiscalDocumentRow& row : rows) {
        if (rule(row))
            kept.append(row);
    }
    return kept;
}

bool allowsReprocess(const FiscalDocumentRow& row) {
    return row.canReprocess;
}

}  // namespace

QCoro::Task<std::optional<QString>> NotesScreenUi::askBatchInvalidateReason(int) {
    co_return std::nullopt;
}

QCoro::Task<bool> NotesScreenUi::confirmReprocessWithNewKey() {
    co_return false;
}

QCoro::Task<bool> NotesScreenUi::askQuestionCancelFirst(QString, QString, QString) {
    co_return false;
}

bool NotesScreenState::isBatchOperationAction(DocumentAction action) {
    switch (action) {
        case DocumentAction::reprocess:
        case DocumentAction::requestPdvNumber:
        case DocumentAction::deleteAttempt:
        case DocumentAction::viewError:
            return true;
        default:
            return false;
    }
}

QCoro::Task<Result<void>> NotesScreenState::runBatchOperationAction(DocumentAction action,
                                                                    FiscalDocumentRow row, bool batch) {
    switch (action) {
        case DocumentAction::invalidate:
            if (batch) {
                co_await invalidateSelected();
                co_return Result<void>{};
            }
            co_return co_await invalidateNumber(std::move(row));
        case DocumentAction::reprocess:
            if (batch) {
                co_await reprocessSelected();
            } else {
                QList<FiscalDocumentRow> alone{row};
                co_await reprocessDocuments(std::move(alone));
            }
            co_return Result<void>{};
        case DocumentAction::requestPdvNumber:
            if (batch) {
                co_await requestPdvNumberSelected();
            } else {
                QList<FiscalDocumentRow> alone{row};
                co_await requestPdvNumberDocuments(std::move(alone));
            }
            co_return Result<void>{};
        case DocumentAction::deleteAttempt:
            co_await deleteErrorAttempt(std::move(row));
            co_return Result<void>{};
        case DocumentAction::viewError:
            co_return co_await viewError(std::move(row));
        default:
            co_return co_await runSingleDocumentAction(action, std::move(row));
    }
}

QCoro::Task<void> NotesScreenState::runBatch(BatchFiscalOperation operation,
                                             QList<FiscalDocumentRow> documents, BatchFiscalSend send,
                                             qint64 companyId) {
    const AsyncScope scope = openScope();
    const auto progress =
        std::make_unique<BatchFiscalProgress>(std::move(documents), batchOperationTexts(operation).variant);
    QPointer<BatchFiscalProgress> guard(progress.get());
    std::function<void(QString)> onAnswer = [scope, this](QString message) {
        if (!scope)
            return;
        m_statusMessage = std::move(message);
        emit changed();
    };
    std::function<bool()> canContinue = [scope] { return scope.isAlive(); };
    std::function<QCoro::Task<void>()> work = [guard, operation, send, onAnswer, canContinue] {
        return runBatchFiscalOperation(guard, operation, send, onAnswer, canContinue);
    };
    co_await m_ui.runBatchProgress(progress.get(), batchProgressStart(progress.get(), std::move(work)));
    // "OK" closed the dialog once the run had finished; a dialog destroyed before gives nothing.
    if (!scope || !progress->finished() || progress->result().processed <= 0 || m_company.id != companyId)
        co_return;
    co_await loadDocuments();
}

QCoro::Task<void> NotesScreenState::invalidateSelected() {
    if (m_received)
        co_return;
    const QList<FiscalDocumentRow> selected = selectedDocuments();
    const QList<FiscalDocumentRow> eligible =
        passing(selected, [this](const FiscalDocumentRow& row) { return canInvalidateNumber(row); });
    if (eligible.isEmpty() || eligible.size() < selected.size()) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral(
                "Selecione apenas notas com erro, numeros abertos, reservas ou numeracao pendente."),
            QStringLiteral("Inutilizacao"));
        co_return;
    }
    const AsyncScope scope = openScope();
    const qint64 companyId = m_company.id;
    const std::optional<QString> reason =
        co_await askInvalidateReasonForBatch(static_cast<int>(eligible.size()));
    if (!reason || !scope || m_company.id != companyId)
        co_return;
    PradelsoApiClient* client = &m_client;
    const QString text = *reason;
    BatchFiscalSend send = [client, companyId, text](FiscalDocumentRow row) {
        return client->invalidateFiscalDocument(companyId, row.uid, text);
    };
    co_await runBatch(BatchFiscalOperation::invalidation, eligible, std::move(send), companyId);
}

QCoro::Task<std::optional<QString>> NotesScreenState::askInvalidateReasonForBatch(int count) {
    co_return co_await m_ui.askBatchInvalidateReason(count);
}

QCoro::Task<void> NotesScreenState::reprocessSelected() {
    if (m_received)
        co_return;
    const QList<FiscalDocumentRow> selected = selectedDocuments();
    const QList<FiscalDocumentRow> eligible = passing(selected, allowsReprocess);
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

QCoro::Task<void> NotesScreenState::reprocessDocuments(QList<FiscalDocumentRow> documents, bool newKey) {
    if (m_received)
        co_return;
    const QList<FiscalDocumentRow> eligible = passing(documents, allowsReprocess);
    if (eligible.isEmpty()) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Nenhuma NFC-e selecionada permite regerar XML e reenfileirar neste momento."),
            kReprocessTitle);
        co_return;
    }
    PradelsoApiClient* client = &m_client;
    const qint64 companyId = m_company.id;
    BatchFiscalSend send = [client, companyId, newKey](FiscalDocumentRow row) {
        return client->reprocessFiscalDocument(companyId, row.uid, newKey);
    };
    const BatchFiscalOperation operation =
        newKey ? BatchFiscalOperation::reprocessNewKey : BatchFiscalOperation::reprocess;
    co_await runBatch(operation, eligible, std::move(send), companyId);
}

QCoro::Task<bool> NotesScreenState::confirmReprocessWithNewKey() {
    co_return co_await m_ui.confirmReprocessWithNewKey();
}

QCoro::Task<void> NotesScreenState::requestPdvNumberSelected() {
    if (m_received)
        co_return;
    const QList<FiscalDocumentRow> selected = selectedDocuments();
    const QList<FiscalDocumentRow> eligible = passing(selected, DocumentRules::canRequestPdvNumber);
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

QCoro::Task<void> NotesScreenState::requestPdvNumberDocuments(QList<FiscalDocumentRow> documents) {
    if (m_received)
        co_return;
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
    const AsyncScope scope = openScope();
    const qint64 companyId = m_company.id;
    const bool confirmed = co_await m_ui.askQuestionCancelFirst(
        message, QStringLiteral("Solicitar novo numero ao PDV?"), QStringLiteral("Solicitar ao PDV"));
    if (!confirmed || !scope || m_company.id != companyId)
        co_return;
    PradelsoApiClient* client = &m_client;
    BatchFiscalSend send = [client, companyId](FiscalDocumentRow row) {
        return client->requestPdvFiscalNumber(companyId, row.uid);
    };
    co_await runBatch(BatchFiscalOperation::pdvNumber, eligible, std::move(send), companyId);
}

QCoro::Task<void> NotesScreenState::deleteErrorAttempt(FiscalDocumentRow row) {
    if (m_received)
        co_return;
    const QList<FiscalDocumentRow> candidates = documentsForContextAction(row);
    const QList<FiscalDocumentRow> eligible = passing(candidates, DocumentRules::canDeleteAttempt);
    const QString singleTitle = QStringLiteral("Excluir tentativa fiscal");
    if (eligible.isEmpty() || eligible.size() < candidates.size()) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Selecione apenas notas com tentativa fiscal que possa ser excluida."),
            singleTitle);
        co_return;
    }
    const bool single = eligible.size() == 1;
    const QString message =
        single ? QStringLiteral("Nota %1. A justificativa sera registrada no numero para auditoria.")
                     .arg(eligible.first().seriesNumber)
               : QStringLiteral(
                     "%1 tentativa(s) selecionada(s). A justificativa sera registrada em cada numero "
                     "para auditoria.")
                     .arg(eligible.size());
    const AsyncScope scope = openScope();
    const qint64 companyId = m_company.id;
    const std::optional<QString> reason =
        co_await askReasonDialog(QStringLiteral("Explique por que esta tentativa pode ser excluida"), message,
                                 10, single ? singleTitle : QStringLiteral("Excluir tentativas fiscais"));
    if (!reason || !scope || m_company.id != companyId)
        co_return;
    PradelsoApiClient* client = &m_client;
    const QString text = *reason;
    BatchFiscalSend send = [client, companyId, text](FiscalDocumentRow document) {
        return client->deleteFiscalErrorAttempt(companyId, document.uid, text);
    };
    co_await runBatch(BatchFiscalOperation::deleteAttempt, eligible, std::move(send), companyId);
}
