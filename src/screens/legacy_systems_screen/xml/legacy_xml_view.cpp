/*
 * Turns one fiscal XML into what the XML dialog shows: a flat element tree in document order with
 * parent indexes, one item row per det element, the rows of the first totals group found, and a
 * compact formatted copy of the raw text. LegacyXmlViewState builds all of these once in its
 * constructor, or keeps the cleaned parse error when the XML does not parse. After that, the query
 * and the expanded set only choose indexes into those vectors. Money values are shown with "R$"
 * and a decimal comma, and the DANFE title and PDF name come from the model, key and series.
 */
#include "screens/legacy_systems_screen/xml/legacy_xml_view.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <cstring>

#include "fiscal_report/fiscal_xml_metrics.h"
#include "fiscal_xml/xml_reading.h"
#include "platform/clean_app_error.h"
#include "screens/legacy_systems_screen/legacy_xml_reading.h"

namespace LegacyXmlView {

namespace {

// Element text longer than this is cut to 120 characters with "..." added, for display and search
// alike.
constexpr int kTextLimit = 120;

// Keeps only what follows the last colon, so "nfe:det" gives "det" and a name without a prefix is
// returned whole.
QString localName(const char* qualified) {
    const char* colon = std::strrchr(qualified, ':');
    return QString::fromUtf8(colon ? colon + 1 : qualified);
}

// Pre-order walk: each node's index is its position in `nodes`, and a parent is always pushed
// before its children. Non-element children are skipped.
void collect(const pugi::xml_node& element, int depth, int parent, std::vector<TreeNode>& nodes) {
    TreeNode node;
    node.index = static_cast<int>(nodes.size());
    node.parent = parent;
    node.depth = depth;
    node.name = localName(element.name());
    QStringList attributes;
    for (const pugi::xml_attribute& attribute : element.attributes())
        attributes << localName(attribute.name()) + QStringLiteral(": ") +
                          QString::fromUtf8(attribute.value());
    node.attributes = attributes.join(QStringLiteral(" | "));
    QString text = LegacyXml::legacyDirectText(element).trimmed();
    if (text.size() > kTextLimit)
        text = text.left(kTextLimit) + QStringLiteral("...");
    node.text = text;
    // Name, text and attributes are lowercased so they match the lowercased query from setQuery.
    node.searchText = node.name.toLower() + u'\n' + node.text.toLower() + u'\n' + node.attributes.toLower();
    const int index = node.index;
    nodes.push_back(std::move(node));
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        // Indexed rather than held by reference, because the recursive push_back calls may
        // reallocate the vector.
        nodes[static_cast<size_t>(index)].hasChildren = true;
        collect(child, depth + 1, index, nodes);
    }
}

template <typename F>
void forEachElement(const pugi::xml_node& node, F&& visit) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        visit(child);
        forEachElement(child, visit);
    }
}

}  // namespace

// Accepts a comma or a dot as the decimal sign: "12,5" gives "R$ 12,50". Text that does not read
// as a number, such as "1.234,56", comes back unchanged and untrimmed.
QString moneyText(const QString& text) {
    QString candidate = text.trimmed();
    candidate.replace(u',', u'.');
    bool ok = false;
    const double value = candidate.toDouble(&ok);
    if (!ok || candidate.isEmpty())
        return text;
    return QStringLiteral("R$ ") + QString::number(value, 'f', 2).replace(u'.', u',');
}

std::vector<TreeNode> collectTree(const pugi::xml_node& root) {
    std::vector<TreeNode> nodes;
    if (root)
        collect(root, 0, -1, nodes);
    return nodes;
}

