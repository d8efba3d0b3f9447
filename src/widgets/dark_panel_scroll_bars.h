#pragma once

#include <QColor>
#include <QString>

// Style-sheet rules for the scroll bars inside a panel that stays dark in both themes (the XML
// viewers): the bars drawn from the application's palette would stand out light beside it.
// Append them to the sheet of the panel (or of a widget holding it); they reach every bar below.
QString darkPanelScrollBarRules(const QColor& groove, const QColor& handle, const QColor& handleHover);
