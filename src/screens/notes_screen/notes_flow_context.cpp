/*
 * Writes a flow's output files under the data folder: downloads go into its "downloads" subfolder
 * through writeNewFiles, and viewer PDFs go through PdfViewer. The data folder is the context's
 * dataDirectory function when one is set, otherwise the local database's default path.
 * writeDownload is the one-file case of writeDownloads.
 */
#include "screens/notes_screen/notes_flow_context.h"

#include <QDir>

#include "local_database/local_database.h"
#include "pdf_viewer_files/pdf_viewer_files.h"
#include "platform/whole_file.h"
#include "platform/windows_file_names.h"

namespace {

QString dataFolder(const NotesFlowContext& context) {
    return context.dataDirectory ? context.dataDirectory() : LocalDatabase::dataDirectoryPath();
}

}  // namespace

// The file is sent as a one-entry list; on success that list holds exactly one path, so first() is
// it.
Result<QString> NotesFlowContext::writeDownload(const QByteArray& bytes, const QString& fileName) const {
    const Result<QStringList> written = writeDownloads({{fileName, bytes}});
    if (!written)
        return fail(written.error());
    return written->first();
}

Result<QStringList> NotesFlowContext::writeDownloads(
    const QList<std::pair<QString, QByteArray>>& files) const {
    const QString data = dataFolder(*this);
    const QString folder = QDir(data).filePath(QStringLiteral("downloads"));
    // mkpath also succeeds when the folder already exists; on failure the error carries the folder
    // path.
    if (!QDir().mkpath(folder)) {
        return fail(
            AppError::storage(QStringLiteral("Nao foi possivel criar a pasta de downloads."), folder));
    }
    QList<NewFile> named;
    // Each name goes through safeFilename before it is joined to the folder.
    for (const auto& [fileName, bytes] : files) {
        named.append({QDir(folder).filePath(safeFilename(fileName)), bytes,
                      QStringLiteral("Nao foi possivel gravar o arquivo baixado.")});
    }
    Result<QStringList> written = writeNewFiles(named);
    if (!written)
        return fail(written.error());
    // Paths are turned into native separators before they are returned, for instance backslashes
    // on Windows.
    for (QString& path : *written)
        path = QDir::toNativeSeparators(path);
    return written;
}

Result<QString> NotesFlowContext::writeViewerPdf(const QByteArray& bytes, const QString& fileName) const {
    return PdfViewer::writeViewerPdf(dataFolder(*this), bytes, fileName, QStringLiteral("arquivo.bin"));
}
