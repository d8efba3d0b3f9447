#include "screens/fiscal_report_screen/fiscal_xml_metrics.h"

#include <array>
#include <cstring>
#include <string>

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

// Names compared by their lower-cased form: ASCII names byte by byte, any other through
// Unicode lower-casing.
class LoweredNames {
public:
    explicit LoweredNames(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            m_names.push_back(QString::fromUtf8(name).toLower());
            const char16_t first = m_names.back().isEmpty() ? 0 : m_names.back().front().unicode();
            if (first < 0x80)
                m_asciiFirsts[first] = true;
        }
    }
    std::size_t size() const { return m_names.size(); }

    // Index of the name that the element's local name matches, or -1.
    int indexOf(const pugi::xml_node& element) const {
        const char* local = localPart(element.name());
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
        for (std::size_t k = 0; k < m_names.size(); ++k) {
            const QString& name = m_names[k];
            if (name.size() != static_cast<qsizetype>(length))
                continue;
            bool same = true;
            for (std::size_t i = 0; i < length && same; ++i) {
                char c = local[i];
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
                same = name.at(static_cast<qsizetype>(i)) == QLatin1Char(c);
            }
            if (same)
                return static_cast<int>(k);
        }
        return -1;
    }

private:
    std::vector<QString> m_names;
    std::array<bool, 128> m_asciiFirsts{};
};

// Adds each matching element's value to the sum of its name.
void sumByName(const pugi::xml_node& node, const LoweredNames& names, double* sums) {
    if (!node)
        return;
    forEachDescendantElement(node, [&](const pugi::xml_node& element) {
        const int index = names.indexOf(element);
        if (index >= 0)
            sums[index] += moneyValue(directText(element));
    });
}

QString digitsOf(const QString& text) {
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

template <std::size_t N>
bool isOneOf(const QString& code, const std::array<const char*, N>& set) {
    for (const char* member : set) {
        if (code == QLatin1String(member))
            return true;
    }
    return false;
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
    void see(const pugi::xml_node& element) {
        const char* name = element.name();
        if (name[0] != 'I' && name[0] != 'g')
            return;
        if (!ibsCbsTot && std::strcmp(name, "IBSCBSTot") == 0)
            ibsCbsTot = element;
        else if (!gIbsCbsTot && std::strcmp(name, "gIBSCBSTot") == 0)
            gIbsCbsTot = element;
        else if (!isTot && std::strcmp(name, "ISTot") == 0)
            isTot = element;
    }
};

// The group's text of the name, else `documentSum`, the name's sum over the whole document
// (computed only when needed).
template <typename Sum>
double reformTotalOf(const ReformGroups& groups, const char* name, Sum documentSum) {
    const QString text = firstDescendantText(groups.groupOf(name), name);
    if (!text.isEmpty())
        return moneyValue(text);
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
            const QString cst = directChildText(child, "CST");
            if (!cst.isEmpty())
                return cst;
            const QString csosn = directChildText(child, "CSOSN");
            if (!csosn.isEmpty())
                return csosn;
        }
    }
    return firstDescendantText(imposto, "CST");
}

ReportDirection documentDirection(const FiscalDocumentRow& row) {
    if (row.sourceType == QLatin1String("purchase_xml_entry") || row.typeKey == QLatin1String("entry") ||
        row.type.toLower().contains(QLatin1String("entrada")))
        return ReportDirection::credit();
    return ReportDirection::debit();
}

