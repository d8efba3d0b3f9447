#pragma once

#include <QWidget>

#ifdef _WIN32

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include "windows/window_theme.h"

// Keeps the title bar of the main window in the system's light or dark mode: set before every
// show (while the native window is still hidden) and whenever Qt makes a new native window,
// and again when the system tells the window that its colours changed.
class WindowThemeFollower : public QObject, public QAbstractNativeEventFilter {
public:
    explicit WindowThemeFollower(QWidget* window) : m_window(window) {
        window->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool relevant = event->type() == QEvent::Show || event->type() == QEvent::WinIdChange;
        if (watched == m_window && relevant && m_window->testAttribute(Qt::WA_WState_Created)) {
            host_windows::applyWindowTheme(reinterpret_cast<void*>(m_window->winId()));
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType == "windows_generic_MSG" && m_window &&
            m_window->testAttribute(Qt::WA_WState_Created)) {
            host_windows::followThemeChange(message, reinterpret_cast<void*>(m_window->winId()));
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

#else

// Elsewhere the window manager draws the title bar in its own colours: nothing to follow.
class WindowThemeFollower {
public:
    explicit WindowThemeFollower(QWidget*) {}
};

#endif
