#pragma once

#include "screens/notes_screen/document_operations/notes_document_operations.h"

class QWidget;

// The single-document operations' window side: the XML and PDF viewers, the events, the
// operations' inputs and the messages, each modal over the notes page. Lives as long as the
// page; after a dialog's wait it touches nothing of itself.
class NotesDocumentDialogs : public NotesDocumentUi {
public:
    explicit NotesDocumentDialogs(QWidget* page) : m_page(page) {}

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override;
    QCoro::Task<void> showXmlDocument(QString title, QString xml, bool showUnauthorizedWarning) override;
    QCoro::Task<void> showPdfViewer(QString title, QString pdfPath) override;
    QCoro::Task<std::optional<QString>> askReason(QString hint, QString message, int minLength,
                                                  QString title) override;
    QCoro::Task<std::optional<DocumentOperationInputs::ConfirmInvalidationRequest>> askConfirmInvalidated(
        FiscalDocumentRow row) override;
    QCoro::Task<std::optional<QString>> askAccessKeyForRecovery(FiscalDocumentRow row) override;
    QCoro::Task<std::optional<DocumentOperationInputs::ExternalXmlRequest>> askExternalXml(
        FiscalDocumentRow row) override;
    QCoro::Task<std::optional<EventActionRequest>> askEventAction(FiscalDocumentRow row,
                                                                  QList<FiscalDocumentEvent> events) override;

private:
    QWidget* m_page;
};
