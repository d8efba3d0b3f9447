/*
 * Builds a flat outline of an XML document's elements and their text, either from raw bytes
 * without the parser or from a parsed tree. Elements sit in document order, and each records the
 * index just past its last descendant, so a subtree is a contiguous range of indexes. An element's
 * text is one inline piece plus a chain of further pieces in m_pieces. An outline read from bytes
 * keeps its text raw and decodes references on reading; an outline read from a tree holds text the
 * parser has already decoded.
 */
#include "fiscal_xml/xml_outline.h"

#include <array>
#include <string>
#include <vector>

#include "fiscal_xml/xml_character_references.h"
#include "fiscal_xml/xml_reading.h"
#include "fiscal_xml/xml_text_checks.h"

namespace FiscalXml {

namespace {

// Text as the parser leaves it: the predefined entities and character references decoded
// (the plain reading refuses any other "&"), CR LF and a lone CR read as LF.
std::string decodedText(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // A CR, alone or followed by an LF, becomes a single LF: both "a\r\nb" and "a\rb" read
        // "a\nb".
        if (c == '\r') {
            text += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            continue;
        }
        // Only a well-formed reference to a character of XML's set is decoded; a malformed
        // reference, an unknown name or "&#0;" is copied byte by byte as it stands.
        const XmlReference reference = c == '&' ? readReference(raw, i) : XmlReference();
        if (!reference.wellFormed() || !isXmlChar(reference.value)) {
            text += c;
            continue;
        }
        // The character is written as UTF-8, and the index jumps to the ";": for "&amp;", whose
        // length is 5, i grows by 4 here and by 1 in the loop.
        text += QStringView(QChar::fromUcs4(reference.value)).toUtf8().toStdString();
        i += reference.length - 1;
    }
    return text;
}

// What a byte may be in a name read without the parser: `nameStart` its first byte (ASCII
// letters and "_"), `nameByte` any (also digits, ".", "-"), `nameColon` a ":".
constexpr unsigned char nameByte = 1, nameStart = 2, nameColon = 4;

// Bytes 0x80 and above get no class, so a name holding a non-ASCII letter ends early, and the byte
// after it makes ofPlainBytes give up.
constexpr std::array<unsigned char, 256> asciiNameTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            table[static_cast<std::size_t>(c)] = nameByte | nameStart;
        else if ((c >= '0' && c <= '9') || c == '.' || c == '-')
            table[static_cast<std::size_t>(c)] = nameByte;
    }
    // A colon may appear inside a name but never start one; its own bit lets the scan notice
    // prefixed names.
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
        // Any "&" that checkReference reports refuses the whole value.
        if (checkReference(text, begin + k))
            return false;
    }
    return true;
}

}  // namespace

// Reads only what it is sure the parser and the document's checks (xml_text_checks) take,
// refusing the rest: a stricter reading, so that whatever it takes reads the same through the
// parser.
std::optional<XmlOutline> XmlOutline::ofPlainBytes(std::string_view bytes) {
    // A UTF-8 byte-order mark at the start is skipped, so every index below counts from the byte
    // after it.
    const std::string_view text = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    if (checkCharacters(text))
        return std::nullopt;
    XmlOutline outline;
    // Pieces stay raw slices of the bytes; m_written makes pieceText decode them when they are
    // read.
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
            // Only the positions that markup.next yields are examined. Each "&" must read as a
            // reference, and "]]>" is refused anywhere in text.
            for (; k < size && text[k] != '<'; k = markup.next(k + 1)) {
                if ((text[k] == '&' && checkReference(text, k)) ||
                    (text[k] == ']' && text.substr(k).starts_with("]]>")))
                    return std::nullopt;
            }
            // Text that runs to the end with no "<" leaves the root unclosed.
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
            // The closing tag must be the open name followed at once by ">", so "</a >" is
            // refused, and "</b>" closing an open a fails the byte comparison.
            const std::size_t close = i + 2 + name.size();
            if (close >= size || text[close] != '>')
                return std::nullopt;
            for (std::size_t n = 0; n < name.size(); ++n) {
                if (text[i + 2 + n] != name[n])
                    return std::nullopt;
            }
            // Everything added since this element opened is a descendant of it, so the current
            // size marks its end.
            outline.m_elements[static_cast<std::size_t>(element)].end = outline.size();
            --depth;
            i = close + 1;
        } else if (second == '?') {
            // Only the declaration, first of all, with nothing like markup inside.
            const std::size_t end = text.find("?>", i + 2);
            // Any other processing instruction, a declaration that is not first, or a declaration
            // with a "<" before its "?>" is refused.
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
                // XML forbids "--" inside a comment and a "-" just before "-->", so "<!-- a --->"
                // is refused.
                if (body.find("--") != std::string_view::npos || body.ends_with('-'))
                    return std::nullopt;
                i = end + 3;
            } else if (rest.starts_with("<![CDATA[")) {
                const std::size_t end = text.find("]]>", i + 9);
                // A CDATA section must lie inside the root and must be closed.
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
            // Roots are counted as start tags at depth 0, so a second root is refused;
            // maximumDepth keeps the open array in range.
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
                // After the blanks, a ">" or "/" goes back to the top of the loop to end the tag.
                // Because a blank must come before each attribute, a="1"b="2" is refused.
                if (k >= size || text[k] == '>' || text[k] == '/')
                    continue;
                const std::size_t attributeStart = k;
                if (!isAsciiNameStart(text[k]))
                    return std::nullopt;
                unsigned char attributeSeen = 0;
                k = asciiNameEnd(text, k + 1, attributeSeen);
                const std::string_view attribute(text.data() + attributeStart, k - attributeStart);
                // The name must be followed directly by "=" and a quote: a = "1" is refused, even
                // though XML allows blanks around "=".
                if (k + 1 >= size || text[k] != '=' || (text[k + 1] != '"' && text[k + 1] != '\''))
                    return std::nullopt;
                // The value ends at the next quote of the same kind, so a value in double quotes
                // may hold a single quote.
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
            // An element closed with "/>" is recorded but never opened, since it has no text and
            // no closing tag.
            if (!empty)
                open[depth++] = index;
            i = k;
        }
    }
    // The bytes must end with every element closed and exactly one root, so empty or blank input
    // gives nullopt.
    if (depth != 0 || roots != 1)
        return std::nullopt;
    return outline;
}

