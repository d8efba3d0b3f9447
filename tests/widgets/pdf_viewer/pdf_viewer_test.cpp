// The in-app PDF viewer: the copy it opens, under a safe name, and the dialog over a fake PDF
// view (offscreen).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include "fake_pdf_view.h"
#include "pdf_viewer_files/pdf_viewer_files.h"
#include "platform/plugins/plugin_registry.h"
#include "run_task.h"
#include "widgets/app_message_dialog/app_message_dialog.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"

using namespace std::chrono_literals;

namespace {

// It returns "<missing>" when the file cannot be opened, so a comparison with the expected bytes
// fails and prints that word.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Only the copy the viewer opens is written: a copy of the same name is replaced, others are
// kept, and nothing else (no page, no temporary file) is left in the folder.
TEST(PdfViewerFiles, WritesOnlyTheCopyKeepingOtherCopies) {
    QTemporaryDir data;
    const QString dados = data.path() + "/dados";
    auto first = PdfViewer::writeViewerPdf(dados, "%PDF-1", "a.pdf", "arquivo.pdf");
    ASSERT_TRUE(first.has_value()) << first.error().message.toStdString();
    // Per the check below, the name "b:c.pdf" is written as "b_c.pdf" in the same folder.
    auto second = PdfViewer::writeViewerPdf(dados, "%PDF-2", "b:c.pdf", "arquivo.pdf");
    ASSERT_TRUE(second.has_value()) << second.error().message.toStdString();
    // Writing "a.pdf" again with new bytes gives the same path and replaces the content with
    // "%PDF-3". b_c.pdf keeps "%PDF-2".
    auto again = PdfViewer::writeViewerPdf(dados, "%PDF-3", "a.pdf", "arquivo.pdf");
    ASSERT_TRUE(again.has_value()) << again.error().message.toStdString();
    const QDir folder(dados + "/visualizadores");
    EXPECT_EQ(*first, folder.absoluteFilePath("a.pdf"));
    EXPECT_EQ(*second, folder.absoluteFilePath("b_c.pdf"));
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(readAll(*first), "%PDF-3");
    EXPECT_EQ(readAll(*second), "%PDF-2");
    // Hidden entries are listed too, so a leftover temporary file would fail the test; sorting by
    // name fixes the order.
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"a.pdf", "b_c.pdf"}));
}

TEST(PdfViewerFiles, AFolderThatCannotBeMadeIsAnError) {
    QTemporaryDir data;
    // A plain file named visualizadores takes the place where the folder must go, so making the
    // folder fails and the write must report a Storage error.
    QFile blocker(data.path() + "/visualizadores");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto written = PdfViewer::writeViewerPdf(data.path(), "%PDF", "a.pdf", "arquivo.pdf");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, AppError::Kind::Storage);
}

// What a tooltip shows: its text as a rich-text label would lay it out.
QString shownToolTip(const QWidget* widget) {
    const QString tip = widget->toolTip();
    // Plain text is returned as it is. Rich text is parsed, so "<b>A</b>" yields "A".
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

class PdfViewerDialogTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The dialog is destroyed first, and its view with it, so factory->last dangles from here
        // on.
        dialog.reset();
        // A message the dialog opened stands over it without being its child.
        while (QWidget* modal = QApplication::activeModalWidget())
            delete modal;
        // This undoes setPdfViewFactory, so each test registers its own factory.
        PlatformPlugins::reset();
        // It lets the events left by the closed dialog run before the next test starts.
        spinFor(10ms);
    }
    void open(PdfViewerDialog::Look look = {}, const QString& title = "Relatorio fiscal - Loja",
              const QString& path = "/d/r.pdf") {
        // Replacing dialog destroys the previous one, so a test may call open twice, as the look
        // and failure tests do.
        dialog = std::make_unique<PdfViewerDialog>(title, path, std::move(look));
        dialog->show();
        dialog->activateWindow();
        // The test fails if loading never ends. The wait for activation below is not checked; it
        // only gives the window time to become active.
        ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading(); }));
        waitUntil([&] { return QApplication::activeWindow() == dialog.get(); });
    }
    // This is null until a dialog creates a view, and after a second open it points to the newest
    // view.
    FakePdfView* view() const { return factory->last; }
    std::shared_ptr<FakePdfViewFactory> factory = std::make_shared<FakePdfViewFactory>();
    std::unique_ptr<PdfViewerDialog> dialog;
};

