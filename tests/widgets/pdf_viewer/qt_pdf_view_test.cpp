// The host's PDF views over Qt PDF, loaded from their module as the program loads them, on the
// offscreen platform: pages drawn as wide as the view, the zoom's steps, files that do not
// open, printing a range of pages, and the viewer dialog showing a DANFE.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "pdf_printing.h"
#include "platform/plugins/plugin_registry.h"
#include "plugins/qt_pdf_view.h"
#include "run_task.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"

using namespace std::chrono_literals;

namespace {

// A PDF of pages of the given sizes (points), each with a thick black frame and its number.
QString writePdf(const QString& path, const QList<QSizeF>& pages) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF());
    writer.setPageSize(QPageSize(pages.value(0), QPageSize::Point));
    QPainter painter;
    if (!painter.begin(&writer))
        return {};
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(QPageSize(pages[i], QPageSize::Point));
            writer.newPage();
        }
        const QRectF area(QPointF(0, 0), pages[i]);
        painter.setPen(QPen(Qt::black, 12));
        painter.drawRect(area.adjusted(30, 30, -30, -30));
        QFont font = painter.font();
        font.setPixelSize(60);
        painter.setFont(font);
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("Pagina %1").arg(i + 1));
    }
    painter.end();
    return path;
}

const QSizeF kA4(595, 842);
const QSizeF kA4Landscape(842, 595);

// Dark pixels in an image: what a drawn page shows and a blank one does not.
int inkIn(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 60)
                ++ink;
        }
    }
    return ink;
}

class QtPdfViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1000, 700);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = factory.create(&window);
        ASSERT_NE(view, nullptr) << "the module " OVRIN_PDFVIEW_MODULE " did not load";
        layout->addWidget(view->widget());
        window.show();
    }
    QAbstractScrollArea* area() const { return qobject_cast<QAbstractScrollArea*>(view->widget()); }
    // The page the view shows, once drawn (the view draws on a thread of its own).
    bool drawn() const {
        return waitUntil([&] { return inkIn(area()->viewport()->grab().toImage()) > 2000; }, 10s);
    }

    QTemporaryDir folder;
    QtPdfViewFactory factory{QStringLiteral(OVRIN_PDFVIEW_MODULE)};
    QWidget window;
    std::unique_ptr<PdfView> view;
};

TEST_F(QtPdfViewTest, DrawsThePagesAsWideAsTheViewWithNoSideScrollBar) {
    const QString pdf = writePdf(folder.filePath("tres.pdf"), {kA4, kA4, kA4});
    ASSERT_EQ(view->open(pdf), "");
    ASSERT_TRUE(drawn());
    EXPECT_TRUE(view->fitsWidth());
    EXPECT_FALSE(area()->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area()->verticalScrollBar()->isVisible());
    // Wider than its printed size: the page fills the width less the margins.
    const double printedWidth = kA4.width() * window.logicalDpiX() / 72.0;
    EXPECT_NEAR(view->zoomPercent(), (area()->viewport()->width() - 24) / printedWidth * 100, 1);
}

TEST_F(QtPdfViewTest, ZoomGoesByStepsAndBackToTheWidth) {
    ASSERT_EQ(view->open(writePdf(folder.filePath("um.pdf"), {kA4Landscape})), "");
    int changes = 0;
    view->setZoomChangedHandler([&] { ++changes; });
    const int fitted = view->zoomPercent();
    view->zoomIn();
    EXPECT_FALSE(view->fitsWidth());
    const int in = view->zoomPercent();
    EXPECT_GT(in, fitted);
    view->zoomOut();
    EXPECT_LT(view->zoomPercent(), in);
    view->zoomOut();
    view->zoomOut();
    for (int i = 0; i < 20; ++i)
        view->zoomOut();
    EXPECT_EQ(view->zoomPercent(), 25);  // the smallest step
    for (int i = 0; i < 30; ++i)
        view->zoomIn();
    EXPECT_EQ(view->zoomPercent(), 400);  // the largest
    view->fitToWidth();
    EXPECT_TRUE(view->fitsWidth());
    EXPECT_EQ(view->zoomPercent(), fitted);
    EXPECT_GE(changes, 4);

    // Ctrl with the wheel zooms; the wheel alone scrolls.
    const QPoint middle = area()->viewport()->rect().center();
    QWheelEvent up(middle, area()->viewport()->mapToGlobal(middle), {}, QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area()->viewport(), &up);
    EXPECT_GT(view->zoomPercent(), fitted);
}

// The first row of the view that is mostly ink: the top edge of a page's frame.
int firstInkRow(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        int ink = 0;
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 60 ? 1 : 0;
        if (ink > image.width() / 2)
            return y;
    }
    return -1;
}