XmlOutline XmlOutline::ofTree(const pugi::xml_node& root) {
    XmlOutline outline;
    outline.m_prefixedNames = false;
    // The lambda passes itself in order to recurse. Each element's index is taken before its
    // children are added, and its end is set after them.
    const auto add = [&outline](const auto& self, const pugi::xml_node& element) -> void {
        const int index = outline.size();
        outline.addElement(element.name());
        outline.m_prefixedNames =
            outline.m_prefixedNames || outline.name(index).find(':') != std::string_view::npos;
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element)
                self(self, child);
            else if (child.type() == pugi::node_pcdata)
                outline.addPiece(index, child.value());
        }
        outline.m_elements[static_cast<std::size_t>(index)].end = outline.size();
    };
    if (root)
        add(add, root);
    return outline;
}

void XmlOutline::addPiece(int element, std::string_view text) {
    Element& owner = m_elements[static_cast<std::size_t>(element)];
    // The first piece sits inline in the element, and a null data pointer means there is none yet.
    // Later pieces chain through m_pieces, and lastPiece makes each append constant time. For
    // example, <a>x<b/>y</a> keeps "x" inline and "y" as a chained piece.
    if (!owner.text.data()) {
        owner.text = text;
        return;
    }
    const int index = static_cast<int>(m_pieces.size());
    m_pieces.push_back({text, -1});
    if (owner.lastPiece >= 0)
        m_pieces[static_cast<std::size_t>(owner.lastPiece)].next = index;
    else
        owner.morePieces = index;
    owner.lastPiece = index;
}

int XmlOutline::firstDescendantNamed(int element, std::string_view wanted) const {
    if (element < 0)
        return -1;
    // An element's descendants are exactly the indexes after it up to its end, so this returns the
    // first match in document order, or -1 when there is none.
    for (int below = element + 1; below < end(element); ++below) {
        if (name(below) == wanted)
            return below;
    }
    return -1;
}

QString XmlOutline::pieceText(std::string_view piece) const {
    if (!m_written)
        return QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()));
    const std::string text = decodedText(piece);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString XmlOutline::ownText(int element) const {
    if (element < 0)
        return {};
    const Element& owner = m_elements[static_cast<std::size_t>(element)];
    QString joined;
    if (owner.text.data())
        appendTextPiece(joined, pieceText(owner.text));
    for (int p = owner.morePieces; p >= 0; p = m_pieces[static_cast<std::size_t>(p)].next)
        appendTextPiece(joined, pieceText(m_pieces[static_cast<std::size_t>(p)].text));
    return joined;
}

std::optional<std::string_view> XmlOutline::plainOwnTextOfPieces(const Element& owner) const {
    // Succeeds only when every piece passes plainPiece and at most one piece is non-empty, and
    // then returns that piece; a failed piece or two non-empty pieces give nullopt.
    std::optional<std::string_view> only = plainPiece(owner.text);
    for (int p = owner.morePieces; p >= 0 && only; p = m_pieces[static_cast<std::size_t>(p)].next) {
        const std::optional<std::string_view> part = plainPiece(m_pieces[static_cast<std::size_t>(p)].text);
        if (!part)
            return std::nullopt;
        if (part->empty())
            continue;
        if (!only->empty())
            return std::nullopt;
        only = part;
    }
    return only;
}

}  // namespace FiscalXml
