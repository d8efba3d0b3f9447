/*
 * Computes the board's size, margins and list extent from the window size. For a 1366 x 768
 * window: not compact, margin 18, dialog min(1284, 1220, 1330) x min(691, 780, 732) = 1220 x 691,
 * side by side, list width 430.
 */
#include "screens/suggestions_screen/suggestions_board_layout.h"

#include <algorithm>

SuggestionsBoardGeometry suggestionsBoardGeometry(QSize window) {
    SuggestionsBoardGeometry geometry;
    const int w = window.width();
    const int h = window.height();
    geometry.compact = w < 1180 || h < 760;
    geometry.margin = geometry.compact ? 10 : 18;
    const int width = std::min({int(0.94 * w), 1220, w - 2 * geometry.margin});
    const int height = std::min({int(0.9 * h), 780, h - 2 * geometry.margin});
    // Keeps the size at least 1 x 1 even for a tiny or empty window.
    geometry.dialog = QSize(std::max(width, 1), std::max(height, 1));
    geometry.sideBySide = w >= 980;
    geometry.listWidth = geometry.compact ? 390 : 430;
    geometry.listHeight = std::max(int(0.34 * geometry.dialog.height()), 190);
    return geometry;
}