std::vector<ItemRow> extractItems(const pugi::xml_node& root) {
    std::vector<ItemRow> items;
    forEachElement(root, [&](const pugi::xml_node& element) {
        // Matched by full name, so an element whose name carries a prefix is not counted as an
        // item.
        if (std::strcmp(element.name(), "det") != 0)
            return;
        ItemRow row;
        const QString nItem = FiscalXml::xmlAttribute(element, "nItem");
        // Without nItem, the item's 1-based position among the det elements found so far is used.
        row.number = nItem.isEmpty() ? QString::number(items.size() + 1) : nItem;
        const pugi::xml_node prod = LegacyXml::legacyDirectChild(element, "prod");
        row.code = LegacyXml::legacyDirectChildText(prod, "cProd");
        row.description = LegacyXml::legacyDirectChildText(prod, "xProd");
        row.ncm = LegacyXml::legacyDirectChildText(prod, "NCM");
        row.cfop = LegacyXml::legacyDirectChildText(prod, "CFOP");
        row.unit = LegacyXml::legacyDirectChildText(prod, "uCom");
        row.quantity = LegacyXml::legacyDirectChildText(prod, "qCom");
        row.unitValue = moneyText(LegacyXml::legacyDirectChildText(prod, "vUnCom"));
        row.total = moneyText(LegacyXml::legacyDirectChildText(prod, "vProd"));
        row.searchText = QStringList{row.number, row.code,     row.description, row.ncm,  row.cfop,
                                     row.unit,   row.quantity, row.unitValue,   row.total}
                             .join(u' ')
                             .toLower();
        items.push_back(std::move(row));
    });
    return items;
}

std::vector<TotalRow> extractTotals(const pugi::xml_node& root) {
    std::vector<TotalRow> totals;
    pugi::xml_node group;
    // The groups are tried in this order; only the first one found is used, and any others are
    // ignored.
    for (const char* name : {"ICMSTot", "IBSCBSTot", "ISTot"}) {
        group = LegacyXml::firstXml(root, name);
        if (group)
            break;
    }
    if (!group)
        return totals;
    static const std::pair<const char*, const char*> kRows[] = {
        {"Total dos produtos", "vProd"},
        {"Total da nota", "vNF"},
        {"Desconto", "vDesc"},
        {"Frete", "vFrete"},
        {"Seguro", "vSeg"},
        {"Outras despesas", "vOutro"},
        {"ICMS", "vICMS"},
        {"ICMS deson.", "vICMSDeson"},
        {"ICMS ST", "vST"},
        {"IPI", "vIPI"},
        {"PIS", "vPIS"},
        {"COFINS", "vCOFINS"},
        {"IBS", "vIBS"},
        {"CBS", "vCBS"},
        {"IS", "vIS"},
    };
    // A row shows when its tag has a direct value or its descendant values sum above zero. The
    // direct text wins; otherwise the sum is formatted, so nested values of 10 and 5 show "R$
    // 15,00".
    for (const auto& [label, tag] : kRows) {
        const double sum = LegacyXml::legacySumDescendantValues(group, tag);
        const QString direct = LegacyXml::legacyDirectChildText(group, tag);
        if (!(sum > 0) && direct.isEmpty())
            continue;
        TotalRow row;
        row.label = QString::fromUtf8(label);
        row.tag = QString::fromUtf8(tag);
        row.value =
            moneyText(direct.isEmpty() ? QString::number(sum, 'g', QLocale::FloatingPointShortest) : direct);
        row.searchText = (row.label + u' ' + row.value + u' ' + row.tag).toLower();
        totals.push_back(std::move(row));
    }
    return totals;
}

QString compactFormattedXml(const QString& xml) {
    // XML that does not parse as it stands is normalized before formatting; repeated blank lines
    // are then collapsed into one.
    const auto first = FiscalXml::FiscalXmlDocument::parse(xml);
    QString text = first ? FiscalXml::compactFormattedXml(xml)
                         : FiscalXml::compactFormattedXml(FiscalReport::normalizeFiscalXml(xml));
    static const QRegularExpression blankLines(QStringLiteral("\\n\\s*\\n+"));
    text.replace(blankLines, QStringLiteral("\n"));
    return text.trimmed();
}

