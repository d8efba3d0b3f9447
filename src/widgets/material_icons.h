#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <optional>

#include "models/material_icon.h"

// Icons drawn from the Material Icons font: Debian's fonts-material-design-icons-iconfont
// (installed by scripts/setup), or MaterialIcons-Regular.ttf in "fonts" beside the program.
// No icon depends on emoji or on a font that is not installed.
namespace MaterialIcons {

// Loads the font once; false when it is nowhere to be found.
bool ensureLoaded();
QFont font(int pixelSize);
QString glyph(MaterialIcon icon);
// True when the loaded font has a glyph for the icon.
bool hasGlyph(MaterialIcon icon);

// The icon in a fixed colour, or, without one, in the application palette's button text
// colour of the moment it is drawn, so that it follows the theme. Disabled icons are faded.
QIcon icon(MaterialIcon icon, std::optional<QColor> colour = std::nullopt);

}  // namespace MaterialIcons
