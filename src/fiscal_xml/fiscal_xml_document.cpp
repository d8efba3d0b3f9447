#include "fiscal_xml/fiscal_xml_document.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "fiscal_xml/xml_bytes.h"
#include "fiscal_xml/xml_outline.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define OVRIN_XML_SSE2 1
#endif

namespace FiscalXml {

struct FiscalXmlDocument::Tree {
    QByteArray buffer;  // parsed in place: the tree's texts point into it
    pugi::xml_document document;
};

namespace {

struct ReadingError {
    std::size_t offset;
    QString message;
};

bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

constexpr int maximumDepth = 256;

bool isXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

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

// Every character must be one of XML's, and the bytes must be UTF-8. Plain ASCII is passed
// over 64 bytes at a time.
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

// Checks the reference that starts with the "&" at `at`: one of the five predefined
// entities, or a character reference to a character of XML's set.
std::optional<ReadingError> checkReference(std::string_view text, std::size_t at) {
    const std::size_t end = text.find(';', at + 1);
    const std::string_view body =
        end == std::string_view::npos ? std::string_view() : text.substr(at + 1, end - at - 1);
    if (body == "amp" || body == "lt" || body == "gt" || body == "quot" || body == "apos")
        return std::nullopt;
    if (!body.empty() && body[0] == '#') {
        const bool hex = body.size() > 1 && body[1] == 'x';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        char32_t value = 0;
        bool valid = !digits.empty();
        for (const char d : digits) {
            int digit = -1;
            if (d >= '0' && d <= '9')
                digit = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                digit = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                digit = d - 'A' + 10;
            if (digit < 0) {
                valid = false;
                break;
            }
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            if (value > 0x10FFFF)
                value = 0x110000;  // stays out of range, never wraps
        }
        if (!valid)
            return ReadingError{at, QStringLiteral("Referencia de caractere malformada")};
        if (!isXmlChar(value))
            return ReadingError{
                at,
                QStringLiteral("Referencia a caractere nao permitido em XML (%1)").arg(codePointText(value))};
        return std::nullopt;
    }
    return ReadingError{at, QStringLiteral("\"&\" sem entidade predefinida nem referencia de caractere")};
}

// The positions of the bytes that steer the markup checks ("<", ">", "&", "]", quotes and
// "=", and "?", which is cheaper to take along than to leave out), found 64 bytes at a time
// as a bit mask: tags and texts between them are a few bytes long, and everything else in
// them is skipped without a look.
class MarkupBytes {
public:
    explicit MarkupBytes(std::string_view text) : m_text(text) {}

    // The first such position at or after `from`; the text's size if none.
    std::size_t next(std::size_t from) {
        while (from < m_text.size()) {
            const std::size_t block = from & ~std::size_t(63);
            if (block != m_block) {
                m_block = block;
                m_mask = maskAt(block);
            }
            const std::uint64_t ahead = m_mask >> (from - block);
            if (ahead)
                return from + static_cast<std::size_t>(std::countr_zero(ahead));
            from = block + 64;
        }
        return m_text.size();
    }

private:
    static bool steers(char c) {
        return c == '<' || c == '>' || c == '&' || c == ']' || c == '"' || c == '\'' || c == '=' || c == '?';
    }

    std::uint64_t maskAt(std::size_t block) const {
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
            hits = _mm_or_si128(
                hits, _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xFE))), _mm_set1_epi8('&')));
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

    std::string_view m_text;
    std::size_t m_block = std::size_t(-1);
    std::uint64_t m_mask = 0;
};

// The name that ends before the "=" at `at` of a tag (blanks between them skipped).
std::string_view nameBefore(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end > 0 && isXmlBlank(text[end - 1]))
        --end;
    std::size_t begin = end;
    while (begin > 0 && !isXmlBlank(text[begin - 1]) && text[begin - 1] != '"' && text[begin - 1] != '\'' &&
           text[begin - 1] != '<')
        --begin;
    return text.substr(begin, end - begin);
}

