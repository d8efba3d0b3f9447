// The legacy page's read-only viewers: the XML dialog and the official DANFE.
#include "screens/legacy_systems_screen/xml/legacy_xml_flow.h"

#include <QPointer>

#include "local_database/local_database.h"
#include "pdf_viewer_files/pdf_viewer_files.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/legacy_systems_screen/legacy_files.h"

// Keeps references to the page and the UI, so both must outlive this flow.
LegacyXmlFlow::LegacyXmlFlow(LegacyCapabilityHost& page, LegacyXmlUi& ui, QObject* parent)
    : QObject(parent), m_page(page), m_ui(ui) {}

// An empty m_viewerDataDirectory falls back to the local database's data directory, so viewer PDFs
// go there unless a directory was set.
QString LegacyXmlFlow::viewerDataDirectory() const {
    return m_viewerDataDirectory.isEmpty() ? LocalDatabase::dataDirectoryPath() : m_viewerDataDirectory;
}

// Resolves to nullopt after showing a warning or the client's error, or silently when the page's
// scope ended during the request; callers simply stop on nullopt.
QCoro::Task<std::optional<DocumentXmlPayload>> LegacyXmlFlow::loadLegacyXml(LegacyNoteRow row) {
    const LegacyCapabilityContext context = m_page.capabilityContext();
    // Copied before the first co_await so the check after the request can tell whether the page's
    // scope ended while it ran.
    const AsyncScope scope = context.scope;
    const std::optional<LegacyAccount> account = context.account;
    if (!account) {
        co_await m_ui.showMessage(LegacyMessageKind::Warning,
                                  QStringLiteral("Configure um usuario antigo antes de consultar o XML."),
                                  QStringLiteral("Modulo antigo"));
        co_return std::nullopt;
    }
    // The account is checked before the XML flag, so a note without XML under a missing account
    // reports the account first.
    if (!row.hasXml) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral("Esta nota do sistema antigo ainda nao possui XML disponivel."),
            QStringLiteral("XML indisponivel"));
        co_return std::nullopt;
    }
    PradelsoApiClient::LegacyLogin login{account->email, account->password};
    Result<DocumentXmlPayload> payload =
        co_await context.client->legacySystemDocumentXml(context.workspaceCompanyId, login, row.id);
    // The scope is checked before the result, so once the page is gone not even an error message
    // is shown.
    if (!scope)
        co_return std::nullopt;
    if (!payload) {
        co_await m_ui.showError(payload.error());
        co_return std::nullopt;
    }
    std::optional<DocumentXmlPayload> result = std::move(*payload);
    co_return result;
}

QCoro::Task<void> LegacyXmlFlow::viewLegacyXml(std::optional<LegacyNoteRow> row) {
    const LegacyCapabilityContext context = m_page.capabilityContext();
    const AsyncScope scope = context.scope;
    // With no row passed in, the row positioned in the page context is used.
    if (!row)
        row = context.positioned;
    if (!row) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral("Selecione uma nota do sistema antigo para visualizar o XML."),
            QStringLiteral("Ver XML"));
        co_return;
    }
    const LegacyNoteRow document = *row;
    std::optional<DocumentXmlPayload> payload = co_await loadLegacyXml(document);
    if (!scope || !payload)
        co_return;
    // The third argument is whether the row's protocol is blank after trimming; the state is owned
    // here and outlives runXmlDialog, as the dialog requires.
    auto dialog = std::make_unique<LegacyXmlView::LegacyXmlViewState>(payload->filename, payload->xml,
                                                                      document.protocol.trimmed().isEmpty());
    co_await m_ui.runXmlDialog(dialog.get());
}

QCoro::Task<void> LegacyXmlFlow::viewLegacyDanfe(std::optional<LegacyNoteRow> row) {
    const LegacyCapabilityContext context = m_page.capabilityContext();
    const AsyncScope scope = context.scope;
    if (!row)
        row = context.positioned;
    if (!row) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral("Selecione uma nota do sistema antigo para visualizar a DANFE."),
            QStringLiteral("Ver DANFE"));
        co_return;
    }
    const LegacyNoteRow document = *row;
    // Unlike viewLegacyXml, the row is resolved before the account check, so a missing selection
    // is reported first here.
    const std::optional<LegacyAccount> account = context.account;
    if (!account) {
        co_await m_ui.showMessage(LegacyMessageKind::Warning,
                                  QStringLiteral("Configure um usuario antigo antes de consultar a DANFE."),
                                  QStringLiteral("Modulo antigo"));
        co_return;
    }
    if (!document.hasXml) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral(
                "Esta nota do sistema antigo ainda nao possui XML autorizado para gerar DANFE oficial."),
            QStringLiteral("DANFE indisponivel"));
        co_return;
    }
    PradelsoApiClient::LegacyLogin login{account->email, account->password};
    Result<QByteArray> bytes =
        co_await context.client->legacySystemDocumentDanfe(context.workspaceCompanyId, login, document.id);
    if (!scope)
        co_return;
    if (!bytes) {
        co_await m_ui.showError(bytes.error());
        co_return;
    }
    // The viewer title and the PDF file name are both derived from the model and series number,
    // the file name also from the access key.
    const QString seriesNumber = document.seriesNumber();
    const QString title = LegacyXmlView::danfeTitle(document.model, seriesNumber);
    const QString fileName = LegacyXmlView::danfeFileName(document.model, document.accessKey, seriesNumber);
    QByteArray pdf = std::move(*bytes);
    co_await openLegacyPdfViewer(std::move(pdf), fileName, title);
}

QCoro::Task<void> LegacyXmlFlow::openLegacyPdfViewer(QByteArray bytes, QString fileName, QString title) {
    // Taken before the PDF is written; it is only checked afterwards.
    const AsyncScope scope = m_page.capabilityContext().scope;
    // Made safe here by the legacy rule (a "/" becomes a blank); the writer's own rule then
    // leaves the name as it is.
    const QString safeName = safeFileName(fileName);
    const Result<QString> pdfPath =
        PdfViewer::writeViewerPdf(viewerDataDirectory(), bytes, safeName, QStringLiteral("arquivo"));
    if (!pdfPath) {
        co_await m_ui.showError(pdfPath.error());
        co_return;
    }
    // The PDF is written even when the scope has ended; only the viewer is skipped then.
    if (!scope)
        co_return;
    co_await m_ui.showPdfViewer(title, *pdfPath);
}
