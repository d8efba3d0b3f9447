#include "widgets/pdf_viewer/pdf_viewer_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/plugins/plugin_registry.h"
#include "widgets/dialog_fit/dialog_fit.h"

namespace {

#ifdef Q_OS_WIN
const QString kFailure = QStringLiteral(
    "Nao foi possivel abrir o visualizador interno. Verifique se o WebView2 Runtime esta instalado no "
    "Windows.");
#else
const QString kFailure = QStringLiteral(
    "Nao foi possivel abrir o visualizador interno. Verifique se o Qt WebEngine esta instalado neste "
    "computador.");
#endif

enum Page { LoadingPage, ViewPage, ErrorPage };

// A label that elides its text on one line at whatever width it gets.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text)) {
        setMinimumWidth(40);
        setToolTip(m_full);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// The viewer's content: the size the viewer asks for, and much less when the screen is small.
class ViewerStack : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;
    QSize sizeHint() const override { return {1060, 720}; }
    QSize minimumSizeHint() const override { return {320, 180}; }
};

}  // namespace

PdfViewerDialog::Look PdfViewerDialog::legacyDanfeLook() {
    Look look;
    look.icon = MaterialIcon::PictureAsPdf;  // picture_as_pdf
    look.failureLead = QStringLiteral("Nao foi possivel abrir o PDF da DANFE no visualizador interno.");
    look.sizeFor = [](QSize area) {
        return QSize(std::clamp(area.width() - 120, 760, 1180), std::clamp(area.height() - 150, 520, 780));
    };
    return look;
}

PdfViewerDialog::PdfViewerDialog(QString title, QUrl pageUrl, QString pdfPath, QWidget* parent)
    : PdfViewerDialog(std::move(title), std::move(pageUrl), std::move(pdfPath), Look{}, parent) {}

PdfViewerDialog::PdfViewerDialog(QString title, QUrl pageUrl, QString pdfPath, Look look, QWidget* parent)
    : QDialog(parent),
      m_titleText(std::move(title)),
      m_pageUrl(std::move(pageUrl)),
      m_pdfPath(std::move(pdfPath)),
      m_look(std::move(look)) {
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
    m_stack->addWidget(new QWidget(m_stack));  // replaced by the web view
    m_errorView = new QPlainTextEdit(m_stack);
    m_errorView->setReadOnly(true);
    m_errorView->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_errorView);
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

    QPointer<PdfViewerDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->initialize();
    });
}

PdfViewerDialog::~PdfViewerDialog() {
    if (m_webView)
        m_webView->setLoadFinishedHandler({});
    m_webView.reset();
}

QString PdfViewerDialog::failureText(const QString& pdfPath, const QString& detail, const QString& lead) {
    return QStringLiteral("%1\n\nArquivo PDF salvo em:\n%2\n\nDetalhe tecnico: %3")
        .arg(lead.isEmpty() ? kFailure : lead, pdfPath, detail);
}

void PdfViewerDialog::initialize() {
    WebViewFactory* factory = PlatformPlugins::webViewFactory();
    m_webView = factory ? factory->createViewer(m_stack) : nullptr;
    if (!m_webView) {
        fail(QStringLiteral("nenhum visualizador web disponivel neste computador."));
        return;
    }
    QWidget* placeholder = m_stack->widget(ViewPage);
    m_stack->insertWidget(ViewPage, m_webView->widget());
    m_stack->removeWidget(placeholder);
    delete placeholder;
    QPointer<PdfViewerDialog> self(this);
    m_webView->setLoadFinishedHandler([self](bool ok) {
        if (self)
            self->finishLoading(ok);
    });
    m_webView->loadUrl(m_pageUrl);
}

void PdfViewerDialog::finishLoading(bool ok) {
    if (!m_loading)
        return;
    if (!ok) {
        fail(QStringLiteral("a pagina do visualizador nao carregou."));
        return;
    }
    m_loading = false;
    m_stack->setCurrentIndex(ViewPage);
}

void PdfViewerDialog::fail(const QString& detail) {
    m_loading = false;
    m_error = failureText(m_pdfPath, detail, m_look.failureLead);
    m_errorView->setPlainText(m_error);
    m_stack->setCurrentIndex(ErrorPage);
}
