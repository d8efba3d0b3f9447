/*
 * Shows a PDF in a QPdfView as continuous pages fitted to the view's width, with stepped zoom and
 * printing. open loads the document that the view then shows. zoomIn, zoomOut and fitToWidth all
 * go through keepingPlace, which holds the point at the middle of the view in place and then calls
 * the zoom-changed handler. The viewport's event filter turns Ctrl with the wheel into zoom steps
 * and reports resizes while fitting width, since the zoom percent then follows the width. print
 * asks for a printer in a dialog, prints on a separate thread and answers the done callback on the
 * view's thread.
 */
#include "platform/plugins/pdf_view.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <iterator>

#include "pdf_printing.h"

namespace {

// The zoom factors that zoomIn and zoomOut step through, in increasing order: both the find_if and
// the keep-the-last-smaller loop depend on that order.
constexpr double kZoomSteps[] = {0.25, 0.33, 0.5,  0.67, 0.75, 0.9, 1.0, 1.1,
                                 1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0};
// Pixels around the pages; zoomPercent and showFromItsTop subtract it twice from the viewport
// width, once for each side.
constexpr int kMargin = 12;
// Pixels between pages; showFromItsTop adds it after each page's height.
constexpr int kPageSpacing = 10;

class QtPdfView : public PdfView, public QObject {
public:
    explicit QtPdfView(QWidget* parent) : m_view(new QPdfView(parent)) {
        m_view->setPageMode(QPdfView::PageMode::MultiPage);
        m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        m_view->setDocumentMargins(QMargins(kMargin, kMargin, kMargin, kMargin));
        m_view->setPageSpacing(kPageSpacing);
        m_view->setFrameShape(QFrame::NoFrame);
        // Wheel and resize events reach the viewport, not the view, so the filter is installed
        // there.
        m_view->viewport()->installEventFilter(this);
    }
    // The parent also owns the view; if it already deleted it, the QPointer is null and this
    // delete does nothing.
    ~QtPdfView() override { delete m_view.data(); }

    QWidget* widget() override { return m_view; }

    QString open(const QString& path) override {
        if (!m_view)
            return QStringLiteral("o visualizador foi fechado.");
        m_path = path;
        const QString failure = pdfOpenFailure(m_document.load(path));
        if (!failure.isEmpty())
            return failure;
        if (m_document.pageCount() == 0)
            return QStringLiteral("o PDF nao tem paginas.");
        // The view gets the document only once it has loaded with at least one page; an empty
        // result means success.
        m_view->setDocument(&m_document);
        return {};
    }

    void setGround(const QString& colour) override {
        if (!m_view)
            return;
        // The view paints around its pages with the palette's Dark role.
        QPalette palette = m_view->palette();
        palette.setColor(QPalette::Dark, QColor(colour));
        m_view->setPalette(palette);
    }

    void zoomIn() override {
        // The 0.005 margin keeps the step that the rounded percent already equals from being
        // chosen again, e.g. at 100% (1.0) the next is 1.1; past 4.0 the zoom stays at 4.0.
        const double now = zoomPercent() / 100.0;
        const auto* next = std::find_if(std::begin(kZoomSteps), std::end(kZoomSteps),
                                        [now](double step) { return step > now + 0.005; });
        zoomTo(next == std::end(kZoomSteps) ? kZoomSteps[std::size(kZoomSteps) - 1] : *next);
    }
    void zoomOut() override {
        const double now = zoomPercent() / 100.0;
        // The last step below now less 0.005: at 1.0 that is 0.9; at 0.25 or less nothing is below
        // and 0.25 stays.
        double below = kZoomSteps[0];
        for (const double step : kZoomSteps) {
            if (step < now - 0.005)
                below = step;
        }
        zoomTo(below);
    }
    void fitToWidth() override {
        // The place is kept through the switch to fit-to-width, then the page at the middle is
        // moved to its top.
        keepingPlace([this] { m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth); });
        showFromItsTop();
    }
    bool fitsWidth() const override { return m_view && m_view->zoomMode() == QPdfView::ZoomMode::FitToWidth; }

    int zoomPercent() const override {
        if (!m_view)
            return 100;
        // zoomFactor holds the zoom only in custom mode; at fit-to-width the percent is worked out
        // from the widths.
        if (!fitsWidth())
            return qRound(m_view->zoomFactor() * 100);
        // The first page's width at a zoom of 1, as the view lays it out.
        const QSizeF points = m_document.pageCount() > 0 ? m_document.pagePointSize(0) : QSizeF();
        // Points are 1/72 inch, so times logical dots per inch over 72 gives pixels at zoom 1.
        const double natural = points.width() * screenResolution();
        // No page or a zero width gives 100 instead of a division by zero.
        if (natural <= 0)
            return 100;
        // E.g. an A4 page 595 points wide at 96 dpi is about 793 pixels; a viewport 817 wide less
        // 24 of margins gives 793, so 100%.
        return qRound((m_view->viewport()->width() - 2 * kMargin) / natural * 100);
    }
    void setZoomChangedHandler(std::function<void()> handler) override { m_zoomChanged = std::move(handler); }

