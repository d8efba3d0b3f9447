/*
 * Makes Brazilian Portuguese the default for every QLocale built after the call.
 */
#include "app/app_locale.h"

#include <QLocale>

void useBrazilianLocale() {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}
