// The single-document operations of the fiscal documents screen: viewing and saving a
// document's XML or DANFE.
#include <QDir>
#include <QPointer>

#include "local_database/local_database.h"
#include "pdf_viewer_files/pdf_viewer_files.h"
#include "platform/whole_file.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/notes_screen/document_actions.h"
#include "screens/notes_screen/download_names.h"
#include "screens/notes_screen/notes_screen_state.h"

namespace {

const QString kPageName = QStringLiteral("visualizador_pdf.html");

}  // namespace

QString NotesScreenState::dataDirectory() const {
    return m_services.dataDirectory ? m_services.dataDirectory() : LocalDatabase::dataDirectoryPath();
}

QString NotesScreenState::companyFolderName() const {
    return DownloadNames::companyFolderName(m_company);
}

QString NotesScreenState::xmlBatchRelativePath(const FiscalDocumentRow& row,
                                               const DocumentXmlPayload& payload) const {
    return DownloadNames::xmlBatchRelativePath(m_company, row, payload, today());
}

bool NotesScreenState::isSingleDocumentAction(DocumentAction action) {
    switch (action) {
        case DocumentAction::viewXml:
        case DocumentAction::viewDanfe:
        case DocumentAction::downloadXml:
        case DocumentAction::downloadDanfe:
        case DocumentAction::events:
        case DocumentAction::invalidate:
        case DocumentAction::confirmInvalidated:
        case DocumentAction::recoverXml:
        case DocumentAction::importExternalXml:
            return true;
        default:
            return false;
    }
}

QCoro::Task<Result<void>> NotesScreenState::runSingleDocumentAction(DocumentAction action,
                                                                    FiscalDocumentRow row) {
    switch (action) {
        case DocumentAction::viewXml:
            co_return co_await viewXml(std::move(row));
        case DocumentAction::viewDanfe:
            co_return co_await viewDanfe(std::move(row));
        case DocumentAction::downloadXml:
            co_return co_await downloadXml(std::move(row));
        case DocumentAction::downloadDanfe:
            co_return co_await downloadDanfe(std::move(row));
        case DocumentAction::events:
            co_return co_await viewEvents(std::move(row));
        case DocumentAction::invalidate:
            co_return co_await invalidateNumber(std::move(row));
        case DocumentAction::confirmInvalidated:
            co_return co_await confirmInvalidated(std::move(row));
        case DocumentAction::recoverXml:
            co_return co_await recoverExternalXml(std::move(row));
        case DocumentAction::importExternalXml:
            co_return co_await importExternalXml(std::move(row));
        default:
            break;
    }
    co_return Result<void>{};
}

QCoro::Task<Result<DocumentXmlPayload>> NotesScreenState::loadDocumentXmlPayload(FiscalDocumentRow row) {
    if (const auto cached = m_xmlCache.constFind(row.uid); cached != m_xmlCache.constEnd()) {
        DocumentXmlPayload payload = *cached;
        co_return payload;
    }
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const quint64 version = m_documentsVersion;
    Result<DocumentXmlPayload> payload = co_await m_client.fiscalDocumentXml(m_company.id, row.uid);
    // An answer that crossed a new list load is not kept: that load emptied the cache.
    if (payload && alive && m_documentsVersion == version)
        m_xmlCache.insert(row.uid, *payload);
    co_return payload;
}

QCoro::Task<Result<void>> NotesScreenState::viewXml(FiscalDocumentRow row) {
    if (!row.hasXml) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Esta nota ainda nao possui XML fiscal completo para visualizacao."),
            QStringLiteral("XML indisponivel"));
        co_return Result<void>{};
    }
    const AsyncScope scope = openScope();
    const Result<DocumentXmlPayload> payload = co_await loadDocumentXmlPayload(row);
    if (!payload)
        co_return fail(payload.error());
    if (!scope)
        co_return Result<void>{};
    co_await m_ui.showXmlDocument(payload->filename, payload->xml, row.protocol.trimmed().isEmpty());
    co_return Result<void>{};
}

QCoro::Task<Result<void>> NotesScreenState::viewDanfe(FiscalDocumentRow row) {
    if (!row.hasDanfe) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Esta nota ainda nao possui DANFE disponivel para visualizacao."),
            QStringLiteral("DANFE indisponivel"));
        co_return Result<void>{};
    }
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    Result<QByteArray> bytes = co_await m_client.fiscalDocumentDanfe(m_company.id, row.uid);
    if (!bytes)
        co_return fail(bytes.error());
    if (!alive)
        co_return Result<void>{};
    const QString fileName = DownloadNames::documentDownloadFilename(row, QStringLiteral("pdf"));
    const QString title = QStringLiteral("DANFE ") + row.seriesNumber;
    co_return co_await openPdfViewer(std::move(*bytes), fileName, title);
}