TEST_F(PdfViewerDialogTest, ShowsThePagesUnderTheHeaderOfTheFramingPage) {
    PlatformPlugins::setPdfViewFactory(factory);
    open();
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->opened, QStringList{"/d/r.pdf"});
    EXPECT_TRUE(dialog->errorText().isEmpty());
    EXPECT_TRUE(view()->widget()->isVisible());
    EXPECT_TRUE(dialog->headerBar()->isVisible());
    // The header's bottom lies above the view's top, so the pages sit below the header and not
    // under it.
    EXPECT_LT(dialog->headerBar()->geometry().bottom(), view()->widget()->geometry().top());
    EXPECT_EQ(shownToolTip(dialog->headerTitle()), "Relatorio fiscal - Loja");
    EXPECT_TRUE(dialog->okButton()->hasFocus() || dialog->okButton()->isDefault());
}

// A series and number the server sent as "<i>9/99</i>" was drawn in italics, the tags gone.
TEST_F(PdfViewerDialogTest, TheTitleIsShownLiterallyNeverAsMarkup) {
    PlatformPlugins::setPdfViewFactory(factory);
    const QString title = QStringLiteral("DANFE <i>9/99</i> & <b>Loja</b>");
    open({}, title);
    // Both the dialog's title label and the header's title must show the tags as written.
    for (QLabel* label : {dialog->titleLabel(), dialog->headerTitle()}) {
        // Rich text would lay out "DANFE 9/99 & Loja", far narrower than the tags written out.
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(title))
            << label->text().toStdString();
        EXPECT_EQ(label->text(), title);
        EXPECT_EQ(shownToolTip(label), title);
    }
    EXPECT_EQ(dialog->windowTitle(), title);
}

TEST_F(PdfViewerDialogTest, EachLookKeepsItsPageColours) {
    struct Case {
        PdfViewerDialog::Look look;
        int headerHeight;
        QColor header;
        QColor text;
        int textPixels;
        QString ground;
    };
    // The default Look and the legacy DANFE look each fix the header height, the header and text
    // colours, the text size and the ground colour passed to the view.
    const Case cases[] = {
        {{}, 38, QColor("#0f766e"), QColor("#fff"), 14, "#525659"},
        {PdfViewerDialog::legacyDanfeLook(), 34, QColor("#c5161d"), QColor("#fff"), 13, "#111827"},
    };
    PlatformPlugins::setPdfViewFactory(factory);
    for (const Case& c : cases) {
        open(c.look);
        EXPECT_EQ(dialog->headerBar()->height(), c.headerHeight);
        const QImage header = dialog->headerBar()->grab().toImage();
        // The pixel at (2,2) lies in the header's background, away from the title text.
        EXPECT_EQ(QColor(header.pixel(2, 2)), c.header);
        EXPECT_EQ(dialog->headerTitle()->palette().color(QPalette::WindowText), c.text);
        EXPECT_EQ(dialog->headerTitle()->font().pixelSize(), c.textPixels);
        EXPECT_EQ(view()->ground, c.ground);
    }
}

