/*
 * Implements NotesDocumentUi by opening each dialog modally over m_page and awaiting it. The
 * notice, viewer and reason calls forward to helpers. The confirmation, access-key and
 * external-XML calls run an input dialog and pass its texts through the matching
 * DocumentOperationInputs check. The events call reads the dialog's stored request. No code after
 * an await reads m_page.
 */
#include "screens/notes_screen/document_operations/notes_document_dialogs.h"

#include "screens/notes_screen/document_operation_dialogs.h"
#include "screens/notes_screen/document_operations/events_dialog.h"
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_dialog.h"
#include "widgets/dialog_await.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"

QCoro::Task<void> NotesDocumentDialogs::showNotice(NotesNoticeKind kind, QString message, QString title) {
    return showNotesNotice(m_page, kind, std::move(message), std::move(title));
}

QCoro::Task<void> NotesDocumentDialogs::showXmlDocument(QString title, QString xml,
                                                        bool showUnauthorizedWarning) {
    return showXmlViewer(m_page, std::move(title), std::move(xml), showUnauthorizedWarning);
}

QCoro::Task<void> NotesDocumentDialogs::showPdfViewer(QString title, QString pdfPath) {
    return showPdfViewerOver(m_page, std::move(title), std::move(pdfPath));
}

QCoro::Task<std::optional<QString>> NotesDocumentDialogs::askReason(QString hint, QString message,
                                                                    int minLength, QString title) {
    return askReasonOver(m_page, std::move(hint), std::move(message), minLength, std::move(title));
}

QCoro::Task<std::optional<DocumentOperationInputs::ConfirmInvalidationRequest>>
NotesDocumentDialogs::askConfirmInvalidated(FiscalDocumentRow row) {
    const std::optional<QStringList> texts =
        co_await runInputDialog(makeConfirmInvalidatedDialog(row, m_page));
    // Stays empty both on cancel and when the check rejects the texts, so the caller treats the
    // two alike.
    std::optional<DocumentOperationInputs::ConfirmInvalidationRequest> request;
    if (texts) {
        // value(0) and value(1) give empty strings when the dialog returns fewer texts, so a short
        // list is checked as empty fields.
        if (const auto checked =
                DocumentOperationInputs::confirmInvalidation(texts->value(0), texts->value(1)))
            request = *checked;
    }
    co_return request;
}

QCoro::Task<std::optional<QString>> NotesDocumentDialogs::askAccessKeyForRecovery(FiscalDocumentRow row) {
    const std::optional<QStringList> texts = co_await runInputDialog(makeAccessKeyDialog(row, m_page));
    std::optional<QString> key;
    if (texts) {
        // A blank key passes the check and comes back as an empty string, which the caller
        // receives as a value, not as a cancel.
        if (const auto checked = DocumentOperationInputs::recoveryAccessKey(texts->value(0)))
            key = *checked;
    }
    co_return key;
}

QCoro::Task<std::optional<DocumentOperationInputs::ExternalXmlRequest>> NotesDocumentDialogs::askExternalXml(
    FiscalDocumentRow row) {
    const std::optional<QStringList> texts = co_await runInputDialog(makeExternalXmlDialog(row, m_page));
    std::optional<DocumentOperationInputs::ExternalXmlRequest> request;
    if (texts) {
        if (const auto checked = DocumentOperationInputs::externalXml(texts->value(0), texts->value(1)))
            request = *checked;
    }
    co_return request;
}

QCoro::Task<std::optional<EventActionRequest>> NotesDocumentDialogs::askEventAction(
    FiscalDocumentRow row, QList<FiscalDocumentEvent> events) {
    auto* dialog = new EventsDialog(std::move(row), std::move(events), m_page);
    // Member pointer through which runDialog reads the dialog's request once it closes.
    const auto read = &EventsDialog::request;
    const DialogAnswer<std::optional<EventActionRequest>> answer =
        co_await runDialog<std::optional<EventActionRequest>>(dialog, read);
    std::optional<EventActionRequest> request;
    // Only an accepted dialog that stored a request yields a value; Cancel or closing the window
    // gives nothing.
    if (answer.code == QDialog::Accepted && answer.value)
        request = *answer.value;
    co_return request;
}
