#include "models/access_key.h"

#include <algorithm>

AccessKey AccessKey::fromText(const QString& text) {
    QString digits;
    digits.reserve(std::min<qsizetype>(text.size(), kLength));
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return AccessKey(std::move(digits));
}
