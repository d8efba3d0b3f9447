#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include <QCoroTask>

#include "models/fiscal_records.h"
#include "screens/legacy_systems_screen/legacy_capability_context.h"
#include "screens/legacy_systems_screen/xml/legacy_xml_download.h"
#include "screens/legacy_systems_screen/xml/legacy_xml_view.h"

// What the XML viewers and downloads ask of the widgets, besides the messages and progress.
class LegacyXmlUi : public LegacyFlowUi {
public:
    // A question with "Cancelar" (focused) and the confirming action; true only for the latter.
    virtual QCoro::Task<bool> confirm(QString message, QString title, QString confirmLabel) = 0;
    // Shows the XML dialog over `dialog` until it closes.
    virtual QCoro::Task<void> runXmlDialog(LegacyXmlView::LegacyXmlViewState* dialog) = 0;
    // The PDF viewer over the file at `pdfPath`; returns when it closes.
    virtual QCoro::Task<void> showPdfViewer(QString title, QString pdfPath) = 0;
    // "Baixar XMLs do sistema antigo": the edited options, none when cancelled.
    virtual QCoro::Task<std::optional<LegacyDownloadOptions>> runDownloadOptionsDialog(
        LegacyDownloadOptions options, QString automaticFolder) = 0;
    // The folder picker ("Selecionar pasta"); none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickDownloadFolder() = 0;
};

// The legacy page's XML and DANFE viewers and its XML downloads. UI thread; the page owns it,
// and each flow takes the page as it stands when it starts.
class LegacyXmlFlow : public QObject {
    Q_OBJECT
public:
    LegacyXmlFlow(LegacyCapabilityHost& page, LegacyXmlUi& ui, QObject* parent = nullptr);

    // --- Viewers (legacy_viewers_state.cpp) ------------------------------------------------
    // "Ver XML" of the given row, else of the positioned one.
    QCoro::Task<void> viewLegacyXml(std::optional<LegacyNoteRow> row = std::nullopt);
    // Checks the row and login, fetches the XML; failures are shown and give none.
    QCoro::Task<std::optional<DocumentXmlPayload>> loadLegacyXml(LegacyNoteRow row);
    // "Ver DANFE" of the given row, else of the positioned one.
    QCoro::Task<void> viewLegacyDanfe(std::optional<LegacyNoteRow> row = std::nullopt);
    // Writes the PDF and its page into "visualizadores" and shows them.
    QCoro::Task<void> openLegacyPdfViewer(QByteArray bytes, QString fileName, QString title);
    // The data folder the viewer files go to; LocalDatabase::dataDirectoryPath() unless set.
    void setViewerDataDirectory(QString folder) { m_viewerDataDirectory = std::move(folder); }
    QString viewerDataDirectory() const;

    // --- XML download (legacy_xml_download_flow.cpp) ---------------------------------------
    // "Baixar XMLs" (no documents: the marked rows, else the filter's) and the row menu's
    // "Baixar XML" (that row).
    QCoro::Task<void> openDownloadDialog(std::optional<QList<LegacyNoteRow>> documents = std::nullopt);
    // The server ZIP saved or unpacked under `folder`, with the per-document fallback.
    QCoro::Task<void> downloadLegacyXmls(LegacyAccount account, QList<LegacyNoteRow> documents,
                                         QString folder, bool structured, bool asZip);
    // One request per document; the folder or ZIP written. Files written before a failure stay.
    QCoro::Task<Result<QString>> downloadLegacyXmlsIndividually(LegacyAccount account, QString folder,
                                                                QList<LegacyNoteRow> documents,
                                                                bool structured, bool asZip,
                                                                LegacyProgressReport report);

private:
    // The server ZIP run, as steps that each end on the first failure.
    struct XmlDownloadRun;
    XmlDownloadRun prepareXmlDownload(LegacyAccount account, QList<LegacyNoteRow> documents, QString folder,
                                      bool structured, bool asZip) const;
    // The server's ZIP saved or unpacked under the progress dialog: the path written.
    QCoro::Task<Result<QString>> downloadServerZipInDialog(XmlDownloadRun run);
    QCoro::Task<Result<QString>> fetchServerZip(XmlDownloadRun run, LegacyProgressReport report);
    // One request per document under the progress dialog: the folder or ZIP written.
    QCoro::Task<Result<QString>> downloadIndividuallyInDialog(XmlDownloadRun run);

    LegacyCapabilityHost& m_page;
    LegacyXmlUi& m_ui;
    QString m_viewerDataDirectory;
};
