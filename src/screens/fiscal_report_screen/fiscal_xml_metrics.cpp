#include "screens/fiscal_report_screen/fiscal_xml_metrics.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fiscal_xml/xml_bytes.h"
#include "platform/text_rules.h"
#include "screens/fiscal_report_screen/fiscal_report_text.h"

namespace FiscalReport {

namespace {

// Calls `visit` for every element below `node` (the node itself excluded), depth first in
// document order, without recursion.
template <typename Visit>
void forEachDescendantElement(const pugi::xml_node& node, Visit visit) {
    pugi::xml_node current = node.first_child();
    while (current) {
        if (current.type() == pugi::node_element) {
            visit(current);
            if (pugi::xml_node child = current.first_child()) {
                current = child;
                continue;
            }
        }
        while (current != node && !current.next_sibling())
            current = current.parent();
        if (current == node)
            break;
        current = current.next_sibling();
    }
}

const char* localPart(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

inline bool sameText(const char* a, const char* b) {
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// Names compared by their lower-cased form: ASCII names byte by byte, any other through
// Unicode lower-casing.
class LoweredNames {
public:
    explicit LoweredNames(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            m_names.push_back(QString::fromUtf8(name).toLower());
            m_asciiNames.push_back(m_names.back().toStdString());
            const char16_t first = m_names.back().isEmpty() ? 0 : m_names.back().front().unicode();
            if (first < 0x80)
                m_asciiFirsts[first] = true;
        }
    }
    std::size_t size() const { return m_names.size(); }

    // Index of the name that the element's local name matches, or -1.
    int indexOf(const pugi::xml_node& element) const { return indexOf(element.name()); }
    int indexOf(const char* qualifiedName) const { return indexOfLocal(localPart(qualifiedName)); }
    int indexOfLocal(const char* local) const {
        // An ASCII letter lower-cases to ASCII: a name starting with none of the names' first
        // letters matches none (a non-ASCII one may still lower-case to ASCII, so it goes on).
        const auto first = static_cast<unsigned char>(local[0]);
        if (first < 0x80 && !m_asciiFirsts[first >= 'A' && first <= 'Z' ? first - 'A' + 'a' : first])
            return -1;
        std::size_t length = 0;
        bool ascii = true;
        for (; local[length] != 0; ++length)
            ascii = ascii && static_cast<unsigned char>(local[length]) < 0x80;
        if (!ascii) {
            const QString lowered = QString::fromUtf8(local, static_cast<qsizetype>(length)).toLower();
            for (std::size_t k = 0; k < m_names.size(); ++k) {
                if (m_names[k] == lowered)
                    return static_cast<int>(k);
            }
            return -1;
        }
        // Lower-casing keeps an ASCII name's length; a lowered name outside ASCII never matches.
        for (std::size_t k = 0; k < m_asciiNames.size(); ++k) {
            const std::string& name = m_asciiNames[k];
            if (name.size() != length)
                continue;
            bool same = true;
            for (std::size_t i = 0; i < length && same; ++i) {
                char c = local[i];
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
                same = name[i] == c;
            }
            if (same)
                return static_cast<int>(k);
        }
        return -1;
    }

private:
    std::vector<QString> m_names;
    std::vector<std::string> m_asciiNames;  // the same, as UTF-8 bytes
    std::array<bool, 128> m_asciiFirsts{};
};

// The first child element of each name (local or qualified), as directChild finds it, in one
// pass over the children.
template <std::size_t N>
std::array<pugi::xml_node, N> firstChildrenNamed(const pugi::xml_node& element,
                                                 const std::array<const char*, N>& names,
                                                 bool plainNames = false) {
    std::array<pugi::xml_node, N> found{};
    std::array<bool, N> have{};  // asking a node whether it is null is a call into the parser
    std::size_t missing = N;
    for (pugi::xml_node child = element.first_child(); child && missing > 0; child = child.next_sibling()) {
        const char* name = child.name();
        if (name[0] == 0)
            continue;  // text
        const char* local = plainNames ? name : localPart(name);
        for (std::size_t k = 0; k < N; ++k) {
            if (!have[k] && local[0] == names[k][0] && sameText(local, names[k])) {
                // The type only of a match: only elements have names here (the reading keeps
                // no processing instruction), so this is a guard, not a filter.
                if (child.type() != pugi::node_element)
                    break;
                found[k] = child;
                have[k] = true;
                --missing;
                break;
            }
        }
    }
    return found;
}

bool isAsciiBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The element's own text as directText gives it, when that is one ASCII text: the trimmed
// bytes (empty when there is no text). None when directText has more to do (several texts to
// join, bytes outside ASCII that trimming or decoding must see).
std::optional<std::string_view> plainOwnText(const pugi::xml_node& element) {
    std::string_view only;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_pcdata)
            continue;
        std::string_view part(child.value());
        while (!part.empty() && isAsciiBlank(part.front()))
            part.remove_prefix(1);
        while (!part.empty() && isAsciiBlank(part.back()))
            part.remove_suffix(1);
        if (part.empty())
            continue;
        if (!only.empty())
            return std::nullopt;
        only = part;
    }
    for (const char c : only) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
    }
    return only;
}

