/*
 * Turns a parsed fiscal XML subtree into the flat records a viewer lists and searches: one
 * XmlNodeInfo per element, one XmlItemInfo per "det" element, and XmlTotalInfo rows from
 * "ICMSTot". collectXmlNodes serialises the subtree once with CompactWriter and converts each
 * element's byte range to UTF-16 offsets. All nodes share that serialised text, each keeping only
 * an offset and length into it. Each record carries a lowercased search text that matches() scans
 * with contains(). extractXmlItems takes the node list and extractXmlTotals takes the item list,
 * so nodes are collected first, then items, then totals.
 */
#include "fiscal_xml/xml_records.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include <QHash>

#include "fiscal_xml/notes_text_formats.h"
#include "fiscal_xml/xml_reading.h"
#include "platform/text_rules.h"

namespace FiscalXml {

namespace {

// QString::toLower, with a fast path for ASCII text (nearly all of a fiscal XML): the same
// result, without the Unicode table lookups per character.
QString lowerCased(const QString& text) {
    // Builds the copy in place one UTF-16 unit at a time. The first unit at or above 0x80 abandons
    // the copy and lowercases the whole text with toLower, whose result can differ in length from
    // the input; collectXmlNodes checks for that.
    QString lowered(text.size(), Qt::Uninitialized);
    const QChar* from = text.constData();
    char16_t* to = reinterpret_cast<char16_t*>(lowered.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = from[i].unicode();
        if (c >= 0x80)
            return text.toLower();
        // ASCII 'A' to 'Z' sit 32 below 'a' to 'z', so 'Q' (81) becomes 'q' (113).
        to[i] = c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c;
    }
    return lowered;
}

bool isElement(const pugi::xml_node& node) {
    return node.type() == pugi::node_element;
}

// These two skip text, comment and other non-element nodes, so every walk below visits elements
// only.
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

// A view into pugixml's name storage, valid only while the document lives; collectInto uses it as
// a map key without copying.
std::string_view localNameView(const pugi::xml_node& element) {
    const char* name = element.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

bool hasChildElement(const pugi::xml_node& element) {
    return static_cast<bool>(firstChildElement(element));
}

// Same local-part rule as localNameView, copied into a QString for labels such as "@Id".
QString attributeLocalName(const pugi::xml_attribute& attribute) {
    const char* name = attribute.name();
    const char* colon = std::strrchr(name, ':');
    return QString::fromUtf8(colon ? colon + 1 : name);
}

// Joins every field as "label value", with one blank between fields: {"cProd","123"} and
// {"@Id","x"} give "cProd 123 @Id x".
QString fieldsSearchText(const XmlFields& fields) {
    QString text;
    for (const XmlFieldInfo& field : fields) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += field.label + QLatin1Char(' ') + field.value;
    }
    return text;
}

// Adds dotted labels until `fields` holds `limit` entries, checked before each attribute, each
// leaf text and each child. Attributes come first as "prefix.@name". A leaf gives one field
// labelled with the prefix, or with its own local name when the prefix is empty, and a leaf
// without text adds nothing. An element with child elements loses its own text and recurses with
// "prefix.child", so imposto/ICMS/ICMS00/orig "0" becomes "ICMS.ICMS00.orig" = "0". Same-named
// siblings get the same label.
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

// One row per ICMSTot child that extractXmlTotals reads: the child's name, its display label and
// the colour stored with the total.
struct TotalRow {
    const char* key;
    const char* label;
    quint32 color;
};

// Totals are listed in table order; a missing child is skipped without leaving a gap.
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

// searchText is lowercased when built, so the query is compared in lower case, and an empty query
// matches every node. If the summary text fails, the node's slice of the shared serialised subtree
// is searched. That is the lowercased copy when one was kept; otherwise xml() is lowercased anew
// on every call.
bool XmlNodeInfo::matches(const QString& query) const {
    if (query.isEmpty() || searchText.contains(query))
        return true;
    if (!sharedText)
        return false;
    if (!sharedText->lowered.isEmpty())
        return QStringView(sharedText->lowered).mid(xmlStart, xmlLength).contains(query);
    return lowerCased(xml()).contains(query);
}

// Only the item's summary text is searched; unlike nodes, there is no fallback to the XML.
bool XmlItemInfo::matches(const QString& query) const {
    return searchText.contains(query);
}

namespace {

// Writes the compact form of an element's subtree (as pugixml's raw output: texts and
// blanks as parsed, "<a/>" for an empty element) and the byte range of every element, in
// pre-order.
class CompactWriter {
public:
    // Byte offsets into out: begin is the '<' of the start tag, and end is just past the '>' that
    // closes the end tag or "/>".
    struct Range {
        std::size_t begin;
        std::size_t end;
    };

