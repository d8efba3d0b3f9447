/*
 * Maps Unicode text to one byte per character for the two PDF encodings. encode walks the UTF-16
 * units, joins surrogate pairs into code points and hands each one to winAnsiByte or pdfDocByte.
 * The mapper returns the byte, 0 to drop the character, or '?' when it has no byte for it. The two
 * mappers differ only in how they treat 0x80 to 0xA0 and in which table they search.
 */
#include "platform/pdf/win_ansi.h"

#include <array>

namespace {

// Unicode code points of the bytes 0x80 to 0x9F in Windows-1252; 0 marks the five unused.
constexpr std::array<char16_t, 32> windows1252Upper = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Unicode code points of the bytes 0x80 to 0xA0 in PDFDocEncoding; 0 marks the unused 0x9F.
constexpr std::array<char16_t, 33> pdfDocUpper = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC,
};

char pdfDocByte(char32_t codePoint) {
    // Tab and 0xA0 both become a blank here, while winAnsiByte keeps 0xA0 as its own byte.
    if (codePoint == U'\t' || codePoint == 0xA0)
        return ' ';
    if (codePoint < 0x20 || codePoint == 0x7F)
        return 0;
    // 0xA0 was caught above, and 0xAD is held back for the '-' below; the rest of Latin-1 keeps
    // its value as the byte.
    if (codePoint < 0x80 || (codePoint > 0xA0 && codePoint <= 0xFF && codePoint != 0xAD))
        return static_cast<char>(codePoint);
    if (codePoint == 0xAD)
        return '-';
    // Code points 0x80 to 0x9F also land here, and no table value lies in that range, so they
    // become '?'. A match at index i yields byte 0x80 + i; the last entry, index 32, gives 0xA0.
    for (std::size_t index = 0; index < pdfDocUpper.size(); ++index) {
        if (pdfDocUpper[index] != 0 && pdfDocUpper[index] == codePoint)
            return static_cast<char>(0x80 + index);
    }
    return '?';
}

char winAnsiByte(char32_t codePoint) {
    if (codePoint == U'\t')
        return ' ';
    // Returning 0 tells encode to drop the character.
    if (codePoint < 0x20 || codePoint == 0x7F)
        return 0;
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<char>(codePoint);
    // Reached only by 0x80 to 0x9F and by code points above Latin-1. The first range matches no
    // entry and ends as '?'. The zero entries are skipped so they can never match.
    for (std::size_t index = 0; index < windows1252Upper.size(); ++index) {
        if (windows1252Upper[index] != 0 && windows1252Upper[index] == codePoint) {
            return static_cast<char>(0x80 + index);
        }
    }
    return '?';
}

// Each character of `text` through `byteOf`; a byte 0 is dropped.
template <typename ByteOf>
QByteArray encode(QStringView text, ByteOf byteOf) {
    QByteArray bytes;
    // One UTF-16 unit yields at most one byte, so this bounds the result.
    bytes.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype index = 0; index < size; ++index) {
        const char16_t unit = text[index].unicode();
        char32_t codePoint = unit;
        if (QChar::isHighSurrogate(unit) && index + 1 < size &&
            QChar::isLowSurrogate(text[index + 1].unicode())) {
            // The pre-increment consumes the low half, so a pair gives one byte. A pair always
            // encodes a code point above 0xFFFF, for which neither mapper has a byte, so it
            // becomes one '?'.
            codePoint = QChar::surrogateToUcs4(unit, text[++index].unicode());
        } else if (QChar::isSurrogate(unit)) {
            codePoint = 0xFFFD;  // a lone half of a pair prints as "?"
        }
        const char byte = byteOf(codePoint);
        if (byte != 0)
            bytes.append(byte);
    }
    return bytes;
}

}  // namespace

QByteArray toWinAnsi(QStringView text) {
    return encode(text, winAnsiByte);
}

QByteArray toPdfDocEncoding(QStringView text) {
    return encode(text, pdfDocByte);
}
