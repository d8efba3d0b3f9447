/*
 * Opens the error dialog and the busy dialog modally over the notes page. The error dialog is
 * awaited through a QPointer, and at most one busy dialog is kept open at a time.
 */
#include "screens/notes_screen/diagnostics/notes_diagnosis_dialogs.h"

#include "screens/notes_screen/diagnostics/diagnosis_busy_dialog.h"
#include "screens/notes_screen/diagnostics/error_details_dialog.h"
#include "widgets/dialog_await.h"

QCoro::Task<std::optional<ErrorDiagnostics::ErrorDialogAction>> NotesDiagnosisDialogs::showErrorDetails(
    ErrorDiagnostics::ErrorDetailsContent content) {
    // The QPointer turns null if the dialog is destroyed during the wait, for example along with
    // the page; that case returns none instead of touching a deleted object.
    QPointer<ErrorDetailsDialog> dialog = new ErrorDetailsDialog(std::move(content), m_page);
    co_await awaitDialog(dialog);
    if (!dialog)
        co_return std::nullopt;
    const std::optional<ErrorDiagnostics::ErrorDialogAction> answer = dialog->answer();
    dialog->deleteLater();
    co_return answer;
}

void NotesDiagnosisDialogs::showDiagnosisBusy(std::function<void()> cancel) {
    hideDiagnosisBusy();
    m_busy = new DiagnosisBusyDialog(std::move(cancel), m_page);
    openModal(m_busy);
}

void NotesDiagnosisDialogs::hideDiagnosisBusy() {
    if (!m_busy)
        return;
    m_busy->hide();
    m_busy->deleteLater();
    m_busy = nullptr;
}
