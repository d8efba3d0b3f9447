// The one reading of "&" references, and what each of its three users makes of it: the
// document's checks, the outline's decoding and the repair of a broken document.
#include "fiscal_xml/xml_character_references.h"

#include <gtest/gtest.h>

#include "fiscal_report/fiscal_xml_metrics.h"
#include "fiscal_xml/fiscal_xml_document.h"
#include "fiscal_xml/xml_outline.h"
#include "fiscal_xml/xml_reading.h"

using namespace FiscalXml;
using Kind = XmlReference::Kind;

namespace {

struct Case {
    const char* text;  // from the "&" on; what follows it in the element is "|"
    Kind kind;
    char32_t value;
    std::size_t length;
    // The document's reading: nullptr when it reads, else a part of its error.
    const char* readingError;
    // What the element's text reads as, when it reads (UTF-8).
    const char* decoded;
};

const Case kCases[] = {
    {"&amp;|", Kind::Entity, '&', 5, nullptr, "&|"},
    {"&lt;|", Kind::Entity, '<', 4, nullptr, "<|"},
    {"&gt;|", Kind::Entity, '>', 4, nullptr, ">|"},
    {"&quot;|", Kind::Entity, '"', 6, nullptr, "\"|"},
    {"&apos;|", Kind::Entity, '\'', 6, nullptr, "'|"},
    {"&#65;|", Kind::Character, 'A', 5, nullptr, "A|"},
    {"&#0065;|", Kind::Character, 'A', 7, nullptr, "A|"},
    {"&#x41;|", Kind::Character, 'A', 6, nullptr, "A|"},
    {"&#xe9;|", Kind::Character, 0xE9, 6, nullptr, "\xC3\xA9|"},
    {"&#x1F600;|", Kind::Character, 0x1F600, 9, nullptr, "\xF0\x9F\x98\x80|"},
    // Well-formed, but not a character of XML's: the reading refuses them; the repair keeps
    // them as written (the parse after it reports them).
    {"&#xD800;|", Kind::Character, 0xD800, 8, "nao permitido em XML (U+D800)", nullptr},
    {"&#xFFFE;|", Kind::Character, 0xFFFE, 8, "nao permitido em XML (U+FFFE)", nullptr},
    {"&#0;|", Kind::Character, 0, 4, "nao permitido em XML (U+0000)", nullptr},
    {"&#x110000;|", Kind::Character, 0x110000, 10, "nao permitido em XML (U+110000)", nullptr},
    {"&#99999999999999999999;|", Kind::Character, 0x110000, 23, "nao permitido em XML (U+110000)", nullptr},
    // Not well-formed: refused by the reading, written "&amp;" by the repair.
    {"&#X41;|", Kind::Malformed, 0, 0, "Referencia de caractere malformada", nullptr},
    {"&#;|", Kind::Malformed, 0, 0, "Referencia de caractere malformada", nullptr},
    {"&#x;|", Kind::Malformed, 0, 0, "Referencia de caractere malformada", nullptr},
    {"&#12a;|", Kind::Malformed, 0, 0, "Referencia de caractere malformada", nullptr},
    {"&#xG1;|", Kind::Malformed, 0, 0, "Referencia de caractere malformada", nullptr},
    {"&#65 ;|", Kind::Malformed, 0, 0, "Referencia de caractere malformada", nullptr},
    // With no ";" after it at all, the "&" opens no reference.
    {"&#65|", Kind::Malformed, 0, 0, "sem entidade predefinida nem referencia", nullptr},
    {"&nbsp;|", Kind::None, 0, 0, "sem entidade predefinida nem referencia", nullptr},
    {"&AMP;|", Kind::None, 0, 0, "sem entidade predefinida nem referencia", nullptr},
    {"&amp |", Kind::None, 0, 0, "sem entidade predefinida nem referencia", nullptr},
    {"& |", Kind::None, 0, 0, "sem entidade predefinida nem referencia", nullptr},
    {"&", Kind::None, 0, 0, "sem entidade predefinida nem referencia", nullptr},
};

TEST(XmlCharacterReferences, ReadsEachKindInBytesAndInUtf16Alike) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const std::string text = std::string("ab") + c.text;
        const XmlReference bytes = readReference(std::string_view(text), 2);
        EXPECT_EQ(bytes.kind, c.kind);
        const bool wellFormed = c.kind == Kind::Entity || c.kind == Kind::Character;
        EXPECT_EQ(bytes.wellFormed(), wellFormed);
        if (wellFormed) {
            EXPECT_EQ(bytes.value, c.value);
            EXPECT_EQ(bytes.length, c.length);
        }
        const QString utf16 = QString::fromUtf8(text.data(), qsizetype(text.size()));
        const XmlReference units = readReference(QStringView(utf16), 2);
        EXPECT_EQ(units.kind, bytes.kind);
        EXPECT_EQ(units.value, bytes.value);
        EXPECT_EQ(units.length, bytes.length);
    }
}

TEST(XmlCharacterReferences, TheReadingTheOutlineAndTheRepairAgree) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const QByteArray xml = QByteArray("<a>") + c.text + "</a>";
        const auto document = FiscalXmlDocument::parseBytes(xml);
        const auto outline =
            XmlOutline::ofPlainBytes(std::string_view(xml.constData(), std::size_t(xml.size())));
        const QString repaired = FiscalReport::normalizeFiscalXml(QString::fromUtf8(xml));
        if (!c.readingError) {
            ASSERT_TRUE(document) << qPrintable(document.error().message);
            EXPECT_EQ(xmlDirectText(document->root()), QString::fromUtf8(c.decoded));
            ASSERT_TRUE(outline);
            EXPECT_EQ(outline->ownText(0), QString::fromUtf8(c.decoded));
            EXPECT_EQ(repaired, QString::fromUtf8(xml));
            continue;
        }
        ASSERT_FALSE(document);
        EXPECT_TRUE(document.error().message.contains(QString::fromUtf8(c.readingError)))
            << qPrintable(document.error().message);
        EXPECT_FALSE(outline) << "the plain reading refuses what the document's checks refuse";
        if (c.kind == Kind::Character) {
            EXPECT_EQ(repaired, QString::fromUtf8(xml));
        } else {
            EXPECT_EQ(repaired,
                      QStringLiteral("<a>&amp;") + QString::fromUtf8(c.text + 1) + QStringLiteral("</a>"));
        }
    }
}

}  // namespace
