#pragma once

// The title bar follows the system's light or dark setting for applications. Qt-free, with
// the window as a plain handle (QWidget::winId()). Linux has nothing to do: the window
// manager draws the title bar.
#ifdef _WIN32

#include <optional>

namespace host_windows {

// The user's "AppsUseLightTheme" setting: true for dark (the value 0), false for light,
// none when it cannot be read.
std::optional<bool> systemUsesDarkTheme();

// Sets the window's dark-mode attribute from systemUsesDarkTheme. When the setting cannot be
// read the window keeps the system's default frame. Returns whether the attribute was set.
bool applyWindowTheme(void* window);

// For a native event filter: when `message` (a MSG) tells `window` that the colours
// changed, applies the theme again. Never consumes the message.
void followThemeChange(const void* message, void* window);

}  // namespace host_windows

#endif
