/*
 * Holds the light and dark seed schemes as constants and blends two schemes role by role. lerp()
 * walks kRoles, a table of pointers to the QColor members, so a single loop covers every role.
 */
#include "theme/seed_colour_scheme.h"

#include "theme/ovrin_pradelso_palette.h"

namespace {

using Role = QColor SeedColourScheme::*;

// This table must name every QColor member: a member left out would come out of lerp() as a
// default QColor, not a blend. It lists all 19 members of the struct.
constexpr Role kRoles[] = {
    &SeedColourScheme::primary,
    &SeedColourScheme::onPrimary,
    &SeedColourScheme::primaryContainer,
    &SeedColourScheme::onPrimaryContainer,
    &SeedColourScheme::secondary,
    &SeedColourScheme::tertiary,
    &SeedColourScheme::error,
    &SeedColourScheme::onError,
    &SeedColourScheme::errorContainer,
    &SeedColourScheme::onErrorContainer,
    &SeedColourScheme::onSurface,
    &SeedColourScheme::onSurfaceVariant,
    &SeedColourScheme::surfaceContainerHighest,
    &SeedColourScheme::outline,
    &SeedColourScheme::outlineVariant,
    &SeedColourScheme::inverseSurface,
    &SeedColourScheme::inverseOnSurface,
    &SeedColourScheme::inversePrimary,
    &SeedColourScheme::shadow,
};

QColor rgb(QRgb value) {
    // fromRgb(QRgb) ignores the alpha byte and sets it to 255, so the six-digit constants below
    // give opaque colours.
    return QColor::fromRgb(value);
}

}  // namespace

SeedColourScheme SeedColourScheme::light() {
    SeedColourScheme s;
    s.primary = rgb(0x904A44);
    s.onPrimary = rgb(0xFFFFFF);
    s.primaryContainer = rgb(0xFFDAD6);
    s.onPrimaryContainer = rgb(0x73332E);
    s.secondary = rgb(0x775653);
    s.tertiary = rgb(0x715B2E);
    s.error = rgb(0xBA1A1A);
    s.onError = rgb(0xFFFFFF);
    s.errorContainer = rgb(0xFFDAD6);
    s.onErrorContainer = rgb(0x93000A);
    s.onSurface = rgb(0x231918);
    s.onSurfaceVariant = rgb(0x534341);
    s.surfaceContainerHighest = rgb(0xF1DEDC);
    s.outline = rgb(0x857371);
    s.outlineVariant = rgb(0xD8C2BF);
    s.inverseSurface = rgb(0x392E2D);
    s.inverseOnSurface = rgb(0xFFEDEA);
    // The inverse roles cross between the brightnesses: each scheme's inversePrimary is the other
    // scheme's primary.
    s.inversePrimary = rgb(0xFFB4AC);
    // Shadow is black in both schemes, so blending never changes it.
    s.shadow = rgb(0x000000);
    return s;
}

SeedColourScheme SeedColourScheme::dark() {
    SeedColourScheme s;
    s.primary = rgb(0xFFB4AC);
    s.onPrimary = rgb(0x561E1A);
    s.primaryContainer = rgb(0x73332E);
    s.onPrimaryContainer = rgb(0xFFDAD6);
    s.secondary = rgb(0xE7BDB8);
    s.tertiary = rgb(0xE0C38C);
    s.error = rgb(0xFFB4AB);
    s.onError = rgb(0x690005);
    s.errorContainer = rgb(0x93000A);
    s.onErrorContainer = rgb(0xFFDAD6);
    s.onSurface = rgb(0xF1DEDC);
    s.onSurfaceVariant = rgb(0xD8C2BF);
    s.surfaceContainerHighest = rgb(0x3D3231);
    s.outline = rgb(0xA08C8A);
    s.outlineVariant = rgb(0x534341);
    s.inverseSurface = rgb(0xF1DEDC);
    s.inverseOnSurface = rgb(0x392E2D);
    s.inversePrimary = rgb(0x904A44);
    s.shadow = rgb(0x000000);
    return s;
}

SeedColourScheme SeedColourScheme::lerp(const SeedColourScheme& other, double t) const {
    SeedColourScheme result;
    // At t = 0 this gives this scheme's colours and at t = 1 the other's, each channel truncated
    // by lerpColour().
    for (Role role : kRoles)
        result.*role = lerpColour(this->*role, other.*role, t);
    return result;
}