// directText(element) without the decoding and trimming copies in the usual case.
QString ownText(const pugi::xml_node& element) {
    if (!element)
        return {};
    const std::optional<std::string_view> plain = plainOwnText(element);
    if (!plain)
        return directText(element);
    return QString::fromLatin1(plain->data(), static_cast<qsizetype>(plain->size()));
}

// moneyValue(directText(element)), without building the text in the usual case: a single own
// text that, trimmed, is a short ASCII decimal. Anything else takes the text's own path.
double directNumber(const pugi::xml_node& element) {
    if (!element)
        return 0;
    const std::optional<std::string_view> plain = plainOwnText(element);
    constexpr std::size_t shortText = 40;  // as parseXmlNumber reads a usual text as it is
    if (!plain || plain->size() > shortText)
        return moneyValue(directText(element));
    if (plain->empty())
        return 0;
    for (const char c : *plain) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
            return moneyValue(directText(element));
    }
    return FiscalXml::plainDecimalValue(*plain);
}

// Adds the value of each element below the node whose name is one of `names` to the sum of its
// name. Walked by the parser's own traversal: far fewer calls into it than stepping node by node.
class NameSums final : public pugi::xml_tree_walker {
public:
    NameSums(const LoweredNames& names, double* sums) : m_names(names), m_sums(sums) {}
    bool for_each(pugi::xml_node& node) override {
        const char* name = node.name();
        if (name[0] == 0)
            return true;  // text
        const int index = m_names.indexOf(name);
        if (index >= 0 && node.type() == pugi::node_element)
            m_sums[index] += directNumber(node);
        return true;
    }

private:
    const LoweredNames& m_names;
    double* m_sums;
};

void sumByName(const pugi::xml_node& node, const LoweredNames& names, double* sums) {
    if (!node)
        return;
    NameSums walker(names, sums);
    pugi::xml_node start = node;
    start.traverse(walker);
}

// Short codes: kept in the string's own space, no allocation.
std::string digitsOf(const QString& text) {
    std::string digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += static_cast<char>(c.unicode());
    }
    return digits;
}

template <std::size_t N>
bool isOneOf(const std::string& code, const std::array<const char*, N>& set) {
    for (const char* member : set) {
        if (code == member)
            return true;
    }
    return false;
}

bool startsWithOneOf(const std::string& code, std::string_view firsts) {
    return !code.empty() && firsts.find(code.front()) != std::string_view::npos;
}

constexpr std::array<const char*, 2> retainedIcms{"60", "500"};
constexpr std::array<const char*, 8> substitution{"10", "30", "60", "70", "201", "202", "203", "500"};
constexpr std::array<const char*, 7> noOwnTax{"40", "41", "50", "102", "103", "300", "400"};
constexpr std::array<const char*, 3> deferralAndOthers{"51", "90", "900"};
constexpr std::array<const char*, 8> specialCfop{"1403", "1407", "1551", "1556",
                                                 "2403", "2407", "2551", "2556"};

// Labels are literals: every item shares the text instead of holding a copy.
IcmsEffect noEffect(QString label) {
    return {0, 0, std::move(label)};
}

