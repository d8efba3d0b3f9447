#pragma once

#include <QString>

// Tool tips render text that looks like markup as rich text; this keeps them plain.
QString plainToolTip(const QString& text);
