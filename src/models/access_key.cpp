/*
 * Filters a text down to its ASCII letters and digits in one pass, upper-casing the lower-case
 * letters.
 */
#include "models/access_key.h"

#include <algorithm>

AccessKey AccessKey::fromText(const QString& text) {
    QString kept;
    // Only a capacity hint: nothing is cut at kLength, so longer input keeps every matching
    // character.
    kept.reserve(std::min<qsizetype>(text.size(), kLength));
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if ((unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z'))
            kept += c;
        else if (unit >= u'a' && unit <= u'z')
            kept += QChar(char16_t(unit - u'a' + u'A'));
    }
    return AccessKey(std::move(kept));
}
