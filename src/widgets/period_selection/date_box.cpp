/*
 * Styles a period filter's date box with a sheet built from the current palette and handed to
 * ThemeStyle, so it is rebuilt at each theme change; hover and the disabled state both reuse the
 * muted text colour.
 */
#include "widgets/period_selection/date_box.h"

#include <QToolButton>

#include "theme/theme_style.h"

void styleDateBox(QToolButton* box) {
    ThemeStyle::setThemedStyleSheet(box, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral(
                   "QToolButton { background: %1; color: %2; border: 1px solid %3;"
                   " border-radius: 6px; padding: 4px 8px; }"
                   "QToolButton:hover { border-color: %4; }"
                   "QToolButton:disabled { background: %5; color: %4; }")
            .arg(palette.surface.name(), palette.text.name(), palette.border.name(), palette.textMuted.name(),
                 palette.surfaceMuted.name());
    });
}
