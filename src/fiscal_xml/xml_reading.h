#pragma once

#include <QString>
#include <QStringList>
#include <pugixml.hpp>
#include <string_view>

// The small reading routines that the XML viewer and the error diagnostics share. All are
// pure: a missing element, attribute or value gives "" (or 0), never an error. Elements are
// handles into a FiscalXmlDocument, which must outlive them.
namespace FiscalXml {

// The element's local name: its name without a namespace prefix.
QString xmlLocalName(const pugi::xml_node& element);

// Own text nodes only (no CDATA, comments or child elements), each trimmed, empty ones
// dropped, joined with one blank. A null node gives "".
QString xmlDirectText(const pugi::xml_node& node);
// Adds one text piece to the own text being joined as xmlDirectText joins them: trimmed,
// after one blank, nothing when blank.
void appendTextPiece(QString& joined, const QString& piece);

// First child element whose local or qualified name is `name`; null for a null element.
pugi::xml_node xmlDirectChild(const pugi::xml_node& element, const char* name);
QString xmlDirectChildText(const pugi::xml_node& element, const char* name);

// Direct text at the end of a path of child names; "" when a step is missing.
QString xmlChildPathText(const pugi::xml_node& element, std::initializer_list<const char*> names);

// Trimmed value of the first attribute whose local or qualified name is `name`; "" if none.
QString xmlAttribute(const pugi::xml_node& element, const char* name);

// First descendant element, in document order, whose qualified name is `name` (a prefixed
// element is not found).
pugi::xml_node xmlFirstDescendant(const pugi::xml_node& element, const char* name);

// "R$" removed and trimmed; with a "," the "." are thousands separators and "," the
// decimal point. Then a plain decimal: optional sign, digits, optional point and digits,
// optional exponent. Anything else ("nan", "inf", hex, "1.234.56") and a result out of
// the double's range give 0.
double parseXmlNumber(const QString& text);
// The value of a text already in plain decimal form (as above, nothing cleaned away); 0 when
// it is not one.
double plainDecimalValue(std::string_view plain);

// "" when blank; else the money text of the number.
QString xmlMoneyValue(const QString& text);

// "" when blank; the text as written when it reads as 0; else four decimals with ".".
QString xmlNumberText(const QString& text);

// The element and its subtree as parsed, with no indentation added.
QString xmlCompactText(const pugi::xml_node& element);

// The whole text re-indented with two blanks per level and no blank lines, for display;
// the text trimmed when it cannot be read.
QString compactFormattedXml(const QString& xml);

}  // namespace FiscalXml