// Follows the nesting past an element tag: false when it opens a second root or goes
// deeper than the records' walks can (they are recursive: a nesting no fiscal document has
// is refused rather than run out of stack).
inline bool followNesting(bool closing, bool empty, int& depth, int& roots) {
    if (closing) {
        --depth;
        return true;
    }
    if (depth == 0 && ++roots > 1)
        return false;
    return empty || ++depth <= maximumDepth;
}

// What followNesting refused, for the tag at `start`.
ReadingError nestingError(std::size_t start, int roots) {
    if (roots > 1)
        return ReadingError{start, QStringLiteral("O XML tem mais de um elemento raiz")};
    return ReadingError{start, QStringLiteral("XML aninhado em mais de %1 niveis").arg(maximumDepth)};
}

// Checks the element tag at `i` (a "<" not opening a comment, CDATA, DOCTYPE or processing
// instruction): references in attribute values, roots and depth. Returns where the text goes
// on; `error` is set on a fault.
std::size_t checkTag(std::string_view text, MarkupBytes& markup, std::size_t i, int& depth, int& roots,
                     std::vector<std::string_view>& attributeNames,
                     std::optional<ReadingError>& repeatedAttribute, std::optional<ReadingError>& error) {
    const auto fail = [&](ReadingError found) {
        error = std::move(found);
        return text.size();
    };
    const std::string_view rest = text.substr(i);
    // An element tag: attribute values are checked for references.
    const bool closing = rest.size() > 1 && rest[1] == '/';
    const std::size_t start = i;
    char quote = 0;
    attributeNames.clear();
    // Only the steering bytes matter here, every other byte of the tag is passed over.
    std::size_t k = markup.next(i + 1);
    for (; k < text.size(); k = markup.next(k + 1)) {
        const char d = text[k];
        if (quote) {
            if (d == quote)
                quote = 0;
            else if (d == '<')
                return fail(ReadingError{k, QStringLiteral("\"<\" em valor de atributo")});
            else if (d == '&') {
                if (auto found = checkReference(text, k))
                    return fail(*found);
            }
        } else if (d == '"' || d == '\'') {
            quote = d;
        } else if (d == '=') {
            attributeNames.push_back(nameBefore(text, k));
        } else if (d == '>') {
            break;
        }
    }
    // Reported only once the parser has read the document whole (see parseUtf8), at
    // the element's name, as the parser places the element.
    if (!repeatedAttribute && attributeNames.size() > 1) {
        for (std::size_t a = 0; a < attributeNames.size() && !repeatedAttribute; ++a) {
            for (std::size_t b = a + 1; b < attributeNames.size(); ++b) {
                if (attributeNames[a] == attributeNames[b]) {
                    repeatedAttribute = ReadingError{
                        start + 1, QStringLiteral("Atributo repetido \"%1\"")
                                       .arg(QString::fromUtf8(attributeNames[a].data(),
                                                              qsizetype(attributeNames[a].size())))};
                    break;
                }
            }
        }
    }
    const bool empty = k < text.size() && text[k - 1] == '/';
    if (!followNesting(closing, empty, depth, roots))
        return fail(nestingError(start, roots));
    return k + 1;
}

