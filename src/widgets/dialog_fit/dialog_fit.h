#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include "platform/plugins/screen_info.h"

class QApplication;
class QDialog;
class QWidget;

// A dialog never exceeds the room the display gives: it takes the size it asks for or the
// display's, whichever is smaller, lies inside the display, and when its contents cannot
// shrink that far they scroll.
namespace DialogFit {

// Room a window frame takes around a dialog when the system does not say (title bar and
// borders of a common window manager).
inline constexpr QMargins kAssumedFrame{8, 34, 8, 8};

// The display `widget`'s window stands on, as the screen-information plugin reports it (the
// one holding the window's centre, else the one it overlaps most, else the primary display),
// or Qt's screen of the window when no plugin is there.
DisplayInfo displayOf(const QWidget* widget);
// That display's work area in logical pixels (its visible part when reported).
QRect availableArea(const QWidget* widget);
// That display's full size in logical pixels.
QSize displaySize(const QWidget* widget);
// The largest client size a dialog with `frame` around it may take inside `area`.
QSize largestSize(const QRect& area, const QMargins& frame = kAssumedFrame);

// Applies the rule to `dialog` now: bounds its size by the area, wraps its contents in a
// scroll area (once) when its layout's minimum does not fit, and moves it inside the area,
// centred over its parent's window where there is room.
void fit(QDialog* dialog);
// Applies fit() to every dialog of the application as it is shown.
void install(QApplication& application);

}  // namespace DialogFit
