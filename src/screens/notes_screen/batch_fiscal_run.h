#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "models/fiscal_records.h"
#include "platform/app_error.h"

// The four operations that act on several fiscal documents at the server, one request per
// document, and the run that sends them. Widget-free: the progress dialog draws a run and
// presses its stop button; tests drive it directly.

enum class BatchFiscalOperation { invalidation, reprocess, reprocessNewKey, pdvNumber, deleteAttempt };

// What differs between the operations: the dialog's texts and icon, and each row's words.
struct BatchOperationTexts {
    QString runningTitle;
    QString finishedTitle;
    char16_t icon = 0;    // Material Icons code point of the header icon
    QString successWord;  // between the success and failure counts
    QString stopNote;
    QString sendingStatus;
    QString sendingDetail;
    QString answerStatus;
    // A 2xx answer whose message reports a rejection counts as a failure (reprocessing).
    bool answerMayReportFailure = false;
};
const BatchOperationTexts& batchOperationTexts(BatchFiscalOperation operation);

// Whether a server message reports that the document was rejected or not queued, even though
// the request itself succeeded.
bool messageIndicatesFiscalFailure(const QString& message);

// What every batch dialog closes with: how many documents were attempted.
struct BatchProgressResult {
    qint64 processed = 0;
};

inline const QString kBatchWaitingStatus = QStringLiteral("Aguardando");
inline const QString kBatchFailedStatus = QStringLiteral("Falhou");
inline constexpr char16_t kBatchWarningIcon = 0xf083;  // warning_amber

// One batch: its documents, each row's status and detail, the counters and the stop flag.
// Owned through a shared pointer by the dialog and by the running coroutine, so a dialog
// destroyed mid-run frees nothing the run still reads. User-interface thread only.
class BatchFiscalRun {
public:
    // Sends the operation's request for one document; its message, or the failure.
    using Send = std::function<QCoro::Task<Result<QString>>(FiscalDocumentRow)>;

    BatchFiscalRun(BatchFiscalOperation operation, QList<FiscalDocumentRow> documents, Send send);

    BatchFiscalOperation operation() const { return m_operation; }
    const BatchOperationTexts& texts() const { return batchOperationTexts(m_operation); }
    const QList<FiscalDocumentRow>& documents() const { return m_documents; }
    const QStringList& statuses() const { return m_statuses; }
    const QStringList& details() const { return m_details; }
    bool started() const { return m_started; }
    bool finished() const { return m_finished; }
    bool cancelRequested() const { return m_cancelRequested; }
    int currentIndex() const { return m_currentIndex; }
    qint64 processed() const { return m_processed; }
    qint64 succeeded() const { return m_succeeded; }
    qint64 failed() const { return m_failed; }
    const std::optional<BatchProgressResult>& result() const { return m_result; }

    // The running title until the run ends, then the finished one.
    QString title() const;
    // The operation's icon until the first failure, then the warning triangle.
    char16_t headerIcon() const;
    // "2 de 5 processada(s)." while running; then the counts, e.g.
    // "1 concluida(s), 1 falha(s), cancelada pelo usuario.".
    QString summary() const;
    // 0 to 1: documents done over documents; 1 once finished.
    double progress() const;
    // The stop note shows while a stop is asked and the run has not ended.
    bool showsStopNote() const { return m_cancelRequested && !m_finished; }
    // What "OK" closes the dialog with.
    BatchProgressResult closingResult() const;

    // "Cancelar apos atual": the run stops before the next document; the one in flight ends.
    void requestCancel();

    // Called after every change the dialog must redraw.
    std::function<void()> onChanged;
    // Keeps a row in view: before a document, after its outcome and once at the end.
    std::function<void(int index)> onReveal;
    // Each message the server answered with (the screen's status line follows it).
    std::function<void(QString message)> onAnswer;
    // Read with the stop flag before each document: false ends the run (its owner is gone).
    std::function<bool()> canContinue;

    // Sends the documents one after another, each awaited before the next. Runs once; a
    // second call returns at once.
    static QCoro::Task<void> run(std::shared_ptr<BatchFiscalRun> self);

private:
    void changed();
    void reveal(int index);

    BatchFiscalOperation m_operation;
    QList<FiscalDocumentRow> m_documents;
    Send m_send;
    QStringList m_statuses;
    QStringList m_details;
    bool m_started = false;
    bool m_finished = false;
    bool m_cancelRequested = false;
    int m_currentIndex = -1;
    qint64 m_processed = 0;
    qint64 m_succeeded = 0;
    qint64 m_failed = 0;
    std::optional<BatchProgressResult> m_result;
};
