/*
 * Holds everything the XML viewer shows: records read once from the text, plus the user's search,
 * selection, mode and expansion choices. The constructor parses, then collects nodes, then items
 * from those nodes, then totals from those items; each step needs the previous one. On a parse
 * failure it keeps only the error and leaves the records empty. visibleTreeNodes and shownItems
 * turn the query and expansion sets into the lists the models load.
 */
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_state.h"

#include <algorithm>

#include "fiscal_xml/xml_reading.h"
#include "platform/text_rules.h"

using namespace FiscalXml;

XmlViewerState::XmlViewerState(QString xml) : m_xml(std::move(xml)) {
    auto document = FiscalXmlDocument::parse(m_xml);
    // A failed parse stores the error's message and returns with no document and empty records.
    if (!document) {
        m_parseError = document.error().message;
        return;
    }
    m_document = std::move(*document);
    // The root is taken from the stored document, because the local result has been moved from.
    const pugi::xml_node root = m_document->root();
    collectXmlNodes(root, xmlLocalName(root), 0, m_nodes);
    m_items = extractXmlItems(root, m_nodes);
    m_totals = extractXmlTotals(root, m_items);
}

void XmlViewerState::setQuery(const QString& text) {
    // Trimming and lower-casing here means whitespace alone clears the search.
    m_query = trimText(text).toLower();
}

const XmlNodeInfo* XmlViewerState::nodeByIndex(int index) const {
    // Indexes are list positions.
    if (index < 0 || index >= static_cast<int>(m_nodes.size()))
        return nullptr;
    return &m_nodes[static_cast<std::size_t>(index)];
}

// Falls back to the first node when the selected index is out of range.
const XmlNodeInfo* XmlViewerState::structureNode() const {
    if (const XmlNodeInfo* node = nodeByIndex(m_selectedNodeIndex))
        return node;
    return m_nodes.empty() ? nullptr : &m_nodes.front();
}

void XmlViewerState::setTreeNodeExpanded(int index, bool expanded) {
    // Tree node expansion is kept as a set of node indexes; the set starts as {0}, so node 0's
    // children show from the start.
    if (expanded)
        m_expandedNodes.insert(index);
    else
        m_expandedNodes.remove(index);
}

std::vector<int> XmlViewerState::visibleTreeNodes() const {
    std::vector<int> shown;
    if (m_query.isEmpty()) {
        // Pre-order: a node is shown when its parent is shown and expanded.
        std::vector<char> visible(m_nodes.size(), 0);
        for (const XmlNodeInfo& node : m_nodes) {
            const bool isShown = !node.parentIndex || (visible[static_cast<std::size_t>(*node.parentIndex)] &&
                                                       m_expandedNodes.contains(*node.parentIndex));
            if (!isShown)
                continue;
            visible[static_cast<std::size_t>(node.index)] = 1;
            shown.push_back(node.index);
        }
        return shown;
    }
    std::vector<char> collected(m_nodes.size(), 0);
    for (const XmlNodeInfo& node : m_nodes) {
        if (!node.matches(m_query))
            continue;
        // Marks each match and walks up through its ancestors, stopping at the first node already
        // marked, so a shared chain is walked only once.
        for (const XmlNodeInfo* up = &node; up && !collected[static_cast<std::size_t>(up->index)];
             up = up->parentIndex ? nodeByIndex(*up->parentIndex) : nullptr)
            collected[static_cast<std::size_t>(up->index)] = 1;
    }
    // A second pass emits the marked nodes in node-list order, not in the order they were found.
    for (const XmlNodeInfo& node : m_nodes) {
        if (collected[static_cast<std::size_t>(node.index)])
            shown.push_back(node.index);
    }
    return shown;
}

std::vector<int> XmlViewerState::shownItems() const {
    std::vector<int> shown;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_query.isEmpty() || m_items[i].matches(m_query))
            shown.push_back(static_cast<int>(i));
    }
    return shown;
}

// QSet::remove returns false when the node was not open, so this toggles. The key is the item's
// node index, so open details survive refiltering.
void XmlViewerState::tapItem(int itemPosition) {
    const XmlItemInfo& item = m_items.at(static_cast<std::size_t>(itemPosition));
    m_selectedNodeIndex = item.nodeIndex;
    if (!m_expandedItems.remove(item.nodeIndex))
        m_expandedItems.insert(item.nodeIndex);
}

// Selects the item's node and switches to Structure without changing whether its details are open.
void XmlViewerState::doubleTapItem(int itemPosition) {
    m_selectedNodeIndex = m_items.at(static_cast<std::size_t>(itemPosition)).nodeIndex;
    m_mode = Structure;
}

const QString& XmlViewerState::rawXmlText() const {
    // The cache is mutable so a const call can fill it; later calls return the same string.
    if (!m_rawXmlText)
        m_rawXmlText = compactFormattedXml(m_xml);
    return *m_rawXmlText;
}

// Example: a 1920x1080 screen gives 1120x680 normally and clamp(1824)=1800 by clamp(890)=890 when
// maximized.
QSize XmlViewerState::contentSize(bool maximized, QSize screen) {
    if (!maximized)
        return {std::min(1120, screen.width() - 80), std::min(680, screen.height() - 80)};
    return {std::clamp(screen.width() - 96, 900, 1800), std::clamp(screen.height() - 190, 560, 1000)};
}

int XmlViewerState::unwrappedTextWidth(const QString& text, int areaWidth) {
    qsizetype longest = 0;
    qsizetype start = 0;
    // Looping while start <= size also counts the text after the last newline; after the last
    // line, start becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    // Example: a longest line of 50 characters gives 386, which is raised to 640 and then to the
    // area width if that is wider.
    const qsizetype width = std::clamp<qsizetype>(longest * 7 + 36, 640, 8000);
    return std::max(static_cast<int>(width), areaWidth);
}
