#include "widgets/dark_panel_scroll_bars.h"

QString darkPanelScrollBarRules(const QColor& groove, const QColor& handle, const QColor& handleHover) {
    // A bar styled in part falls back to the plain look for what it leaves out, so every part
    // is set: no arrows, the pages see-through, a rounded handle.
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: 12px; margin: 0; border: none; }"
               "QScrollBar:horizontal { background: %1; height: 12px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: %2; min-height: 28px; margin: 2px; border-radius: "
               "4px; }"
               "QScrollBar::handle:horizontal { background: %2; min-width: 28px; margin: 2px; border-radius: "
               "4px; }"
               "QScrollBar::handle:hover { background: %3; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: "
               "none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(groove.name(), handle.name(), handleHover.name());
}
