#pragma once

#include <QSizeF>

namespace ThemeStyle {

// Below either, in logical pixels, a window takes the small layout of the workspace and its
// modules, and the smaller text scale.
inline constexpr int kCompactWindowWidth = 1450;
inline constexpr int kCompactWindowHeight = 820;

bool isCompactWindow(const QSizeF& windowSize);

}  // namespace ThemeStyle
