/*
 * Gives the application's version text and build number, and the strings built from them. At
 * compile time it checks that the separate texts and numbers in app_version_numbers.h agree, so a
 * mismatch stops the build instead of showing two different versions.
 */
#pragma once

#include <QString>
#include <string_view>

#include "platform/app_version_numbers.h"

// The one version pair of the application: title, headers, bodies, pulse and update check.
inline constexpr const char* kAppVersion = OVRIN_APP_VERSION_TEXT;
inline constexpr int kAppBuild = OVRIN_APP_BUILD;

namespace app_version_detail {
// Whether `text` reads "major.minor.patch+build" with exactly these numbers.
constexpr bool readsAs(std::string_view text, int major, int minor, int patch, int build) {
    // Walks the text once. For each of the four numbers it reads a run of digits and compares it
    // with the expected value, then expects the separator that follows; the fourth number must end
    // the text. For example, "0.1.11+117" with 0, 1, 11 and 117 passes, "0.1.11+1170" fails on the
    // last value, and "0.1.11" fails because the '+' is missing.
    const int numbers[] = {major, minor, patch, build};
    const char separators[] = {'.', '.', '+', '\0'};
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        int value = 0;
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            value = value * 10 + (text[at++] - '0');
        if (at == start || value != numbers[i])
            return false;
        if (separators[i] == '\0')
            return at == text.size();
        if (at == text.size() || text[at++] != separators[i])
            return false;
    }
    // Not reached, because the fourth pass always returns; it gives the constexpr function a
    // closing return.
    return false;
}
}  // namespace app_version_detail

static_assert(app_version_detail::readsAs(OVRIN_APP_VERSION_WITH_BUILD_TEXT, OVRIN_APP_VERSION_MAJOR,
                                          OVRIN_APP_VERSION_MINOR, OVRIN_APP_VERSION_PATCH, OVRIN_APP_BUILD),
              "the version texts and numbers in app_version_numbers.h differ");
static_assert(std::string_view(OVRIN_APP_VERSION_WITH_BUILD_TEXT).starts_with(OVRIN_APP_VERSION_TEXT "+"),
              "the version texts in app_version_numbers.h differ");

inline QString appVersionWithBuild() {
    return QStringLiteral("%1+%2").arg(QLatin1String(kAppVersion)).arg(kAppBuild);
}

inline QString appWindowTitle() {
    return QStringLiteral("Ovrin Pradelso - v") + appVersionWithBuild();
}
