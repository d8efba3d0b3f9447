/*
 * Turns QPdfDocument load errors into Portuguese messages and prints a PDF by rendering each
 * selected page to an image and drawing it through a QPainter on the printer. printPdfPages checks
 * the open with pdfOpenFailure and returns the first failure's message, or empty text when every
 * page was printed.
 */
#include "pdf_printing.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace {

// Finer than this only makes the job heavier: a printer's dots are no sharper.
constexpr double kMaxPrintDpi = 300;

}  // namespace

QString pdfOpenFailure(QPdfDocument::Error error) {
    switch (error) {
        case QPdfDocument::Error::None:
            return {};
        case QPdfDocument::Error::FileNotFound:
            return QStringLiteral("arquivo PDF nao encontrado.");
        case QPdfDocument::Error::InvalidFileFormat:
            return QStringLiteral("o arquivo nao e um PDF valido.");
        case QPdfDocument::Error::IncorrectPassword:
            return QStringLiteral("o PDF e protegido por senha.");
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            return QStringLiteral("o PDF usa uma protecao nao suportada.");
        // These two fall out of the switch to the generic message after it.
        case QPdfDocument::Error::Unknown:
        case QPdfDocument::Error::DataNotYetAvailable:
            break;
    }
    return QStringLiteral("o PDF nao pode ser lido.");
}

QString printPdfPages(const QString& path, QPrinter& printer) {
    QPdfDocument document;
    if (const QString failure = pdfOpenFailure(document.load(path)); !failure.isEmpty())
        return failure;
    const int count = document.pageCount();
    int first = 0;
    int last = count - 1;
    // Printer pages count from 1 and document pages from 0; a fromPage of 0 means no range was
    // chosen. E.g. pages 3 to 9 of a 5-page PDF give first 2 and last min(9, 5) - 1 = 4.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        last = std::min(printer.toPage(), count) - 1;
    }
    // Covers an empty PDF and a range that starts past the last page.
    if (count == 0 || first > last)
        return QStringLiteral("nenhuma pagina do PDF no intervalo escolhido.");
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("a impressora nao aceitou o trabalho.");
    const double dpi = std::min<double>(printer.resolution(), kMaxPrintDpi);
    for (int page = first; page <= last; ++page) {
        // The job starts on its first sheet, so only later pages call newPage; each early return
        // ends the painter first.
        if (page > first && !printer.newPage()) {
            painter.end();
            return QStringLiteral("a impressora recusou a pagina %1.").arg(page + 1);
        }
        const QSizeF points = document.pagePointSize(page);
        const QRect area = painter.viewport();
        const QSizeF fitted = points.scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
        // Renders at the capped dpi (a point is 1/72 inch) but never larger than the page's fitted
        // size on paper; e.g. a 612-point-wide page at 300 dpi gives 2550 pixels.
        const QSize pixels = (points * dpi / 72.0).toSize().boundedTo(fitted.toSize());
        const QImage image = document.render(page, pixels);
        if (image.isNull()) {
            painter.end();
            return QStringLiteral("a pagina %1 do PDF nao pode ser desenhada.").arg(page + 1);
        }
        // Centred horizontally in the printable area and kept at its top.
        const QPointF corner(area.x() + (area.width() - fitted.width()) / 2, area.y());
        painter.drawImage(QRectF(corner, fitted), image);
    }
    if (!painter.end())
        return QStringLiteral("a impressora nao concluiu o trabalho.");
    return {};
}
