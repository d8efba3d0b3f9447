/*
 * Declares the Qt side of the window manager and of the screen queries. QtWindowManager acts on
 * one top-level widget held through a QPointer, so its calls do nothing once that widget is gone;
 * QtScreenInfo keeps no state and reads Qt's screens and cursor on each call.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/plugins/screen_info.h"
#include "platform/plugins/window_manager.h"

// The window manager over the host's top-level window.
class QtWindowManager : public WindowManager {
public:
    explicit QtWindowManager(QWidget* window);

    // Null once the window has been deleted, so views created afterwards get no parent.
    QWidget* contentParent() override { return m_window; }
    void setNormalTitleBar(bool windowButtonsVisible) override;
    bool isFullScreen() override { return m_window && m_window->isFullScreen(); }
    void leaveFullScreen() override;
    bool isMaximized() override { return m_window && m_window->isMaximized(); }
    void unmaximize() override;
    bool isMinimized() override { return m_window && m_window->isMinimized(); }
    void restore() override;
    void setSize(QSizeF size) override;
    QSizeF size() override;
    void setPosition(QPointF topLeft) override;
    void setMinimumSize(QSizeF size) override;
    void setTitle(const QString& title) override;
    void show() override;
    void maximize() override;
    void focus() override;
    void close() override;

private:
    // Becomes null by itself when the widget is destroyed.
    QPointer<QWidget> m_window;
};

// Displays and cursor from QGuiApplication, in logical pixels.
class QtScreenInfo : public ScreenInfo {
public:
    DisplayInfo primaryDisplay() override;
    QList<DisplayInfo> displays() override;
    QPointF cursorPosition() override;
};
