/*
 * Drives the X server from a test through Xlib and XTest. It opens the default display once for
 * the object's life and fakes pointer moves, clicks and key presses. It reads the window manager's
 * client list and window-state properties, and copies pixels from the root window. Each input
 * method ends with an XSync, so the server has handled the events before the caller looks at
 * windows or pixels. Key input goes through pressKey, which maps a keysym to a keycode and wraps
 * it in Shift when the key map needs it; controlKey adds Control.
 */
#include "x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <vector>

XSession::XSession() {
    // XOpenDisplay(nullptr) uses the DISPLAY environment variable. A failed open leaves m_display
    // null, which isOpen reports.
    m_display = XOpenDisplay(nullptr);
}

XSession::~XSession() {
    if (m_display)
        XCloseDisplay(m_display);
}

void XSession::sync() const {
    // Flushes the queued requests and waits until the server has processed them, so faked events
    // have landed before the next step runs.
    XSync(m_display, False);
}

QRect XSession::screen() const {
    const int number = DefaultScreen(m_display);
    // The screen rectangle always starts at the origin and takes the default screen's full pixel
    // size.
    return QRect(0, 0, DisplayWidth(m_display, number), DisplayHeight(m_display, number));
}

void XSession::moveTo(QPoint at) {
    // A screen number of -1 moves the pointer on the current screen, to absolute coordinates.
    XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
    sync();
}

void XSession::click(QPoint at, int button) {
    moveTo(at);
    // Press and release are synced one by one, so both arrive at the point moved to above.
    XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), True, CurrentTime);
    sync();
    XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), False, CurrentTime);
    sync();
}

void XSession::pressKey(unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    // A keysym with no keycode in the current key map is dropped without any event.
    if (code == 0)
        return;
    // Shift when the key's first level is not the wanted symbol (capitals, "@", ":").
    const bool shift = XkbKeycodeToKeysym(m_display, code, 0, 0) != keysym;
    const KeyCode shiftCode = XKeysymToKeycode(m_display, XK_Shift_L);
    if (shift)
        XTestFakeKeyEvent(m_display, shiftCode, True, CurrentTime);
    // Shift goes down before the key and up after it, so the whole press happens at the shifted
    // level.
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
    // pressKey syncs before Control is released, so the key is seen while Control is held. The
    // final sync flushes the release.
    XTestFakeKeyEvent(m_display, control, True, CurrentTime);
    pressKey(XStringToKeysym(name));
    XTestFakeKeyEvent(m_display, control, False, CurrentTime);
    sync();
}

namespace {

// A window property's items (of 8, 16 or 32 bits, the last as longs, as Xlib hands them);
// empty when the window has none of that type.
template <typename Item>
std::vector<Item> readProperty(Display* display, ::Window window, const char* property, Atom type,
                               long most) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    // Reads from offset 0 up to `most` 32-bit units, without deleting the property, and only when
    // the property has the requested type.
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, most, False, type,
                           &actualType, &format, &count, &after, &data) == Success &&
        data) {
        const auto* first = reinterpret_cast<const Item*>(data);
        // count is in items of the returned format, so a 32-bit property yields count longs.
        // assign copies them before the buffer is freed.
        items.assign(first, first + count);
    }
    // Freed whenever Xlib handed back a buffer, after the items were copied out.
    if (data)
        XFree(data);
    return items;
}

QString windowTitle(Display* display, ::Window window) {
    // At most 1024 four-byte units of UTF-8 bytes are read. A window without _NET_WM_NAME gets an
    // empty title.
    const auto bytes =
        readProperty<char>(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False), 1024);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Whether the window manager has maximised the window both ways (_NET_WM_STATE).
bool isMaximised(Display* display, ::Window window) {
    const Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    const auto atoms = readProperty<Atom>(display, window, "_NET_WM_STATE", XA_ATOM, 64);
    return std::find(atoms.begin(), atoms.end(), vertical) != atoms.end() &&
           std::find(atoms.begin(), atoms.end(), horizontal) != atoms.end();
}

}  // namespace

QList<XSession::Window> XSession::managedWindows() const {
    QList<Window> windows;
    const ::Window root = DefaultRootWindow(m_display);
    // _NET_CLIENT_LIST on the root window holds the ids of the managed windows, read up to 4096
    // units.
    for (const ::Window id : readProperty<::Window>(m_display, root, "_NET_CLIENT_LIST", XA_WINDOW, 4096)) {
        XWindowAttributes attributes;
        // Windows whose attributes cannot be read are left out of the list.
        if (!XGetWindowAttributes(m_display, id, &attributes))
            continue;
        int x = 0;
        int y = 0;
        ::Window child = 0;
        // Maps the window's own origin into root coordinates. This places its content on the
        // screen even when the window manager has put it inside a frame.
        XTranslateCoordinates(m_display, id, root, 0, 0, &x, &y, &child);
        windows.append({id, windowTitle(m_display, id), QRect(x, y, attributes.width, attributes.height),
                        isMaximised(m_display, id)});
    }
    return windows;
}

QImage XSession::grab(const QRect& wanted) const {
    // Clipping to the screen keeps XGetImage inside the root window. A rectangle wholly off screen
    // returns a null QImage.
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
    // The XImage is destroyed once its pixels are copied into the QImage.
    XDestroyImage(image);
    return picture;
}
