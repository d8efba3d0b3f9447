/*
 * Finds a fiscal XML's own access key by trying, in turn, the NF-e's infNFe Id, its authorisation,
 * the two event forms and the summaries, and returning the first non-empty result. rootOrChild
 * lets each step read either a bare document or the same document one level down inside its
 * envelope.
 */
#include "fiscal_xml/own_access_key.h"

#include "fiscal_xml/xml_reading.h"

namespace FiscalXml {

namespace {

constexpr qsizetype kKeyLength = 44;

// The root itself when it is the `name` element, else its direct child of that name.
pugi::xml_node rootOrChild(const pugi::xml_node& root, const QString& rootName, const char* name) {
    return rootName == QLatin1String(name) ? root : xmlDirectChild(root, name);
}

}  // namespace

QString ownAccessKey(const pugi::xml_node& root) {
    const QString rootName = xmlLocalName(root);
    const QString id = xmlAttribute(xmlDirectChild(rootOrChild(root, rootName, "NFe"), "infNFe"), "Id");
    // Only an Id of exactly 47 characters, "NFe" plus 44, gives the key; any other length falls
    // through to the later sources.
    if (id.startsWith(QLatin1String("NFe")) && id.size() == 3 + kKeyLength)
        return id.mid(3);
    if (QString key = xmlChildPathText(rootOrChild(root, rootName, "protNFe"), {"infProt", "chNFe"});
        !key.isEmpty())
        return key;
    for (const char* event : {"evento", "retEvento"}) {
        if (QString key = xmlChildPathText(rootOrChild(root, rootName, event), {"infEvento", "chNFe"});
            !key.isEmpty())
            return key;
    }
    if (rootName == QLatin1String("resNFe") || rootName == QLatin1String("resEvento"))
        return xmlDirectChildText(root, "chNFe");
    return {};
}

}  // namespace FiscalXml
