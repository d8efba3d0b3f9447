#include "screens/notes_screen/numbering/numbering_dialog_sizes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "platform/plugins/plugin_registry.h"

namespace NumberingDialogSizes {

QSize pdvConfigurationsContent(QSize display) {
    return {std::clamp(display.width() - 260, 720, 860), std::clamp(display.height() - 300, 260, 340)};
}

QSize numberingBreaksContent(QSize display) {
    return {std::clamp(display.width() - 220, 760, 980), std::clamp(display.height() - 300, 300, 430)};
}

QSize displaySize(const QWidget* widget) {
    if (ScreenInfo* screens = PlatformPlugins::screenInfo()) {
        const QSizeF size = screens->primaryDisplay().size;
        if (size.width() > 0 && size.height() > 0)
            return size.toSize();
    }
    const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1366, 768);
}

}  // namespace NumberingDialogSizes
