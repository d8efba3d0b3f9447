#pragma once

#include <QList>
#include <QString>

// The two looks of the application, in this order. Their codes are what the settings store.
enum class PradelsoThemeVariant { Claro, Cinza };

QList<PradelsoThemeVariant> allThemeVariants();
QString themeVariantCode(PradelsoThemeVariant variant);   // "claro", "cinza"
QString themeVariantLabel(PradelsoThemeVariant variant);  // "Claro", "Cinza"
// Trimmed and lower-cased; any text that is not a code, the empty one included, gives Claro.
PradelsoThemeVariant themeVariantFromCode(const QString& code);
