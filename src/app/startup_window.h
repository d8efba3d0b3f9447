#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <chrono>
#include <functional>
#include <vector>

#include <QCoroTask>

#include "platform/plugins/screen_info.h"

class WindowManager;

// The window's first geometry and the maximise checks after the first frame.
namespace startup_window {

inline constexpr QSizeF kInitialSize{1180, 760};
inline constexpr QSizeF kMinimumSize{1024, 680};

// Top-left corner that centres a window on the display under the cursor: the first display
// whose rectangle (work-area origin, full size; left and top edges inside) holds the
// cursor, else the primary display.
QPointF centredPosition(QSizeF window, const QList<DisplayInfo>& displays, const DisplayInfo& primary,
                        QPointF cursor);

// Brings the window to the normal state, then sizes, centres, limits and titles it.
void applyWindowOptions(WindowManager& window, ScreenInfo* screens);

struct MaximizeTiming {
    std::chrono::milliseconds beforeMaximize{40};
    std::vector<std::chrono::milliseconds> checks{
        std::chrono::milliseconds(140), std::chrono::milliseconds(420), std::chrono::milliseconds(900)};
};

// Raises and activates the open modal dialog, if any; true when there was one.
bool bringModalDialogToFront();

// Shows the window, maximises and focuses it, then maximises it again at each check that
// finds it no longer maximised. An open modal dialog keeps the front and the focus at every
// step. The window manager must outlive the task.
QCoro::Task<void> showMaximized(WindowManager& window, MaximizeTiming timing = {});

}  // namespace startup_window

// The application-wide text scale: the system's factor times 1.1 on a large window, clamped
// to [0.96, 1.08] on a compact one (ThemeStyle::isCompactWindow) and [0.96, 1.28] otherwise.
double textScaleFor(QSizeF logicalWindowSize, double systemTextScale);
// The user's text-size setting; 1.0 where the system has none.
double systemTextScaleFactor();
