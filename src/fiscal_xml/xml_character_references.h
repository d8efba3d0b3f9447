#pragma once

#include <QStringView>
#include <cstddef>
#include <string_view>

namespace FiscalXml {

// True for a character of XML 1.0's set: tab, line ends, U+0020 to U+D7FF, U+E000 to U+FFFD
// and U+10000 to U+10FFFF (no surrogate, no U+FFFE or U+FFFF).
bool isXmlChar(char32_t c);

// What an "&" in XML text opens. The one reading of references that the document's checks,
// the outline's decoding and the repair of a broken document share.
struct XmlReference {
    enum class Kind {
        Entity,     // "&amp;", "&lt;", "&gt;", "&quot;" or "&apos;"
        Character,  // "&#" decimal digits ";" or "&#x" hexadecimal digits ";" (a lower-case x)
        Malformed,  // "&#" not followed by that ("&#;", "&#12a;", "&#X41;", "&#12" with no ";")
        None,       // any other "&": a name not predefined, or no ";" after it
    };
    Kind kind = Kind::None;
    // Entity and Character: the character referred to. A number past U+10FFFF reads 0x110000
    // and never wraps; whether the character is one of XML's is isXmlChar's to say.
    char32_t value = 0;
    // Entity and Character: from the "&" through the ";".
    std::size_t length = 0;

    bool wellFormed() const { return kind == Kind::Entity || kind == Kind::Character; }
};

// The reference at `at`, where `text` holds an "&". Reads no further than the reference
// itself and a few characters past a malformed one.
XmlReference readReference(std::string_view text, std::size_t at);
XmlReference readReference(QStringView text, qsizetype at);

}  // namespace FiscalXml
