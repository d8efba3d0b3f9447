#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "fiscal_xml/fiscal_xml_document.h"

// What the legacy XML dialog shows, worked out once from the text: the element list of the
// tag tree, the items, the total cards and the indented text, with lower-cased search texts
// computed once. Widget-free; only the query, the expansion and the mode change afterwards.
namespace LegacyXmlView {

struct TreeNode {
    int index = 0;
    int parent = -1;  // -1 for the root
    int depth = 0;
    QString name;        // local name
    QString attributes;  // "name: value | ..." in document order
    QString text;        // own plain text, cut to 120 characters + "..."
    bool hasChildren = false;
    QString searchText;  // name, text and attributes lower-cased
};

struct ItemRow {
    QString number, code, description, ncm, cfop, unit, quantity, unitValue, total;
    QString searchText;  // the nine fields joined with one blank, lower-cased
};

struct TotalRow {
    QString label, value, tag;
    QString searchText;
};

// "R$ 1234,50" when the text, with "," read as ".", is a number; the text unchanged otherwise.
QString moneyText(const QString& text);

std::vector<TreeNode> collectTree(const pugi::xml_node& root);
std::vector<ItemRow> extractItems(const pugi::xml_node& root);
std::vector<TotalRow> extractTotals(const pugi::xml_node& root);
// Indented with two blanks per level; the repaired text when it cannot be read.
QString compactFormattedXml(const QString& xml);

inline constexpr const char* kParseFailureTitle = "Nao foi possivel montar a estrutura do XML.";
inline constexpr const char* kParseFailureHint = "Use a aba XML bruto para copiar e analisar o conteudo.";

class LegacyXmlViewState {
public:
    enum Mode { Structure = 0, Items = 1, Totals = 2, Raw = 3 };

    LegacyXmlViewState(QString filename, QString xml, bool unauthorized);

    const QString& filename() const { return m_filename; }
    const QString& xml() const { return m_xml; }
    bool unauthorized() const { return m_unauthorized; }
    const QString& parseError() const { return m_parseError; }
    // The three-paragraph failure text; "" when the text was read.
    QString parseFailureText() const;
    const std::vector<TreeNode>& nodes() const { return m_nodes; }
    const std::vector<ItemRow>& items() const { return m_items; }
    const std::vector<TotalRow>& totals() const { return m_totals; }
    const QString& rawText() const { return m_raw; }

    const QString& query() const { return m_query; }
    // Trimmed and lower-cased.
    void setQuery(const QString& text);
    bool isExpanded(int index) const { return m_expanded.contains(index); }
    // Only nodes with children expand.
    void toggleExpanded(int index);
    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }
    bool maximized() const { return m_maximized; }
    void toggleMaximized() { m_maximized = !m_maximized; }

    // Indexes of the tree lines shown: without a query every node whose ancestors are all
    // expanded; with one every matching node, flat, in document order.
    std::vector<int> visibleNodes() const;
    std::vector<int> visibleItems() const;
    std::vector<int> visibleTotals() const;

    static constexpr const char* kUnauthorizedText =
        "NAO E UMA NOTA AUTORIZADA / VALIDA. XML sem protocolo de autorizacao SEFAZ.";

private:
    QString m_filename;
    QString m_xml;
    bool m_unauthorized = false;
    QString m_parseError;
    std::vector<TreeNode> m_nodes;
    std::vector<ItemRow> m_items;
    std::vector<TotalRow> m_totals;
    QString m_raw;
    QString m_query;
    QSet<int> m_expanded{0};
    Mode m_mode = Structure;
    bool m_maximized = false;
};

// "DANFE oficial <model> <series/number>".
QString danfeTitle(const QString& model, const QString& seriesNumber);
// "DANFCE" when the model holds "NFC" in any case, else "DANFE"; "-legado-"; the key, or the
// series/number when there is none; ".pdf". Not yet made safe for a file system.
QString danfeFileName(const QString& model, const QString& accessKey, const QString& seriesNumber);

}  // namespace LegacyXmlView