// A light pass over the markup, before the parser decodes the text in place: references,
// the single root and text outside it. Comments, CDATA sections, processing instructions
// and the DOCTYPE are skipped; malformed markup is left for the parser to report.
std::optional<ReadingError> checkMarkup(std::string_view text,
                                        std::optional<ReadingError>& repeatedAttribute) {
    std::vector<std::string_view> attributeNames;
    std::optional<ReadingError> error;
    MarkupBytes markup(text);
    int depth = 0;
    int roots = 0;
    // A byte-order mark may open the document (the parser skips it too).
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const std::size_t documentStart = i;
    const auto skipPast = [&](std::size_t from, std::string_view terminator) {
        const std::size_t found = text.find(terminator, from);
        return found == std::string_view::npos ? text.size() : found + terminator.size();
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '&') {
            if (auto error = checkReference(text, i))
                return error;
            ++i;
            continue;
        }
        if (c != '<') {
            if (depth > 0 && c != ']') {
                // Text inside the root: only "&", "<" and "]" need a look.
                i = markup.next(i + 1);
                continue;
            }
            if (depth == 0 && !isXmlBlank(c))
                return ReadingError{i, QStringLiteral("Texto fora do elemento raiz")};
            if (c == ']' && text.substr(i).starts_with("]]>"))
                return ReadingError{i, QStringLiteral("\"]]>\" fora de uma secao CDATA")};
            ++i;
            continue;
        }
        const char second = i + 1 < text.size() ? text[i + 1] : '\0';
        if (second != '!' && second != '?') {
            // Most tags hold no attribute: nothing but the nesting to follow up to their ">".
            const std::size_t end = markup.next(i + 1);
            if (end < text.size() && text[end] == '>') {
                if (!followNesting(second == '/', text[end - 1] == '/', depth, roots))
                    return nestingError(i, roots);
                // Text inside the root: only "&", "<" and "]" need a look.
                i = depth > 0 ? markup.next(end + 1) : end + 1;
                continue;
            }
            i = checkTag(text, markup, i, depth, roots, attributeNames, repeatedAttribute, error);
            if (error)
                return error;
            continue;
        }
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            const std::size_t end = text.find("-->", i + 4);
            if (end != std::string_view::npos) {
                const std::string_view body = text.substr(i + 4, end - i - 4);
                if (body.find("--") != std::string_view::npos || body.ends_with('-'))
                    return ReadingError{i, QStringLiteral("\"--\" dentro de um comentario")};
            }
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            if (depth == 0)
                return ReadingError{i, QStringLiteral("Texto fora do elemento raiz")};
            i = skipPast(i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            // The XML declaration may only open the document.
            const bool declaration =
                rest.starts_with("<?xml") && (rest.size() == 5 || isXmlBlank(rest[5]) || rest[5] == '?');
            if (declaration && i != documentStart)
                return ReadingError{i, QStringLiteral("Declaracao XML fora do inicio do documento")};
            i = skipPast(i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            // DOCTYPE (its internal subset may hold brackets and quoted texts); never loaded.
            int brackets = 0;
            char quote = 0;
            std::size_t k = i + 2;
            for (; k < text.size(); ++k) {
                const char d = text[k];
                if (quote) {
                    if (d == quote)
                        quote = 0;
                } else if (d == '"' || d == '\'') {
                    quote = d;
                } else if (d == '[') {
                    ++brackets;
                } else if (d == ']') {
                    --brackets;
                } else if (d == '>' && brackets <= 0) {
                    break;
                }
            }
            i = k + 1;
        } else {
            i = checkTag(text, markup, i, depth, roots, attributeNames, repeatedAttribute, error);
            if (error)
                return error;
        }
    }
    if (roots == 0)
        return ReadingError{text.size(), QStringLiteral("O XML nao tem elemento raiz")};
    return std::nullopt;
}

