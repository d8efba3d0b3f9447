#include "fiscal_xml/xml_text_checks.h"

#include <algorithm>
#include <cstring>

#include "fiscal_xml/xml_character_references.h"

// OVRIN_SCALAR_ONLY builds the plain loops instead, so that tests cover them too.
#if !defined(OVRIN_SCALAR_ONLY) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define OVRIN_XML_SSE2 1
#endif

namespace FiscalXml {

namespace {

QString codePointText(char32_t c) {
    return QStringLiteral("U+%1")
        .arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QStringLiteral("X"), QStringLiteral("x"));
}

// The character at `i`, decoded from UTF-8 and checked against XML's set; `length` is its
// length in bytes.
inline std::optional<ReadingError> checkCharacterAt(std::string_view text, std::size_t i,
                                                    std::size_t& length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char lead = bytes[i];
    char32_t c = lead;
    length = 1;
    if (lead >= 0x80) {
        length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || i + length > text.size())
            return ReadingError{i, QStringLiteral("Sequencia UTF-8 invalida")};
        c = lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return ReadingError{i, QStringLiteral("Sequencia UTF-8 invalida")};
            c = (c << 6) | (bytes[i + k] & 0x3F);
        }
        const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (c < minimum)
            return ReadingError{i, QStringLiteral("Sequencia UTF-8 invalida")};
    }
    if (!isXmlChar(c))
        return ReadingError{i, QStringLiteral("Caractere nao permitido em XML (%1)").arg(codePointText(c))};
    return std::nullopt;
}

#ifdef OVRIN_XML_SSE2
// Bytes neither printable ASCII nor tab or a line end, of those `low` marks below 0x20.
inline std::uint64_t unusualOf(__m128i v, __m128i low) {
    __m128i allowed = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
    allowed = _mm_or_si128(allowed, _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    allowed = _mm_or_si128(allowed, _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_andnot_si128(allowed, low)));
}
#endif

// Of 64 bytes, those that are neither printable ASCII nor tab or a line end, as bits.
inline std::uint64_t unusualBytes(const unsigned char* bytes) {
#ifdef OVRIN_XML_SSE2
    const auto* at = reinterpret_cast<const __m128i*>(bytes);
    const __m128i v0 = _mm_loadu_si128(at);
    const __m128i v1 = _mm_loadu_si128(at + 1);
    const __m128i v2 = _mm_loadu_si128(at + 2);
    const __m128i v3 = _mm_loadu_si128(at + 3);
    // Signed: bytes of 0x80 and above are negative, so "below 0x20" takes them too.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i low0 = _mm_cmplt_epi8(v0, space);
    const __m128i low1 = _mm_cmplt_epi8(v1, space);
    const __m128i low2 = _mm_cmplt_epi8(v2, space);
    const __m128i low3 = _mm_cmplt_epi8(v3, space);
    // Compact XML has few line ends: the exact bits only when there are any.
    if (!_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(low0, low1), _mm_or_si128(low2, low3))))
        return 0;
    return unusualOf(v0, low0) | unusualOf(v1, low1) << 16 | unusualOf(v2, low2) << 32 |
           unusualOf(v3, low3) << 48;
#else
    std::uint64_t bits = 0;
    for (int k = 0; k < 64; ++k) {
        const unsigned char c = bytes[k];
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0x80)
            bits |= std::uint64_t(1) << k;
    }
    return bits;
#endif
}

#ifndef OVRIN_XML_SSE2
bool steers(char c) {
    return c == '<' || c == '>' || c == '&' || c == ']' || c == '"' || c == '\'' || c == '=' || c == '?';
}
#endif

}  // namespace

std::optional<ReadingError> checkCharacters(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i + 64 <= size) {
        // Only the unusual bytes need a look; a character's other bytes are skipped with it,
        // and one may run past the block (the next block starts after it).
        std::size_t checked = i;
        for (std::uint64_t unusual = unusualBytes(bytes + i); unusual; unusual &= unusual - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(unusual));
            if (at < checked)
                continue;
            std::size_t length = 1;
            if (auto error = checkCharacterAt(text, at, length))
                return error;
            checked = at + length;
        }
        i = std::max(i + 64, checked);
    }
    while (i < size) {
        std::size_t length = 1;
        if (auto error = checkCharacterAt(text, i, length))
            return error;
        i += length;
    }
    return std::nullopt;
}

std::optional<ReadingError> checkReference(std::string_view text, std::size_t at) {
    const XmlReference reference = readReference(text, at);
    switch (reference.kind) {
        case XmlReference::Kind::Entity:
            return std::nullopt;
        case XmlReference::Kind::Character:
            if (!isXmlChar(reference.value))
                return ReadingError{at, QStringLiteral("Referencia a caractere nao permitido em XML (%1)")
                                            .arg(codePointText(reference.value))};
            return std::nullopt;
        case XmlReference::Kind::Malformed:
            // A reference runs to the next ";": with none, the "&" opens no reference at all.
            if (text.find(';', at + 1) != std::string_view::npos)
                return ReadingError{at, QStringLiteral("Referencia de caractere malformada")};
            break;
        case XmlReference::Kind::None:
            break;
    }
    return ReadingError{at, QStringLiteral("\"&\" sem entidade predefinida nem referencia de caractere")};
}

std::uint64_t MarkupBytes::maskAt(std::size_t block) const {
    const char* bytes = m_text.data() + block;
    // The last block is read from a copy padded with zeros, which never steer.
    char padded[64];
    if (m_text.size() - block < 64) {
        std::memset(padded, 0, sizeof padded);
        std::memcpy(padded, bytes, m_text.size() - block);
        bytes = padded;
    }
    std::uint64_t mask = 0;
#ifdef OVRIN_XML_SSE2
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + part * 16));
        // "<", "=", ">" and "?" share all but their two lowest bits, "&" and "'" all but
        // the lowest: four comparisons instead of eight.
        __m128i hits = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xFC))), _mm_set1_epi8('<'));
        hits = _mm_or_si128(hits,
                            _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xFE))), _mm_set1_epi8('&')));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(']')));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hits)))
                << (part * 16);
    }
#else
    for (int k = 0; k < 64; ++k) {
        if (steers(bytes[k]))
            mask |= std::uint64_t(1) << k;
    }
#endif
    return mask;
}

}  // namespace FiscalXml
