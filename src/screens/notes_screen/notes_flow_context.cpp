#include "screens/notes_screen/notes_flow_context.h"

#include <QDir>

#include "local_database/local_database.h"
#include "platform/whole_file.h"
#include "platform/windows_file_names.h"

namespace {

QString dataFolder(const NotesFlowContext& context) {
    return context.dataDirectory ? context.dataDirectory() : LocalDatabase::dataDirectoryPath();
}

}  // namespace

Result<QString> NotesFlowContext::writeDownload(const QByteArray& bytes, const QString& fileName) const {
    const QString data = dataFolder(*this);
    const QString folder = QDir(data).filePath(QStringLiteral("downloads"));
    if (!QDir().mkpath(folder)) {
        return fail(
            AppError::storage(QStringLiteral("Nao foi possivel criar a pasta de downloads."), folder));
    }
    const Result<QString> written =
        writeNewFile(QDir(folder).filePath(safeFilename(fileName)), bytes,
                     QStringLiteral("Nao foi possivel gravar o arquivo baixado."));
    if (!written)
        return fail(written.error());
    return QDir::toNativeSeparators(*written);
}

Result<QString> NotesFlowContext::writeViewerPdf(const QByteArray& bytes, const QString& fileName) const {
    return PdfViewer::writeViewerPdf(dataFolder(*this), bytes, fileName, QStringLiteral("arquivo.bin"));
}
