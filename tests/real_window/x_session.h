#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

// The test's side of the X server: real pointer and key events through the XTest extension,
// the titles of the managed windows and the pixels on the screen. Needs DISPLAY.
class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    QRect screen() const;

    void moveTo(QPoint at);
    void click(QPoint at, int button = 1);
    // Types ASCII text as key presses (Shift where the key map needs it).
    void type(const QString& text);
    // One key by its X name ("Return", "Escape", "Down", "Tab").
    void key(const char* name);
    // The key with Control held, as Ctrl+A.
    void controlKey(const char* name);

    struct Window {
        unsigned long id = 0;
        QString title;
        QRect rect;              // its content on the screen
        bool maximised = false;  // by the window manager, both ways
    };
    // The windows the window manager manages, in its order.
    QList<Window> managedWindows() const;

    // What the screen shows there now.
    QImage grab(const QRect& rect) const;

private:
    void sync() const;
    void pressKey(unsigned long keysym);

    struct _XDisplay* m_display = nullptr;
};