LegacyXmlViewState::LegacyXmlViewState(QString filename, QString xml, bool unauthorized)
    : m_filename(std::move(filename)), m_xml(std::move(xml)), m_unauthorized(unauthorized) {
    // On a parse failure the tree, items and totals stay empty and only the cleaned error is kept.
    const auto document = LegacyXml::parseLegacyFiscalXmlDocument(m_xml);
    if (document) {
        const pugi::xml_node root = document->root();
        m_nodes = collectTree(root);
        m_items = extractItems(root);
        m_totals = extractTotals(root);
    } else {
        m_parseError = cleanAppError(document.error());
    }
    // The raw text is always built, so the dialog has something to show even when parsing failed.
    m_raw = compactFormattedXml(m_xml);
}

// Empty when the XML parsed; otherwise a title, the error and a hint, separated by blank lines.
QString LegacyXmlViewState::parseFailureText() const {
    if (m_parseError.isEmpty())
        return {};
    return QStringLiteral("%1\n\n%2\n\n%3")
        .arg(QString::fromUtf8(kParseFailureTitle), m_parseError, QString::fromUtf8(kParseFailureHint));
}

void LegacyXmlViewState::setQuery(const QString& text) {
    m_query = text.trimmed().toLower();
}

// Out-of-range indexes and leaf nodes are ignored. Otherwise a node found in the set is removed,
// and one not found is added.
void LegacyXmlViewState::toggleExpanded(int index) {
    if (index < 0 || index >= static_cast<int>(m_nodes.size()) ||
        !m_nodes[static_cast<size_t>(index)].hasChildren)
        return;
    if (!m_expanded.remove(index))
        m_expanded.insert(index);
}

std::vector<int> LegacyXmlViewState::visibleNodes() const {
    std::vector<int> shown;
    // With a query, every matching node shows as a flat list, whatever is expanded.
    if (!m_query.isEmpty()) {
        for (const TreeNode& node : m_nodes)
            if (node.searchText.contains(m_query))
                shown.push_back(node.index);
        return shown;
    }
    // Document order puts every parent before its children: a node shows when its parent
    // shows and is expanded.
    std::vector<char> open(m_nodes.size(), 0);
    for (const TreeNode& node : m_nodes) {
        const bool visible = node.parent < 0 || open[static_cast<size_t>(node.parent)];
        if (!visible)
            continue;
        shown.push_back(node.index);
        // A node is open only when it is both shown and expanded. A hidden node stays closed, so
        // its expanded descendants stay hidden too.
        open[static_cast<size_t>(node.index)] = m_expanded.contains(node.index) ? 1 : 0;
    }
    return shown;
}

// An empty query shows every item; the totals below follow the same rule.
std::vector<int> LegacyXmlViewState::visibleItems() const {
    std::vector<int> shown;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_query.isEmpty() || m_items[i].searchText.contains(m_query))
            shown.push_back(static_cast<int>(i));
    return shown;
}

std::vector<int> LegacyXmlViewState::visibleTotals() const {
    std::vector<int> shown;
    for (size_t i = 0; i < m_totals.size(); ++i)
        if (m_query.isEmpty() || m_totals[i].searchText.contains(m_query))
            shown.push_back(static_cast<int>(i));
    return shown;
}

QString danfeTitle(const QString& model, const QString& seriesNumber) {
    return QStringLiteral("DANFE oficial ") + model + u' ' + seriesNumber;
}

// A model containing "NFC" in any case gets the "DANFCE" prefix. The access key names the file,
// else the series: "DANFCE-legado-<key>.pdf".
QString danfeFileName(const QString& model, const QString& accessKey, const QString& seriesNumber) {
    const QString prefix =
        model.toUpper().contains(QLatin1String("NFC")) ? QStringLiteral("DANFCE") : QStringLiteral("DANFE");
    return prefix + QStringLiteral("-legado-") + (accessKey.isEmpty() ? seriesNumber : accessKey) +
           QStringLiteral(".pdf");
}

}  // namespace LegacyXmlView
