// Checks of the Qt-free Windows layer (argument conversion, COM apartment, data protection,
// window theme), cross-built by scripts/check-windows and run under wine where it is
// installed. Started with the arguments "ção", "a b" and "" it also checks that they come
// back from the command line; started without any, it skips that check.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "argument_cases.h"
#include "command_line_arguments.h"
#include "platform/windows_data_protection.h"
#include "windows/process_setup.h"
#include "windows/window_theme.h"

namespace {

// Counts failed checks across all the check functions; main turns any nonzero count into exit code
// 1, so each function runs all its checks instead of stopping at the first failure.
int failures = 0;

// Prints every result, passing or failing; "ok  " is padded to the width of "FAIL" so the
// descriptions line up in one column.
void check(bool passed, const std::string& what) {
    std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
    if (!passed)
        ++failures;
}

// Compares toUtf8 of each case's text with the case's expected bytes; on a mismatch the detail
// gets the hex of what came out, cut to 64 hex digits (32 bytes) so one long wrong result stays
// readable in the log.
void checkArgumentRule() {
    for (const ArgumentCase& item : argumentCases()) {
        const std::string utf8 = toUtf8(item.text);
        std::string detail = std::string("toUtf8: ") + item.name;
        if (utf8 != item.utf8)
            detail += " (got " + hexBytes(utf8).substr(0, 64) + ")";
        check(utf8 == item.utf8, detail);
    }
}

void checkCommandLine() {
    const std::vector<std::string> arguments = commandLineArguments();
    // An empty list means a plain run, which must still pass; only when started with arguments
    // must they equal the three expected ones exactly and in order, the empty one included.
    if (arguments.empty()) {
        std::printf("skip commandLineArguments: started without arguments\n");
        return;
    }
    const std::vector<std::string> expected = {"\xC3\xA7\xC3\xA3o", "a b", ""};
    std::string got;
    // Brackets around each argument's hex make an empty argument show as "[]" and keep the
    // boundaries between arguments visible.
    for (const std::string& argument : arguments)
        got += "[" + hexBytes(argument) + "]";
    check(arguments == expected, "commandLineArguments gives c3a7c3a36f, 612062 and an empty text: " + got);
}

// The test expects both initialisations to succeed, S_OK then S_FALSE, so both are undone: two
// uninitialize calls, one for each.
void checkComApartment() {
    check(host_windows::initializeComApartment() == S_OK,
          "COM: the first initialisation opens the apartment");
    check(host_windows::initializeComApartment() == S_FALSE, "COM: a second one finds it open");
    host_windows::uninitializeComApartment();
    host_windows::uninitializeComApartment();
}

// Views the bytes as text without copying them; the view is only valid while the vector lives
// unchanged.
std::string_view asText(const std::vector<unsigned char>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void checkDataProtection() {
    const std::string secret = "token \xC3\xA7\xC3\xA3o 123";
    const auto blob = windows_data_protection::protect(secret);
    // Besides succeeding, the blob must not hold the secret's bytes in plain form anywhere inside
    // it.
    check(blob && !blob->empty() && asText(*blob).find(secret) == std::string_view::npos,
          "DPAPI: protect gives a blob without the secret in it");
    // Every later step dereferences the blob, so without one the rest cannot run.
    if (!blob)
        return;
    const auto plain = windows_data_protection::unprotect(asText(*blob));
    check(plain && asText(*plain) == secret, "DPAPI: unprotect gives the secret back");

    std::vector<unsigned char> damaged = *blob;
    damaged[damaged.size() - 1] ^= 0x5A;  // inside the signature
    check(!windows_data_protection::unprotect(asText(damaged)), "DPAPI: a damaged blob is refused");
    check(!windows_data_protection::unprotect("not a protected blob at all"),
          "DPAPI: a junk blob is refused");
    check(!windows_data_protection::unprotect(""), "DPAPI: an empty blob is refused");

    // The second argument binds the blob to extra entropy: it must open with the same text and be
    // refused with a different one or with none.
    const auto bound = windows_data_protection::protect(secret, "https://a.example");
    check(bound && windows_data_protection::unprotect(asText(*bound), "https://a.example"),
          "DPAPI: a blob bound to entropy opens with the same entropy");
    check(bound && !windows_data_protection::unprotect(asText(*bound), "https://b.example"),
          "DPAPI: and not with other entropy");
    check(bound && !windows_data_protection::unprotect(asText(*bound)), "DPAPI: nor without it");
}

const wchar_t* const kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Writes the value as a DWORD under the per-user key and reports whether the registry call
// succeeded.
bool setLightTheme(DWORD value) {
    return RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &value,
                           sizeof value) == ERROR_SUCCESS;
}

void checkWindowTheme() {
    DWORD saved = 0;
    DWORD size = sizeof saved;
    // The user's own setting is read first so it can be restored at the end; if it had none, the
    // value stays deleted by the step below.
    const bool hadValue = RegGetValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme",
                                       RRF_RT_REG_DWORD, nullptr, &saved, &size) == ERROR_SUCCESS;

    // Created without WS_VISIBLE, so the window is never shown; it only gives applyWindowTheme a
    // real handle.
    HWND window = CreateWindowExW(0, L"STATIC", L"Ovrin Pradelso", WS_OVERLAPPEDWINDOW, 10, 10, 1280, 720,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    check(window != nullptr, "theme: a hidden test window exists");

    // Each value is written before systemUsesDarkTheme reads it back, so 0 must read as dark and 1
    // as light.
    check(setLightTheme(0), "theme: AppsUseLightTheme set to 0");
    const auto dark = host_windows::systemUsesDarkTheme();
    check(dark && *dark, "theme: 0 reads as dark");
    check(host_windows::applyWindowTheme(window), "theme: the dark-mode attribute call succeeds");

    check(setLightTheme(1), "theme: AppsUseLightTheme set to 1");
    const auto light = host_windows::systemUsesDarkTheme();
    check(light && !*light, "theme: 1 reads as light");
    check(host_windows::applyWindowTheme(window), "theme: the attribute call succeeds for light too");

    // With the value removed, systemUsesDarkTheme is expected to return nothing, and
    // applyWindowTheme is then expected to make no call and return false.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
    check(!host_windows::systemUsesDarkTheme(), "theme: without the value the setting is unknown");
    check(!host_windows::applyWindowTheme(window), "theme: and the window keeps the default frame");
    check(!host_windows::applyWindowTheme(nullptr), "theme: no window, no call");

    // Restores the saved value and destroys the window only if each exists, whatever the checks
    // above gave.
    if (hadValue)
        setLightTheme(saved);
    if (window)
        DestroyWindow(window);
}

}  // namespace

// The window-theme check runs last because it changes the user's registry settings; the summary
// line and exit code both come from the shared failure count.
int main() {
    checkArgumentRule();
    checkCommandLine();
    checkComApartment();
    checkDataProtection();
    checkWindowTheme();
    std::printf("%s: %d failure(s)\n", failures == 0 ? "passed" : "FAILED", failures);
    return failures == 0 ? 0 : 1;
}
