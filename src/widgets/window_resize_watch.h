#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

// Tells a widget when the window it sits in is resized, for a look that follows the window's
// size (the compact window) rather than the widget's own. The window is looked up again each
// time the widget is shown: a page may be moved into another window.
class WindowResizeWatch : public QObject {
public:
    WindowResizeWatch(QWidget* widget, std::function<void()> resized);

    // Follows the widget's window as it is now; the widget calls it from its showEvent.
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    std::function<void()> m_resized;
    QPointer<QWidget> m_window;
};
