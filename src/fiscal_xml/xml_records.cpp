#include "fiscal_xml/xml_records.h"

#include <cstring>
#include <unordered_map>

#include <QHash>

#include "fiscal_xml/xml_reading.h"
#include "platform/text_rules.h"
#include "screens/notes_screen/notes_text_formats.h"

namespace FiscalXml {

namespace {

bool isElement(const pugi::xml_node& node) {
    return node.type() == pugi::node_element;
}

pugi::xml_node firstChildElement(const pugi::xml_node& element) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (isElement(child))
            return child;
    }
    return {};
}

pugi::xml_node nextSiblingElement(const pugi::xml_node& element) {
    for (pugi::xml_node sibling = element.next_sibling(); sibling; sibling = sibling.next_sibling()) {
        if (isElement(sibling))
            return sibling;
    }
    return {};
}

bool hasChildElement(const pugi::xml_node& element) {
    return static_cast<bool>(firstChildElement(element));
}

QString attributeLocalName(const pugi::xml_attribute& attribute) {
    const char* name = attribute.name();
    const char* colon = std::strrchr(name, ':');
    return QString::fromUtf8(colon ? colon + 1 : name);
}

QString fieldsSearchText(const XmlFields& fields) {
    QString text;
    for (const XmlFieldInfo& field : fields) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += field.label + QLatin1Char(' ') + field.value;
    }
    return text;
}

void flattenInto(const pugi::xml_node& element, const QString& prefix, std::size_t limit, XmlFields& fields) {
    if (fields.size() >= limit)
        return;
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        if (fields.size() >= limit)
            return;
        const QString label = QLatin1Char('@') + attributeLocalName(attribute);
        fields.push_back({prefix.isEmpty() ? label : prefix + QLatin1Char('.') + label,
                          trimText(QString::fromUtf8(attribute.value()))});
    }
    if (!hasChildElement(element)) {
        const QString text = xmlDirectText(element);
        if (!text.isEmpty() && fields.size() < limit)
            fields.push_back({prefix.isEmpty() ? xmlLocalName(element) : prefix, text});
        return;
    }
    for (pugi::xml_node child = firstChildElement(element); child && fields.size() < limit;
         child = nextSiblingElement(child)) {
        const QString name = xmlLocalName(child);
        flattenInto(child, prefix.isEmpty() ? name : prefix + QLatin1Char('.') + name, limit, fields);
    }
}

struct TotalRow {
    const char* key;
    const char* label;
    quint32 color;
};

const TotalRow totalRows[] = {
    {"vProd", "Total dos produtos", 0xFF5EEAD4},
    {"vNF", "Total da nota", 0xFF86EFAC},
    {"vDesc", "Desconto", 0xFFFDE68A},
    {"vFrete", "Frete", 0xFF93C5FD},
    {"vSeg", "Seguro", 0xFFC4B5FD},
    {"vOutro", "Outras despesas", 0xFFFDBA74},
    {"vICMS", "ICMS", 0xFFFCA5A5},
    {"vST", "ICMS ST", 0xFFFDA4AF},
    {"vIPI", "IPI", 0xFFF9A8D4},
    {"vPIS", "PIS", 0xFFA5B4FC},
    {"vCOFINS", "COFINS", 0xFFBAE6FD},
};

}  // namespace

bool XmlNodeInfo::matches(const QString& query) const {
    return query.isEmpty() || searchText.contains(query);
}

bool XmlItemInfo::matches(const QString& query) const {
    return searchText.contains(query);
}

