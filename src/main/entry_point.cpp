#include "main/entry_point.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "app/app_locale.h"
#include "app/ovrin_pradelso_app.h"
#include "app/qt_translations.h"
#include "app/startup_window.h"
#include "platform/http/download_file.h"
#include "platform/owned_flow.h"
#include "platform/plugins/plugin_registry.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "widgets/dialog_fit/dialog_fit.h"

namespace {
// The host owns its plugins for the whole process.
template <typename T>
std::shared_ptr<T> borrowed(void* plugin) {
    return std::shared_ptr<T>(static_cast<T*>(plugin), [](T*) {});
}
}  // namespace

void ovrin_pradelso_register_plugin(const char* name, void* plugin) {
    if (!name || !plugin)
        return;
    if (std::strcmp(name, OVRIN_PLUGIN_FILE_DIALOGS) == 0)
        PlatformPlugins::setFileDialogs(borrowed<FileDialogs>(plugin));
    if (std::strcmp(name, OVRIN_PLUGIN_SCREEN_INFO) == 0)
        PlatformPlugins::setScreenInfo(borrowed<ScreenInfo>(plugin));
    if (std::strcmp(name, OVRIN_PLUGIN_WEB_VIEW) == 0) {
        PlatformPlugins::setWebViewFactory(borrowed<WebViewFactory>(plugin));
    }
    if (std::strcmp(name, OVRIN_PLUGIN_PDF_VIEW) == 0)
        PlatformPlugins::setPdfViewFactory(borrowed<PdfViewFactory>(plugin));
    if (std::strcmp(name, OVRIN_PLUGIN_WINDOW_MANAGER) == 0) {
        PlatformPlugins::setWindowManager(borrowed<WindowManager>(plugin));
    }
}

int ovrin_pradelso_main(int argc, const char* const* argv) {
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    useBrazilianLocale();
    WindowManager* window = PlatformPlugins::windowManager();
    if (!window || !window->contentParent()) {
        std::fprintf(stderr, "OvrinPradelso: a janela principal nao foi registrada.\n");
        return 1;
    }
    // Qt's own dialogs (the file picker among them) speak Portuguese too.
    installQtTranslations(*QCoreApplication::instance());
    // No dialog larger than the screen, however small the screen.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        DialogFit::install(*application);
    startup_window::applyWindowOptions(*window, PlatformPlugins::screenInfo());

    // The window maps at once, as fast as a bare window; the content fills it right after.
    window->show();

    // Packages a crashed run was downloading are of no use to anyone.
    DownloadFile::removeLeftovers(PradelsoApiClient::defaultPackageFolder());

    QWidget* content = window->contentParent();
    auto* layout = content->layout() ? content->layout() : new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OvrinPradelsoApp({}, defaultHomeScreens(), content));

    // After the first frame: show, maximise, and check that it stays maximised.
    QTimer::singleShot(0, qApp, [window] { startOwnedFlow(qApp, startup_window::showMaximized(*window)); });
    return 0;
}
