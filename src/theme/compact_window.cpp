/*
 * A window counts as compact when either side is below its limit, e.g. 1600×800, since 800 < 820.
 */
#include "theme/compact_window.h"

namespace ThemeStyle {

bool isCompactWindow(const QSizeF& windowSize) {
    return windowSize.width() < kCompactWindowWidth || windowSize.height() < kCompactWindowHeight;
}

}  // namespace ThemeStyle
