/*
 * Computes the window's starting geometry, then shows and maximises it, maximising again at each
 * timed check that finds it no longer maximised. Also derives the application-wide text scale from
 * the window size and, on Windows, from the accessibility text setting in the registry.
 */
#include "app/startup_window.h"

#include <QApplication>
#include <QRectF>
#include <QWidget>
#include <algorithm>

#include <QCoroTimer>

#include "platform/app_version.h"
#include "platform/plugins/window_manager.h"
#include "theme/compact_window.h"

#ifdef _WIN32
#include <QSettings>
#endif

namespace startup_window {

QPointF centredPosition(QSizeF window, const QList<DisplayInfo>& displays, const DisplayInfo& primary,
                        QPointF cursor) {
    const DisplayInfo* target = &primary;
    for (const DisplayInfo& display : displays) {
        // A display with no work-area origin is treated as starting at (0, 0). The hit test uses
        // the full size, not the work area.
        const QPointF origin = display.visiblePosition.value_or(QPointF(0, 0));
        const bool inside = cursor.x() >= origin.x() && cursor.y() >= origin.y() &&
                            cursor.x() < origin.x() + display.size.width() &&
                            cursor.y() < origin.y() + display.size.height();
        if (inside) {
            target = &display;
            break;
        }
    }
    // Centring uses the work area when it is known. Example: a 1920x1040 work area at (0, 0) and a
    // 1180x760 window give (370, 140).
    const QSizeF area = target->visibleSize.value_or(target->size);
    const QPointF origin = target->visiblePosition.value_or(QPointF(0, 0));
    return {origin.x() + (area.width() - window.width()) / 2,
            origin.y() + (area.height() - window.height()) / 2};
}

void applyWindowOptions(WindowManager& window, ScreenInfo* screens) {
    window.setNormalTitleBar(true);
    // Full-screen, maximised and minimised states are left first, so that setSize and setPosition
    // act on a normal window.
    if (window.isFullScreen())
        window.leaveFullScreen();
    if (window.isMaximized())
        window.unmaximize();
    if (window.isMinimized())
        window.restore();
    window.setSize(kInitialSize);
    if (screens) {
        // Centres using the size the manager reports after setSize, not kInitialSize itself.
        window.setPosition(centredPosition(window.size(), screens->displays(), screens->primaryDisplay(),
                                           screens->cursorPosition()));
    }
    window.setMinimumSize(kMinimumSize);
    window.setTitle(appWindowTitle());
}

bool bringModalDialogToFront() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return false;
    modal->raise();
    modal->activateWindow();
    return true;
}

QCoro::Task<void> showMaximized(WindowManager& window, MaximizeTiming timing) {
    // A dialog opened before the window (a data folder that can't be made, a refused saved
    // login) would end up behind it and lose the keyboard: every step gives it back.
    window.show();
    bringModalDialogToFront();
    co_await QCoro::sleepFor(timing.beforeMaximize);
    window.maximize();
    // The window takes focus only when no modal dialog was raised.
    if (!bringModalDialogToFront())
        window.focus();
    // Each wait counts from the previous step, so the defaults check about 180, 600 and 1500 ms
    // after show, following the 40 ms before the first maximise.
    for (const auto wait : timing.checks) {
        co_await QCoro::sleepFor(wait);
        if (!window.isMaximized()) {
            window.maximize();
            bringModalDialogToFront();
        }
    }
}

}  // namespace startup_window

double textScaleFor(QSizeF size, double systemTextScale) {
    const bool compact = ThemeStyle::isCompactWindow(size);
    // Example: a system factor of 1.2 gives 1.32 on a large window, clamped to 1.28. On a compact
    // window it stays 1.2, clamped to 1.08. A factor of 0.8 becomes 0.96 in both.
    const double scaled = systemTextScale * (compact ? 1.0 : 1.1);
    return std::clamp(scaled, 0.96, compact ? 1.08 : 1.28);
}

double systemTextScaleFactor() {
#ifdef _WIN32
    // "Make text bigger" in the accessibility settings, in percent.
    QSettings accessibility(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Accessibility"),
                            QSettings::NativeFormat);
    bool ok = false;
    const int percent = accessibility.value(QStringLiteral("TextScaleFactor")).toInt(&ok);
    // A missing or non-numeric value, or one of zero or below, falls through to 1.0. A value of
    // 125 gives 1.25.
    if (ok && percent > 0)
        return percent / 100.0;
#endif
    return 1.0;
}
