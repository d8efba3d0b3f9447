#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

class QWidget;

// The main window as the application library sees it. The host implements it over its own
// top-level window. Sizes and positions are logical pixels. Header-only on purpose: the host
// and the library each get the vtable without linking each other.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    // The widget the application puts its content into.
    virtual QWidget* contentParent() = 0;

    virtual void setNormalTitleBar(bool windowButtonsVisible) = 0;
    virtual bool isFullScreen() = 0;
    virtual void leaveFullScreen() = 0;
    virtual bool isMaximized() = 0;
    virtual void unmaximize() = 0;
    virtual bool isMinimized() = 0;
    virtual void restore() = 0;
    virtual void setSize(QSizeF size) = 0;
    virtual QSizeF size() = 0;
    virtual void setPosition(QPointF topLeft) = 0;
    virtual void setMinimumSize(QSizeF size) = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void show() = 0;
    virtual void maximize() = 0;
    virtual void focus() = 0;
    virtual void close() = 0;
};
