#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QtGlobal>
#include <pugixml.hpp>

// The plain records of one fiscal XML (NF-e, NFC-e or an event): one per element for the
// navigation tree, one per item (`det`) and one per total. Built once when a document is
// opened, immutable afterwards. Node and item records hold element handles: the
// FiscalXmlDocument they came from must outlive them.
namespace FiscalXml {

struct XmlFieldInfo {
    QString label;  // local name, dotted path ("ICMS.ICMS00.CST") or "@" + attribute name
    QString value;  // trimmed text or attribute value
    bool operator==(const XmlFieldInfo&) const = default;
};
using XmlFields = std::vector<XmlFieldInfo>;

// The compact text of a whole collected subtree, shared by its nodes: each node's own text
// is a range of it, so memory grows with the document, not with its depth.
struct XmlSubtreeText {
    QString text;
    QString lowered;  // same length as `text`, or empty when lower-casing changed lengths
};

struct XmlNodeInfo {
    int index = 0;                   // position in the node list; the root is 0
    std::optional<int> parentIndex;  // none for the root
    pugi::xml_node element;
    QString name;  // local name
    QString path;  // "nfeProc/NFe/infNFe/det[2]/prod"
    int depth = 0;
    bool hasChildren = false;  // has a child element
    QString group;
    quint32 color = 0;  // ARGB
    XmlFields fields;
    QString preview;

    // The element with its subtree as parsed, no indentation added.
    QString xml() const { return sharedText ? sharedText->text.mid(xmlStart, xmlLength) : QString(); }

    // True for an empty query, else when the lower-cased query is in the name, path, group,
    // preview, fields ("label value" joined with blanks) or xml. `query` must already be
    // trimmed and lower-cased.
    bool matches(const QString& query) const;

    QString searchText;  // name to fields, lower-cased, built once; one line break between parts
    std::shared_ptr<const XmlSubtreeText> sharedText;
    qsizetype xmlStart = 0;
    qsizetype xmlLength = 0;
};

struct XmlItemInfo {
    int nodeIndex = 0;
    QString number;
    QString code;
    QString description;
    QString ncm;
    QString cfop;
    QString unit;
    QString quantity;
    QString unitValue;
    QString totalValue;
    QString discount;
    XmlFields productFields;
    XmlFields taxFields;
    XmlFields detailFields;

    // The lower-cased query (already trimmed) within every text of the item joined with one
    // blank, so a query may span two neighbouring values.
    bool matches(const QString& query) const;
    QString searchText;
};

struct XmlTotalInfo {
    QString key;  // the ICMSTot child's name, "" for the sum of the items
    QString label;
    QString value;  // money text
    quint32 color = 0;
    bool operator==(const XmlTotalInfo&) const = default;
};

// Appends the element's node and then, recursively, its descendants' nodes (pre-order).
// Repeated sibling names get "[k]" (1-based) in the path.
void collectXmlNodes(const pugi::xml_node& element, const QString& path, int depth,
                     std::vector<XmlNodeInfo>& nodes, std::optional<int> parentIndex = std::nullopt);

// The items: every descendant of the root whose qualified name is "det", in document order.
std::vector<XmlItemInfo> extractXmlItems(const pugi::xml_node& root, const std::vector<XmlNodeInfo>& nodes);

// The first ICMSTot's cards in table order, or one card summing the items' totals.
std::vector<XmlTotalInfo> extractXmlTotals(const pugi::xml_node& root, const std::vector<XmlItemInfo>& items);

QString xmlGroupFor(const QString& path, const QString& name);
quint32 xmlGroupColor(const QString& group);

XmlFields xmlDirectFields(const pugi::xml_node& element);
XmlFields xmlFlattenFields(const pugi::xml_node& element, const QString& prefix, int limit);
XmlFields xmlItemDetailFields(const pugi::xml_node& det);
QString xmlPreview(const XmlFields& fields, const pugi::xml_node& element);

// Index of the first node holding this very element; 0 when none.
int xmlNodeIndexFor(const std::vector<XmlNodeInfo>& nodes, const pugi::xml_node& element);

}  // namespace FiscalXml
