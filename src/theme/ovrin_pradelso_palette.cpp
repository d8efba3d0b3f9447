/*
 * Defines the two palettes, their blend and the lookup a component uses to find the palette it
 * paints with. lerpColour() blends the colours one channel at a time, and lerp() applies it to all
 * eight palette colours. of() reads the palette that ThemeStyle stores as an object property,
 * walking up the parents, then trying the application, then falling back to light(). isDark()
 * looks only at the background, and the error and warning colours follow it.
 */
#include "theme/ovrin_pradelso_palette.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>
#include <algorithm>

#include "theme/theme_style.h"

namespace {

int lerpChannel(int a, int b, double t) {
    // Example: a = 0, b = 255, t = 0.5 gives 127.5, kept as 127. With b = 200 and t = 1.5 the 300
    // is clamped to 255.
    const int value = static_cast<int>(a + (b - a) * t);  // truncates toward zero
    return std::clamp(value, 0, 255);
}

}  // namespace

QColor lerpColour(const QColor& a, const QColor& b, double t) {
    return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                  lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}

OvrinPradelsoPalette OvrinPradelsoPalette::light() {
    return {QColor::fromRgba(0xFFF4F6F8), QColor::fromRgba(0xFFFAFBFC), QColor::fromRgba(0xFFFFFFFF),
            QColor::fromRgba(0xFFF4F6F8), QColor::fromRgba(0xFFDCE3EA), QColor::fromRgba(0xFFFFE8EA),
            QColor::fromRgba(0xFF1D2B34), QColor::fromRgba(0xFF637381)};
}

OvrinPradelsoPalette OvrinPradelsoPalette::gray() {
    return {QColor::fromRgba(0xFF09090B), QColor::fromRgba(0xFF111113), QColor::fromRgba(0xFF18181B),
            QColor::fromRgba(0xFF27272A), QColor::fromRgba(0xFF3F3F46), QColor::fromRgba(0xFF3A1014),
            QColor::fromRgba(0xFFF4F4F5), QColor::fromRgba(0xFFA1A1AA)};
}

OvrinPradelsoPalette OvrinPradelsoPalette::lerp(const std::optional<OvrinPradelsoPalette>& other,
                                                double t) const {
    // A theme built without the extension has no palette to blend towards, so a change leaves this
    // one as it is.
    if (!other)
        return *this;
    return {lerpColour(background, other->background, t),
            lerpColour(backgroundAlt, other->backgroundAlt, t),
            lerpColour(surface, other->surface, t),
            lerpColour(surfaceMuted, other->surfaceMuted, t),
            lerpColour(border, other->border, t),
            lerpColour(accentSoft, other->accentSoft, t),
            lerpColour(text, other->text, t),
            lerpColour(textMuted, other->textMuted, t)};
}

OvrinPradelsoPalette OvrinPradelsoPalette::of(const QObject* object) {
    // The nearest object that carries the property wins. A null object skips straight to the
    // application.
    for (const QObject* current = object; current; current = current->parent()) {
        const QVariant value = current->property(ThemeStyle::kPaletteProperty);
        if (value.canConvert<OvrinPradelsoPalette>())
            return value.value<OvrinPradelsoPalette>();
    }
    if (const QObject* application = QCoreApplication::instance()) {
        const QVariant value = application->property(ThemeStyle::kPaletteProperty);
        if (value.canConvert<OvrinPradelsoPalette>())
            return value.value<OvrinPradelsoPalette>();
    }
    // Reached when there is no application object, or when neither the parent chain nor the
    // application has the property set.
    return light();
}

bool isDark(const OvrinPradelsoPalette& palette) {
    // HSL lightness runs 0..255, so a background in the lower half counts as dark.
    return palette.background.lightness() < 128;
}

QColor errorTextColour(const OvrinPradelsoPalette& palette) {
    return isDark(palette) ? QColor::fromRgba(0xFFFDA29B) : QColor::fromRgba(0xFFB42318);
}

QColor warningTextColour(const OvrinPradelsoPalette& palette) {
    return isDark(palette) ? QColor::fromRgba(0xFFFEC84B) : QColor::fromRgba(0xFF9A6700);
}
