#pragma once

#include <QSize>

// The board's frame for a window drawing area of W x H logical pixels.
struct SuggestionsBoardGeometry {
    bool compact = false;    // W < 1180 or H < 760
    QSize dialog;            // min(0.94 W, 1220) x min(0.9 H, 780), inside the margin
    int margin = 18;         // from the window's edges: 10 when compact
    bool sideBySide = true;  // W >= 980: list beside the panel, else above it
    int listWidth = 430;     // side by side: 390 when compact
    int listHeight = 0;      // stacked: max(0.34 x dialog height, 190)
};

SuggestionsBoardGeometry suggestionsBoardGeometry(QSize window);