    void print(QWidget* parent, const QString& documentName, std::function<void(QString)> done) override {
        if (!m_view)
            return;
        // Shared so the dialog, the finished handler and the printing thread all keep the printer
        // alive until the last is done.
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(documentName);
        const QSizeF first = m_document.pageCount() > 0 ? m_document.pagePointSize(0) : QSizeF();
        // A page wider than tall prints landscape; with no pages the empty size compares as not
        // wider, so portrait.
        printer->setPageOrientation(first.width() > first.height() ? QPageLayout::Landscape
                                                                   : QPageLayout::Portrait);
        auto* dialog = new QPrintDialog(printer.get(), parent);
        dialog->setWindowTitle(QStringLiteral("Imprimir"));
        // The max keeps the range valid, 1 to 1, for a document without pages.
        dialog->setMinMax(1, std::max(1, m_document.pageCount()));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The path is copied now, so the printing thread reads this copy rather than the member.
        const QString path = m_path;
        // With m_view as context, this connection is dropped if the view goes first. A cancelled
        // dialog answers done with an empty text.
        QObject::connect(dialog, &QDialog::finished, m_view, [this, printer, path, done](int result) {
            if (result != QDialog::Accepted) {
                done({});
                return;
            }
            // The thread writes the failure text and the finished handler reads it; finished comes
            // after the thread's function has returned.
            auto failure = std::make_shared<QString>();
            QThread* thread =
                QThread::create([printer, path, failure] { *failure = printPdfPages(path, *printer); });
            // finished is emitted on the printing thread, so this handler runs queued on m_view's
            // thread; an empty text means the print succeeded.
            QObject::connect(thread, &QThread::finished, m_view, [done, failure] { done(*failure); });
            QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
            thread->start();
        });
        // open returns at once; the answer comes through finished, and the dialog deletes itself
        // on close.
        dialog->open();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // One zoom step per event, whatever the delta's size; returning true keeps the view
            // from scrolling as well.
            if (wheel->modifiers() & Qt::ControlModifier) {
                if (wheel->angleDelta().y() > 0)
                    zoomIn();
                else if (wheel->angleDelta().y() < 0)
                    zoomOut();
                return true;
            }
        } else if (event->type() == QEvent::Resize && fitsWidth() && m_zoomChanged) {
            m_zoomChanged();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static double screenResolution() {
        QScreen* screen = QGuiApplication::primaryScreen();
        // Pixels per point, with 96 dpi assumed when there is no screen.
        return screen ? screen->logicalDotsPerInch() / 72.0 : 96.0 / 72.0;
    }

    // The page at the middle of the view is shown from its top: kept at its middle, a page
    // taller than the view lost its first lines. The pages' places are the view's own layout
    // of pages as wide as the view (each page's size at the screen's resolution, rounded,
    // then scaled to that width).
    void showFromItsTop() {
        if (!m_view || !fitsWidth())
            return;
        const double resolution = screenResolution();
        const int width = m_view->viewport()->width() - 2 * kMargin;
        QScrollBar* bar = m_view->verticalScrollBar();
        const int middle = bar->value() + bar->pageStep() / 2;
        int top = kMargin;
        int shown = kMargin;
        // Adds each page's laid-out height until passing middle, so shown ends at the top of the
        // page that holds it. E.g. A4 at 793 wide is 1123 high: page 2 starts at 12+1123+10=1145,
        // and with middle 1500 the bar goes to 1135.
        for (int page = 0; page < m_document.pageCount() && top <= middle; ++page) {
            shown = top;
            const QSize natural = (m_document.pagePointSize(page) * resolution).toSize();
            // A page of zero width adds nothing to the running top.
            if (natural.width() > 0)
                top += qRound(natural.height() * double(width) / natural.width()) + kPageSpacing;
        }
        // The first page with the margin above it, another with the gap above it.
        bar->setValue(shown == kMargin ? 0 : shown - kPageSpacing);
    }

    void zoomTo(double factor) {
        keepingPlace([this, factor] {
            m_view->setZoomMode(QPdfView::ZoomMode::Custom);
            m_view->setZoomFactor(factor);
        });
    }

    // The point of the pages at the middle of the view stays there through a change of zoom.
    template <typename Change>
    void keepingPlace(Change change) {
        if (!m_view)
            return;
        QScrollBar* bar = m_view->verticalScrollBar();
        // maximum plus pageStep is the whole scrollable height.
        const double height = bar->maximum() + bar->pageStep();
        // The middle as a fraction of that height: value 400 and step 600 of 2000 give 0.35; if
        // the height doubles to 4000, the new value is 0.35·4000−300=1100.
        const double middle = height > 0 ? (bar->value() + bar->pageStep() / 2.0) / height : 0;
        change();
        const double newHeight = bar->maximum() + bar->pageStep();
        bar->setValue(qRound(middle * newHeight - bar->pageStep() / 2.0));
        // Each zoom change through here is reported after the place is restored.
        if (m_zoomChanged)
            m_zoomChanged();
    }

    QPdfDocument m_document;    // outlives the view, which shows it
    QPointer<QPdfView> m_view;  // the parent may delete it first
    QString m_path;
    std::function<void()> m_zoomChanged;
};

}  // namespace

// The module's one entry: a new view the caller owns.
extern "C" Q_DECL_EXPORT PdfView* ovrin_create_pdf_view(QWidget* parent) {
    // The view has no QObject parent, so the caller's delete is its only end.
    return new QtPdfView(parent);
}
