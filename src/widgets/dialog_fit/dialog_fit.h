#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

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

// The display's work area in logical pixels: the screen-information plugin's primary display
// (its visible part when reported), else the work area of the Qt screen `widget` is on.
QRect availableArea(const QWidget* widget);
// The largest client size a dialog with `frame` around it may take inside `area`.
QSize largestSize(const QRect& area, const QMargins& frame = kAssumedFrame);

// Applies the rule to `dialog` now: bounds its size by the area, wraps its contents in a
// scroll area (once) when its layout's minimum does not fit, and moves it inside the area,
// centred over its parent's window where there is room.
void fit(QDialog* dialog);
// Applies fit() to every dialog of the application as it is shown.
void install(QApplication& application);

}  // namespace DialogFit
