#include "platform/text_rules.h"

bool isTrimmableSpace(QChar c) {
    return c.isSpace() || c.unicode() == 0xFEFF;
}

QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QString trimText(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmableSpace(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmableSpace(text.at(end - 1)))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}
