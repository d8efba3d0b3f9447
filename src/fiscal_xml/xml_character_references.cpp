/*
 * Reads the reference that an "&" opens and tests XML's character set. One template serves both
 * byte text and UTF-16 text, reading each unit as a plain code value, so the same rules hold for
 * raw bytes and for decoded strings.
 */
#include "fiscal_xml/xml_character_references.h"

namespace FiscalXml {

namespace {

inline char32_t unitOf(char c) {
    return static_cast<unsigned char>(c);
}
inline char32_t unitOf(QChar c) {
    return c.unicode();
}

template <typename Text>
XmlReference readReferenceIn(Text text, std::size_t at) {
    const std::size_t size = static_cast<std::size_t>(text.size());
    // A position past the end reads as 0, which matches no letter, digit or ";", so a scan near
    // the end stops without checking bounds at each use.
    const auto unit = [&](std::size_t i) { return i < size ? unitOf(text[i]) : char32_t(0); };
    XmlReference reference;
    if (unit(at + 1) != '#') {
        // The five names are at most four letters long: nothing longer can be one of them.
        static constexpr struct {
            const char* name;
            char32_t value;
        } entities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& entity : entities) {
            std::size_t i = at + 1;
            const char* c = entity.name;
            for (; *c != 0 && unit(i) == static_cast<unsigned char>(*c); ++c, ++i) {
            }
            // The name must be followed at once by ";", so "&amp" and "&ampx;" read None. The
            // length runs from the "&" through the ";": 5 for "&amp;".
            if (*c == 0 && unit(i) == ';')
                return {XmlReference::Kind::Entity, entity.value, i + 1 - at};
        }
        return reference;
    }
    const bool hex = unit(at + 2) == 'x';
    const std::size_t first = at + (hex ? 3 : 2);
    std::size_t i = first;
    char32_t value = 0;
    for (;; ++i) {
        const char32_t d = unit(i);
        int digit = -1;
        if (d >= '0' && d <= '9')
            digit = static_cast<int>(d - '0');
        else if (hex && d >= 'a' && d <= 'f')
            digit = static_cast<int>(d - 'a' + 10);
        else if (hex && d >= 'A' && d <= 'F')
            digit = static_cast<int>(d - 'A' + 10);
        if (digit < 0)
            break;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        // Clamping stops a long digit run such as "&#99999999999;" from overflowing into a code
        // point that looks valid.
        if (value > 0x10FFFF)
            value = 0x110000;  // stays out of range, never wraps
    }
    // At least one digit and a closing ";" are needed: "&#x;" stops at first and reads Malformed,
    // and so does "&#X41;", where the "X" is not a decimal digit.
    if (i > first && unit(i) == ';')
        return {XmlReference::Kind::Character, value, i + 1 - at};
    reference.kind = XmlReference::Kind::Malformed;
    return reference;
}

}  // namespace

bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

XmlReference readReference(std::string_view text, std::size_t at) {
    return readReferenceIn(text, at);
}

XmlReference readReference(QStringView text, qsizetype at) {
    return readReferenceIn(text, static_cast<std::size_t>(at));
}

}  // namespace FiscalXml
