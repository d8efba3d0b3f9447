#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <optional>

#include "theme/ovrin_pradelso_palette.h"
#include "theme/pradelso_theme_variant.h"
#include "theme/seed_colour_scheme.h"

enum class ThemeBrightness { Light, Dark };

// Control colours that differ between the two looks and that the palette does not carry.
struct ThemeAccents {
    QColor focusedBorder;
    QColor outlinedButtonText;
    QColor textButtonText;
    QColor segmentedText;
    QColor segmentedSelectedBackground;
    QColor segmentedSelectedText;

    ThemeAccents lerp(const ThemeAccents& other, double t) const;
    friend bool operator==(const ThemeAccents&, const ThemeAccents&) = default;
};

// One look of the application as an immutable value: the palette (the extension every
// screen reads), the scheme generated from the brand red for everything else, and the
// control accents. Turned into Qt terms by toQPalette() and styleSheet(); ThemeStyle applies it.
struct OvrinPradelsoTheme {
    ThemeBrightness brightness = ThemeBrightness::Light;
    // Empty in a theme built without the extension; components then use the light palette.
    std::optional<OvrinPradelsoPalette> palette;
    SeedColourScheme scheme;
    ThemeAccents accents;

    static OvrinPradelsoTheme light();
    static OvrinPradelsoTheme gray();
    // Cinza gives gray(), any other variant light().
    static OvrinPradelsoTheme byVariant(PradelsoThemeVariant variant);

    // The blend shown at fraction t of a change from a to b: every colour interpolated, the
    // brightness switching at the half.
    static OvrinPradelsoTheme lerp(const OvrinPradelsoTheme& a, const OvrinPradelsoTheme& b, double t);

    // The palette components paint with: this theme's, or the light one when it has none.
    OvrinPradelsoPalette colours() const;

    QPalette toQPalette() const;
    // One style sheet for the whole application, built from the colours above.
    QString styleSheet() const;
    // Tahoma at the given pixel size, with a look-alike where Tahoma is not installed.
    static QFont font(int pixelSize = 14);

    friend bool operator==(const OvrinPradelsoTheme&, const OvrinPradelsoTheme&) = default;
};