void collectXmlNodes(const pugi::xml_node& element, const QString& path, int depth,
                     std::vector<XmlNodeInfo>& nodes, std::optional<int> parentIndex) {
    XmlNodeInfo node;
    node.index = static_cast<int>(nodes.size());
    node.parentIndex = parentIndex;
    node.element = element;
    node.name = xmlLocalName(element);
    node.path = path;
    node.depth = depth;
    node.hasChildren = hasChildElement(element);
    node.group = xmlGroupFor(path, node.name);
    node.color = xmlGroupColor(node.group);
    node.fields = xmlDirectFields(element);
    node.preview = xmlPreview(node.fields, element);
    node.xml = xmlCompactText(element);
    const QChar separator(QLatin1Char('\n'));
    node.searchText = (node.name + separator + node.path + separator + node.group + separator + node.preview +
                       separator + fieldsSearchText(node.fields) + separator + node.xml)
                          .toLower();
    const int index = node.index;
    nodes.push_back(std::move(node));

    // Same-named siblings are counted once per parent, not once per child.
    QHash<QString, int> sameNamed;
    for (pugi::xml_node child = firstChildElement(element); child; child = nextSiblingElement(child))
        ++sameNamed[xmlLocalName(child)];
    QHash<QString, int> seen;
    for (pugi::xml_node child = firstChildElement(element); child; child = nextSiblingElement(child)) {
        const QString name = xmlLocalName(child);
        QString childPath = path + QLatin1Char('/') + name;
        if (sameNamed.value(name) > 1)
            childPath += QLatin1Char('[') + QString::number(++seen[name]) + QLatin1Char(']');
        collectXmlNodes(child, childPath, depth + 1, nodes, index);
    }
}

std::vector<XmlItemInfo> extractXmlItems(const pugi::xml_node& root, const std::vector<XmlNodeInfo>& nodes) {
    std::unordered_map<const void*, int> indexByElement;
    indexByElement.reserve(nodes.size());
    for (const XmlNodeInfo& node : nodes)
        indexByElement.emplace(node.element.internal_object(), node.index);

    std::vector<XmlItemInfo> items;
    // Pre-order walk over the descendants, matching the qualified name only.
    pugi::xml_node current = firstChildElement(root);
    while (current) {
        if (std::strcmp(current.name(), "det") == 0) {
            XmlItemInfo item;
            const auto found = indexByElement.find(current.internal_object());
            item.nodeIndex = found == indexByElement.end() ? 0 : found->second;
            const QString number = xmlAttribute(current, "nItem");
            item.number = number.isEmpty() ? QString::number(items.size() + 1) : number;
            item.code = xmlChildPathText(current, {"prod", "cProd"});
            item.description = xmlChildPathText(current, {"prod", "xProd"});
            item.ncm = xmlChildPathText(current, {"prod", "NCM"});
            item.cfop = xmlChildPathText(current, {"prod", "CFOP"});
            item.unit = xmlChildPathText(current, {"prod", "uCom"});
            item.quantity = xmlNumberText(xmlChildPathText(current, {"prod", "qCom"}));
            item.unitValue = xmlMoneyValue(xmlChildPathText(current, {"prod", "vUnCom"}));
            item.totalValue = xmlMoneyValue(xmlChildPathText(current, {"prod", "vProd"}));
            item.discount = xmlMoneyValue(xmlChildPathText(current, {"prod", "vDesc"}));
            if (const pugi::xml_node prod = xmlDirectChild(current, "prod"))
                item.productFields = xmlFlattenFields(prod, {}, 36);
            if (const pugi::xml_node tax = xmlDirectChild(current, "imposto"))
                item.taxFields = xmlFlattenFields(tax, {}, 48);
            item.detailFields = xmlItemDetailFields(current);

            QStringList parts{item.number, item.code,     item.description, item.ncm,        item.cfop,
                              item.unit,   item.quantity, item.unitValue,   item.totalValue, item.discount};
            for (const XmlFields* fields : {&item.productFields, &item.taxFields, &item.detailFields}) {
                for (const XmlFieldInfo& field : *fields)
                    parts << field.label + QLatin1Char(' ') + field.value;
            }
            item.searchText = parts.join(QLatin1Char(' ')).toLower();
            items.push_back(std::move(item));
        }
        pugi::xml_node next = firstChildElement(current);
        while (!next && current) {
            next = nextSiblingElement(current);
            if (!next) {
                current = current.parent();
                if (current == root)
                    current = {};
            }
        }
        current = next;
    }
    return items;
}

std::vector<XmlTotalInfo> extractXmlTotals(const pugi::xml_node& root,
                                           const std::vector<XmlItemInfo>& items) {
    std::vector<XmlTotalInfo> totals;
    if (const pugi::xml_node icmsTot = xmlFirstDescendant(root, "ICMSTot")) {
        for (const TotalRow& row : totalRows) {
            const QString text = xmlDirectChildText(icmsTot, row.key);
            if (text.isEmpty())
                continue;
            totals.push_back({QString::fromLatin1(row.key), QString::fromLatin1(row.label),
                              xmlMoneyValue(text), row.color});
        }
    }
    if (!totals.empty() || items.empty())
        return totals;
    double sum = 0.0;
    for (const XmlItemInfo& item : items)
        sum += parseXmlNumber(item.totalValue);
    totals.push_back(
        {QString(), QStringLiteral("Total dos itens"), NotesTextFormats::money(sum), 0xFF5EEAD4});
    return totals;
}