    // The slot is taken before the children are written, so ranges come in pre-order, each parent
    // before its descendants, in the same order collectInto visits them. Its end is filled only
    // after the whole subtree is out.
    void element(const pugi::xml_node& node) {
        const std::size_t slot = ranges.size();
        ranges.push_back({out.size(), 0});
        out += '<';
        out += node.name();
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            out += ' ';
            out += a.name();
            out += "=\"";
            escaped(a.value(), true);
            out += '"';
        }
        // Any child at all, even a comment or blank text, gives an open and close tag; only a node
        // with no children is written as "<a/>".
        if (!node.first_child()) {
            out += "/>";
        } else {
            out += '>';
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
                other(child);
            out += "</";
            out += node.name();
            out += '>';
        }
        ranges[slot].end = out.size();
    }

    std::string out;
    std::vector<Range> ranges;

private:
    // Element children recurse through element(), so their ranges are recorded too; node types not
    // listed here add nothing.
    void other(const pugi::xml_node& node) {
        switch (node.type()) {
            case pugi::node_element:
                element(node);
                break;
            case pugi::node_pcdata:
                escaped(node.value(), false);
                break;
            case pugi::node_cdata:
                out += "<![CDATA[";
                out += node.value();
                out += "]]>";
                break;
            case pugi::node_comment:
                out += "<!--";
                out += node.value();
                out += "-->";
                break;
            case pugi::node_pi:
                out += "<?";
                out += node.name();
                if (*node.value()) {
                    out += ' ';
                    out += node.value();
                }
                out += "?>";
                break;
            default:
                break;
        }
    }

    // '&', '<' and '>' are always escaped. Quotes, line feeds, carriage returns and tabs are
    // escaped only inside attribute values, where they become references so the value keeps them
    // when read again.
    void escaped(const char* text, bool attribute) {
        for (const char* p = text; *p; ++p) {
            switch (*p) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    if (attribute)
                        out += "&quot;";
                    else
                        out += '"';
                    break;
                case '\n':
                    if (attribute)
                        out += "&#10;";
                    else
                        out += '\n';
                    break;
                case '\r':
                    if (attribute)
                        out += "&#13;";
                    else
                        out += '\r';
                    break;
                case '\t':
                    if (attribute)
                        out += "&#9;";
                    else
                        out += '\t';
                    break;
                default:
                    out += *p;
            }
        }
    }
};

// Carries the shared text and per-element UTF-16 ranges down the recursion; `next` is the
// pre-order counter that pairs each visited element with its range.
struct CollectContext {
    std::shared_ptr<const XmlSubtreeText> text;
    std::vector<qsizetype> starts;  // UTF-16 start and end per element, pre-order
    std::vector<qsizetype> ends;
    std::size_t next = 0;
};

void collectInto(const pugi::xml_node& element, const QString& path, int depth,
                 std::vector<XmlNodeInfo>& nodes, std::optional<int> parentIndex, CollectContext& context) {
    XmlNodeInfo node;
    // The index is the position the node takes in `nodes`, even when the vector already held
    // entries.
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
    node.sharedText = context.text;
    // Consumes the next range. This walk and CompactWriter::element both go through element
    // children in order, so the i-th element visited is the i-th element written.
    const std::size_t slot = context.next++;
    node.xmlStart = context.starts[slot];
    node.xmlLength = context.ends[slot] - context.starts[slot];
    const QChar separator(QLatin1Char('\n'));
    // The parts are joined with line feeds before lowercasing, so a query without a line feed
    // cannot match across two parts, such as the end of the name and the start of the path.
    node.searchText = lowerCased(node.name + separator + node.path + separator + node.group + separator +
                                 node.preview + separator + fieldsSearchText(node.fields));
    const int index = node.index;
    // The node is pushed before its children, so every node's index is smaller than its
    // descendants', and the children get it as parentIndex.
    nodes.push_back(std::move(node));

    // Same-named siblings are counted once per parent, not once per child.
    std::unordered_map<std::string_view, int> sameNamed;
    // Siblings are counted by local name, so "a:x" and "b:x" count as one name. Only names seen
    // more than once get a 1-based position: three det children become ".../det[1]" to
    // ".../det[3]", while a single emit stays ".../emit".
    for (pugi::xml_node child = firstChildElement(element); child; child = nextSiblingElement(child))
        ++sameNamed[localNameView(child)];
    std::unordered_map<std::string_view, int> seen;
    for (pugi::xml_node child = firstChildElement(element); child; child = nextSiblingElement(child)) {
        const std::string_view local = localNameView(child);
        QString childPath =
            path + QLatin1Char('/') + QString::fromUtf8(local.data(), static_cast<qsizetype>(local.size()));
        if (sameNamed[local] > 1)
            childPath += QLatin1Char('[') + QString::number(++seen[local]) + QLatin1Char(']');
        collectInto(child, childPath, depth + 1, nodes, index, context);
    }
}

}  // namespace

