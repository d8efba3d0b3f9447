/*
 * Looks up an installation setting from an environment variable, then an INI file beside the
 * executable, then a default the caller gives; nothing is cached, so each call reads its sources
 * again.
 */
#include "platform/installation_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include "platform/text_rules.h"

namespace {
constexpr const char* kBuiltInServerUrl = "https://api.ovrinpradelso.com.br";
}

QString InstallationSettings::value(const QString& key, const QString& builtInDefault) {
    // The key is upper-cased into the variable name, so key server_url reads the variable ending
    // in _SERVER_URL.
    const QByteArray variable = "OVRIN_PRADELSO_" + key.toUpper().toLatin1();
    const QString fromEnvironment = trimText(qEnvironmentVariable(variable.constData()));
    // Values are trimmed first, so a blank variable or entry falls through to the next source.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;

    // Without an application object there is no executable folder, so the file is skipped.
    const QString directory =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!directory.isEmpty()) {
        const QString path = QDir(directory).filePath(QStringLiteral("ovrin-pradelso.conf"));
        if (QFile::exists(path)) {
            QSettings file(path, QSettings::IniFormat);
            const QString fromFile = trimText(file.value(key).toString());
            if (!fromFile.isEmpty())
                return fromFile;
        }
    }
    return builtInDefault;
}

QString InstallationSettings::defaultServerUrl() {
    return value(QStringLiteral("server_url"), QString::fromLatin1(kBuiltInServerUrl));
}
