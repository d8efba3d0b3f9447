#include "theme/compact_window.h"

namespace ThemeStyle {

bool isCompactWindow(const QSize& windowSize) {
    return windowSize.width() < 1450 || windowSize.height() < 820;
}

}  // namespace ThemeStyle
