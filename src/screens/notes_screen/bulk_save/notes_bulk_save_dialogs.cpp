/*
 * Implements the bulk save's window side over the notes page by handing each notice, error,
 * question, options dialog and progress run to the shared dialog helpers with the page as parent.
 * The preparing overlay is the exception: it is a child of the page's top-level window and is
 * tracked through a QPointer, so that its removal, here or in the destructor, is skipped once the
 * window has already destroyed it.
 */
#include "screens/notes_screen/bulk_save/notes_bulk_save_dialogs.h"

#include <QWidget>

#include "screens/notes_screen/batch_fiscal_progress_dialog.h"
#include "screens/notes_screen/bulk_save/xml_batch_save_dialog.h"
#include "screens/notes_screen/document_operation_dialogs.h"
#include "widgets/app_message_dialog/app_message.h"

// If the window already deleted the overlay, data() is null and the delete does nothing.
NotesBulkSaveDialogs::~NotesBulkSaveDialogs() {
    // The overlay lies over the whole window, which may outlive the page.
    delete m_preparingOverlay.data();
}

QCoro::Task<void> NotesBulkSaveDialogs::showNotice(NotesNoticeKind kind, QString message, QString title) {
    return showNotesNotice(m_page, kind, std::move(message), std::move(title));
}

QCoro::Task<void> NotesBulkSaveDialogs::showError(AppError error) {
    return showAppError(m_page, std::move(error));
}

QCoro::Task<bool> NotesBulkSaveDialogs::askQuestion(QString message, QString title, QString confirmLabel) {
    QList<AppMessageAction<bool>> actions;
    actions.append({std::move(confirmLabel), true, true, false});
    actions.append({QStringLiteral("Cancelar"), false, false, true});
    const std::optional<bool> answer = co_await showAppMessage<bool>(
        m_page, AppMessageKind::Question, std::move(message), std::move(title), actions);
    // Closing the message without choosing an action gives no answer, which counts as declining.
    co_return answer.value_or(false);
}

// Hidden at once, then deleted on the event loop. Repeated calls with true keep the single overlay
// already shown.
void NotesBulkSaveDialogs::setPreparingOverlay(bool shown) {
    if (!shown) {
        if (m_preparingOverlay) {
            m_preparingOverlay->hide();
            m_preparingOverlay->deleteLater();
        }
        m_preparingOverlay = nullptr;
        return;
    }
    if (!m_preparingOverlay)
        m_preparingOverlay = new XmlPreparingOverlay(m_page->window());
}

QCoro::Task<std::optional<XmlBatchSaveOptions>> NotesBulkSaveDialogs::askXmlBatchSaveOptions(
    XmlBatchSaveOptions initial, QString automaticFolder) {
    return ::askXmlBatchSaveOptions(m_page, std::move(initial), std::move(automaticFolder));
}

QCoro::Task<void> NotesBulkSaveDialogs::runBatchProgress(BatchFiscalProgress* progress,
                                                         std::function<void()> start) {
    co_await runBatchFiscalProgressDialog(m_page, progress, std::move(start));
}