QString dashWhenEmpty(QString text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

bool isXmlCodePoint(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHexDigit(QChar c) {
    return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// True when the "&" at `at` opens a predefined entity or a well-formed character reference.
bool startsReference(const QString& text, qsizetype at) {
    const QStringView rest = QStringView(text).mid(at);
    for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        if (rest.startsWith(QLatin1String(entity)))
            return true;
    }
    qsizetype i = 0;
    bool hex = false;
    if (rest.startsWith(QLatin1String("&#x"))) {
        hex = true;
        i = 3;
    } else if (rest.startsWith(QLatin1String("&#"))) {
        i = 2;
    } else {
        return false;
    }
    const qsizetype first = i;
    while (i < rest.size() && (hex ? isHexDigit(rest[i]) : isAsciiDigit(rest[i])))
        ++i;
    return i > first && i < rest.size() && rest[i] == QLatin1Char(';');
}

}  // namespace

QString firstDescendantText(const pugi::xml_node& node, const char* name) {
    return directText(firstDescendant(node, name));
}

double sumDescendantValues(const pugi::xml_node& node, std::initializer_list<const char*> names) {
    const LoweredNames lowered(names);
    std::vector<double> sums(lowered.size(), 0.0);
    sumByName(node, lowered, sums.data());
    double total = 0;
    for (const double sum : sums)
        total += sum;
    return total;
}

namespace {

// The reform groups that hold a document's totals, each the first of its name below the root.
struct ReformGroups {
    pugi::xml_node ibsCbsTot;
    pugi::xml_node gIbsCbsTot;
    pugi::xml_node isTot;

    pugi::xml_node groupOf(const char* name) const {
        if (std::strcmp(name, "vIS") == 0)
            return isTot;
        return ibsCbsTot ? ibsCbsTot : gIbsCbsTot ? gIbsCbsTot : isTot;
    }
    // Notes `element` when it is the first of a group's name (elements come in document order).
    void see(const pugi::xml_node& element) { see(element, element.name()); }
    void see(const pugi::xml_node& element, const char* name) {
        if (name[0] != 'I' && name[0] != 'g')
            return;
        // The names first: a null test is a call into the parser.
        if (std::strcmp(name, "IBSCBSTot") == 0 && !ibsCbsTot && isElement(element))
            ibsCbsTot = element;
        else if (std::strcmp(name, "gIBSCBSTot") == 0 && !gIbsCbsTot && isElement(element))
            gIbsCbsTot = element;
        else if (std::strcmp(name, "ISTot") == 0 && !isTot && isElement(element))
            isTot = element;
    }
    static bool isElement(const pugi::xml_node& node) { return node.type() == pugi::node_element; }
};

// The group's text of the name, else `documentSum`, the name's sum over the whole document
// (computed only when needed).
template <typename Sum>
double reformTotalOf(const ReformGroups& groups, const char* name, Sum documentSum) {
    const pugi::xml_node element = firstDescendant(groups.groupOf(name), name);
    if (!ownText(element).isEmpty())
        return directNumber(element);
    return documentSum();
}

}  // namespace

double reformTotal(const pugi::xml_node& root, const char* name) {
    ReformGroups groups;
    forEachDescendantElement(root, [&](const pugi::xml_node& element) { groups.see(element); });
    return reformTotalOf(groups, name, [&] { return sumDescendantValues(root, {name}); });
}

QString icmsCst(const pugi::xml_node& imposto) {
    const pugi::xml_node icms = directChild(imposto, "ICMS");
    if (icms) {
        for (pugi::xml_node child = icms.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            const QString cst = ownText(directChild(child, "CST"));
            if (!cst.isEmpty())
                return cst;
            const QString csosn = ownText(directChild(child, "CSOSN"));
            if (!csosn.isEmpty())
                return csosn;
        }
    }
    return ownText(firstDescendant(imposto, "CST"));
}

ReportDirection documentDirection(const FiscalDocumentRow& row) {
    if (row.sourceType == QLatin1String("purchase_xml_entry") || row.typeKey == QLatin1String("entry") ||
        row.type.toLower().contains(QLatin1String("entrada")))
        return ReportDirection::credit();
    return ReportDirection::debit();
}

IcmsEffect icmsEffectFor(const QString& cfopText, const QString& cstText, const ReportDirection& direction,
                         double icmsAmount) {
    const std::string cfop = digitsOf(cfopText);
    const std::string cst = digitsOf(cstText);
    if (!(icmsAmount > 0))
        return noEffect(QStringLiteral("Sem ICMS destacado"));
    if (direction.isCredit()) {
        if (isOneOf(cst, retainedIcms))
            return noEffect(QStringLiteral("Sem credito direto - ICMS retido/ST"));
        if (isOneOf(cst, noOwnTax))
            return noEffect(QStringLiteral("Sem credito direto - CST sem destaque aproveitavel"));
        if (isOneOf(cfop, specialCfop) || isOneOf(cst, substitution) || isOneOf(cst, deferralAndOthers))
            return noEffect(QStringLiteral("Revisar credito - CFOP/CST especial"));
        if (!startsWithOneOf(cfop, "123"))
            return noEffect(QStringLiteral("Revisar credito - CFOP nao e entrada"));
        return {icmsAmount, 0, QStringLiteral("Credito ICMS indicativo")};
    }
    if (isOneOf(cst, retainedIcms))
        return noEffect(QStringLiteral("Sem debito direto - ICMS retido/ST"));
    if (isOneOf(cst, noOwnTax))
        return noEffect(QStringLiteral("Sem debito direto - CST sem tributacao propria"));
    if (isOneOf(cst, deferralAndOthers))
        return noEffect(QStringLiteral("Revisar debito - diferimento/outros"));
    if (!startsWithOneOf(cfop, "567"))
        return noEffect(QStringLiteral("Revisar debito - CFOP nao e saida"));
    return {0, icmsAmount, QStringLiteral("Debito ICMS indicativo")};
}

QString normalizeFiscalXml(const QString& xml) {
    QString text = xml;
    const qsizetype mark = text.indexOf(QChar(0xFEFF));
    if (mark >= 0)
        text.remove(mark, 1);
    text = trimText(text);

    const qsizetype firstOpen = text.indexOf(QLatin1Char('<'));
    if (firstOpen > 0)
        text.remove(0, firstOpen);
    const qsizetype lastClose = text.lastIndexOf(QLatin1Char('>'));
    if (lastClose >= 0 && lastClose != text.size() - 1)
        text.truncate(lastClose + 1);

    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept += c;
            kept += text.at(i + 1);
            ++i;
            continue;
        }
        if (c.isSurrogate() || !isXmlCodePoint(c.unicode()))
            continue;
        kept += c;
    }

    QString repaired;
    repaired.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (kept.at(i) == QLatin1Char('&') && !startsReference(kept, i))
            repaired += QStringLiteral("&amp;");
        else
            repaired += kept.at(i);
    }
    return repaired;
}