QString parserStatusText(pugi::xml_parse_status status) {
    switch (status) {
        case pugi::status_ok:
            return {};
        case pugi::status_file_not_found:
        case pugi::status_io_error:
            return QStringLiteral("Nao foi possivel ler o XML");
        case pugi::status_out_of_memory:
            return QStringLiteral("Memoria insuficiente para ler o XML");
        case pugi::status_internal_error:
            return QStringLiteral("Erro interno do leitor de XML");
        case pugi::status_unrecognized_tag:
            return QStringLiteral("Marcacao nao reconhecida");
        case pugi::status_bad_pi:
            return QStringLiteral("Declaracao ou instrucao de processamento malformada");
        case pugi::status_bad_comment:
            return QStringLiteral("Comentario malformado");
        case pugi::status_bad_cdata:
            return QStringLiteral("Secao CDATA malformada");
        case pugi::status_bad_doctype:
            return QStringLiteral("DOCTYPE malformado");
        case pugi::status_bad_pcdata:
            return QStringLiteral("Texto malformado");
        case pugi::status_bad_start_element:
            return QStringLiteral("Tag de abertura malformada");
        case pugi::status_bad_attribute:
            return QStringLiteral("Atributo malformado");
        case pugi::status_bad_end_element:
            return QStringLiteral("Tag de fechamento malformada");
        case pugi::status_end_element_mismatch:
            return QStringLiteral("Tag de fechamento nao corresponde a tag aberta");
        case pugi::status_append_invalid_root:
            return QStringLiteral("Elemento raiz invalido");
        case pugi::status_no_document_element:
            return QStringLiteral("O XML nao tem elemento raiz");
    }
    return QStringLiteral("XML malformado");
}

AppError readingFailure(std::string_view text, const ReadingError& error) {
    const std::size_t offset = std::min(error.offset, text.size());
    int line = 1;
    int column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++line;
            column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++column;
        }
    }
    return AppError::parse(
        QStringLiteral("XML invalido: %1 (linha %2, coluna %3).").arg(error.message).arg(line).arg(column));
}

}  // namespace

namespace {

// What a byte may be in a name read without the parser: `nameStart` its first byte (ASCII
// letters and "_"), `nameByte` any (also digits, ".", "-"), `nameColon` a ":".
constexpr unsigned char nameByte = 1, nameStart = 2, nameColon = 4;

constexpr std::array<unsigned char, 256> asciiNameTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            table[static_cast<std::size_t>(c)] = nameByte | nameStart;
        else if ((c >= '0' && c <= '9') || c == '.' || c == '-')
            table[static_cast<std::size_t>(c)] = nameByte;
    }
    table[':'] = nameByte | nameColon;
    return table;
}
constexpr std::array<unsigned char, 256> asciiName = asciiNameTable();

inline bool isAsciiNameStart(char c) {
    return (asciiName[static_cast<unsigned char>(c)] & nameStart) != 0;
}

// The end of the name that starts at `from`; `seen` gathers what its bytes were.
inline std::size_t asciiNameEnd(std::string_view text, std::size_t from, unsigned char& seen) {
    for (; from < text.size(); ++from) {
        const unsigned char kind = asciiName[static_cast<unsigned char>(text[from])];
        if (kind == 0)
            break;
        seen |= kind;
    }
    return from;
}

// An attribute's value: no "<", every "&" a reference of XML's.
bool isPlainAttributeValue(std::string_view text, std::size_t begin, std::size_t end) {
    const std::string_view value = text.substr(begin, end - begin);
    if (value.find('<') != std::string_view::npos)
        return false;
    for (std::size_t k = value.find('&'); k != std::string_view::npos; k = value.find('&', k + 1)) {
        if (checkReference(text, begin + k))
            return false;
    }
    return true;
}

}  // namespace