IcmsEffect icmsEffectFor(const QString& cfopText, const QString& cstText, const ReportDirection& direction,
                         double icmsAmount) {
    const QString cfop = digitsOf(cfopText);
    const QString cst = digitsOf(cstText);
    if (!(icmsAmount > 0))
        return noEffect(QStringLiteral("Sem ICMS destacado"));
    if (direction.isCredit()) {
        if (isOneOf(cst, retainedIcms))
            return noEffect(QStringLiteral("Sem credito direto - ICMS retido/ST"));
        if (isOneOf(cst, noOwnTax))
            return noEffect(QStringLiteral("Sem credito direto - CST sem destaque aproveitavel"));
        if (isOneOf(cfop, specialCfop) || isOneOf(cst, substitution) || isOneOf(cst, deferralAndOthers))
            return noEffect(QStringLiteral("Revisar credito - CFOP/CST especial"));
        if (!cfop.startsWith(QLatin1Char('1')) && !cfop.startsWith(QLatin1Char('2')) &&
            !cfop.startsWith(QLatin1Char('3')))
            return noEffect(QStringLiteral("Revisar credito - CFOP nao e entrada"));
        return {icmsAmount, 0, QStringLiteral("Credito ICMS indicativo")};
    }
    if (isOneOf(cst, retainedIcms))
        return noEffect(QStringLiteral("Sem debito direto - ICMS retido/ST"));
    if (isOneOf(cst, noOwnTax))
        return noEffect(QStringLiteral("Sem debito direto - CST sem tributacao propria"));
    if (isOneOf(cst, deferralAndOthers))
        return noEffect(QStringLiteral("Revisar debito - diferimento/outros"));
    if (!cfop.startsWith(QLatin1Char('5')) && !cfop.startsWith(QLatin1Char('6')) &&
        !cfop.startsWith(QLatin1Char('7')))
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

FiscalXmlMetrics metricsOf(const FiscalXml::FiscalXmlDocument& document, const FiscalDocumentRow& row) {
    const pugi::xml_node root = document.root();
    const ReportDirection direction = documentDirection(row);

    // One walk finds the items, the totals, the reform groups and the reform amounts' sums.
    std::vector<pugi::xml_node> items;
    pugi::xml_node totals;
    ReformGroups reform;
    static constexpr std::size_t kSumIbs = 0, kSumCbs = 1, kSumIs = 2;
    static const LoweredNames reformNames{"vIBS", "vCBS", "vIS"};
    std::array<double, 3> reformSums{};
    forEachDescendantElement(root, [&](const pugi::xml_node& element) {
        const char* name = element.name();
        if (name[0] == 'd' && std::strcmp(name, "det") == 0)
            items.push_back(element);
        else if (!totals && name[0] == 'I' && std::strcmp(name, "ICMSTot") == 0)
            totals = element;
        reform.see(element);
        const int index = reformNames.indexOf(element);
        if (index >= 0)
            reformSums[static_cast<std::size_t>(index)] += moneyValue(directText(element));
    });

    // The item's taxes, in this order.
    static constexpr std::size_t kIcms = 0, kDeson = 1, kPis = 2, kCofins = 3, kIbs = 4, kCbs = 5, kIs = 6;
    // Built once: the names are read, never changed, by every thread.
    static const LoweredNames taxNames{"vICMS", "vICMSDeson", "vPIS", "vCOFINS", "vIBS", "vCBS", "vIS"};

    FiscalXmlMetrics metrics;
    metrics.itemGroups.reserve(items.size());
    metrics.productGroups.reserve(items.size());
    double itemProductsSum = 0;
    for (const pugi::xml_node& det : items) {
        const pugi::xml_node prod = directChild(det, "prod");
        const pugi::xml_node imposto = directChild(det, "imposto");
        const QString cfop = dashWhenEmpty(directChildText(prod, "CFOP"));
        const QString cst = dashWhenEmpty(icmsCst(imposto));
        const double productsValue = moneyValue(directChildText(prod, "vProd"));
        std::array<double, 7> taxes{};
        sumByName(imposto, taxNames, taxes.data());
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
        product.code = dashWhenEmpty(directChildText(prod, "cProd"));
        product.description = dashWhenEmpty(directChildText(prod, "xProd"));
        product.ncm = dashWhenEmpty(directChildText(prod, "NCM"));
        product.cfop = cfop;
        product.cst = cst;
        product.itemCount = 1;
        product.quantity = moneyValue(directChildText(prod, "qCom"));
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

    metrics.productsTotal = moneyValue(directChildText(totals, "vProd"));
    if (!(metrics.productsTotal > 0))
        metrics.productsTotal = itemProductsSum > 0 ? itemProductsSum : row.totalProducts;
    metrics.invoiceTotal = moneyValue(directChildText(totals, "vNF"));
    if (!(metrics.invoiceTotal > 0))
        metrics.invoiceTotal = row.total;
    metrics.ibsTotal = reformTotalOf(reform, "vIBS", [&] { return reformSums[kSumIbs]; });
    metrics.cbsTotal = reformTotalOf(reform, "vCBS", [&] { return reformSums[kSumCbs]; });
    metrics.isTotal = reformTotalOf(reform, "vIS", [&] { return reformSums[kSumIs]; });
    metrics.icmsTotal = moneyValue(directChildText(totals, "vICMS"));
    metrics.icmsDesonTotal = moneyValue(directChildText(totals, "vICMSDeson"));
    metrics.pisTotal = moneyValue(directChildText(totals, "vPIS"));
    metrics.cofinsTotal = moneyValue(directChildText(totals, "vCOFINS"));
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
