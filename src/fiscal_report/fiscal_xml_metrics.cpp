#include "fiscal_report/fiscal_xml_metrics.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fiscal_report/fiscal_report_text.h"
#include "fiscal_xml/xml_bytes.h"
#include "fiscal_xml/xml_character_references.h"
#include "fiscal_xml/xml_outline.h"
#include "platform/text_rules.h"

namespace FiscalReport {

namespace {

const char* localPart(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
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
    int indexOfLocal(std::string_view local) const {
        // An ASCII letter lower-cases to ASCII: a name starting with none of the names' first
        // letters matches none (a non-ASCII one may still lower-case to ASCII, so it goes on).
        const auto first = local.empty() ? 0 : static_cast<unsigned char>(local[0]);
        if (first < 0x80 && !m_asciiFirsts[first >= 'A' && first <= 'Z' ? first - 'A' + 'a' : first])
            return -1;
        bool ascii = true;
        for (const char c : local)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (!ascii) {
            const QString lowered =
                QString::fromUtf8(local.data(), static_cast<qsizetype>(local.size())).toLower();
            for (std::size_t k = 0; k < m_names.size(); ++k) {
                if (m_names[k] == lowered)
                    return static_cast<int>(k);
            }
            return -1;
        }
        // Lower-casing keeps an ASCII name's length; a lowered name outside ASCII never matches.
        for (std::size_t k = 0; k < m_asciiNames.size(); ++k) {
            const std::string& name = m_asciiNames[k];
            if (name.size() != local.size())
                continue;
            bool same = true;
            for (std::size_t i = 0; i < local.size() && same; ++i) {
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

bool isAsciiBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The element's own text as xmlDirectText gives it, when that is one ASCII text: the trimmed
// bytes (empty when there is no text). None when xmlDirectText has more to do (several texts to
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

// moneyValue of an element's own text, without building the text in the usual case: a single
// own text (`plain`) that, trimmed, is a short ASCII decimal. Anything else takes the text's
// own path, `ownText()`.
template <typename OwnText>
double ownNumber(const std::optional<std::string_view>& plain, OwnText ownText) {
    constexpr std::size_t shortText = 40;  // as parseXmlNumber reads a usual text as it is
    if (!plain || plain->size() > shortText)
        return moneyValue(ownText());
    if (plain->empty())
        return 0;
    for (const char c : *plain) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
            return moneyValue(ownText());
    }
    return FiscalXml::plainDecimalValue(*plain);
}

double directNumber(const pugi::xml_node& element) {
    if (!element)
        return 0;
    return ownNumber(plainOwnText(element), [&element] { return FiscalXml::xmlDirectText(element); });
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

}  // namespace

// Short codes: kept in the string's own space, no allocation.
std::string codeDigits(const QString& text) {
    std::string digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += static_cast<char>(c.unicode());
    }
    return digits;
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

ReportDirection documentDirection(const FiscalDocumentRow& row) {
    if (row.sourceType == DocumentSource::PurchaseXmlEntry || row.typeKey == QLatin1String("entry") ||
        row.type.toLower().contains(QLatin1String("entrada")))
        return ReportDirection::credit();
    return ReportDirection::debit();
}

IcmsEffect icmsEffectFor(const QString& cfopText, const QString& cstText, const ReportDirection& direction,
                         double icmsAmount) {
    const std::string cfop = codeDigits(cfopText);
    const std::string cst = codeDigits(cstText);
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
        if (c.isSurrogate() || !FiscalXml::isXmlChar(c.unicode()))
            continue;
        kept += c;
    }

    QString repaired;
    repaired.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (kept.at(i) == QLatin1Char('&') && !FiscalXml::readReference(kept, i).wellFormed())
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

using FiscalXml::XmlOutline;

// The item's taxes, in this order; the last three are the reform amounts.
constexpr std::size_t kIcms = 0, kDeson = 1, kPis = 2, kCofins = 3, kIbs = 4, kCbs = 5, kIs = 6;
constexpr std::size_t kFirstReformTax = kIbs;

// ownText and directNumber over an outline.
QString ownText(const XmlOutline& outline, int element) {
    if (element < 0)
        return {};
    const std::optional<std::string_view> plain = outline.plainOwnText(element);
    if (!plain)
        return outline.ownText(element);
    return QString::fromLatin1(plain->data(), static_cast<qsizetype>(plain->size()));
}

double directNumber(const XmlOutline& outline, int element) {
    if (element < 0)
        return 0;
    return ownNumber(outline.plainOwnText(element), [&] { return outline.ownText(element); });
}

// The first element below `element`, in document order, whose local name is `name`.
int firstDescendantLocal(const XmlOutline& outline, int element, std::string_view name) {
    if (element < 0)
        return -1;
    for (int below = element + 1; below < outline.end(element); ++below) {
        if (outline.localName(below) == name)
            return below;
    }
    return -1;
}

// icmsCst over an outline.
QString icmsCst(const XmlOutline& outline, int imposto, CstRule rule) {
    const int icms = outline.childNamed(imposto, "ICMS");
    if (rule == CstRule::cstBeforeCsosn) {
        QString csosn;
        for (int child = icms + 1; icms >= 0 && child < outline.end(icms); child = outline.end(child)) {
            const QString cst = ownText(outline, outline.childNamed(child, "CST"));
            if (!cst.isEmpty())
                return cst;
            if (csosn.isEmpty())
                csosn = ownText(outline, outline.childNamed(child, "CSOSN"));
        }
        return csosn;
    }
    if (icms >= 0) {
        for (int child = icms + 1; child < outline.end(icms); child = outline.end(child)) {
            const QString cst = ownText(outline, outline.childNamed(child, "CST"));
            if (!cst.isEmpty())
                return cst;
            const QString csosn = ownText(outline, outline.childNamed(child, "CSOSN"));
            if (!csosn.isEmpty())
                return csosn;
        }
    }
    return ownText(outline, outline.firstDescendantNamed(imposto, "CST"));
}

// Which of the tax names the element's local name is, lower-cased; -1 for none.
int taxIndex(const XmlOutline& outline, const LoweredNames& taxNames, int element) {
    return taxNames.indexOfLocal(outline.localName(element));
}

// The first child of each local name, as childNamed finds it, in one pass over the children.
template <std::size_t N>
std::array<int, N> childrenNamed(const XmlOutline& outline, int element,
                                 const std::array<std::string_view, N>& names) {
    std::array<int, N> found;
    found.fill(-1);
    if (element < 0)
        return found;
    std::size_t missing = N;
    for (int child = element + 1; child < outline.end(element) && missing > 0; child = outline.end(child)) {
        const std::string_view local = outline.localName(child);
        for (std::size_t k = 0; k < N; ++k) {
            if (found[k] < 0 && !local.empty() && local[0] == names[k][0] && local == names[k]) {
                found[k] = child;
                --missing;
                break;
            }
        }
    }
    return found;
}

struct ScannedItem {
    int prod = -1;
    int imposto = -1;
    std::array<double, 7> taxes{};  // the sums below `imposto`
};

// What the figures read of a document, found in one pass in document order over the elements
// below the root: the items, the totals, the reform groups (each the first of its name) and
// the reform amounts' sums; then each item's taxes.
struct DocumentScan {
    std::vector<ScannedItem> items;
    int totals = -1;
    int ibsCbsTot = -1;
    int gIbsCbsTot = -1;
    int isTot = -1;
    std::array<double, 3> reformSums{};  // vIBS, vCBS, vIS
    bool byLocalName = false;            // the groups and their amounts found whatever their prefix

    // A reform total: the text of the name in its group (vIBS and vCBS in the first IBSCBSTot,
    // else gIBSCBSTot, else ISTot; vIS in the first ISTot), else `documentSum()`.
    template <typename Sum>
    double reformTotal(const XmlOutline& outline, const char* name, Sum documentSum) const {
        const int group = std::strcmp(name, "vIS") == 0 ? isTot
                          : ibsCbsTot >= 0              ? ibsCbsTot
                          : gIbsCbsTot >= 0             ? gIbsCbsTot
                                                        : isTot;
        const int element = byLocalName ? firstDescendantLocal(outline, group, name)
                                        : outline.firstDescendantNamed(group, name);
        if (!ownText(outline, element).isEmpty())
            return directNumber(outline, element);
        return documentSum();
    }
};

// Built once: the names are read, never changed, by every thread.
const LoweredNames& taxNames() {
    static const LoweredNames names{"vICMS", "vICMSDeson", "vPIS", "vCOFINS", "vIBS", "vCBS", "vIS"};
    return names;
}

// The totals groups by their qualified name, or by their local name (ByLocalName); the items
// always by their qualified name.
template <bool ByLocalName>
DocumentScan scanDocument(const XmlOutline& outline) {
    const LoweredNames& names = taxNames();
    DocumentScan scan;
    scan.byLocalName = ByLocalName;
    for (int element = 1; element < outline.size(); ++element) {
        const std::string_view qualified = outline.name(element);
        const std::string_view name = ByLocalName ? outline.localName(element) : qualified;
        switch (name.empty() ? '\0' : name[0]) {
            case 'd':
                if (qualified == "det") {
                    scan.items.push_back(
                        {outline.childNamed(element, "prod"), outline.childNamed(element, "imposto"), {}});
                    continue;
                }
                break;
            case 'I':
                if (name == "ICMSTot") {
                    if (scan.totals < 0)
                        scan.totals = element;
                    continue;
                }
                if (name == "IBSCBSTot" && scan.ibsCbsTot < 0)
                    scan.ibsCbsTot = element;
                else if (name == "ISTot" && scan.isTot < 0)
                    scan.isTot = element;
                break;
            case 'g':
                if (name == "gIBSCBSTot" && scan.gIbsCbsTot < 0)
                    scan.gIbsCbsTot = element;
                break;
            default:
                break;
        }
        const int index = taxIndex(outline, names, element);
        if (index >= static_cast<int>(kFirstReformTax))
            scan.reformSums[static_cast<std::size_t>(index) - kFirstReformTax] +=
                directNumber(outline, element);
    }
    // Each item's taxes: the amounts anywhere below its "imposto", in document order.
    for (ScannedItem& item : scan.items) {
        if (item.imposto < 0)
            continue;
        for (int element = item.imposto + 1; element < outline.end(item.imposto); ++element) {
            const int index = taxIndex(outline, names, element);
            if (index >= 0)
                item.taxes[static_cast<std::size_t>(index)] += directNumber(outline, element);
        }
    }
    return scan;
}

FiscalXmlMetrics metricsOf(const XmlOutline& outline, const FigureRules& rules) {
    const DocumentScan scan =
        rules.totalsByLocalName ? scanDocument<true>(outline) : scanDocument<false>(outline);
    const std::vector<ScannedItem>& items = scan.items;
    const ReportDirection credit = ReportDirection::credit();
    const ReportDirection debit = ReportDirection::debit();

    FiscalXmlMetrics metrics;
    metrics.itemGroups.reserve(items.size());
    metrics.productGroups.reserve(items.size());
    double itemProductsSum = 0;
    for (const ScannedItem& item : items) {
        const auto [cfopElement, vProd, cProd, xProd, ncm, qCom] =
            childrenNamed<6>(outline, item.prod, {"CFOP", "vProd", "cProd", "xProd", "NCM", "qCom"});
        const QString cfop = orDash(ownText(outline, cfopElement));
        const QString cst = orDash(icmsCst(outline, item.imposto, rules.cst));
        const double productsValue = directNumber(outline, vProd);
        const std::array<double, 7>& taxes = item.taxes;
        // The item's own side, when the rules give one, goes with its groups.
        const QString side = rules.itemSide ? rules.itemSide(cfop) : QString();
        const ReportDirection& direction = !rules.itemSide                          ? rules.side
                                           : side.startsWith(QLatin1String("Cred")) ? credit
                                                                                    : debit;
        const IcmsEffect effect = icmsEffectFor(cfop, cst, direction, taxes[kIcms]);

        ReportItemGroup group;
        group.direction = side;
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
        product.direction = side;
        product.code = orDash(ownText(outline, cProd));
        product.description = orDash(ownText(outline, xProd));
        product.ncm = orDash(ownText(outline, ncm));
        product.cfop = cfop;
        product.cst = cst;
        product.itemCount = 1;
        product.quantity = directNumber(outline, qCom);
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
        childrenNamed<6>(outline, scan.totals, {"vProd", "vNF", "vICMS", "vICMSDeson", "vPIS", "vCOFINS"});
    metrics.productsTotal = directNumber(outline, totalProducts);
    if (!(metrics.productsTotal > 0))
        metrics.productsTotal = itemProductsSum > 0 ? itemProductsSum : rules.productsFallback;
    metrics.invoiceTotal = directNumber(outline, totalInvoice);
    if (!(metrics.invoiceTotal > 0))
        metrics.invoiceTotal = rules.invoiceFallback;
    metrics.ibsTotal = scan.reformTotal(outline, "vIBS", [&] { return scan.reformSums[0]; });
    metrics.cbsTotal = scan.reformTotal(outline, "vCBS", [&] { return scan.reformSums[1]; });
    metrics.isTotal = scan.reformTotal(outline, "vIS", [&] { return scan.reformSums[2]; });
    metrics.icmsTotal = directNumber(outline, totalIcms);
    metrics.icmsDesonTotal = directNumber(outline, totalDeson);
    metrics.pisTotal = directNumber(outline, totalPis);
    metrics.cofinsTotal = directNumber(outline, totalCofins);
    metrics.itemCount = items.empty() ? rules.itemCountWithoutItems : static_cast<qint64>(items.size());
    return metrics;
}

FiscalXmlMetrics metricsOf(const FiscalXml::FiscalXmlDocument& document, const FigureRules& rules) {
    return metricsOf(XmlOutline::ofTree(document.root()), rules);
}

}  // namespace

FigureRules fiscalFigureRules(const FiscalDocumentRow& row) {
    FigureRules rules;
    rules.side = documentDirection(row);
    rules.productsFallback = row.totalProducts;
    rules.invoiceFallback = row.total;
    rules.itemCountWithoutItems = row.itemCount;
    return rules;
}

double reformTotal(const pugi::xml_node& root, const char* name, bool byLocalName) {
    const XmlOutline outline = XmlOutline::ofTree(root);
    const DocumentScan scan = byLocalName ? scanDocument<true>(outline) : scanDocument<false>(outline);
    return scan.reformTotal(outline, name, [&] { return sumDescendantValues(root, {name}); });
}

QString icmsCst(const pugi::xml_node& imposto, CstRule rule) {
    if (!imposto)
        return {};
    return icmsCst(XmlOutline::ofTree(imposto), 0, rule);
}

Result<FiscalXmlMetrics> parseXmlMetrics(const QString& xml, const FiscalDocumentRow& row) {
    return parseXmlMetrics(xml, fiscalFigureRules(row));
}

Result<FiscalXmlMetrics> parseXmlMetrics(const QString& xml, const FigureRules& rules) {
    const auto document = parseFiscalXmlDocument(xml);
    if (!document)
        return fail(document.error());
    return metricsOf(*document, rules);
}

std::optional<FiscalXmlMetrics> strictXmlMetricsOfOwnBytes(QByteArray bytes, const FiscalDocumentRow& row) {
    const FigureRules rules = fiscalFigureRules(row);
    // Plainly written bytes are read without the parser's tree; any others through it.
    if (const std::optional<XmlOutline> outline = XmlOutline::ofPlainBytes(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        return metricsOf(*outline, rules);
    const auto document = FiscalXml::FiscalXmlDocument::parseOwnBytes(std::move(bytes));
    if (!document)
        return std::nullopt;
    return metricsOf(*document, rules);
}

Result<FiscalXmlMetrics> parseXmlMetricsOfBytes(const QByteArray& bytes, const FiscalDocumentRow& row) {
    return parseXmlMetricsOfBytes(bytes, fiscalFigureRules(row));
}

Result<FiscalXmlMetrics> parseXmlMetricsOfBytes(const QByteArray& bytes, const FigureRules& rules) {
    if (const std::optional<XmlOutline> outline = XmlOutline::ofPlainBytes(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        return metricsOf(*outline, rules);
    // The bytes as UTF-8 are exactly the decoded text's UTF-8, so this parse is the text's.
    auto document = FiscalXml::FiscalXmlDocument::parseBytes(bytes);
    if (!document)
        document = FiscalXml::FiscalXmlDocument::parse(normalizeFiscalXml(FiscalXml::decodeXmlBytes(bytes)));
    if (!document)
        return fail(document.error());
    return metricsOf(*document, rules);
}

}  // namespace FiscalReport