Result<FiscalXml::FiscalXmlDocument> parseFiscalXmlDocument(const QString& xml) {
    auto document = FiscalXml::FiscalXmlDocument::parse(xml);
    if (document)
        return document;
    return FiscalXml::FiscalXmlDocument::parse(normalizeFiscalXml(xml));
}

namespace {

// The item's taxes, in this order; the last three are the reform amounts.
constexpr std::size_t kIcms = 0, kDeson = 1, kPis = 2, kCofins = 3, kIbs = 4, kCbs = 5, kIs = 6;
constexpr std::size_t kFirstReformTax = kIbs;

struct ScannedItem {
    pugi::xml_node prod;
    pugi::xml_node imposto;
    std::array<double, 7> taxes{};  // the sums below `imposto`
};

// One walk over the document finds the items, the totals, the reform groups, the reform
// amounts' sums and each item's tax sums (below its "imposto", so that group is not walked a
// second time).
class DocumentScan final : public pugi::xml_tree_walker {
public:
    // `plainNames`: no element name has a prefix, so a name is its own local part.
    DocumentScan(const LoweredNames& taxNames, bool plainNames) : m_taxNames(taxNames), m_plainNames(plainNames) {}
    std::vector<ScannedItem> items;
    pugi::xml_node totals;
    ReformGroups reform;
    std::array<double, 3> reformSums{};  // vIBS, vCBS, vIS

    bool for_each(pugi::xml_node& node) override {
        // Most nodes are text (no name) or elements of no interest, told by their first letter
        // when names have no prefix.
        const char* name = node.name();
        const auto first = static_cast<unsigned char>(name[0]);
        if (first == 0 || (m_plainNames && !mayMatter(first)))
            return true;
        see(node, name);
        return true;
    }

    bool plainNames() const { return m_plainNames; }

private:
    struct OpenGroup {
        pugi::xml_node node;
        int depth;
        std::size_t item;
    };
    struct PendingGroup {
        // An element's name lies in its own place in the document: the node is only asked
        // of the one whose name is there.
        const char* name;
        pugi::xml_node node;
        std::size_t item;
    };

    // The first letters of the names looked for ("det", "imposto", the totals' groups, the
    // taxes in either case); a letter outside ASCII may lower-case to one of them.
    static bool mayMatter(unsigned char first) {
        return first == 'd' || first == 'i' || first == 'I' || first == 'g' || first == 'v' || first == 'V' ||
               first >= 0x80;
    }

