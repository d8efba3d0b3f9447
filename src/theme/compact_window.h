#pragma once

#include <QSize>

namespace ThemeStyle {

// The small layout of the workspace and its modules: a window below 1450 logical pixels of
// width or 820 of height.
bool isCompactWindow(const QSize& windowSize);

}  // namespace ThemeStyle
