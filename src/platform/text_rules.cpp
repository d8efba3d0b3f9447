/*
 * Tests and trims text for the characters isTrimmableSpace accepts, which are every QChar::isSpace
 * character plus U+FEFF. It works on QString text and also on raw UTF-8 bytes, decoded one
 * sequence at a time.
 */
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
    // When nothing was trimmed, the same string is returned rather than a slice. An all-space
    // string ends with begin equal to end and gives an empty one.
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

bool isBlankText(QStringView text) {
    for (const QChar c : text) {
        if (!isTrimmableSpace(c))
            return false;
    }
    return true;
}

bool isBlankUtf8(QByteArrayView bytes) {
    for (qsizetype at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        // Every space is in the first plane: two or three bytes past ASCII.
        const qsizetype length = lead < 0x80                      ? 1
                                 : (lead >= 0xC2 && lead <= 0xDF) ? 2
                                 : (lead >= 0xE0 && lead <= 0xEF) ? 3
                                                                  : 0;
        // A lead byte of 0x80 to 0xC1, or of 0xF0 and up, is not a space. Neither is a sequence
        // cut off by the end of the bytes.
        if (length == 0 || at + length > bytes.size())
            return false;
        // For E3 80 80: 0xE3 & 0x0F is 3, then (3 << 6) | 0 is 0xC0, then (0xC0 << 6) | 0 is
        // 0x3000, the ideographic space, which passes.
        char32_t code = length == 1 ? lead : (lead & (length == 2 ? 0x1F : 0x0F));
        for (qsizetype i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(bytes[at + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // An overlong form of a space (E0 80 A0) is malformed.
        if ((length == 3 && code < 0x800) || !isTrimmableSpace(QChar(static_cast<char16_t>(code))))
            return false;
        at += length;
    }
    return true;
}
