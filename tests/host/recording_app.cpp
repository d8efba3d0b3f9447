// A stand-in for data/app.so that writes what the host hands it to the file named by
// OVRIN_HOST_TEST_RECORD, one line per fact:
//   plugin <name>                  in the order of registration
//   arguments <count>              then "argument <hex of the UTF-8 bytes>" per argument
//   window <x> <y> <width> <height> in logical pixels, as the host created it
//   icon <sizes...>                the sizes of the application's window icon
//   native <window id>             after showing, the window's native id
// With OVRIN_HOST_TEST_ACTION=close it shows the window and closes it once the loop runs;
// with "stay" it shows the window untouched and leaves it open.
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>

#include "main/entry_point.h"
#include "platform/plugins/window_manager.h"

namespace {

WindowManager* windowManager = nullptr;

void record(const std::string& line) {
    const QByteArray path = qgetenv("OVRIN_HOST_TEST_RECORD");
    if (path.isEmpty())
        return;
    if (std::FILE* file = std::fopen(path.constData(), "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string hex(const char* text) {
    return QByteArray(text).toHex().toStdString();
}

}  // namespace

void ovrin_pradelso_register_plugin(const char* name, void* plugin) {
    record(std::string("plugin ") + name);
    if (std::string(name) == OVRIN_PLUGIN_WINDOW_MANAGER)
        windowManager = static_cast<WindowManager*>(plugin);
}

int ovrin_pradelso_main(int argc, const char* const* argv) {
    record("arguments " + std::to_string(argc));
    for (int i = 0; i < argc; ++i)
        record("argument " + hex(argv[i]));
    if (argv[argc] != nullptr)
        record("argument list not terminated");
    if (!windowManager || !windowManager->contentParent())
        return 1;

    QWidget* window = windowManager->contentParent()->window();
    const QRect geometry = window->geometry();
    record("window " + std::to_string(geometry.x()) + " " + std::to_string(geometry.y()) + " " +
           std::to_string(geometry.width()) + " " + std::to_string(geometry.height()));
    std::string sizes = "icon";
    for (const QSize& size : QApplication::windowIcon().availableSizes())
        sizes += " " + std::to_string(size.width());
    record(sizes);

    window->show();
    record("native " + std::to_string(window->winId()));
    if (qgetenv("OVRIN_HOST_TEST_ACTION") == "close")
        QTimer::singleShot(0, window, [window] { window->close(); });
    return 0;
}
