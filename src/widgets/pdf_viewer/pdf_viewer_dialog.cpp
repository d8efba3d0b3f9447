/*
 * A modal dialog that shows a PDF through a viewer from the platform plugins. Its header has zoom,
 * fit-width and print controls. When the PDF cannot be shown, it falls back to read-only text
 * holding the file path and the failure detail. The constructor builds a stack of three pages
 * (loading, view and error) and defers initialize to the event loop. initialize asks the factory
 * for a viewer and opens the file, then switches either to the view page or, through fail, to the
 * error page. showPdfViewerOver creates the dialog, awaits it and schedules its deletion.
 */
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/owned_flow.h"
#include "platform/plugins/plugin_registry.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"
#include "widgets/dialog_fit/dialog_fit.h"
#include "widgets/tool_tips/plain_tool_tip.h"

namespace {

#ifdef Q_OS_WIN
// This message is used only when the look's failureLead is empty.
const QString kFailure = QStringLiteral(
    "Nao foi possivel abrir o visualizador interno. Verifique se o WebView2 Runtime esta instalado no "
    "Windows.");
#else
const QString kFailure = QStringLiteral(
    "Nao foi possivel abrir o visualizador interno. Verifique se o Qt PDF esta instalado neste computador.");
#endif

// Around the pages when the look's page has no ground of its own: a document viewer's grey.
const char* const kDefaultGround = "#525659";

// These values are stack indexes, so they must match the constructor's addWidget order: loading 0,
// view 1, error 2.
enum Page { LoadingPage, ViewPage, ErrorPage };

// A label that elides its text on one line at whatever width it gets. The text is shown as
// it is: a title holds server texts ("<i>9/99</i>" is a series and number, not italics).
class ElidedLabel : public QLabel {
public:
    // The minimum width of 40 lets the layout shrink the title, so it is elided instead of
    // widening the dialog.
    ElidedLabel(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text)) {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(40);
        setToolTip(plainToolTip(m_full));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Elides again from the full text on every resize, so growing the label brings back
        // characters that an earlier narrower width dropped.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// The viewer's content: the size the viewer asks for, and much less when the screen is small.
class ViewerStack : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;
    // The 320x180 minimum leaves DialogFit room to shrink the content well below the 1060x720 hint
    // on small screens.
    QSize sizeHint() const override { return {1060, 720}; }
    QSize minimumSizeHint() const override { return {320, 180}; }
};

// A borderless icon-font button. The header's style sheet supplies its colours and hover states.
QToolButton* headerButton(MaterialIcon icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(MaterialIcons::glyph(icon));
    button->setFont(MaterialIcons::font(20));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

PdfViewerDialog::Look PdfViewerDialog::legacyDanfeLook() {
    Look look;
    look.icon = MaterialIcon::PictureAsPdf;  // picture_as_pdf
    look.failureLead = QStringLiteral("Nao foi possivel abrir o PDF da DANFE no visualizador interno.");
    // Trace for an area of 1366x768: the width is clamp(1246, 760, 1180) = 1180 and the height is
    // clamp(618, 520, 780) = 618.
    look.sizeFor = [](QSize area) {
        return QSize(std::clamp(area.width() - 120, 760, 1180), std::clamp(area.height() - 150, 520, 780));
    };
    look.page = PdfViewer::kLegacyPageLook;
    return look;
}

PdfViewerDialog::PdfViewerDialog(QString title, QString pdfPath, QWidget* parent)
    : PdfViewerDialog(std::move(title), std::move(pdfPath), Look{}, parent) {}

PdfViewerDialog::PdfViewerDialog(QString title, QString pdfPath, Look look, QWidget* parent)
    : QDialog(parent), m_titleText(std::move(title)), m_pdfPath(std::move(pdfPath)), m_look(std::move(look)) {
    setModal(true);
    setWindowTitle(m_titleText);

    // A glyph of the icon font, not an emoji: a system without a colour emoji font drew a box.
    m_icon = new QLabel(MaterialIcons::glyph(m_look.icon), this);
    m_icon->setObjectName(QStringLiteral("pdfViewerIcon"));
    m_icon->setFont(MaterialIcons::font(20));
    m_title = new ElidedLabel(m_titleText, this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(m_icon);
    titleRow->addSpacing(10);
    titleRow->addWidget(m_title, 1);

    m_stack = new ViewerStack(this);
    auto* loadingPage = new QWidget(m_stack);
    auto* spinner = new QProgressBar(loadingPage);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(loadingPage);
    m_viewPage = new QWidget(m_stack);
    auto* viewLayout = new QVBoxLayout(m_viewPage);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);
    viewLayout->addWidget(makeHeader());
    m_stack->addWidget(m_viewPage);
    m_errorView = new QPlainTextEdit(m_stack);
    m_errorView->setReadOnly(true);
    m_errorView->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_errorView);
    // Starts on the loading page, where the progress bar with range 0..0 shows as indeterminate.
    m_stack->setCurrentIndex(LoadingPage);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_ok->setFocusPolicy(Qt::StrongFocus);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(titleRow);
    layout->addWidget(m_stack, 1);
    layout->addLayout(buttons);
    // Opens at the size it asks for; a smaller screen takes from the content (DialogFit).
    resize(m_look.sizeFor ? m_look.sizeFor(DialogFit::availableArea(parent ? parent : this).size())
                          : sizeHint());
    m_ok->setFocus();

    // The file opens once the dialog is on its way to the screen, so that it shows at once.
    QPointer<PdfViewerDialog> self(this);
    // The QPointer skips initialize if the dialog has been deleted before the zero-delay timer
    // fires.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->initialize();
    });
}

