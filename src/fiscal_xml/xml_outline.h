#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <QString>
#include <pugixml.hpp>

namespace FiscalXml {

// A document's elements in document order, each with its qualified name, where its subtree
// ends and its own text pieces (text nodes only: no CDATA, comments or children), as the
// reading's parser gives them. Reading values by name from it asks nothing of the parser's
// tree node by node. Names and texts point into the bytes or the tree it was taken from.
class XmlOutline {
public:
    // From bytes written plainly enough to be read without the parser: UTF-8, no DOCTYPE,
    // no processing instruction but the XML declaration at the start, names of ASCII letters,
    // digits, "_", ".", "-" and ":", attributes written name="value" after a blank, end tags
    // written "</name>". Whatever the outline is taken from, FiscalXmlDocument::parseBytes
    // takes too, with the same elements and texts. None for any other bytes: the parser must
    // read them (they may be fine, or not).
    static std::optional<XmlOutline> ofPlainBytes(std::string_view bytes);
    // From a parsed document's root element.
    static XmlOutline ofTree(const pugi::xml_node& root);

    int size() const { return static_cast<int>(m_elements.size()); }
    std::string_view name(int element) const { return m_elements[static_cast<std::size_t>(element)].name; }
    // The part after the last ":".
    std::string_view localName(int element) const {
        const std::string_view qualified = name(element);
        if (!m_prefixedNames)
            return qualified;
        const std::size_t colon = qualified.rfind(':');
        return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
    }
    // The index past the last element below `element`.
    int end(int element) const { return m_elements[static_cast<std::size_t>(element)].end; }

    // The first child element whose local name is `wanted`; -1 if none or `element` is -1.
    int childNamed(int element, std::string_view wanted) const {
        if (element < 0 || wanted.empty())
            return -1;
        for (int child = element + 1; child < end(element); child = end(child)) {
            const std::string_view local = localName(child);
            if (!local.empty() && local[0] == wanted[0] && local == wanted)
                return child;
        }
        return -1;
    }
    // The first element below `element`, in document order, whose qualified name is `name`.
    int firstDescendantNamed(int element, std::string_view name) const;

    // The element's own text pieces, each trimmed, joined with one blank (empty for -1).
    QString ownText(int element) const;
    // The own text when it is a single piece of plain ASCII once trimmed: its bytes (empty
    // when there is no text). None when ownText has more to do.
    std::optional<std::string_view> plainOwnText(int element) const {
        const Element& owner = m_elements[static_cast<std::size_t>(element)];
        if (owner.morePieces >= 0)
            return plainOwnTextOfPieces(owner);
        return plainPiece(owner.text);
    }

private:
    struct Element {
        std::string_view name;
        int end = 0;
        std::string_view text;  // the first text piece (most elements have one at most)
        int morePieces = -1;    // the others, linked through Piece::next
        int lastPiece = -1;
    };
    struct Piece {
        std::string_view text;
        int next = -1;
    };

    static bool isAsciiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    // The piece trimmed, when that is plain ASCII the parser reads as it is written.
    std::optional<std::string_view> plainPiece(std::string_view text) const {
        while (!text.empty() && isAsciiBlank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isAsciiBlank(text.back()))
            text.remove_suffix(1);
        for (const char c : text) {
            // Bytes outside ASCII, and references or line ends still as written.
            if (static_cast<unsigned char>(c) >= 0x80 || (m_written && (c == '&' || c == '\r')))
                return std::nullopt;
        }
        return text;
    }
    std::optional<std::string_view> plainOwnTextOfPieces(const Element& owner) const;

    void addElement(std::string_view name) { m_elements.push_back({name, size() + 1, {}, -1, -1}); }
    void addPiece(int element, std::string_view text);
    QString pieceText(std::string_view text) const;

    std::vector<Element> m_elements;
    std::vector<Piece> m_pieces;
    bool m_written = false;       // texts as written in the bytes, not as the parser gives them
    bool m_prefixedNames = true;  // false when no name has a ":"
};

}  // namespace FiscalXml
