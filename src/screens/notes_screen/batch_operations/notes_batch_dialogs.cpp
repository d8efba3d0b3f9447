/*
 * Implements the window side of the batch operations on top of the page widget: each method opens
 * a dialog modal over m_page and awaits its outcome. Reason and notice prompts delegate to shared
 * helpers, the batch reason dialog and the new-key confirmation are created here, and the progress
 * dialog is handed the frame plus the callback that starts the run.
 */
#include "screens/notes_screen/batch_operations/notes_batch_dialogs.h"

#include <QPointer>

#include "screens/notes_screen/batch_fiscal_progress_dialog.h"
#include "screens/notes_screen/batch_operations/batch_operation_dialogs.h"
#include "screens/notes_screen/document_operation_dialogs.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"

QCoro::Task<void> NotesBatchDialogs::showNotice(NotesNoticeKind kind, QString message, QString title) {
    return showNotesNotice(m_page, kind, std::move(message), std::move(title));
}

QCoro::Task<std::optional<QString>> NotesBatchDialogs::askReason(QString hint, QString message, int minLength,
                                                                 QString title) {
    return askReasonOver(m_page, std::move(hint), std::move(message), minLength, std::move(title));
}

QCoro::Task<std::optional<QString>> NotesBatchDialogs::askBatchInvalidateReason(int count) {
    // The dialog validates against kInvalidationReasonLength, and the returned text is checked
    // again here with 15.
    const std::optional<QStringList> texts = co_await runInputDialog(makeBatchReasonDialog(count, m_page));
    std::optional<QString> reason;
    // Cancelling, or text that fails the second check, yields no reason, and the caller then
    // stops.
    if (texts) {
        if (const auto checked = DocumentOperationInputs::reason(texts->value(0), 15))
            reason = *checked;
    }
    co_return reason;
}

QCoro::Task<bool> NotesBatchDialogs::confirmReprocessWithNewKey() {
    // QPointer because the dialog is a child of m_page and can be deleted with it while awaited.
    QPointer<NewKeyConfirmDialog> dialog = new NewKeyConfirmDialog(m_page);
    const int result = co_await awaitDialog(dialog);
    // deleteLater only when the dialog still exists; the result is read from the awaited value,
    // not from the dialog.
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

QCoro::Task<bool> NotesBatchDialogs::askQuestionCancelFirst(QString message, QString title,
                                                            QString confirmLabel) {
    QList<AppMessageAction<bool>> actions;
    // Cancel is listed first and yields false, and the confirm label yields true.
    actions.append({QStringLiteral("Cancelar"), false, false, true});
    actions.append({std::move(confirmLabel), true, true, false});
    const std::optional<bool> answer = co_await showAppMessage<bool>(
        m_page, AppMessageKind::Question, std::move(message), std::move(title), actions);
    // Closing the message without choosing counts as not confirmed.
    co_return answer.value_or(false);
}

QCoro::Task<void> NotesBatchDialogs::runBatchProgress(BatchFiscalProgress* progress,
                                                      std::function<void()> start) {
    co_await runBatchFiscalProgressDialog(m_page, progress, std::move(start));
}