QCoro::Task<Result<void>> NotesScreenState::openPdfViewer(QByteArray bytes, QString fileName, QString title) {
    const Result<PdfViewer::ViewerFiles> files = PdfViewer::writeViewerFiles(
        dataDirectory(), bytes, fileName, QStringLiteral("arquivo.bin"), kPageName, title);
    if (!files)
        co_return fail(files.error());
    if (!isOpen())
        co_return Result<void>{};
    co_await m_ui.showPdfViewer(title, files->pageUrl, files->pdfPath);
    co_return Result<void>{};
}

QCoro::Task<Result<void>> NotesScreenState::downloadXml(FiscalDocumentRow row) {
    if (!row.hasXml) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Esta nota ainda nao possui XML fiscal completo para baixar."),
            QStringLiteral("XML indisponivel"));
        co_return Result<void>{};
    }
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const Result<DocumentXmlPayload> payload = co_await m_client.fiscalDocumentXml(m_company.id, row.uid);
    if (!payload)
        co_return fail(payload.error());
    if (!alive)
        co_return Result<void>{};
    const QString fallback = DownloadNames::documentDownloadFilename(row, QStringLiteral("xml"));
    const QString name = row.sourceType == QLatin1String("purchase_xml_entry")
                             ? fallback
                             : DownloadNames::safeFilename(payload->filename, fallback);
    const Result<QString> path = writeTextDownload(payload->xml, name);
    if (!path)
        co_return fail(path.error());
    if (scope)
        co_await m_ui.showNotice(NotesNoticeKind::Success, QStringLiteral("Arquivo salvo em:\n%1").arg(*path),
                                 QStringLiteral("XML baixado"));
    co_return Result<void>{};
}

QCoro::Task<Result<void>> NotesScreenState::downloadDanfe(FiscalDocumentRow row) {
    if (!row.hasDanfe) {
        co_await m_ui.showNotice(NotesNoticeKind::Warning,
                                 QStringLiteral("Esta nota ainda nao possui DANFE disponivel para baixar."),
                                 QStringLiteral("DANFE indisponivel"));
        co_return Result<void>{};
    }
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const Result<QByteArray> bytes = co_await m_client.fiscalDocumentDanfe(m_company.id, row.uid);
    if (!bytes)
        co_return fail(bytes.error());
    if (!alive)
        co_return Result<void>{};
    const Result<QString> path =
        writeBytesDownload(*bytes, DownloadNames::documentDownloadFilename(row, QStringLiteral("pdf")));
    if (!path)
        co_return fail(path.error());
    if (scope)
        co_await m_ui.showNotice(NotesNoticeKind::Success, QStringLiteral("Arquivo salvo em:\n%1").arg(*path),
                                 QStringLiteral("DANFE baixada"));
    co_return Result<void>{};
}

Result<QString> NotesScreenState::writeBytesDownload(const QByteArray& bytes, const QString& fileName) const {
    const QString folder = QDir(dataDirectory()).filePath(QStringLiteral("downloads"));
    const QString path =
        QDir::toNativeSeparators(QDir(folder).filePath(DownloadNames::safeFilename(fileName)));
    if (!QDir().mkpath(folder)) {
        return fail(
            AppError::storage(QStringLiteral("Nao foi possivel criar a pasta de downloads."), folder));
    }
    if (Result<void> written =
            writeWholeFile(path, bytes, QStringLiteral("Nao foi possivel gravar o arquivo baixado."));
        !written)
        return fail(written.error());
    return path;
}

Result<QString> NotesScreenState::writeTextDownload(const QString& text, const QString& fileName) const {
    return writeBytesDownload(text.toUtf8(), fileName);
}

QCoro::Task<std::optional<QString>> NotesScreenState::askReasonDialog(QString hint, QString message,
                                                                      int minLength, QString title) {
    co_return co_await m_ui.askReason(std::move(hint), std::move(message), minLength, std::move(title));
}

QCoro::Task<Result<void>> NotesScreenState::finishChange(Result<QString> answer, QString title) {
    if (!answer)
        co_return fail(answer.error());
    if (!isOpen())
        co_return Result<void>{};
    const AsyncScope scope = openScope();
    co_await m_ui.showNotice(NotesNoticeKind::Success, *answer, std::move(title));
    if (scope)
        co_await loadDocuments();
    co_return Result<void>{};
}

