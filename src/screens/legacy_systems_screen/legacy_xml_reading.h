#pragma once

#include <QString>
#include <pugixml.hpp>

#include "fiscal_xml/fiscal_xml_document.h"
#include "platform/app_error.h"

// How the legacy module reads a fiscal XML's elements, the same for its report and its XML
// viewer: local names, prefixes ignored.
namespace LegacyXml {

// Parsed as is, else after normalizeFiscalXml.
Result<FiscalXml::FiscalXmlDocument> parseLegacyFiscalXmlDocument(const QString& xml);
// First element below the node, depth first, whose local name is `name` (prefix ignored).
pugi::xml_node firstXml(const pugi::xml_node& node, const char* name);
pugi::xml_node legacyDirectChild(const pugi::xml_node& element, const char* name);
QString legacyDirectChildText(const pugi::xml_node& element, const char* name);
// Own plain text nodes only (no CDATA).
QString legacyDirectText(const pugi::xml_node& element);
double legacySumDescendantValues(const pugi::xml_node& node, const char* name);

}  // namespace LegacyXml