TEST_F(PdfViewerDialogTest, ZoomButtonsAndKeysReachTheViewAndTheLabelFollows) {
    PlatformPlugins::setPdfViewFactory(factory);
    open();
    // The fake starts at 87: one zoom in gives 112, two zoom outs give 62, and Ctrl+Plus brings it
    // back to 87.
    EXPECT_EQ(dialog->zoomLabel()->text(), "87%");
    dialog->zoomInButton()->click();
    EXPECT_EQ(dialog->zoomLabel()->text(), "112%");
    dialog->zoomOutButton()->click();
    dialog->zoomOutButton()->click();
    EXPECT_EQ(dialog->zoomLabel()->text(), "62%");
    QTest::keyClick(dialog.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(dialog->zoomLabel()->text(), "87%");
    EXPECT_FALSE(view()->fitsWidth());
    // Ctrl+0 fits the pages to the width and sets fits again, so resizeTo below moves the zoom.
    QTest::keyClick(dialog.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(view()->fitsWidth());
    // Fitting the width, a wider view means another zoom.
    view()->resizeTo(120);
    EXPECT_EQ(dialog->zoomLabel()->text(), "120%");
}

TEST_F(PdfViewerDialogTest, PrintWaitsForItsEndAndSaysWhyItFailed) {
    PlatformPlugins::setPdfViewFactory(factory);
    // The print job is named by the PDF's file: printing to a file offers that name, where
    // the title's "/" made a folder that does not exist.
    open({}, "DANFE 1/1213", "/d/danfe_1_1213.pdf");
    dialog->printButton()->click();
    // The name given to print is the file name of the PDF's path, not the title.
    EXPECT_EQ(view()->printed, QStringList{"danfe_1_1213.pdf"});
    // The button stays disabled while a print is pending, so a second click cannot start another
    // print before done runs.
    EXPECT_FALSE(dialog->printButton()->isEnabled());
    view()->finishPrint({});  // printed, or the print dialog cancelled: nothing to say
    EXPECT_TRUE(dialog->printButton()->isEnabled());
    // This gives a message time to appear; with an empty failure none does, and the dialog stays
    // the active modal window.
    spinFor(20ms);
    EXPECT_EQ(QApplication::activeModalWidget(), dialog.get());

    // Ctrl+P starts a second print, just as the button does.
    QTest::keyClick(dialog.get(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(view()->printed.size(), 2);
    // A non-empty failure is added to the dialog's own sentence in the message it shows.
    view()->finishPrint("a impressora nao aceitou o trabalho.");
    AppMessageDialog* message = nullptr;
    // The message may open after finishPrint returns, so the test waits for it to become the
    // active modal widget.
    ASSERT_TRUE(waitUntil([&] {
        return (message = qobject_cast<AppMessageDialog*>(QApplication::activeModalWidget())) != nullptr;
    }));
    EXPECT_TRUE(message->messageLabel()->text().contains(
        "Nao foi possivel imprimir o PDF: a impressora nao aceitou o trabalho."));
    EXPECT_TRUE(dialog->printButton()->isEnabled());
}

TEST_F(PdfViewerDialogTest, AFileThatDoesNotOpenShowsThePathAndTheDetail) {
    // This is set before setPdfViewFactory, and the factory copies it into the view it creates, so
    // view->open returns this text.
    factory->openFailure = QStringLiteral("o arquivo nao e um PDF valido.");
    PlatformPlugins::setPdfViewFactory(factory);
    open();
    // The error text comes from failureText with the path and the detail; the line after this one
    // fixes its layout.
    EXPECT_EQ(dialog->errorText(),
              PdfViewerDialog::failureText("/d/r.pdf", "o arquivo nao e um PDF valido."));
    EXPECT_TRUE(dialog->errorText().contains("\n\nArquivo PDF salvo em:\n/d/r.pdf\n\nDetalhe tecnico: "));
    EXPECT_FALSE(dialog->headerBar()->isVisible());

    // The legacy look has its own first sentence, which names the DANFE.
    open(PdfViewerDialog::legacyDanfeLook());
    EXPECT_TRUE(dialog->errorText().startsWith(
        "Nao foi possivel abrir o PDF da DANFE no visualizador interno.\n\nArquivo PDF salvo em:\n/d/r.pdf"));
}

TEST_F(PdfViewerDialogTest, WithoutAPdfViewTheDialogSaysSo) {
    // No factory is registered in this test, so the dialog has no PDF view to create.
    open();
    EXPECT_TRUE(
        dialog->errorText().startsWith("Nao foi possivel abrir o visualizador interno. Verifique se o "));
    EXPECT_TRUE(dialog->errorText().contains("/d/r.pdf"));
}

}  // namespace