PdfViewerDialog::~PdfViewerDialog() {
    // Clears the handler before the viewer is released, so a zoom callback during its teardown
    // cannot reach this dialog while it is being destroyed. The QPointer in the handler is still
    // non-null at this point.
    if (m_view)
        m_view->setZoomChangedHandler({});
    m_view.reset();
}

QWidget* PdfViewerDialog::makeHeader() {
    const PdfViewer::PageLook& page = m_look.page;
    m_header = new QWidget(m_viewPage);
    m_header->setObjectName(QStringLiteral("pdfViewerHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    m_header->setFixedHeight(page.headerHeight);
    // The module's own colours, in either theme.
    m_header->setStyleSheet(
        QStringLiteral("#pdfViewerHeader { background: %1; }"
                       "#pdfViewerHeader QLabel { color: %2; background: transparent; }"
                       "#pdfViewerHeader QToolButton { color: %2; background: transparent; border: none; "
                       "border-radius: 4px; padding: 2px; }"
                       "#pdfViewerHeader QToolButton:hover { background: rgba(255, 255, 255, 40); }"
                       "#pdfViewerHeader QToolButton:pressed { background: rgba(255, 255, 255, 70); }")
            .arg(QLatin1String(page.headerBackground), QLatin1String(page.headerText)));
    m_headerTitle = new ElidedLabel(m_titleText, m_header);
    QFont font = m_headerTitle->font();
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(page.headerFontSize);
    m_headerTitle->setFont(font);
    m_zoomOut = headerButton(MaterialIcon::ZoomOut, QStringLiteral("Diminuir o zoom"), m_header);
    m_zoom = new QLabel(m_header);
    m_zoom->setFont(font);
    m_zoom->setAlignment(Qt::AlignCenter);
    // Sized for "400%" plus 8 pixels, so the label keeps its width while the percentage changes
    // and the buttons do not shift.
    m_zoom->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("400%")) + 8);
    m_zoomIn = headerButton(MaterialIcon::ZoomIn, QStringLiteral("Aumentar o zoom"), m_header);
    m_fitWidth = headerButton(MaterialIcon::FitScreen, QStringLiteral("Ajustar a largura"), m_header);
    m_print = headerButton(MaterialIcon::Print, QStringLiteral("Imprimir"), m_header);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(2);
    row->addWidget(m_headerTitle, 1);
    row->addSpacing(12);
    row->addWidget(m_zoomOut);
    row->addWidget(m_zoom);
    row->addWidget(m_zoomIn);
    row->addWidget(m_fitWidth);
    row->addSpacing(10);
    row->addWidget(m_print);

    // The buttons exist before any viewer does. m_view stays null until initialize succeeds, so
    // each handler tests it.
    connect(m_zoomOut, &QToolButton::clicked, this, [this] {
        if (m_view)
            m_view->zoomOut();
    });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] {
        if (m_view)
            m_view->zoomIn();
    });
    connect(m_fitWidth, &QToolButton::clicked, this, [this] {
        if (m_view)
            m_view->fitToWidth();
    });
    connect(m_print, &QToolButton::clicked, this, &PdfViewerDialog::print);
    // Each shortcut clicks its button, so keys and mouse take the same path. Ctrl+= is a second
    // key for zoom in, and Ctrl+0 fits the page to the width.
    const auto key = [this](const QKeySequence& keys, QToolButton* button) {
        connect(new QShortcut(keys, this), &QShortcut::activated, button, &QToolButton::click);
    };
    key(QKeySequence::ZoomIn, m_zoomIn);
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), m_zoomIn);
    key(QKeySequence::ZoomOut, m_zoomOut);
    key(QKeySequence(Qt::CTRL | Qt::Key_0), m_fitWidth);
    key(QKeySequence::Print, m_print);
    return m_header;
}

