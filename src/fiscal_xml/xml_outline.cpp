#include "fiscal_xml/xml_outline.h"

#include <string>

#include "fiscal_xml/xml_reading.h"

namespace FiscalXml {

namespace {

// Text as the parser leaves it: the predefined entities and character references decoded
// (the reading refuses any other "&"), CR LF and a lone CR read as LF.
std::string decodedText(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            text += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            continue;
        }
        const std::size_t semicolon = c == '&' ? raw.find(';', i + 1) : std::string_view::npos;
        if (semicolon == std::string_view::npos) {
            text += c;
            continue;
        }
        const std::string_view body = raw.substr(i + 1, semicolon - i - 1);
        if (body == "amp") {
            text += '&';
        } else if (body == "lt") {
            text += '<';
        } else if (body == "gt") {
            text += '>';
        } else if (body == "quot") {
            text += '"';
        } else if (body == "apos") {
            text += '\'';
        } else if (body.size() > 1 && body[0] == '#') {
            const bool hex = body[1] == 'x';
            char32_t value = 0;
            for (const char d : body.substr(hex ? 2 : 1)) {
                const int digit = d >= '0' && d <= '9'          ? d - '0'
                                  : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                                  : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                                : 0;
                value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            }
            text += QStringView(QChar::fromUcs4(value)).toUtf8().toStdString();
        } else {
            text += c;
            continue;
        }
        i = semicolon;
    }
    return text;
}

}  // namespace

XmlOutline XmlOutline::ofTree(const pugi::xml_node& root) {
    XmlOutline outline;
    outline.m_prefixedNames = false;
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
