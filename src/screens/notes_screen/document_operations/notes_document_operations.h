#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/fiscal_records.h"
#include "platform/app_error.h"
#include "screens/notes_screen/document_actions.h"
#include "screens/notes_screen/document_operation_inputs.h"
#include "screens/notes_screen/notes_flow_context.h"

// What the events dialog closes with: the chosen event and what to do with it.
enum class EventAction { viewXml, print };
struct EventActionRequest {
    FiscalDocumentEvent event;
    EventAction action = EventAction::viewXml;
};

// What the single-document operations ask of the page's widgets. Each call returns when its
// dialog has closed; a dialog closed without a choice gives none.
class NotesDocumentUi {
public:
    virtual ~NotesDocumentUi() = default;
    virtual QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) = 0;
    // The XML viewer; returns when it closes.
    virtual QCoro::Task<void> showXmlDocument(QString title, QString xml, bool showUnauthorizedWarning) = 0;
    // The PDF viewer over the file at `pdfPath`; returns when it closes.
    virtual QCoro::Task<void> showPdfViewer(QString title, QString pdfPath) = 0;
    // The justification dialog: the trimmed text of at least `minLength` characters, or none.
    virtual QCoro::Task<std::optional<QString>> askReason(QString hint, QString message, int minLength,
                                                          QString title) = 0;
    virtual QCoro::Task<std::optional<DocumentOperationInputs::ConfirmInvalidationRequest>>
    askConfirmInvalidated(FiscalDocumentRow row) = 0;
    // The access key to fetch the XML by: empty or complete (AccessKey); none when cancelled.
    virtual QCoro::Task<std::optional<QString>> askAccessKeyForRecovery(FiscalDocumentRow row) = 0;
    virtual QCoro::Task<std::optional<DocumentOperationInputs::ExternalXmlRequest>> askExternalXml(
        FiscalDocumentRow row) = 0;
    // The events dialog over a non-empty list; none when cancelled.
    virtual QCoro::Task<std::optional<EventActionRequest>> askEventAction(
        FiscalDocumentRow row, QList<FiscalDocumentEvent> events) = 0;
};

// The operations on one document: viewing and saving its XML or DANFE, its fiscal events,
// and the changes at the server that settle its number. A failure is the result. Lives as
// long as its page; the UI must outlive it.
class NotesDocumentOperations : public QObject, public DocumentRules::DocumentRowOperations {
    Q_OBJECT
public:
    // `start` gives the page as it is when an operation starts.
    NotesDocumentOperations(NotesDocumentUi& ui, std::function<NotesFlowContext()> start,
                            QObject* parent = nullptr);

    QCoro::Task<Result<void>> viewXml(FiscalDocumentRow row) override;
    QCoro::Task<Result<void>> viewDanfe(FiscalDocumentRow row) override;
    QCoro::Task<Result<void>> downloadXml(FiscalDocumentRow row) override;
    QCoro::Task<Result<void>> downloadDanfe(FiscalDocumentRow row) override;
    // The four below change the document at the server and query the list again. Received
    // documents are not the company's to change: they refuse before any dialog.
    QCoro::Task<Result<void>> invalidateNumber(FiscalDocumentRow row) override;
    QCoro::Task<Result<void>> confirmInvalidated(FiscalDocumentRow row) override;
    QCoro::Task<Result<void>> recoverExternalXml(FiscalDocumentRow row) override;
    QCoro::Task<Result<void>> importExternalXml(FiscalDocumentRow row) override;
    // The document's fiscal events in their dialog, then what was chosen there.
    QCoro::Task<Result<void>> viewEvents(FiscalDocumentRow row) override;
    QCoro::Task<Result<void>> handleEventAction(FiscalDocumentRow row, EventActionRequest request);

private:
    // Writes the PDF into "visualizadores" and opens the viewer on it while the page is open.
    QCoro::Task<Result<void>> openPdfViewer(NotesFlowContext context, QByteArray bytes, QString fileName,
                                            QString title);
    // The end of a change at the server: its message, then the list again.
    QCoro::Task<Result<void>> finishChange(NotesFlowContext context, Result<QString> answer, QString title);

    NotesDocumentUi& m_ui;
    std::function<NotesFlowContext()> m_start;
};
