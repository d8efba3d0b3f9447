// The single-document operations of the fiscal documents screen: viewing and saving a
// document's XML or DANFE, its events, and settling its number at the server.
#include "screens/notes_screen/document_operations/notes_document_operations.h"

#include "platform/windows_file_names.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/notes_screen/document_actions.h"
#include "screens/notes_screen/download_names.h"

// Each operation calls m_start once on entry to get the client, company, page scope and file
// writers it uses for that run.
NotesDocumentOperations::NotesDocumentOperations(NotesDocumentUi& ui, std::function<NotesFlowContext()> start,
                                                 QObject* parent)
    : QObject(parent), m_ui(ui), m_start(std::move(start)) {}

QCoro::Task<Result<void>> NotesDocumentOperations::viewXml(FiscalDocumentRow row) {
    const NotesFlowContext context = m_start();
    // A row without XML gets a warning and ends as success, with no request made.
    if (!row.hasXml) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Esta nota ainda nao possui XML fiscal completo para visualizacao."),
            QStringLiteral("XML indisponivel"));
        co_return Result<void>{};
    }
    const AsyncScope& scope = context.page;
    // Loaded through the context rather than the client; a load error is returned even if the page
    // has since closed.
    const Result<DocumentXmlPayload> payload = co_await context.loadXml(row);
    if (!payload)
        co_return fail(payload.error());
    // The page scope is tested after the await so no viewer opens once the page has closed.
    if (!scope)
        co_return Result<void>{};
    // The unauthorized warning is asked for when the row's protocol is blank after trimming, e.g.
    // "  " counts as blank.
    co_await m_ui.showXmlDocument(payload->filename, payload->xml, row.protocol.trimmed().isEmpty());
    co_return Result<void>{};
}

QCoro::Task<Result<void>> NotesDocumentOperations::viewDanfe(FiscalDocumentRow row) {
    const NotesFlowContext context = m_start();
    if (!row.hasDanfe) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Esta nota ainda nao possui DANFE disponivel para visualizacao."),
            QStringLiteral("DANFE indisponivel"));
        co_return Result<void>{};
    }
    // Only this object's lifetime is tested here; the page is tested in openPdfViewer after the
    // file is written.
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    Result<QByteArray> bytes = co_await context.client->fiscalDocumentDanfe(context.company.id, row.uid);
    if (!bytes)
        co_return fail(bytes.error());
    if (!alive)
        co_return Result<void>{};
    const QString fileName = DownloadNames::documentDownloadFilename(row, QStringLiteral("pdf"));
    const QString title = QStringLiteral("DANFE ") + row.seriesNumber;
    co_return co_await openPdfViewer(context, std::move(*bytes), fileName, title);
}

QCoro::Task<Result<void>> NotesDocumentOperations::openPdfViewer(NotesFlowContext context, QByteArray bytes,
                                                                 QString fileName, QString title) {
    // The PDF is written before the page check, so the file exists even when no viewer opens.
    const Result<QString> pdfPath = context.writeViewerPdf(bytes, fileName);
    if (!pdfPath)
        co_return fail(pdfPath.error());
    if (!context.page)
        co_return Result<void>{};
    co_await m_ui.showPdfViewer(title, *pdfPath);
    co_return Result<void>{};
}

QCoro::Task<Result<void>> NotesDocumentOperations::downloadXml(FiscalDocumentRow row) {
    const NotesFlowContext context = m_start();
    if (!row.hasXml) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Esta nota ainda nao possui XML fiscal completo para baixar."),
            QStringLiteral("XML indisponivel"));
        co_return Result<void>{};
    }
    const AsyncScope& scope = context.page;
    // Two scopes: alive gates writing the file and the page scope only gates the success notice,
    // so a download still completes after the page closes.
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const Result<DocumentXmlPayload> payload =
        co_await context.client->fiscalDocumentXml(context.company.id, row.uid);
    if (!payload)
        co_return fail(payload.error());
    if (!alive)
        co_return Result<void>{};
    const QString fallback = DownloadNames::documentDownloadFilename(row, QStringLiteral("xml"));
    // Purchase XML entries always use the generated name; other sources take the server's filename
    // through safeFilename, with the generated one as fallback.
    const QString name = row.sourceType == DocumentSource::PurchaseXmlEntry
                             ? fallback
                             : safeFilename(payload->filename, fallback);
    // The XML text is saved as its UTF-8 bytes.
    const Result<QString> path = context.writeDownload(payload->xml.toUtf8(), name);
    if (!path)
        co_return fail(path.error());
    if (scope)
        co_await m_ui.showNotice(NotesNoticeKind::Success, QStringLiteral("Arquivo salvo em:\n%1").arg(*path),
                                 QStringLiteral("XML baixado"));
    co_return Result<void>{};
}