void collectXmlNodes(const pugi::xml_node& element, const QString& path, int depth,
                     std::vector<XmlNodeInfo>& nodes, std::optional<int> parentIndex) {
    // One serialisation for the whole subtree; byte offsets become UTF-16 offsets in one pass.
    CompactWriter writer;
    writer.element(element);
    // utf16At[i] counts the UTF-16 units before byte i. Continuation bytes (10xxxxxx) add nothing,
    // lead bytes from 0xF0 add two for a surrogate pair, and all others add one: "é" (C3 A9)
    // counts 1 and a four-byte character counts 2. Range boundaries always start a character, and
    // the extra last entry serves the root's end, which equals out.size().
    std::vector<qsizetype> utf16At(writer.out.size() + 1, 0);
    qsizetype units = 0;
    for (std::size_t i = 0; i < writer.out.size(); ++i) {
        utf16At[i] = units;
        const auto byte = static_cast<unsigned char>(writer.out[i]);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;  // a lead byte starts a character
    }
    utf16At[writer.out.size()] = units;

    auto shared = std::make_shared<XmlSubtreeText>();
    shared->text = QString::fromStdString(writer.out);
    shared->lowered = lowerCased(shared->text);
    // When toLower changed the length, the offsets would no longer line up with the lowered copy,
    // so it is dropped and matches() lowercases each node's slice instead.
    if (shared->lowered.size() != shared->text.size())
        shared->lowered.clear();

    CollectContext context;
    context.text = std::move(shared);
    context.starts.reserve(writer.ranges.size());
    context.ends.reserve(writer.ranges.size());
    for (const CompactWriter::Range& range : writer.ranges) {
        context.starts.push_back(utf16At[range.begin]);
        context.ends.push_back(utf16At[range.end]);
    }
    collectInto(element, path, depth, nodes, parentIndex, context);
}

