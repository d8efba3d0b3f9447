#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/fiscal_records.h"
#include "screens/notes_screen/batch_fiscal_progress.h"
#include "screens/notes_screen/batch_operations/batch_fiscal_run.h"
#include "screens/notes_screen/document_actions.h"
#include "screens/notes_screen/notes_flow_context.h"

// What the batch operations ask of the page's widgets.
class NotesBatchUi {
public:
    virtual ~NotesBatchUi() = default;
    virtual QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) = 0;
    // The justification dialog: the trimmed text of at least `minLength` characters, or none.
    virtual QCoro::Task<std::optional<QString>> askReason(QString hint, QString message, int minLength,
                                                          QString title) = 0;
    // "Inutilizar selecionadas" for `count` numbers: the trimmed reason (at least 15
    // characters), or none.
    virtual QCoro::Task<std::optional<QString>> askBatchInvalidateReason(int count) = 0;
    // "Gerar nova chave fiscal?": true only for "Nova chave mesmo numero".
    virtual QCoro::Task<bool> confirmReprocessWithNewKey() = 0;
    // A question with "Cancelar" first (false, focused), then the primary `confirmLabel`
    // (true); false when closed otherwise.
    virtual QCoro::Task<bool> askQuestionCancelFirst(QString message, QString title,
                                                     QString confirmLabel) = 0;
    // The modal progress dialog over `progress`: `start` is called once the dialog is up, and
    // the call returns when "OK" has closed it (runBatchProgressWithoutDialog without one).
    virtual QCoro::Task<void> runBatchProgress(BatchFiscalProgress* progress,
                                               std::function<void()> start) = 0;
};

// The page as a batch operation starts from.
struct NotesBatchContext {
    NotesFlowContext flow;
    // The selected documents, one row each, in list order.
    QList<FiscalDocumentRow> selected;
};

// The batch fiscal operations: invalidating numbers, reprocessing, asking the terminal for a
// new number and deleting failed attempts, one request per document inside the progress
// dialog. Each checks its documents against the action rules (a warning and nothing sent when
// one does not pass), asks what it needs and runs the batch, then queries the list again when
// at least one document was attempted and the page still shows the run's company. Received
// documents: nothing is sent. Every request of a run goes to the company shown when it
// started. Lives as long as its page; the UI must outlive it.
class NotesBatchOperations : public QObject, public DocumentRules::DocumentBatchOperations {
    Q_OBJECT
public:
    // `start` gives the page as it is when an operation starts.
    NotesBatchOperations(NotesBatchUi& ui, std::function<NotesBatchContext()> start,
                         QObject* parent = nullptr);

    QCoro::Task<void> invalidateSelected() override;
    QCoro::Task<void> reprocessSelected() override;
    // Only the documents that allow it are sent.
    QCoro::Task<void> reprocessDocuments(QList<FiscalDocumentRow> documents, bool newKey) override;
    // "Gerar nova chave fiscal?", then the row alone with a new key.
    QCoro::Task<void> reprocessWithNewKey(FiscalDocumentRow row);
    QCoro::Task<void> requestPdvNumberSelected() override;
    QCoro::Task<void> requestPdvNumberDocuments(QList<FiscalDocumentRow> documents) override;
    // The failed attempts of `documents` (the row alone, or the selection it belongs to).
    QCoro::Task<void> deleteErrorAttempts(QList<FiscalDocumentRow> documents) override;
    QCoro::Task<void> deleteSelectedAttempts() override;

private:
    // Shows the run in its dialog, then queries the list again.
    QCoro::Task<void> runBatch(NotesFlowContext context, BatchFiscalOperation operation,
                               QList<FiscalDocumentRow> documents, BatchFiscalSend send);

    NotesBatchUi& m_ui;
    std::function<NotesBatchContext()> m_start;
};
