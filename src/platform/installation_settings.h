#pragma once

#include <QString>

// Settings of the installation, read once: the environment variable OVRIN_PRADELSO_<KEY>
// first (key upper-cased), then "ovrin-pradelso.conf" (INI) beside the executable, then
// the built-in default. Everything the user chooses lives in the local database instead.
class InstallationSettings {
public:
    static QString value(const QString& key, const QString& builtInDefault = {});

    // The server address used whenever a cleaned address comes out empty.
    static QString defaultServerUrl();
};
