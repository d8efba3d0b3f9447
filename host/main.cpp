// The host program: creates the Qt application and the main window, registers the native
// plugins, loads data/app.so beside itself and hands it the command line. All application
// logic lives in the library.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibrary>
#include <QWidget>

#include <cstdio>
#ifndef _WIN32
#include <unistd.h>
#endif
#include <string>
#include <vector>

#include "command_line_arguments.h"
#include "main/entry_point.h"
#include "plugins/qt_file_dialogs.h"
#include "plugins/qt_pdf_view.h"
#include "plugins/qt_web_view.h"
#include "plugins/qt_window_manager.h"
#include "window_theme_follower.h"
#ifdef _WIN32
#include "windows/process_setup.h"
#endif

namespace {

QString libraryPath() {
#ifdef _WIN32
    const QString name = QStringLiteral("app.dll");
#else
    const QString name = QStringLiteral("app.so");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/") + name);
}

// The library gets the arguments less the program name, as UTF-8, converted strictly: a
// text that is not valid UTF-16 becomes empty, never "?" as QString::toUtf8 would make it.
std::vector<std::string> utf8Arguments() {
#ifdef _WIN32
    return commandLineArguments();
#else
    std::vector<std::string> utf8;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        utf8.push_back(toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(argument.utf16()),
                                                  static_cast<std::size_t>(argument.size()))));
    }
    return utf8;
#endif
}

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 20, 24, 32, 48, 64, 256}) {
        icon.addFile(QStringLiteral(":/host/icons/ovrin-pradelso-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

int fail(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // A GUI program: output reaches the console it was started from, if any.
    host_windows::attachConsole();
    host_windows::initializeComApartment();
#endif
    // No Qt::AA_ShareOpenGLContexts: it makes an OpenGL context at start for the web engine,
    // which is loaded only when a web view first opens (plugins/qt_web_view.h) and then
    // makes its own.
#ifndef _WIN32
    // Chromium's sandbox refuses to start as root (containers, CI); elsewhere it stays on.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
#endif
    QApplication application(argc, argv);
    QApplication::setWindowIcon(programIcon());

    QLibrary library(libraryPath());
    if (!library.load()) {
        return fail(QStringLiteral("OvrinPradelso: nao foi possivel carregar %1: %2")
                        .arg(library.fileName(), library.errorString()));
    }
    auto entry = reinterpret_cast<OvrinAppEntry>(library.resolve(OVRIN_APP_ENTRY_NAME));
    auto registerPlugin =
        reinterpret_cast<OvrinRegisterPlugin>(library.resolve(OVRIN_APP_REGISTER_PLUGIN_NAME));
    if (!entry || !registerPlugin) {
        return fail(QStringLiteral("OvrinPradelso: ponto de entrada %1 ausente em %2")
                        .arg(QLatin1String(OVRIN_APP_ENTRY_NAME), library.fileName()));
    }

    // The window is shown by the library once its content is ready.
    QWidget window;
    window.resize(1280, 720);
    window.move(10, 10);
    WindowThemeFollower themeFollower(&window);

    QtFileDialogs fileDialogs;
    QtScreenInfo screenInfo;
    QtWebViewFactory webViews;
    QtPdfViewFactory pdfViews;
    QtWindowManager windowManager(&window);
    registerPlugin(OVRIN_PLUGIN_FILE_DIALOGS, static_cast<FileDialogs*>(&fileDialogs));
    registerPlugin(OVRIN_PLUGIN_SCREEN_INFO, static_cast<ScreenInfo*>(&screenInfo));
    registerPlugin(OVRIN_PLUGIN_WEB_VIEW, static_cast<WebViewFactory*>(&webViews));
    registerPlugin(OVRIN_PLUGIN_PDF_VIEW, static_cast<PdfViewFactory*>(&pdfViews));
    registerPlugin(OVRIN_PLUGIN_WINDOW_MANAGER, static_cast<WindowManager*>(&windowManager));

    const std::vector<std::string> utf8 = utf8Arguments();
    std::vector<const char*> pointers;
    for (const std::string& argument : utf8)
        pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);

    if (entry(static_cast<int>(utf8.size()), pointers.data()) != 0) {
        return fail(QStringLiteral("OvrinPradelso: a janela principal nao pode ser criada."));
    }
    const int code = application.exec();
    // The library's widgets live in the window: close them before the library goes.
    window.close();
#ifdef _WIN32
    host_windows::uninitializeComApartment();
#endif
    return code;
}
