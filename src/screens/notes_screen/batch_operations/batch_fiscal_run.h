#pragma once

#include <QPointer>
#include <QString>
#include <functional>

#include <QCoroTask>

#include "models/fiscal_records.h"
#include "platform/app_error.h"
#include "screens/notes_screen/batch_fiscal_progress.h"

// The four operations that act on several fiscal documents at the server, one request per
// document inside the batch progress frame, and the run that sends them. Widget-free.

enum class BatchFiscalOperation { invalidation, reprocess, reprocessNewKey, pdvNumber, deleteAttempt };

// What differs between the operations: the frame's texts and icon, and each row's words. A row
// being sent is Working, a failed one Failed.
struct BatchOperationTexts {
    BatchProgressVariant variant;
    QString sendingStatus;
    QString sendingDetail;
    QString answerStatus;
    // Done, or Waiting where the answer hands the document on (the terminal's new number).
    BatchRowState answerState = BatchRowState::Done;
    // A 2xx answer whose message reports a rejection counts as a failure (reprocessing).
    bool answerMayReportFailure = false;
};
const BatchOperationTexts& batchOperationTexts(BatchFiscalOperation operation);

// Whether a server message reports that the document was rejected or not queued, even though
// the request itself succeeded.
bool messageIndicatesFiscalFailure(const QString& message);

inline const QString kBatchFailedStatus = QStringLiteral("Falhou");

// Sends the operation's request for one document; its message, or the failure.
using BatchFiscalSend = std::function<QCoro::Task<Result<QString>>(FiscalDocumentRow)>;

// The run: the documents of `progress` one after another, each request awaited before the
// next; the stop flag and `canContinue` (false once the run's owner is gone) are read before
// each document, so the request in flight always ends and is recorded. `onAnswer` gets every
// message the server answered with. Ends early, touching nothing, when `progress` is
// destroyed; finishing the frame is the caller's.
QCoro::Task<void> runBatchFiscalOperation(QPointer<BatchFiscalProgress> progress,
                                          BatchFiscalOperation operation, BatchFiscalSend send,
                                          std::function<void(QString)> onAnswer = {},
                                          std::function<bool()> canContinue = {});