QString xmlGroupFor(const QString& path, const QString& name) {
    static const std::pair<const char*, const char*> rows[] = {
        {"/emit", "Emitente"}, {"/dest", "Destinatario"},   {"/det", "Itens"},
        {"/prod", "Itens"},    {"/imposto", "Impostos"},    {"/icms", "Impostos"},
        {"/ipi", "Impostos"},  {"/total", "Totais"},        {"/transp", "Transporte"},
        {"/pag", "Pagamento"}, {"/infadic", "Informacoes"},
    };
    const QString text = (path + QLatin1Char('/') + name).toLower();
    for (const auto& [mark, group] : rows) {
        if (text.contains(QLatin1String(mark)))
            return QString::fromLatin1(group);
    }
    return QStringLiteral("Documento");
}

quint32 xmlGroupColor(const QString& group) {
    static const QHash<QString, quint32> colors{
        {QStringLiteral("Emitente"), 0xFF38BDF8},  {QStringLiteral("Destinatario"), 0xFFA78BFA},
        {QStringLiteral("Itens"), 0xFF5EEAD4},     {QStringLiteral("Impostos"), 0xFFFCA5A5},
        {QStringLiteral("Totais"), 0xFF86EFAC},    {QStringLiteral("Transporte"), 0xFFFDBA74},
        {QStringLiteral("Pagamento"), 0xFFFDE68A}, {QStringLiteral("Informacoes"), 0xFFBAE6FD},
    };
    return colors.value(group, 0xFF94A3B8);
}

XmlFields xmlDirectFields(const pugi::xml_node& element) {
    XmlFields fields;
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
         attribute = attribute.next_attribute())
        fields.push_back({QLatin1Char('@') + attributeLocalName(attribute),
                          trimText(QString::fromUtf8(attribute.value()))});
    for (pugi::xml_node child = firstChildElement(element); child; child = nextSiblingElement(child)) {
        if (hasChildElement(child))
            continue;
        const QString text = xmlDirectText(child);
        if (!text.isEmpty())
            fields.push_back({xmlLocalName(child), text});
    }
    return fields;
}

XmlFields xmlFlattenFields(const pugi::xml_node& element, const QString& prefix, int limit) {
    XmlFields fields;
    if (limit > 0)
        flattenInto(element, prefix, static_cast<std::size_t>(limit), fields);
    return fields;
}

XmlFields xmlItemDetailFields(const pugi::xml_node& det) {
    XmlFields fields;
    for (pugi::xml_attribute attribute = det.first_attribute(); attribute;
         attribute = attribute.next_attribute())
        fields.push_back({QLatin1Char('@') + attributeLocalName(attribute),
                          trimText(QString::fromUtf8(attribute.value()))});
    for (pugi::xml_node child = firstChildElement(det); child; child = nextSiblingElement(child)) {
        const QString name = xmlLocalName(child);
        if (name == QLatin1String("prod") || name == QLatin1String("imposto"))
            continue;
        if (hasChildElement(child)) {
            const XmlFields flattened = xmlFlattenFields(child, name, 40);
            fields.insert(fields.end(), flattened.begin(), flattened.end());
        } else if (const QString text = xmlDirectText(child); !text.isEmpty()) {
            fields.push_back({name, text});
        }
    }
    return fields;
}

QString xmlPreview(const XmlFields& fields, const pugi::xml_node& element) {
    if (fields.empty())
        return xmlDirectText(element);
    QStringList parts;
    for (std::size_t i = 0; i < fields.size() && i < 3; ++i)
        parts << fields[i].label + QStringLiteral(": ") + fields[i].value;
    return parts.join(QStringLiteral(" | "));
}

int xmlNodeIndexFor(const std::vector<XmlNodeInfo>& nodes, const pugi::xml_node& element) {
    for (const XmlNodeInfo& node : nodes) {
        if (node.element == element)
            return node.index;
    }
    return 0;
}

}  // namespace FiscalXml
