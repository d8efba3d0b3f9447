/*
 * Places the copy of a PDF that the viewer opens: it makes the viewer folder under the data
 * folder, writes the bytes there under a sanitised name and returns the absolute path, passing any
 * failure on as a Storage error.
 */
#include "pdf_viewer_files/pdf_viewer_files.h"

#include <QDir>

#include "platform/whole_file.h"
#include "platform/windows_file_names.h"

namespace PdfViewer {

Result<QString> writeViewerPdf(const QString& dataDirectory, const QByteArray& bytes, const QString& filename,
                               const QString& fallbackName) {
    const QString folder = QDir(dataDirectory).absoluteFilePath(QString::fromLatin1(kFolderName));
    if (!QDir().mkpath(folder)) {
        return fail(
            AppError::storage(QStringLiteral("Nao foi possivel criar a pasta do visualizador."), folder));
    }
    // A copy already at this name is written over; this differs from the free-path calls
    // elsewhere, which number a taken name instead.
    const QString path = QDir(folder).absoluteFilePath(safeFilename(filename, fallbackName));
    if (auto written =
            writeWholeFile(path, bytes, QStringLiteral("Nao foi possivel gravar o arquivo do visualizador."));
        !written)
        return fail(written.error());
    return path;
}

}  // namespace PdfViewer