std::vector<XmlItemInfo> extractXmlItems(const pugi::xml_node& root, const std::vector<XmlNodeInfo>& nodes) {
    // Keyed by pugixml's internal node pointer, which stays the same across handle copies; a det
    // missing from `nodes` gets nodeIndex 0.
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
            // Without an nItem attribute, the number is the item's 1-based position among the
            // items found so far: the third det becomes "3".
            item.number = number.isEmpty() ? QString::number(items.size() + 1) : number;
            item.code = xmlChildPathText(current, {"prod", "cProd"});
            item.description = xmlChildPathText(current, {"prod", "xProd"});
            item.ncm = xmlChildPathText(current, {"prod", "NCM"});
            item.cfop = xmlChildPathText(current, {"prod", "CFOP"});
            item.unit = xmlChildPathText(current, {"prod", "uCom"});
            // The quantity keeps four decimals ("2" gives "2.0000"); the money fields are "" when
            // their element is missing or empty.
            item.quantity = xmlNumberText(xmlChildPathText(current, {"prod", "qCom"}));
            item.unitValue = xmlMoneyValue(xmlChildPathText(current, {"prod", "vUnCom"}));
            item.totalValue = xmlMoneyValue(xmlChildPathText(current, {"prod", "vProd"}));
            item.discount = xmlMoneyValue(xmlChildPathText(current, {"prod", "vDesc"}));
            // Flattening is capped at 36 product fields and 48 tax fields; the detail fields cover
            // det's other children.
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
            // Every shown value and field label goes into the search text, lowercased like the
            // nodes' text.
            item.searchText = lowerCased(parts.join(QLatin1Char(' ')));
            items.push_back(std::move(item));
        }
        // Advances in pre-order without recursion: first child, else next sibling, else climb
        // through ancestors until one has a next sibling. Reaching root ends the walk, so root
        // itself is never visited. The walk also enters det elements, so a det nested inside
        // another det is listed too.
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
    // Only the first ICMSTot anywhere under root is read, matched by its qualified name.
    if (const pugi::xml_node icmsTot = xmlFirstDescendant(root, "ICMSTot")) {
        for (const TotalRow& row : totalRows) {
            const QString text = xmlDirectChildText(icmsTot, row.key);
            if (text.isEmpty())
                continue;
            totals.push_back({QString::fromLatin1(row.key), QString::fromLatin1(row.label),
                              xmlMoneyValue(text), row.color});
        }
    }
    // The item sum is a fallback, used only when no ICMSTot child had text and there is at least
    // one item.
    if (!totals.empty() || items.empty())
        return totals;
    // totalValue is money text, which parseXmlNumber reads back by removing "R$" and treating ","
    // as the decimal point when one is present. A blank value adds 0, and the fallback row has an
    // empty key.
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
    // From collectInto the path already ends in the element's own name, and the name is appended
    // again. Marks are tested as substrings in table order and the first hit wins:
    // ".../det[1]/imposto" with name "imposto" contains "/det" before "/imposto" is tried, so it
    // is "Itens". No hit gives "Documento".
    const QString text = lowerCased(path + QLatin1Char('/') + name);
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
    // Groups not in the table, "Documento" among them, get the fallback colour.
    return colors.value(group, 0xFF94A3B8);
}

// Attributes come first, each kept even when its value is empty; then come leaf children with
// non-empty own text. Children that have children of their own are skipped here, not flattened.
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
    // A zero or negative limit gives no fields rather than being cast to a huge size_t.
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
        // prod and imposto are left out because extractXmlItems already flattens them into
        // productFields and taxFields.
        if (name == QLatin1String("prod") || name == QLatin1String("imposto"))
            continue;
        if (hasChildElement(child)) {
            // Each nested child is flattened under its own name as prefix, capped at 40 fields per
            // child rather than 40 in total.
            const XmlFields flattened = xmlFlattenFields(child, name, 40);
            fields.insert(fields.end(), flattened.begin(), flattened.end());
        } else if (const QString text = xmlDirectText(child); !text.isEmpty()) {
            fields.push_back({name, text});
        }
    }
    return fields;
}

QString xmlPreview(const XmlFields& fields, const pugi::xml_node& element) {
    // With no attributes or leaf children, the preview is the element's own text, "" for an empty
    // leaf. Otherwise it is the first three fields as "label: value" joined with " | ", for
    // example "cProd: 123 | NCM: 4820".
    if (fields.empty())
        return xmlDirectText(element);
    QStringList parts;
    for (std::size_t i = 0; i < fields.size() && i < 3; ++i)
        parts << fields[i].label + QStringLiteral(": ") + fields[i].value;
    return parts.join(QStringLiteral(" | "));
}

// Linear search by handle equality, returning 0 when the element is not found, the same fallback
// extractXmlItems uses.
int xmlNodeIndexFor(const std::vector<XmlNodeInfo>& nodes, const pugi::xml_node& element) {
    for (const XmlNodeInfo& node : nodes) {
        if (node.element == element)
            return node.index;
    }
    return 0;
}

}  // namespace FiscalXml