QCoro::Task<Result<void>> NotesScreenState::invalidateNumber(FiscalDocumentRow row) {
    if (m_received || !DocumentRules::canInvalidateNumberRow(row)) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral(
                "Somente notas com erro, reservas ou numeracao pendente podem ser inutilizadas por aqui."),
            QStringLiteral("Inutilizacao"));
        co_return Result<void>{};
    }
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const std::optional<QString> reason = co_await askReasonDialog(
        DocumentOperationInputs::reasonHint(DocumentOperationInputs::kInvalidationReasonLength),
        DocumentOperationInputs::documentTitle(row), DocumentOperationInputs::kInvalidationReasonLength,
        QStringLiteral("Justificativa de inutilizacao"));
    if (!reason || !scope)
        co_return Result<void>{};
    Result<QString> answer = co_await m_client.invalidateFiscalDocument(m_company.id, row.uid, *reason);
    if (!alive)
        co_return Result<void>{};
    co_return co_await finishChange(std::move(answer), QStringLiteral("Inutilizacao"));
}

QCoro::Task<Result<void>> NotesScreenState::confirmInvalidated(FiscalDocumentRow row) {
    if (m_received || !DocumentRules::canConfirmInvalidated(row)) {
        co_await m_ui.showNotice(
            NotesNoticeKind::Warning,
            QStringLiteral("Selecione uma numeracao pendente de inutilizacao para confirmar."),
            QStringLiteral("Confirmar inutilizacao"));
        co_return Result<void>{};
    }
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const auto request = co_await m_ui.askConfirmInvalidated(row);
    if (!request || !scope)
        co_return Result<void>{};
    Result<QString> answer = co_await m_client.confirmFiscalDocumentInvalidated(
        m_company.id, row.uid, request->protocol, request->reason);
    if (!alive)
        co_return Result<void>{};
    co_return co_await finishChange(std::move(answer), QStringLiteral("Inutilizacao confirmada"));
}

QCoro::Task<Result<void>> NotesScreenState::recoverExternalXml(FiscalDocumentRow row) {
    if (m_received)
        co_return Result<void>{};
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const std::optional<QString> key = co_await m_ui.askAccessKeyForRecovery(row);
    if (!key || !scope)
        co_return Result<void>{};
    Result<QString> answer = co_await m_client.recoverFiscalDocumentXml(m_company.id, row.uid, *key);
    if (!alive)
        co_return Result<void>{};
    co_return co_await finishChange(std::move(answer), QStringLiteral("XML recuperado"));
}

QCoro::Task<Result<void>> NotesScreenState::importExternalXml(FiscalDocumentRow row) {
    if (m_received)
        co_return Result<void>{};
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const auto request = co_await m_ui.askExternalXml(row);
    if (!request || !scope)
        co_return Result<void>{};
    Result<QString> answer = co_await m_client.importFiscalDocumentExternalXml(m_company.id, row.uid,
                                                                               request->xml, request->reason);
    if (!alive)
        co_return Result<void>{};
    co_return co_await finishChange(std::move(answer), QStringLiteral("XML externo"));
}

QCoro::Task<Result<void>> NotesScreenState::viewEvents(FiscalDocumentRow row) {
    const AsyncScope scope = openScope();
    const Result<QList<FiscalDocumentEvent>> events =
        co_await m_client.fiscalDocumentEvents(m_company.id, row.uid);
    if (!events)
        co_return fail(events.error());
    if (!scope)
        co_return Result<void>{};
    if (events->isEmpty()) {
        co_await m_ui.showNotice(NotesNoticeKind::Info,
                                 QStringLiteral("Nenhum evento fiscal encontrado para esta nota."),
                                 QStringLiteral("Eventos fiscais"));
        co_return Result<void>{};
    }
    std::optional<EventActionRequest> request = co_await m_ui.askEventAction(row, *events);
    if (!request || !scope)
        co_return Result<void>{};
    co_return co_await handleEventAction(std::move(row), std::move(*request));
}

QCoro::Task<Result<void>> NotesScreenState::handleEventAction(FiscalDocumentRow row,
                                                              EventActionRequest request) {
    const FiscalDocumentEvent event = request.event;
    const AsyncScope scope = openScope();
    if (request.action == EventAction::print) {
        if (event.id <= 0 || !event.hasPdf) {
            co_await m_ui.showNotice(
                NotesNoticeKind::Warning,
                QStringLiteral("Este evento ainda nao possui PDF de impressao disponivel."),
                QStringLiteral("Impressao indisponivel"));
            co_return Result<void>{};
        }
        Result<QByteArray> bytes = co_await m_client.fiscalEventPdf(m_company.id, event.id);
        if (!bytes)
            co_return fail(bytes.error());
        if (!scope)
            co_return Result<void>{};
        co_return co_await openPdfViewer(std::move(*bytes), QStringLiteral("evento_%1.pdf").arg(event.id),
                                         event.typeLabel);
    }
    if (event.id <= 0)
        co_return co_await viewXml(std::move(row));
    const Result<DocumentXmlPayload> payload = co_await m_client.fiscalEventXml(m_company.id, event.id);
    if (!payload)
        co_return fail(payload.error());
    if (!scope)
        co_return Result<void>{};
    co_await m_ui.showXmlDocument(payload->filename, payload->xml, false);
    co_return Result<void>{};
}
