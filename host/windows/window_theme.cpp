/*
 * Reads the user's light or dark app setting from the registry and applies it to a window's title
 * bar through DWM, and does so again when that window is told its colours changed.
 */
#include "window_theme.h"

#ifdef _WIN32

#include <windows.h>
// after windows.h, which it builds on
#include <dwmapi.h>

namespace host_windows {

namespace {
// DWMWA_USE_IMMERSIVE_DARK_MODE; older headers lack the name.
constexpr DWORD kUseImmersiveDarkMode = 20;
}  // namespace

std::optional<bool> systemUsesDarkTheme() {
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    // AppsUseLightTheme 0 means dark. A missing value gives nullopt, and applyWindowTheme then
    // leaves the window as it is.
    return value == 0;
}

bool applyWindowTheme(void* window) {
    const auto dark = systemUsesDarkTheme();
    if (!dark || !window)
        return false;
    // DWM takes the flag as a BOOL by pointer, with its size.
    const BOOL enabled = *dark ? TRUE : FALSE;
    return SUCCEEDED(
        DwmSetWindowAttribute(static_cast<HWND>(window), kUseImmersiveDarkMode, &enabled, sizeof enabled));
}

void followThemeChange(const void* message, void* window) {
    const auto* msg = static_cast<const MSG*>(message);
    // Only colour changes sent to this very window count.
    if (msg && window && msg->hwnd == static_cast<HWND>(window) &&
        msg->message == WM_DWMCOLORIZATIONCOLORCHANGED) {
        applyWindowTheme(window);
    }
}

}  // namespace host_windows

#endif