// Reads only what it is sure the parser and the checks above take, refusing the rest: a
// stricter reading, so that whatever it takes reads the same through the parser.
std::optional<XmlOutline> XmlOutline::ofPlainBytes(std::string_view bytes) {
    const std::string_view text = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    if (checkCharacters(text))
        return std::nullopt;
    XmlOutline outline;
    outline.m_written = true;
    outline.m_prefixedNames = false;
    outline.m_elements.reserve(text.size() / 32);
    outline.m_pieces.reserve(text.size() / 32);
    MarkupBytes markup(text);
    std::array<int, maximumDepth> open{};  // the elements open, outermost first
    int depth = 0;
    std::vector<std::string_view> attributeNames;
    const std::size_t size = text.size();
    int roots = 0;
    std::size_t i = 0;
    while (i < size) {
        if (text[i] != '<') {
            if (depth == 0) {
                // Outside the root: blanks only.
                if (!isXmlBlank(text[i]))
                    return std::nullopt;
                ++i;
                continue;
            }
            // A text up to the next "<": references of XML's and no "]]>".
            std::size_t k = markup.next(i);
            for (; k < size && text[k] != '<'; k = markup.next(k + 1)) {
                if ((text[k] == '&' && checkReference(text, k)) ||
                    (text[k] == ']' && text.substr(k).starts_with("]]>")))
                    return std::nullopt;
            }
            if (k >= size)
                return std::nullopt;
            outline.addPiece(open[depth - 1], std::string_view(text.data() + i, k - i));
            i = k;
            continue;
        }
        if (i + 1 >= size)
            return std::nullopt;
        const char second = text[i + 1];
        if (second == '/') {
            if (depth == 0)
                return std::nullopt;
            const int element = open[depth - 1];
            const std::string_view name = outline.name(element);
            const std::size_t close = i + 2 + name.size();
            if (close >= size || text[close] != '>')
                return std::nullopt;
            for (std::size_t n = 0; n < name.size(); ++n) {
                if (text[i + 2 + n] != name[n])
                    return std::nullopt;
            }
            outline.m_elements[static_cast<std::size_t>(element)].end = outline.size();
            --depth;
            i = close + 1;
        } else if (second == '?') {
            // Only the declaration, first of all, with nothing like markup inside.
            const std::size_t end = text.find("?>", i + 2);
            if (i != 0 || !text.starts_with("<?xml ") || end == std::string_view::npos ||
                text.substr(0, end).find('<', 1) != std::string_view::npos)
                return std::nullopt;
            i = end + 2;
        } else if (second == '!') {
            const std::string_view rest = text.substr(i);
            if (rest.starts_with("<!--")) {
                const std::size_t end = text.find("-->", i + 4);
                if (end == std::string_view::npos)
                    return std::nullopt;
                const std::string_view body = text.substr(i + 4, end - i - 4);
                if (body.find("--") != std::string_view::npos || body.ends_with('-'))
                    return std::nullopt;
                i = end + 3;
            } else if (rest.starts_with("<![CDATA[")) {
                const std::size_t end = text.find("]]>", i + 9);
                if (depth == 0 || end == std::string_view::npos)
                    return std::nullopt;
                i = end + 3;
            } else {
                return std::nullopt;  // a DOCTYPE
            }
        } else {
            // "<" name, then each attribute after blanks as name="value" or name='value', then
            // blanks and ">" or "/>".
            if (!isAsciiNameStart(text[i + 1]))
                return std::nullopt;
            unsigned char seen = 0;
            std::size_t k = asciiNameEnd(text, i + 2, seen);
            outline.m_prefixedNames = outline.m_prefixedNames || (seen & nameColon) != 0;
            const std::string_view name(text.data() + i + 1, k - i - 1);
            if ((depth == 0 && ++roots > 1) || depth >= maximumDepth)
                return std::nullopt;
            attributeNames.clear();
            bool empty = false;
            for (;;) {
                if (k >= size)
                    return std::nullopt;
                if (text[k] == '>') {
                    ++k;
                    break;
                }
                if (text[k] == '/') {
                    if (k + 1 >= size || text[k + 1] != '>')
                        return std::nullopt;
                    k += 2;
                    empty = true;
                    break;
                }
                if (!isXmlBlank(text[k]))
                    return std::nullopt;
                while (k < size && isXmlBlank(text[k]))
                    ++k;
                if (k >= size || text[k] == '>' || text[k] == '/')
                    continue;
                const std::size_t attributeStart = k;
                if (!isAsciiNameStart(text[k]))
                    return std::nullopt;
                unsigned char attributeSeen = 0;
                k = asciiNameEnd(text, k + 1, attributeSeen);
                const std::string_view attribute(text.data() + attributeStart, k - attributeStart);
                if (k + 1 >= size || text[k] != '=' || (text[k + 1] != '"' && text[k + 1] != '\''))
                    return std::nullopt;
                const std::size_t valueEnd = text.find(text[k + 1], k + 2);
                if (valueEnd == std::string_view::npos || !isPlainAttributeValue(text, k + 2, valueEnd))
                    return std::nullopt;
                for (const std::string_view seen : attributeNames) {
                    if (seen == attribute)
                        return std::nullopt;
                }
                attributeNames.push_back(attribute);
                k = valueEnd + 1;
            }
            const int index = outline.size();
            outline.addElement(name);
            if (!empty)
                open[depth++] = index;
            i = k;
        }
    }
    if (depth != 0 || roots != 1)
        return std::nullopt;
    return outline;
}

