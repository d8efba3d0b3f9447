#include "x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

XSession::XSession() {
    m_display = XOpenDisplay(nullptr);
}

XSession::~XSession() {
    if (m_display)
        XCloseDisplay(m_display);
}

void XSession::sync() const {
    XSync(m_display, False);
}

QRect XSession::screen() const {
    const int number = DefaultScreen(m_display);
    return QRect(0, 0, DisplayWidth(m_display, number), DisplayHeight(m_display, number));
}

void XSession::moveTo(QPoint at) {
    XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
    sync();
}

void XSession::click(QPoint at, int button) {
    moveTo(at);
    XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), True, CurrentTime);
    sync();
    XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), False, CurrentTime);
    sync();
}

void XSession::pressKey(unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    if (code == 0)
        return;
    // Shift when the key's first level is not the wanted symbol (capitals, "@", ":").
    const bool shift = XkbKeycodeToKeysym(m_display, code, 0, 0) != keysym;
    const KeyCode shiftCode = XKeysymToKeycode(m_display, XK_Shift_L);
    if (shift)
        XTestFakeKeyEvent(m_display, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(m_display, shiftCode, False, CurrentTime);
    sync();
}

void XSession::type(const QString& text) {
    for (const QChar c : text) {
        // Latin-1 characters have the same number as their keysym.
        pressKey(c.unicode());
    }
}

void XSession::key(const char* name) {
    pressKey(XStringToKeysym(name));
}

void XSession::controlKey(const char* name) {
    const KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
    XTestFakeKeyEvent(m_display, control, True, CurrentTime);
    pressKey(XStringToKeysym(name));
    XTestFakeKeyEvent(m_display, control, False, CurrentTime);
    sync();
}

namespace {

QString windowTitle(Display* display, Window window) {
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    }
    if (data)
        XFree(data);
    return title;
}

// Whether the window manager has maximised the window both ways (_NET_WM_STATE).
bool isMaximised(Display* display, Window window) {
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool both = false;
    if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        bool tall = false;
        bool wide = false;
        for (unsigned long i = 0; i < count; ++i) {
            tall = tall || atoms[i] == vertical;
            wide = wide || atoms[i] == horizontal;
        }
        both = tall && wide;
    }
    if (data)
        XFree(data);
    return both;
}

}  // namespace

QList<XSession::Window> XSession::managedWindows() const {
    QList<Window> windows;
    const ::Window root = DefaultRootWindow(m_display);
    const Atom list = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, root, list, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) != Success ||
        !data)
        return windows;
    const auto* ids = reinterpret_cast<const ::Window*>(data);
    for (unsigned long i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, ids[i], &attributes))
            continue;
        int x = 0;
        int y = 0;
        ::Window child = 0;
        XTranslateCoordinates(m_display, ids[i], root, 0, 0, &x, &y, &child);
        windows.append({ids[i], windowTitle(m_display, ids[i]),
                        QRect(x, y, attributes.width, attributes.height), isMaximised(m_display, ids[i])});
    }
    XFree(data);
    return windows;
}

QImage XSession::grab(const QRect& wanted) const {
    const QRect rect = wanted.intersected(screen());
    if (rect.isEmpty())
        return {};
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), rect.x(), rect.y(),
                              static_cast<unsigned>(rect.width()), static_cast<unsigned>(rect.height()),
                              AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage picture(rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < rect.width(); ++x)
            line[x] = 0xFF000000u | static_cast<QRgb>(XGetPixel(image, x, y) & 0xFFFFFFu);
    }
    XDestroyImage(image);
    return picture;
}