QCoro::Task<Result<void>> NotesDocumentOperations::downloadDanfe(FiscalDocumentRow row) {
    const NotesFlowContext context = m_start();
    if (!row.hasDanfe) {
        co_await m_ui.showNotice(NotesNoticeKind::Warning,
                                 QStringLiteral("Esta nota ainda nao possui DANFE disponivel para baixar."),
                                 QStringLiteral("DANFE indisponivel"));
        co_return Result<void>{};
    }
    const AsyncScope& scope = context.page;
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const Result<QByteArray> bytes =
        co_await context.client->fiscalDocumentDanfe(context.company.id, row.uid);
    if (!bytes)
        co_return fail(bytes.error());
    if (!alive)
        co_return Result<void>{};
    // Always uses the generated name, unlike downloadXml, which may use the server's filename.
    const Result<QString> path =
        context.writeDownload(*bytes, DownloadNames::documentDownloadFilename(row, QStringLiteral("pdf")));
    if (!path)
        co_return fail(path.error());
    if (scope)
        co_await m_ui.showNotice(NotesNoticeKind::Success, QStringLiteral("Arquivo salvo em:\n%1").arg(*path),
                                 QStringLiteral("DANFE baixada"));
    co_return Result<void>{};
}

QCoro::Task<Result<void>> NotesDocumentOperations::finishChange(NotesFlowContext context,
                                                                Result<QString> answer, QString title) {
    // A server error is returned for the caller to report; otherwise the server's answer text
    // becomes the success notice.
    if (!answer)
        co_return fail(answer.error());
    if (!context.page)
        co_return Result<void>{};
    co_await m_ui.showNotice(NotesNoticeKind::Success, *answer, std::move(title));
    // The page is tested again because it may close while the notice is open; the list reloads
    // only after the notice is dismissed.
    if (context.page)
        co_await context.reloadList();
    co_return Result<void>{};
}

QCoro::Task<Result<void>> NotesDocumentOperations::invalidateNumber(FiscalDocumentRow row) {
    const NotesFlowContext context = m_start();
    // Refused when context.received is set or the row fails DocumentRules::canInvalidateNumberRow;
    // the warning ends the flow as success.
    if (context.received || !DocumentRules::canInvalidateNumberRow(row)) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral(
                "Somente notas com erro, reservas ou numeracao pendente podem ser inutilizadas por aqui."),
            QStringLiteral("Inutilizacao"));
        co_return Result<void>{};
    }
    const AsyncScope& scope = context.page;
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    // The dialog shows the document title and requires kInvalidationReasonLength (15) characters,
    // with the hint "Informe ao menos 15 caracteres".
    const std::optional<QString> reason = co_await m_ui.askReason(
        DocumentOperationInputs::reasonHint(DocumentOperationInputs::kInvalidationReasonLength),
        DocumentOperationInputs::documentTitle(row), DocumentOperationInputs::kInvalidationReasonLength,
        QStringLiteral("Justificativa de inutilizacao"));
    // Cancel or a closed page ends the flow quietly before any request reaches the server.
    if (!reason || !scope)
        co_return Result<void>{};
    Result<QString> answer =
        co_await context.client->invalidateFiscalDocument(context.company.id, row.uid, *reason);
    // After the server call only this object's lifetime is tested; finishChange tests the page
    // itself.
    if (!alive)
        co_return Result<void>{};
    co_return co_await finishChange(context, std::move(answer), QStringLiteral("Inutilizacao"));
}

QCoro::Task<Result<void>> NotesDocumentOperations::confirmInvalidated(FiscalDocumentRow row) {
    const NotesFlowContext context = m_start();
    if (context.received || !DocumentRules::canConfirmInvalidated(row)) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Selecione uma numeracao pendente de inutilizacao para confirmar."),
            QStringLiteral("Confirmar inutilizacao"));
        co_return Result<void>{};
    }
    const AsyncScope& scope = context.page;
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    // Returns the protocol and reason already checked by confirmInvalidation, or nothing on cancel
    // or a failed check.
    const auto request = co_await m_ui.askConfirmInvalidated(row);
    if (!request || !scope)
        co_return Result<void>{};
    Result<QString> answer = co_await context.client->confirmFiscalDocumentInvalidated(
        context.company.id, row.uid, request->protocol, request->reason);
    if (!alive)
        co_return Result<void>{};
    co_return co_await finishChange(context, std::move(answer), QStringLiteral("Inutilizacao confirmada"));
}

