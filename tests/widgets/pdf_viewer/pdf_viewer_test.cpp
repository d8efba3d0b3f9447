// The in-app PDF viewer: the safe copy name, the framing page, the files it writes, and the
// dialog over a fake viewer-mode web view (offscreen).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fake_viewer_web_view.h"
#include "pdf_viewer_files/pdf_viewer_files.h"
#include "platform/plugins/plugin_registry.h"
#include "run_task.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"

using namespace std::chrono_literals;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(PdfViewerFiles, SafeFilenames) {
    const std::pair<QString, QString> cases[] = {
        {"a:b\\c.pdf", "a_b_c.pdf"},
        {"evento/1.pdf", "evento_1.pdf"},
        {"  r<>|?*x.pdf ", "r_x.pdf"},
        {"a\tb\x01"
         "c.pdf",
         "a_b_c.pdf"},
        {"a \u00a0 b.pdf", "a b.pdf"},
        {"nota   fiscal  1.pdf", "nota fiscal 1.pdf"},
        {"", "arquivo.pdf"},
        {"   ", "arquivo.pdf"},
        {".", "arquivo.pdf"},
        {"..", "arquivo.pdf"},
        {"../..", ".._"},
        {"nota. ", "nota"},
        {"CON.pdf", "CON_.pdf"},
        {"lpt1", "lpt1_"},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(PdfViewer::safeFilename(name, "arquivo.pdf"), safe) << name.toStdString();
}

TEST(PdfViewerFiles, PageEscapesTitleAndAddress) {
    EXPECT_EQ(PdfViewer::escapeHtml(R"(A & <B> "c" 'd' e/f)"),
              "A &amp; &lt;B&gt; &quot;c&quot; &#39;d&#39; e&#47;f");
    const QString page = PdfViewer::viewerPage("R & <S>", QUrl::fromLocalFile("/tmp/a b/r.pdf"));
    EXPECT_TRUE(page.startsWith("<!doctype html>\n<html lang=\"pt-BR\">"));
    EXPECT_TRUE(page.contains("<meta charset=\"utf-8\">"));
    EXPECT_TRUE(page.contains("<title>R &amp; &lt;S&gt;</title>"));
    EXPECT_TRUE(page.contains("<header>R &amp; &lt;S&gt;</header>"));
    EXPECT_TRUE(page.contains("<iframe src=\"file:&#47;&#47;&#47;tmp&#47;a%20b&#47;r.pdf\"></iframe>"));
    EXPECT_TRUE(page.contains(
        "html, body { margin: 0; width: 100%; height: 100%; font-family: Arial, sans-serif; }\n"
        "header { height: 38px; display: flex; align-items: center; padding: 0 12px; background: #0f766e; "
        "color: #fff; font-size: 14px; }\n"
        "iframe { width: 100%; height: calc(100% - 38px); border: 0; }\n"));
}

TEST(PdfViewerFiles, WritesTheCopyAndThePageKeepingOtherCopies) {
    QTemporaryDir data;
    auto first = PdfViewer::writeViewerFiles(data.path() + "/dados", "%PDF-1", "a.pdf", "arquivo.pdf",
                                             "visualizador_pdf.html", "Um");
    ASSERT_TRUE(first.has_value());
    auto second = PdfViewer::writeViewerFiles(data.path() + "/dados", "%PDF-2", "b.pdf", "arquivo.pdf",
                                              "visualizador_pdf.html", "Dois");
    ASSERT_TRUE(second.has_value());
    const QDir folder(data.path() + "/dados/visualizadores");
    EXPECT_EQ(readAll(folder.absoluteFilePath("a.pdf")), "%PDF-1");
    EXPECT_EQ(readAll(folder.absoluteFilePath("b.pdf")), "%PDF-2");
    EXPECT_EQ(second->pdfPath, folder.absoluteFilePath("b.pdf"));
    EXPECT_EQ(second->pageUrl, QUrl::fromLocalFile(folder.absoluteFilePath("visualizador_pdf.html")));
    EXPECT_TRUE(readAll(second->pagePath).contains("<header>Dois</header>"));
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 3);  // no temporary file left behind
}

TEST(PdfViewerFiles, AFolderThatCannotBeMadeIsAnError) {
    QTemporaryDir data;
    QFile blocker(data.path() + "/visualizadores");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto files = PdfViewer::writeViewerFiles(data.path(), "%PDF", "a.pdf", "arquivo.pdf", "p.html", "T");
    ASSERT_FALSE(files.has_value());
    EXPECT_EQ(files.error().kind, AppError::Kind::Storage);
}

class PdfViewerDialogTest : public ::testing::Test {
protected:
    void TearDown() override {
        dialog.reset();
        PlatformPlugins::reset();
        spinFor(10ms);
    }
    void open() {
        dialog = std::make_unique<PdfViewerDialog>("Relatorio fiscal - Loja",
                                                   QUrl::fromLocalFile("/d/p.html"), "/d/r.pdf");
        dialog->show();
        ASSERT_TRUE(waitUntil([&] { return factory->last != nullptr || !dialog->isLoading(); }));
    }
    std::shared_ptr<FakeViewerWebViewFactory> factory = std::make_shared<FakeViewerWebViewFactory>();
    std::unique_ptr<PdfViewerDialog> dialog;
};

TEST_F(PdfViewerDialogTest, LoadsThePageAndShowsTheView) {
    PlatformPlugins::setWebViewFactory(factory);
    open();
    EXPECT_TRUE(dialog->isLoading());
    EXPECT_EQ(factory->last->loaded, QList<QUrl>{QUrl::fromLocalFile("/d/p.html")});
    factory->last->finish(true);
    EXPECT_FALSE(dialog->isLoading());
    EXPECT_TRUE(dialog->errorText().isEmpty());
    EXPECT_TRUE(factory->last->widget()->isVisible());
    EXPECT_TRUE(dialog->okButton()->hasFocus() || dialog->okButton()->isDefault());
}

TEST_F(PdfViewerDialogTest, AFailedLoadShowsThePathAndTheDetail) {
    PlatformPlugins::setWebViewFactory(factory);
    open();
    factory->last->finish(false);
    EXPECT_FALSE(dialog->isLoading());
    EXPECT_EQ(dialog->errorText(),
              PdfViewerDialog::failureText("/d/r.pdf", "a pagina do visualizador nao carregou."));
    EXPECT_TRUE(dialog->errorText().contains("\n\nArquivo PDF salvo em:\n/d/r.pdf\n\nDetalhe tecnico: "));
    factory->last->finish(true);  // a late answer changes nothing
    EXPECT_FALSE(dialog->errorText().isEmpty());
}

TEST_F(PdfViewerDialogTest, WithoutAWebViewTheDialogSaysSo) {
    open();
    EXPECT_FALSE(dialog->isLoading());
    EXPECT_TRUE(
        dialog->errorText().startsWith("Nao foi possivel abrir o visualizador interno. Verifique se o "));
    EXPECT_TRUE(dialog->errorText().contains("/d/r.pdf"));
}

}  // namespace
