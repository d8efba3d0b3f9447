#include "platform/pdf/win_ansi.h"

#include <array>

namespace {

// Unicode code points of the bytes 0x80 to 0x9F in Windows-1252; 0 marks the five unused.
constexpr std::array<char16_t, 32> windows1252Upper = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char winAnsiByte(char32_t codePoint) {
    if (codePoint == U'\t')
        return ' ';
    if (codePoint < 0x20 || codePoint == 0x7F)
        return 0;
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<char>(codePoint);
    for (std::size_t index = 0; index < windows1252Upper.size(); ++index) {
        if (windows1252Upper[index] != 0 && windows1252Upper[index] == codePoint) {
            return static_cast<char>(0x80 + index);
        }
    }
    return '?';
}

}  // namespace

QByteArray toWinAnsi(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype index = 0; index < size; ++index) {
        const char16_t unit = text[index].unicode();
        char32_t codePoint = unit;
        if (QChar::isHighSurrogate(unit) && index + 1 < size &&
            QChar::isLowSurrogate(text[index + 1].unicode())) {
            codePoint = QChar::surrogateToUcs4(unit, text[++index].unicode());
        } else if (QChar::isSurrogate(unit)) {
            codePoint = 0xFFFD;  // a lone half of a pair prints as "?"
        }
        const char byte = winAnsiByte(codePoint);
        if (byte != 0)
            bytes.append(byte);
    }
    return bytes;
}