    Q_NEVER_INLINE void see(const pugi::xml_node& node, const char* name) {
        if (name[0] == 'd' && std::strcmp(name, "det") == 0 && ReformGroups::isElement(node)) {
            seeItem(node);
            return;
        }
        if (!m_pending.empty() && seeItemTaxes(node, name))
            return;
        if (name[0] == 'I' && std::strcmp(name, "ICMSTot") == 0 && !totals && ReformGroups::isElement(node)) {
            totals = node;
            return;
        }
        reform.see(node, name);
        const int index = m_plainNames ? m_taxNames.indexOfLocal(name) : m_taxNames.indexOf(name);
        if (index >= 0 && ReformGroups::isElement(node)) {
            const auto k = static_cast<std::size_t>(index);
            const double value = directNumber(node);
            if (k >= kFirstReformTax)
                reformSums[k - kFirstReformTax] += value;
            if (!m_open.empty()) {
                dropGroupsNotHolding(node, depth());
                for (const OpenGroup& group : m_open)
                    items[group.item].taxes[k] += value;
            }
        }
    }

    // Drops the open groups that do not hold `node` (at `depth`), innermost first: the walk,
    // in document order, is past them for good. Each group left holds the next one, so
    // once one holds the node, so do all before it.
    void dropGroupsNotHolding(const pugi::xml_node& node, int depth) {
        pugi::xml_node ancestor = node;
        while (!m_open.empty()) {
            const OpenGroup& group = m_open.back();
            for (; depth > group.depth; --depth)
                ancestor = ancestor.parent();
            if (depth == group.depth && ancestor == group.node && ancestor != node)
                return;
            m_open.pop_back();
        }
    }

    void seeItem(const pugi::xml_node& det) {
        const auto [prod, imposto] = firstChildrenNamed<2>(det, {"prod", "imposto"}, m_plainNames);
        items.push_back({prod, imposto, {}});
        if (imposto)
            m_pending.push_back({imposto.name(), imposto, items.size() - 1});
    }
    // Whether the node is an item's "imposto", which is then open until the walk leaves it.
    bool seeItemTaxes(const pugi::xml_node& node, const char* name) {
        for (std::size_t k = 0; k < m_pending.size(); ++k) {
            if (m_pending[k].name != name || m_pending[k].node != node)
                continue;
            const int depth = this->depth();
            dropGroupsNotHolding(node, depth);
            m_open.push_back({node, depth, m_pending[k].item});
            m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(k));
            return true;
        }
        return false;
    }

    const LoweredNames& m_taxNames;
    bool m_plainNames;
    std::vector<OpenGroup> m_open;        // the items' groups the walk may be in, outermost first
    std::vector<PendingGroup> m_pending;  // the items' groups not reached yet
};

