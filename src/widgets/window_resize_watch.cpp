/*
 * Calls a callback when the top-level window that holds a widget is resized, by filtering that
 * window's events. follow moves the filter when the widget now sits in another window.
 */
#include "widgets/window_resize_watch.h"

#include <QEvent>

WindowResizeWatch::WindowResizeWatch(QWidget* widget, std::function<void()> resized)
    : QObject(widget), m_widget(widget), m_resized(std::move(resized)) {}

void WindowResizeWatch::follow() {
    QWidget* top = m_widget->window();
    // A widget that is its own window hears its resizes itself.
    if (top == m_widget || top == m_window)
        return;
    // Stops hearing the former window, so its resizes no longer call back.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = top;
    top->installEventFilter(this);
}

bool WindowResizeWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize && m_resized)
        m_resized();
    // The base filter consumes nothing, so the window still handles its resize.
    return QObject::eventFilter(watched, event);
}
