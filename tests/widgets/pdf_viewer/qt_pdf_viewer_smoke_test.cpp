// The PDF viewer dialog over the real Qt WebEngine viewer mode: needs a display (run by CTest
// under xvfb-run) and skips without one. As root, Chromium's sandbox cannot start, so it is
// turned off here.
#include <unistd.h>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "pdf_viewer_files/pdf_viewer_files.h"
#include "platform/plugins/plugin_registry.h"
#include "plugins/qt_web_view.h"
#include "run_task.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"

namespace {

TEST(QtPdfViewerSmokeTest, TheViewerModeLoadsTheFramingPage) {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        GTEST_SKIP() << "Qt WebEngine needs a display; platform is " << platform.toStdString();
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir data;
    const QByteArray pdf(
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>"
        "endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
    auto files = PdfViewer::writeViewerFiles(data.path(), pdf, "relatorio.pdf", "arquivo.pdf",
                                             "visualizador_relatorio.html", "Relatorio fiscal - A & <B>");
    ASSERT_TRUE(files.has_value());
    PlatformPlugins::setWebViewFactory(
        std::make_shared<QtWebViewFactory>(QStringLiteral(OVRIN_WEBVIEW_MODULE)));
    {
        PdfViewerDialog dialog("Relatorio fiscal - A & <B>", files->pageUrl, files->pdfPath);
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return !dialog.isLoading(); }, std::chrono::seconds(60)));
        EXPECT_EQ(dialog.errorText(), "");
        ASSERT_NE(dialog.webView(), nullptr);
    }
    PlatformPlugins::reset();
}

}  // namespace
