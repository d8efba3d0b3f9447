#pragma once

#include <QString>

// The one version pair of the application: title, headers, bodies, pulse and update check.
inline constexpr const char* kAppVersion = "0.1.11";
inline constexpr int kAppBuild = 117;

inline QString appVersionWithBuild() {
    return QStringLiteral("%1+%2").arg(QLatin1String(kAppVersion)).arg(kAppBuild);
}

inline QString appWindowTitle() {
    return QStringLiteral("Ovrin Pradelso - v") + appVersionWithBuild();
}
