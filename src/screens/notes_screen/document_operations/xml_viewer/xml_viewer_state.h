#pragma once

#include <optional>
#include <vector>

#include <QSet>
#include <QSize>
#include <QString>

#include "fiscal_xml/fiscal_xml_document.h"
#include "fiscal_xml/xml_records.h"

// What the XML viewer shows and how its choices change it, free of widgets: the records
// read once when the viewer opens, the search, the selected node, the view mode, the
// expanded tree nodes and item details. The panels only read it.
class XmlViewerState {
public:
    enum Mode { Structure = 0, Items = 1, Totals = 2, RawXml = 3 };

    // Reads `xml` once. A text that cannot be read leaves nodes, items and totals empty and
    // keeps the reading error.
    explicit XmlViewerState(QString xml);

    const QString& xml() const { return m_xml; }
    const std::vector<FiscalXml::XmlNodeInfo>& nodes() const { return m_nodes; }
    const std::vector<FiscalXml::XmlItemInfo>& items() const { return m_items; }
    const std::vector<FiscalXml::XmlTotalInfo>& totals() const { return m_totals; }
    const std::optional<QString>& parseError() const { return m_parseError; }

    // The search: the text trimmed and lower-cased.
    void setQuery(const QString& text);
    const QString& query() const { return m_query; }

    int selectedNodeIndex() const { return m_selectedNodeIndex; }
    void selectNode(int index) { m_selectedNodeIndex = index; }
    // The selected node, else the first; none when there is no node.
    const FiscalXml::XmlNodeInfo* structureNode() const;
    const FiscalXml::XmlNodeInfo* nodeByIndex(int index) const;

    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    bool maximized() const { return m_maximized; }
    void toggleMaximized() { m_maximized = !m_maximized; }

    // Tree: nodes whose ancestors are all expanded or, with a query, every matching node
    // and its ancestors. In node-list order.
    const QSet<int>& expandedNodes() const { return m_expandedNodes; }
    void setTreeNodeExpanded(int index, bool expanded);
    std::vector<int> visibleTreeNodes() const;

    // Items grid: positions in items() of the items that match the query (all without one).
    std::vector<int> shownItems() const;
    bool isItemExpanded(const FiscalXml::XmlItemInfo& item) const {
        return m_expandedItems.contains(item.nodeIndex);
    }
    // A tap selects the item's node and opens or closes its details; a double tap selects
    // it and switches to the structure of its `det`.
    void tapItem(int itemPosition);
    void doubleTapItem(int itemPosition);

    // The re-indented text, worked out on first use.
    const QString& rawXmlText() const;

    // Size of the viewer's content for a screen: 1120 x 680 normally (within 40 of each
    // edge), else the screen less 96 x 190, kept within 900..1800 x 560..1000.
    static QSize contentSize(bool maximized, QSize screen);
    // Width of unwrapped text: longest line x 7 + 36, within 640..8000, at least the area.
    static int unwrappedTextWidth(const QString& text, int areaWidth);

private:
    QString m_xml;
    std::optional<FiscalXml::FiscalXmlDocument> m_document;  // owns the tree the records point into
    std::vector<FiscalXml::XmlNodeInfo> m_nodes;
    std::vector<FiscalXml::XmlItemInfo> m_items;
    std::vector<FiscalXml::XmlTotalInfo> m_totals;
    std::optional<QString> m_parseError;
    QString m_query;
    int m_selectedNodeIndex = 0;
    int m_mode = Structure;
    bool m_maximized = false;
    QSet<int> m_expandedNodes{0};
    QSet<int> m_expandedItems;
    mutable std::optional<QString> m_rawXmlText;
};
