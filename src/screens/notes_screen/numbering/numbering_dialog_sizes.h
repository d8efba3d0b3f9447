#pragma once

#include <QSize>

// Sizes of the terminals and numbering breaks dialogs, from the size of the display.
namespace NumberingDialogSizes {

// The terminals table's box: display width - 260 held in 720..860, height - 300 in 260..340.
QSize pdvConfigurationsContent(QSize display);
// The breaks dialog's content: display width - 220 held in 760..980, height - 300 in 300..430.
QSize numberingBreaksContent(QSize display);

}  // namespace NumberingDialogSizes
