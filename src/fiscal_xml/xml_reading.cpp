/*
 * Reads names, texts, attributes and numbers out of a pugixml tree without ever failing: a missing
 * step gives an empty string or zero. Names match either exactly or by the part after the last
 * colon. The one exception is xmlFirstDescendant, which compares the qualified name only. Every
 * number passes one pattern check, isPlainDecimal, before std::from_chars converts it.
 * parseXmlNumber first tries the text as it stands and cleans away "R$" and comma-decimal
 * separators only when other characters appear. The last two routines write XML back:
 * xmlCompactText prints a subtree raw, and compactFormattedXml reparses a whole text and
 * re-indents it.
 */
#include "fiscal_xml/xml_reading.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include <QRegularExpression>

#include "fiscal_xml/fiscal_xml_document.h"
#include "fiscal_xml/notes_text_formats.h"
#include "platform/text_rules.h"

namespace FiscalXml {

namespace {

// Everything after the last colon, so with several colons only the final segment is kept; a name
// without a colon is returned whole.
const char* localPart(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// True for an exact match or a match on the local part: "prod" finds both "prod" and "nfe:prod",
// while "nfe:prod" finds only the prefixed form.
bool nameMatches(const char* qualified, const char* name) {
    return std::strcmp(qualified, name) == 0 || std::strcmp(localPart(qualified), name) == 0;
}

// Collects pugixml's output chunk by chunk into one std::string, for the two serialising routines
// below.
class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
    std::string text;
};

// The checked decimal pattern: [+-]digits[.digits][(e|E)[+-]digits], with at least one digit
// in the mantissa.
bool isPlainDecimal(std::string_view text) {
    // Walks the text once with a single cursor. "-.5" passes: a sign, no integer digits, one
    // fraction digit. "." fails with no mantissa digit, "1e" fails with no exponent digit, and
    // "1.2x" fails because the cursor stops short of the end.
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == text.size();
}

}  // namespace

QString xmlLocalName(const pugi::xml_node& element) {
    return QString::fromUtf8(localPart(element.name()));
}

QString xmlDirectText(const pugi::xml_node& node) {
    if (!node)
        return {};
    QString joined;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata)
            appendTextPiece(joined, QString::fromUtf8(child.value()));
    }
    return joined;
}

void appendTextPiece(QString& joined, const QString& piece) {
    const QString part = trimText(piece);
    if (part.isEmpty())
        return;
    if (!joined.isEmpty())
        joined += QLatin1Char(' ');
    joined += part;
}

pugi::xml_node xmlDirectChild(const pugi::xml_node& element, const char* name) {
    if (!element)
        return {};
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && nameMatches(child.name(), name))
            return child;
    }
    return {};
}

QString xmlDirectChildText(const pugi::xml_node& element, const char* name) {
    return xmlDirectText(xmlDirectChild(element, name));
}

// Each name is looked up with xmlDirectChild under the previous match, so {"prod", "cProd"} reads
// prod/cProd. A null start or a missing step gives "", and an empty list gives the element's own
// text.
QString xmlChildPathText(const pugi::xml_node& element, std::initializer_list<const char*> names) {
    pugi::xml_node current = element;
    for (const char* name : names) {
        current = xmlDirectChild(current, name);
        if (!current)
            return {};
    }
    return xmlDirectText(current);
}

QString xmlAttribute(const pugi::xml_node& element, const char* name) {
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        if (nameMatches(attribute.name(), name))
            return trimText(QString::fromUtf8(attribute.value()));
    }
    return {};
}

// Depth-first: a child's whole subtree is searched before the next sibling, so the first match in
// document order wins. The element itself is never tested.
pugi::xml_node xmlFirstDescendant(const pugi::xml_node& element, const char* name) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), name) == 0)
            return child;
        if (pugi::xml_node found = xmlFirstDescendant(child, name))
            return found;
    }
    return {};
}

// The pattern check runs first, so from_chars never reads just a prefix of text such as "1.5abc",
// and "inf" or "nan" never reach it. A value beyond the double's range comes back as an error and
// gives 0.
double plainDecimalValue(std::string_view plain) {
    if (!isPlainDecimal(plain))
        return 0.0;
    // from_chars refuses a leading "+".
    const char* begin = plain.data() + (plain[0] == '+' ? 1 : 0);
    double value = 0.0;
    const auto [end, error] = std::from_chars(begin, plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return 0.0;
    return value;
}

double parseXmlNumber(const QString& text) {
    // The usual form (digits with a point, maybe a sign or exponent) is read as it is: no
    // currency sign, blank or comma to clean away, so no copies.
    constexpr qsizetype shortText = 40;
    // A text of at most 40 characters made only of digits, ".", signs and e/E is copied byte by
    // byte into the stack buffer and read directly; "1234.56" goes this way. Any other character,
    // as in "R$ 1.234,56", sends the text to the cleaning path below.
    if (!text.isEmpty() && text.size() <= shortText) {
        char plain[shortText];
        bool usual = true;
        for (qsizetype i = 0; i < text.size() && usual; ++i) {
            const char16_t c = text.at(i).unicode();
            usual = (c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-' || c == u'e' || c == u'E';
            plain[i] = static_cast<char>(c);
        }
        if (usual)
            return plainDecimalValue(std::string_view(plain, static_cast<std::size_t>(text.size())));
    }
    // Cleaning "R$ 1.234,56": "R$" and the blank go first. Because a comma is present, the points
    // are then dropped and the comma becomes the point, giving "1234.56". A text without a comma
    // keeps its point as the decimal point.
    QString cleaned = trimText(QString(text).remove(QStringLiteral("R$")));
    if (cleaned.contains(QLatin1Char(','))) {
        cleaned.remove(QLatin1Char('.'));
        cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    return plainDecimalValue(cleaned.toStdString());
}

QString xmlMoneyValue(const QString& text) {
    if (trimText(text).isEmpty())
        return {};
    return NotesTextFormats::money(parseXmlNumber(text));
}

QString xmlNumberText(const QString& text) {
    const QString trimmed = trimText(text);
    if (trimmed.isEmpty())
        return {};
    const double value = parseXmlNumber(trimmed);
    // Zero also stands for unreadable, so such text is shown as written: "abc" stays "abc" and
    // "0,00" stays "0,00", while "2" becomes "2.0000".
    if (value == 0.0)
        return trimmed;
    return QString::number(value, 'f', 4);
}

QString xmlCompactText(const pugi::xml_node& element) {
    StringWriter writer;
    element.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return QString::fromStdString(writer.text);
}

QString compactFormattedXml(const QString& xml) {
    // Blank text between elements is dropped here so the writer indents every level.
    const auto document = FiscalXmlDocument::parseUtf8(
        xml.toUtf8(), pugi::parse_default | pugi::parse_comments | pugi::parse_declaration);
    if (!document)
        return trimText(xml);
    StringWriter writer;
    // Two blanks per level. format_no_declaration keeps the writer from adding a default
    // declaration of its own.
    document->document().save(writer, "  ", pugi::format_indent | pugi::format_no_declaration,
                              pugi::encoding_utf8);
    // Any run of whitespace between two line ends collapses into one line end, so no blank line is
    // left between elements; the result is then trimmed at both ends.
    static const QRegularExpression blankLines(QStringLiteral("\n\\s*\n+"));
    return trimText(QString::fromStdString(writer.text).replace(blankLines, QStringLiteral("\n")));
}

}  // namespace FiscalXml