// Fitting kept the middle of the view where it was: a DANFE zoomed in, then fitted, lost its
// first lines above the view.
TEST_F(QtPdfViewTest, FitShowsThePageInTheMiddleFromItsTop) {
    ASSERT_EQ(view->open(writePdf(folder.filePath("tres.pdf"), {kA4, kA4, kA4})), "");
    QScrollBar* bar = area()->verticalScrollBar();
    const struct {
        const char* where;
        double middle;  // of the whole height, before fitting
        bool first;
    } cases[] = {{"page 1", 1.0 / 6, true}, {"page 2", 3.0 / 6, false}, {"page 3", 5.0 / 6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        view->zoomIn();
        view->zoomIn();
        view->zoomIn();
        ASSERT_FALSE(view->fitsWidth());
        bar->setValue(qRound(c.middle * (bar->maximum() + bar->pageStep()) - bar->pageStep() / 2.0));
        view->fitToWidth();
        ASSERT_TRUE(view->fitsWidth());
        if (c.first) {
            EXPECT_EQ(bar->value(), 0);
        } else {
            EXPECT_GT(bar->value(), 0);
        }
        // The frame's top edge (its ink from 24 points below the page's top) shows under the
        // margin or the gap above the page (12 or 10 pixels).
        int row = -1;
        waitUntil([&] { return (row = firstInkRow(area()->viewport()->grab().toImage())) >= 0; }, 10s);
        const double scale = (area()->viewport()->width() - 24) / kA4.width();
        EXPECT_NEAR(row, 24 * scale + 11, 6);
        const QImage top = area()->viewport()->grab().toImage();
        // The ground beside the page, in its margin, is the ground above it.
        EXPECT_EQ(top.pixelColor(top.width() / 2, 2), top.pixelColor(2, top.height() / 2));
    }
}

TEST_F(QtPdfViewTest, AFileThatDoesNotOpenSaysWhy) {
    QFile broken(folder.filePath("quebrado.pdf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("%PDF-\x01\x02 lixo");
    broken.close();
    const std::pair<QString, QString> cases[] = {
        {folder.filePath("nenhum.pdf"), "arquivo PDF nao encontrado."},
        {broken.fileName(), "o arquivo nao e um PDF valido."},
    };
    for (const auto& [path, why] : cases)
        EXPECT_EQ(view->open(path), why) << path.toStdString();
}

TEST(PdfPrintingTest, PrintsTheChosenPagesEachWithItsContent) {
    QTemporaryDir folder;
    const QString pdf = writePdf(folder.filePath("tres.pdf"), {kA4, kA4Landscape, kA4});
    struct Case {
        int from;
        int to;
        int pages;  // 0: refused
    };
    const Case cases[] = {{0, 0, 3}, {2, 3, 2}, {3, 9, 1}, {5, 9, 0}};
    for (const Case& c : cases) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString out = folder.filePath(QStringLiteral("impresso-%1-%2.pdf").arg(c.from).arg(c.to));
        printer.setOutputFileName(out);
        if (c.from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(c.from, c.to);
        }
        const QString failure = printPdfPages(pdf, printer);
        if (c.pages == 0) {
            EXPECT_EQ(failure, "nenhuma pagina do PDF no intervalo escolhido.");
            continue;
        }
        ASSERT_EQ(failure, "") << c.from;
        QPdfDocument printed;
        ASSERT_EQ(printed.load(out), QPdfDocument::Error::None);
        ASSERT_EQ(printed.pageCount(), c.pages) << c.from;
        for (int page = 0; page < printed.pageCount(); ++page)
            EXPECT_GT(inkIn(printed.render(page, QSize(300, 424))), 500)
                << "page " << page << " came out blank";
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath("nada.pdf"));
    EXPECT_EQ(printPdfPages(folder.filePath("nenhum.pdf"), printer), "arquivo PDF nao encontrado.");
}

TEST(QtPdfViewerDialogTest, ShowsAServedDanfeUnderItsHeader) {
    PlatformPlugins::setPdfViewFactory(
        std::make_shared<QtPdfViewFactory>(QStringLiteral(OVRIN_PDFVIEW_MODULE)));
    {
        PdfViewerDialog dialog(QStringLiteral("DANFE oficial NF-e 1/3303"),
                               QStringLiteral(OVRIN_TEST_FIXTURES "/POST/legacy-systems/documents/danfe.pdf"),
                               PdfViewerDialog::legacyDanfeLook());
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return !dialog.isLoading(); }));
        ASSERT_EQ(dialog.errorText(), "");
        QWidget* pages = dialog.pdfView()->widget();
        EXPECT_TRUE(pages->isVisible());
        // The only scroll bars are the view's own, below the header.
        int scrolling = 0;
        for (QAbstractScrollArea* area : dialog.findChildren<QAbstractScrollArea*>())
            scrolling += area->isVisible() ? 1 : 0;
        EXPECT_EQ(scrolling, 1);
        EXPECT_EQ(dialog.headerBar()->geometry().bottom() + 1, pages->geometry().top());
        EXPECT_TRUE(waitUntil([&] { return inkIn(pages->grab().toImage()) > 2000; }, 10s));
    }
    PlatformPlugins::reset();
}

}  // namespace