QCoro::Task<Result<void>> NotesDocumentOperations::recoverExternalXml(FiscalDocumentRow row) {
    const NotesFlowContext context = m_start();
    // When context.received is set, recovery ends silently, without the warning the invalidation
    // flows show.
    if (context.received)
        co_return Result<void>{};
    const AsyncScope& scope = context.page;
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    // An empty string here is a valid answer (a blank key), which differs from nothing (cancel).
    const std::optional<QString> key = co_await m_ui.askAccessKeyForRecovery(row);
    if (!key || !scope)
        co_return Result<void>{};
    Result<QString> answer =
        co_await context.client->recoverFiscalDocumentXml(context.company.id, row.uid, *key);
    if (!alive)
        co_return Result<void>{};
    co_return co_await finishChange(context, std::move(answer), QStringLiteral("XML recuperado"));
}

QCoro::Task<Result<void>> NotesDocumentOperations::importExternalXml(FiscalDocumentRow row) {
    const NotesFlowContext context = m_start();
    if (context.received)
        co_return Result<void>{};
    const AsyncScope& scope = context.page;
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    // The request holds the trimmed XML and a justification of at least 10 characters, or is empty
    // on cancel.
    const auto request = co_await m_ui.askExternalXml(row);
    if (!request || !scope)
        co_return Result<void>{};
    Result<QString> answer = co_await context.client->importFiscalDocumentExternalXml(
        context.company.id, row.uid, request->xml, request->reason);
    if (!alive)
        co_return Result<void>{};
    co_return co_await finishChange(context, std::move(answer), QStringLiteral("XML externo"));
}

QCoro::Task<Result<void>> NotesDocumentOperations::viewEvents(FiscalDocumentRow row) {
    const NotesFlowContext context = m_start();
    const AsyncScope& scope = context.page;
    const Result<QList<FiscalDocumentEvent>> events =
        co_await context.client->fiscalDocumentEvents(context.company.id, row.uid);
    if (!events)
        co_return fail(events.error());
    if (!scope)
        co_return Result<void>{};
    // An empty list ends with an info notice, which also keeps EventsDialog's rule that its events
    // are not empty.
    if (events->isEmpty()) {
        co_await m_ui.showNotice(NotesNoticeKind::Info,
                                 QStringLiteral("Nenhum evento fiscal encontrado para esta nota."),
                                 QStringLiteral("Eventos fiscais"));
        co_return Result<void>{};
    }
    std::optional<EventActionRequest> request = co_await m_ui.askEventAction(row, *events);
    // Cancel or a closed page ends the flow before any event action runs.
    if (!request || !scope)
        co_return Result<void>{};
    // handleEventAction takes its own fresh context through m_start.
    co_return co_await handleEventAction(std::move(row), std::move(*request));
}

QCoro::Task<Result<void>> NotesDocumentOperations::handleEventAction(FiscalDocumentRow row,
                                                                     EventActionRequest request) {
    const NotesFlowContext context = m_start();
    const FiscalDocumentEvent event = request.event;
    const AsyncScope& scope = context.page;
    if (request.action == EventAction::print) {
        // Printing needs a positive event id and a PDF; if either is missing the user gets a
        // warning and no request is made.
        if (event.id <= 0 || !event.hasPdf) {
            co_await m_ui.showNotice(
                NotesNoticeKind::Warning,
                QStringLiteral("Este evento ainda nao possui PDF de impressao disponivel."),
                QStringLiteral("Impressao indisponivel"));
            co_return Result<void>{};
        }
        Result<QByteArray> bytes = co_await context.client->fiscalEventPdf(context.company.id, event.id);
        if (!bytes)
            co_return fail(bytes.error());
        if (!scope)
            co_return Result<void>{};
        // The viewer's file is named from the event id, e.g. id 42 gives "evento_42.pdf", and the
        // title is the event's type label.
        co_return co_await openPdfViewer(context, std::move(*bytes),
                                         QStringLiteral("evento_%1.pdf").arg(event.id), event.typeLabel);
    }
    // An event without a positive id falls back to the document's own XML through viewXml, which
    // takes a new context and re-checks row.hasXml.
    if (event.id <= 0)
        co_return co_await viewXml(std::move(row));
    const Result<DocumentXmlPayload> payload =
        co_await context.client->fiscalEventXml(context.company.id, event.id);
    if (!payload)
        co_return fail(payload.error());
    if (!scope)
        co_return Result<void>{};
    // Event XML is always shown without the unauthorized warning, unlike a document's XML in
    // viewXml.
    co_await m_ui.showXmlDocument(payload->filename, payload->xml, false);
    co_return Result<void>{};
}
