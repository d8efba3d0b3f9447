#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "theme/ovrin_pradelso_theme.h"

class QAbstractButton;
class QApplication;
class QFrame;
class QWidget;

// Puts a theme onto Qt widgets: QPalette, the one style sheet, the font, and the palette
// for OvrinPradelsoPalette::of(). Widgets choose their look through the properties below,
// which the style sheet selects on.
namespace ThemeStyle {

inline constexpr char kPaletteProperty[] = "ovrinPradelsoPalette";

enum class ButtonVariant { Outlined, Filled, Text };

// Whole application: also installs Fusion with our check boxes (brand red fill, white
// mark), once.
void apply(QApplication& application, const OvrinPradelsoTheme& theme);
// One window or subtree only (previews, tests).
void apply(QWidget* root, const OvrinPradelsoTheme& theme);

// Makes "Tahoma" available: installed, or on Linux the metric-compatible Wine Tahoma from
// the fonts-wine package. False when neither is there (the font's look-alikes take over).
bool ensureTahoma();

// The first of `families` whose face, as Qt resolves it here, is fixed-pitch (a missing
// family counts by the face it falls back to), else the first fixed-pitch family the system
// has; that face's family name. Empty when the system has no fixed-pitch face at all.
QString firstFixedPitchFamily(const QStringList& families);

// The family for XML and code: "Consolas", the system's fixed font, then Liberation Mono (of
// the application's packages) and DejaVu Sans Mono. The check matters: fontconfig may give
// "monospace" a face that Qt counts as proportional (Noto Sans Mono, which has wide glyphs).
QString fixedPitchFamily();

// The application-wide text scale (1.0 = the theme's 14 px text); applied at once to the
// application font and kept by later theme changes.
void setTextScale(double factor);
double textScale();

// A widget's own style sheet made from the palette: set now from the palette the widget
// paints with, and made again after every application-wide theme change, so that a
// surface built before a change follows it. Replaces an earlier one of the same widget.
using PaletteSheet = std::function<QString(const OvrinPradelsoPalette& palette)>;
void setThemedStyleSheet(QWidget* widget, PaletteSheet sheet);

// The font `factor` times larger, whether its size is in pixels (the theme's) or points.
QFont enlarged(QFont font, double factor);

void setButtonVariant(QAbstractButton* button, ButtonVariant variant);
void markSegmented(QAbstractButton* button);
void markCard(QFrame* frame);

}  // namespace ThemeStyle