Result<FiscalXmlDocument> FiscalXmlDocument::parse(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            const QByteArray before = text.left(i).toUtf8();
            return fail(
                readingFailure(std::string_view(before.constData(), before.size()),
                               {static_cast<std::size_t>(before.size()),
                                QStringLiteral("Caractere nao permitido em XML (surrogate isolado)")}));
        }
    }
    return parseUtf8(text.toUtf8(), readingOptions);
}

Result<FiscalXmlDocument> FiscalXmlDocument::parseBytes(const QByteArray& bytes) {
    return parseOwnBytes(bytes);
}

Result<FiscalXmlDocument> FiscalXmlDocument::parseOwnBytes(QByteArray bytes) {
    // Bytes that pass the character check are UTF-8, so they are the parser's as they are
    // (less a leading mark); any others take the general path, Latin-1 included.
    const std::size_t mark = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (checkCharacters(
            std::string_view(bytes.constData() + mark, static_cast<std::size_t>(bytes.size()) - mark))) {
        QByteArray utf8 = xmlBytesAsUtf8(bytes);
        bytes = QByteArray();  // when they are the same bytes, the parser is left their only holder
        return parseUtf8(std::move(utf8), readingOptions);
    }
    if (mark)
        bytes.remove(0, static_cast<qsizetype>(mark));
    return parseCheckedUtf8(std::move(bytes), readingOptions);
}

Result<FiscalXmlDocument> FiscalXmlDocument::parseUtf8(QByteArray utf8, unsigned int options) {
    const std::string_view text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (auto error = checkCharacters(text))
        return fail(readingFailure(text, *error));
    return parseCheckedUtf8(std::move(utf8), options);
}

Result<FiscalXmlDocument> FiscalXmlDocument::parseCheckedUtf8(QByteArray utf8, unsigned int options) {
    const std::string_view text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    std::optional<ReadingError> repeatedAttribute;
    if (auto error = checkMarkup(text, repeatedAttribute))
        return fail(readingFailure(text, *error));

    auto tree = std::make_shared<Tree>();
    tree->buffer = std::move(utf8);
    char* data = tree->buffer.data();  // detaches from a caller's bytes: theirs stay unchanged
    const pugi::xml_parse_result result = tree->document.load_buffer_inplace(
        data, static_cast<std::size_t>(tree->buffer.size()), options, pugi::encoding_utf8);
    // Positions stay where they were: in-place decoding only shortens texts within their
    // own span (line counts past a decoded text can be off by its line breaks).
    const std::string_view parsedText(data, static_cast<std::size_t>(tree->buffer.size()));
    if (!result)
        return fail(
            readingFailure(parsedText, {static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)),
                                        parserStatusText(result.status)}));
    const pugi::xml_node root = tree->document.document_element();
    if (!root)
        return fail(readingFailure(parsedText,
                                   {parsedText.size(), parserStatusText(pugi::status_no_document_element)}));
    if (repeatedAttribute)
        return fail(readingFailure(parsedText, *repeatedAttribute));
    return FiscalXmlDocument(std::move(tree));
}

pugi::xml_node FiscalXmlDocument::root() const {
    return m_tree->document.document_element();
}

const pugi::xml_document& FiscalXmlDocument::document() const {
    return m_tree->document;
}

}  // namespace FiscalXml
