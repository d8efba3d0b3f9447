#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtTranslations(QCoreApplication& application) {
    // Only an earlier success returns early. A false result leaves the property false, so a later
    // call tries again.
    if (application.property("ovrinQtTranslations").toBool())
        return true;
    const QStringList folders = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    bool loaded = false;
    // qtbase holds the widgets' texts; the others are there when their modules are used.
    for (const QString& module : {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")}) {
        for (const QString& folder : folders) {
            auto* translator = new QTranslator(&application);
            if (translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), module, QStringLiteral("_"),
                                 folder)) {
                QCoreApplication::installTranslator(translator);
                // Only qtbase decides the result. A missing qtwebengine file is not reported as a
                // failure.
                loaded = loaded || module == QLatin1String("qtbase");
                break;
            }
            // A translator that found no file is deleted at once rather than left as a child of
            // the application.
            delete translator;
        }
    }
    application.setProperty("ovrinQtTranslations", loaded);
    return loaded;
}
