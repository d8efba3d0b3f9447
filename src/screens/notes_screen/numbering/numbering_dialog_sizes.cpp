/*
 * Derives the two numbering dialogs' content sizes from the display size by clamping; for example,
 * a 1920x1080 display gives 860x340 for the terminals box and 980x430 for the breaks content.
 */
#include "screens/notes_screen/numbering/numbering_dialog_sizes.h"

#include <algorithm>

namespace NumberingDialogSizes {

QSize pdvConfigurationsContent(QSize display) {
    return {std::clamp(display.width() - 260, 720, 860), std::clamp(display.height() - 300, 260, 340)};
}

QSize numberingBreaksContent(QSize display) {
    return {std::clamp(display.width() - 220, 760, 980), std::clamp(display.height() - 300, 300, 430)};
}

}  // namespace NumberingDialogSizes
