#pragma once

#include <QString>

// Trim that also removes U+FEFF (QString::trimmed keeps it): every Unicode space, the
// no-break space, line breaks and the byte-order mark.
QString trimText(const QString& text);
bool isTrimmableSpace(QChar c);
