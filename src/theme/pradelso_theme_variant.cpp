/*
 * Maps the two theme variants to the codes the settings store and the labels shown, and reads a
 * code back into a variant.
 */
#include "theme/pradelso_theme_variant.h"

#include "platform/text_rules.h"

QList<PradelsoThemeVariant> allThemeVariants() {
    return {PradelsoThemeVariant::Claro, PradelsoThemeVariant::Cinza};
}

QString themeVariantCode(PradelsoThemeVariant variant) {
    return variant == PradelsoThemeVariant::Cinza ? QStringLiteral("cinza") : QStringLiteral("claro");
}

QString themeVariantLabel(PradelsoThemeVariant variant) {
    return variant == PradelsoThemeVariant::Cinza ? QStringLiteral("Cinza") : QStringLiteral("Claro");
}

PradelsoThemeVariant themeVariantFromCode(const QString& code) {
    // Lower-casing lets "Cinza" match the code "cinza". An unknown or empty code ends at Claro.
    const QString key = trimText(code).toLower();
    for (PradelsoThemeVariant variant : allThemeVariants()) {
        if (themeVariantCode(variant) == key)
            return variant;
    }
    return PradelsoThemeVariant::Claro;
}
