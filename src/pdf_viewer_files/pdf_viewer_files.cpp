#include "pdf_viewer_files/pdf_viewer_files.h"

#include <QDir>
#include <QFileInfo>

#include "platform/whole_file.h"
#include "platform/windows_file_names.h"

namespace PdfViewer {

QString escapeHtml(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '&':
                escaped += QStringLiteral("&amp;");
                break;
            case '<':
                escaped += QStringLiteral("&lt;");
                break;
            case '>':
                escaped += QStringLiteral("&gt;");
                break;
            case '"':
                escaped += QStringLiteral("&quot;");
                break;
            case '\'':
                escaped += QStringLiteral("&#39;");
                break;
            case '/':
                escaped += QStringLiteral("&#47;");
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

QString viewerPage(const QString& title, const QUrl& pdfUrl, const PageLook& look) {
    const QString safeTitle = escapeHtml(title);
    const QString source = escapeHtml(pdfUrl.toString(QUrl::FullyEncoded));
    const QString height = QString::number(look.headerHeight);
    const QString body = look.bodyBackground
                             ? QStringLiteral(" background: %1;").arg(QLatin1String(look.bodyBackground))
                             : QString();
    // A body with a colour of its own gives the frame a white ground for the PDF.
    const QString frameGround = look.bodyBackground ? QStringLiteral(" background: #fff;") : QString();
    return QStringLiteral(
               "<!doctype html>\n"
               "<html lang=\"pt-BR\">\n"
               "<head>\n"
               "<meta charset=\"utf-8\">\n"
               "<title>%1</title>\n"
               "<style>\n"
               "html, body { margin: 0; width: 100%; height: 100%; font-family: Arial, sans-serif;%3 }\n"
               "header { height: %4px; display: flex; align-items: center; padding: 0 12px; background: "
               "%5; color: %6; font-size: %7px; }\n"
               "iframe { width: 100%; height: calc(100% - %4px); border: 0;%8 }\n"
               "</style>\n"
               "</head>\n"
               "<body>\n"
               "<header>%1</header>\n"
               "<iframe src=\"%2\"></iframe>\n"
               "</body>\n"
               "</html>\n")
        .arg(safeTitle, source, body, height, QLatin1String(look.headerBackground),
             QLatin1String(look.headerText), QString::number(look.headerFontSize), frameGround);
}

Result<ViewerFiles> writeViewerFiles(const QString& dataDirectory, const QByteArray& bytes,
                                     const QString& filename, const QString& fallbackName,
                                     const QString& pageName, const QString& title, const PageLook& look) {
    const QString folder = QDir(dataDirectory).absoluteFilePath(QString::fromLatin1(kFolderName));
    if (!QDir().mkpath(folder)) {
        return fail(
            AppError::storage(QStringLiteral("Nao foi possivel criar a pasta do visualizador."), folder));
    }
    ViewerFiles files;
    files.pdfPath = QDir(folder).absoluteFilePath(safeFilename(filename, fallbackName));
    files.pagePath = QDir(folder).absoluteFilePath(pageName);
    const QString failure = QStringLiteral("Nao foi possivel gravar o arquivo do visualizador.");
    if (auto written = writeWholeFile(files.pdfPath, bytes, failure); !written)
        return fail(written.error());
    const QString page = viewerPage(title, QUrl::fromLocalFile(files.pdfPath), look);
    if (auto written = writeWholeFile(files.pagePath, page.toUtf8(), failure); !written)
        return fail(written.error());
    return files;
}

}  // namespace PdfViewer
