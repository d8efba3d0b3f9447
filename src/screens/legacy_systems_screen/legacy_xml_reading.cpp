/*
 * Reads the elements of a legacy fiscal XML by local name. Parsing, direct-child reads and
 * descendant sums pass straight to the shared fiscal XML and report helpers. The descendant search
 * here walks the tree itself, comparing names after the last colon.
 */
#include "screens/legacy_systems_screen/legacy_xml_reading.h"

#include <cstring>
#include <vector>

#include "fiscal_report/fiscal_xml_metrics.h"
#include "fiscal_xml/xml_reading.h"

namespace LegacyXml {

namespace {

// Compares only the part after the last colon, so "nfe:infNFe" and "infNFe" both match "infNFe"; a
// name without a colon is compared whole.
bool hasLocalName(const pugi::xml_node& element, const char* name) {
    const char* qualified = element.name();
    const char* colon = std::strrchr(qualified, ':');
    return std::strcmp(colon ? colon + 1 : qualified, name) == 0;
}

}  // namespace

Result<FiscalXml::FiscalXmlDocument> parseLegacyFiscalXmlDocument(const QString& xml) {
    return FiscalReport::parseFiscalXmlDocument(xml);
}

pugi::xml_node firstXml(const pugi::xml_node& node, const char* name) {
    pugi::xml_node found;
    // Depth first, stopping at the first match.
    std::vector<pugi::xml_node> stack;
    // Children are pushed last to first so the first child is popped first, which keeps document
    // order; the start node itself is never tested.
    for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling())
        stack.push_back(child);
    while (!stack.empty()) {
        const pugi::xml_node current = stack.back();
        stack.pop_back();
        if (current.type() != pugi::node_element)
            continue;
        if (hasLocalName(current, name))
            return current;
        for (pugi::xml_node child = current.last_child(); child; child = child.previous_sibling())
            stack.push_back(child);
    }
    // With no match this is still a default, empty node, which tests false.
    return found;
}

pugi::xml_node legacyDirectChild(const pugi::xml_node& element, const char* name) {
    return FiscalXml::xmlDirectChild(element, name);
}

QString legacyDirectChildText(const pugi::xml_node& element, const char* name) {
    return FiscalXml::xmlDirectChildText(element, name);
}

QString legacyDirectText(const pugi::xml_node& element) {
    return FiscalXml::xmlDirectText(element);
}

double legacySumDescendantValues(const pugi::xml_node& node, const char* name) {
    return FiscalReport::sumDescendantValues(node, {name});
}

}  // namespace LegacyXml
