#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

#include <QCoroTask>

#include "models/account_records.h"
#include "models/fiscal_records.h"
#include "platform/app_error.h"
#include "platform/link_launcher.h"
#include "screens/async_scope.h"
#include "screens/notes_screen/notes_filter.h"

class PradelsoApiClient;

enum class NotesNoticeKind { Success, Info, Warning };

// What a flow of the notes page (an export, a numbering action, a diagnosis...) is handed when
// it starts: the server, what the page showed at that moment, and the few ways back to the
// page. The functions are safe to call after any wait: once the page is gone they do nothing
// (shownCompanyId() gives -1).
struct NotesFlowContext {
    PradelsoApiClient* client = nullptr;
    // The company shown when the flow started; every request of the flow goes to it.
    PradelsoCompany company;
    bool received = false;
    // The list's filter and rows as they were.
    NotesFilter filter;
    QList<FiscalDocumentRow> documents;
    // Holds while the page is open.
    AsyncScope page{nullptr};
    std::function<qint64()> shownCompanyId;
    // The page's status line.
    std::function<void(QString)> setStatus;
    // Queries the list again.
    std::function<QCoro::Task<void>()> reloadList;
    // A row's XML of the flow's company, through the page's cache that every list load empties.
    std::function<QCoro::Task<Result<DocumentXmlPayload>>(FiscalDocumentRow row)> loadXml;
    // The data folder the downloads and the viewer files go under.
    std::function<QString()> dataDirectory;
    // Shows a folder in the file manager.
    FolderOpener openFolder;

    // The page is open and still shows the flow's company.
    bool showsCompany() const { return page && shownCompanyId && shownCompanyId() == company.id; }
    // Writes the file whole into "downloads" of the data folder under a safe name, or its next
    // free name when a file has it (never replacing one); the path written.
    Result<QString> writeDownload(const QByteArray& bytes, const QString& fileName) const;
    // The same for files that belong together (an export and its report), each a file name and
    // its bytes: all written or none, under one free number so that their names still pair
    // (writeNewFiles). The paths written, in order.
    Result<QStringList> writeDownloads(const QList<std::pair<QString, QByteArray>>& files) const;
    // Writes the PDF the viewer opens into "visualizadores" of the data folder; its path.
    Result<QString> writeViewerPdf(const QByteArray& bytes, const QString& fileName) const;
};