FiscalXmlMetrics metricsOf(const FiscalXml::FiscalXmlDocument& document, const FiscalDocumentRow& row) {
    const pugi::xml_node root = document.root();
    const ReportDirection direction = documentDirection(row);

    // Built once: the names are read, never changed, by every thread.
    static const LoweredNames taxNames{"vICMS", "vICMSDeson", "vPIS", "vCOFINS", "vIBS", "vCBS", "vIS"};
    DocumentScan scan(taxNames, !document.namesMayHavePrefixes());
    pugi::xml_node start = root;
    start.traverse(scan);
    const std::vector<ScannedItem>& items = scan.items;
    const pugi::xml_node totals = scan.totals;
    const ReformGroups& reform = scan.reform;
    const std::array<double, 3>& reformSums = scan.reformSums;
    static constexpr std::size_t kSumIbs = 0, kSumCbs = 1, kSumIs = 2;

    FiscalXmlMetrics metrics;
    metrics.itemGroups.reserve(items.size());
    metrics.productGroups.reserve(items.size());
    double itemProductsSum = 0;
    for (const ScannedItem& item : items) {
        const pugi::xml_node& prod = item.prod;
        const pugi::xml_node& imposto = item.imposto;
        const auto [cfopNode, vProd, cProd, xProd, ncm, qCom] =
            firstChildrenNamed<6>(prod, {"CFOP", "vProd", "cProd", "xProd", "NCM", "qCom"}, scan.plainNames());
        const QString cfop = dashWhenEmpty(ownText(cfopNode));
        const QString cst = dashWhenEmpty(icmsCst(imposto));
        const double productsValue = directNumber(vProd);
        const std::array<double, 7>& taxes = item.taxes;
        const IcmsEffect effect = icmsEffectFor(cfop, cst, direction, taxes[kIcms]);

        ReportItemGroup group;
        group.cfop = cfop;
        group.cst = cst;
        group.itemCount = 1;
        group.productsTotal = productsValue;
        group.icmsTotal = taxes[kIcms];
        group.icmsDesonTotal = taxes[kDeson];
        group.icmsCredit = effect.credit;
        group.icmsDebit = effect.debit;
        group.pisTotal = taxes[kPis];
        group.cofinsTotal = taxes[kCofins];
        group.ibsTotal = taxes[kIbs];
        group.cbsTotal = taxes[kCbs];
        group.isTotal = taxes[kIs];
        group.ruleLabel = effect.ruleLabel;

        ReportProductGroup product;
        product.code = dashWhenEmpty(ownText(cProd));
        product.description = dashWhenEmpty(ownText(xProd));
        product.ncm = dashWhenEmpty(ownText(ncm));
        product.cfop = cfop;
        product.cst = cst;
        product.itemCount = 1;
        product.quantity = directNumber(qCom);
        product.productsTotal = group.productsTotal;
        product.icmsTotal = group.icmsTotal;
        product.icmsDesonTotal = group.icmsDesonTotal;
        product.icmsCredit = group.icmsCredit;
        product.icmsDebit = group.icmsDebit;
        product.pisTotal = group.pisTotal;
        product.cofinsTotal = group.cofinsTotal;
        product.ibsTotal = group.ibsTotal;
        product.cbsTotal = group.cbsTotal;
        product.isTotal = group.isTotal;
        product.ruleLabel = group.ruleLabel;

        metrics.icmsCredit += effect.credit;
        metrics.icmsDebit += effect.debit;
        itemProductsSum += productsValue;
        metrics.itemGroups.push_back(std::move(group));
        metrics.productGroups.push_back(std::move(product));
    }

    const auto [totalProducts, totalInvoice, totalIcms, totalDeson, totalPis, totalCofins] =
        firstChildrenNamed<6>(totals, {"vProd", "vNF", "vICMS", "vICMSDeson", "vPIS", "vCOFINS"}, scan.plainNames());
    metrics.productsTotal = directNumber(totalProducts);
    if (!(metrics.productsTotal > 0))
        metrics.productsTotal = itemProductsSum > 0 ? itemProductsSum : row.totalProducts;
    metrics.invoiceTotal = directNumber(totalInvoice);
    if (!(metrics.invoiceTotal > 0))
        metrics.invoiceTotal = row.total;
    metrics.ibsTotal = reformTotalOf(reform, "vIBS", [&] { return reformSums[kSumIbs]; });
    metrics.cbsTotal = reformTotalOf(reform, "vCBS", [&] { return reformSums[kSumCbs]; });
    metrics.isTotal = reformTotalOf(reform, "vIS", [&] { return reformSums[kSumIs]; });
    metrics.icmsTotal = directNumber(totalIcms);
    metrics.icmsDesonTotal = directNumber(totalDeson);
    metrics.pisTotal = directNumber(totalPis);
    metrics.cofinsTotal = directNumber(totalCofins);
    metrics.itemCount = items.empty() ? row.itemCount : static_cast<qint64>(items.size());
    return metrics;
}

}  // namespace

Result<FiscalXmlMetrics> parseXmlMetrics(const QString& xml, const FiscalDocumentRow& row) {
    const auto document = parseFiscalXmlDocument(xml);
    if (!document)
        return fail(document.error());
    return metricsOf(*document, row);
}

std::optional<FiscalXmlMetrics> strictXmlMetricsOfOwnBytes(QByteArray bytes, const FiscalDocumentRow& row) {
    const auto document = FiscalXml::FiscalXmlDocument::parseOwnBytes(std::move(bytes));
    if (!document)
        return std::nullopt;
    return metricsOf(*document, row);
}

Result<FiscalXmlMetrics> parseXmlMetricsOfBytes(const QByteArray& bytes, const FiscalDocumentRow& row) {
    // The bytes as UTF-8 are exactly the decoded text's UTF-8, so this parse is the text's.
    auto document = FiscalXml::FiscalXmlDocument::parseBytes(bytes);
    if (!document)
        document = FiscalXml::FiscalXmlDocument::parse(normalizeFiscalXml(FiscalXml::decodeXmlBytes(bytes)));
    if (!document)
        return fail(document.error());
    return metricsOf(*document, row);
}

}  // namespace FiscalReport
