#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <optional>

// One display: its full size and, when the system reports it, its visible work area.
struct DisplayInfo {
    QSizeF size;
    std::optional<QPointF> visiblePosition;
    std::optional<QSizeF> visibleSize;
};

// The displays and the cursor, in logical pixels. Header-only (see window_manager.h).
class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    virtual DisplayInfo primaryDisplay() = 0;
    virtual QList<DisplayInfo> displays() = 0;
    virtual QPointF cursorPosition() = 0;
};