QString PdfViewerDialog::failureText(const QString& pdfPath, const QString& detail, const QString& lead) {
    // The text is the lead (or kFailure), a blank line, the saved path, another blank line, and
    // then the technical detail.
    return QStringLiteral("%1\n\nArquivo PDF salvo em:\n%2\n\nDetalhe tecnico: %3")
        .arg(lead.isEmpty() ? kFailure : lead, pdfPath, detail);
}

void PdfViewerDialog::initialize() {
    PdfViewFactory* factory = PlatformPlugins::pdfViewFactory();
    // A missing factory and a null viewer both end on the error page with the same fixed detail.
    m_view = factory ? factory->create(m_viewPage) : nullptr;
    if (!m_view) {
        fail(QStringLiteral("nenhum visualizador de PDF disponivel neste computador."));
        return;
    }
    // open returns an empty text on success. Any other text becomes the detail on the error page.
    const QString failure = m_view->open(m_pdfPath);
    if (!failure.isEmpty()) {
        fail(failure);
        return;
    }
    m_view->setGround(
        QLatin1String(m_look.page.bodyBackground ? m_look.page.bodyBackground : kDefaultGround));
    // The viewer's widget joins the view page below the header only after the file has opened.
    m_viewPage->layout()->addWidget(m_view->widget());
    QPointer<PdfViewerDialog> self(this);
    // The viewer may call this handler later, so it goes through the QPointer rather than a raw
    // this.
    m_view->setZoomChangedHandler([self] {
        if (self)
            self->showZoom();
    });
    // Both initialize and fail clear the loading flag, so it ends false on either path.
    m_loading = false;
    m_stack->setCurrentIndex(ViewPage);
    showZoom();
}

void PdfViewerDialog::showZoom() {
    if (m_view)
        m_zoom->setText(QStringLiteral("%1%").arg(m_view->zoomPercent()));
}

void PdfViewerDialog::print() {
    if (!m_view)
        return;
    // Stays disabled until the print callback runs, so a second job cannot start while one is
    // pending.
    m_print->setEnabled(false);
    QPointer<PdfViewerDialog> self(this);
    // Named by its file, which is safe as a name: the print dialog offers the job's name for a
    // print to a file, and a title's "/" would make it a folder that does not exist.
    m_view->print(this, QFileInfo(m_pdfPath).fileName(), [self](const QString& failure) {
        if (!self)
            return;
        self->m_print->setEnabled(true);
        if (!failure.isEmpty())
            startOwnedFlow(
                self.data(),
                showAppError(self, QStringLiteral("Nao foi possivel imprimir o PDF: %1").arg(failure)));
    });
}

void PdfViewerDialog::fail(const QString& detail) {
    m_loading = false;
    m_error = failureText(m_pdfPath, detail, m_look.failureLead);
    m_errorView->setPlainText(m_error);
    m_stack->setCurrentIndex(ErrorPage);
}

QCoro::Task<void> showPdfViewerOver(QWidget* parent, QString title, QString pdfPath,
                                    PdfViewerDialog::Look look) {
    QPointer<PdfViewerDialog> dialog =
        new PdfViewerDialog(std::move(title), std::move(pdfPath), std::move(look), parent);
    // The QPointer lets this check whether the dialog still exists after the await, since its
    // parent may have deleted it meanwhile. deleteLater then defers the deletion to the event
    // loop.
    co_await awaitDialog(dialog.data());
    if (dialog)
        dialog->deleteLater();
}
