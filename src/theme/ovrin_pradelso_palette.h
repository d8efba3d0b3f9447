#pragma once

#include <QColor>
#include <QMetaType>
#include <optional>

class QObject;

// The brand's teal of the dialogs' title icons and marks, the same in both themes.
inline constexpr QRgb kBrandTeal = 0xFF0F766E;

// Colour interpolation of the theme change: each ARGB channel a + (b - a) * t, truncated
// toward zero and clamped to 0..255. t outside 0..1 extrapolates.
QColor lerpColour(const QColor& a, const QColor& b, double t);

// The eight colours every screen paints its panels, grids and texts with.
struct OvrinPradelsoPalette {
    QColor background;     // page background
    QColor backgroundAlt;  // second background tone; no component reads it
    QColor surface;        // cards, dialogs, menus, input fill
    QColor surfaceMuted;   // pills, tiles and quiet panels
    QColor border;         // borders and dividers
    QColor accentSoft;     // selected list tile and other soft brand-tinted backgrounds
    QColor text;           // main text
    QColor textMuted;      // secondary text, icons, labels and hints

    static OvrinPradelsoPalette light();
    static OvrinPradelsoPalette gray();

    // For the theme change: each colour interpolated at t. Without another palette this
    // palette comes back unchanged.
    OvrinPradelsoPalette lerp(const std::optional<OvrinPradelsoPalette>& other, double t) const;

    // The palette a component paints with: the one applied to the object or its nearest
    // ancestor (see ThemeStyle), else the application's, else the light palette.
    static OvrinPradelsoPalette of(const QObject* object);

    friend bool operator==(const OvrinPradelsoPalette&, const OvrinPradelsoPalette&) = default;
};

Q_DECLARE_METATYPE(OvrinPradelsoPalette)

// A dark palette (the gray theme): drawn with its own tints instead of the light ones.
bool isDark(const OvrinPradelsoPalette& palette);

// Texts that report an error or warn, readable on the palette's surfaces.
QColor errorTextColour(const OvrinPradelsoPalette& palette);
QColor warningTextColour(const OvrinPradelsoPalette& palette);

// The brand red: seed of the colour scheme, filled buttons, checked boxes, focused fields.
inline constexpr QRgb kBrandRed = 0xFFC5161D;
