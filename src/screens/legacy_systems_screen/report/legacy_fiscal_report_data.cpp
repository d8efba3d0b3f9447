#include "screens/legacy_systems_screen/report/legacy_fiscal_report_data.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "fiscal_report/fiscal_report_text.h"
#include "fiscal_xml/xml_reading.h"
#include "platform/clean_app_error.h"
#include "screens/legacy_systems_screen/legacy_systems_state.h"

namespace LegacyReport {

namespace {

constexpr qint64 kCoveredCap = 1000000;

QString dashWhenEmpty(const QString& text) {
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text;
}

bool statusContains(const LegacyNoteRow& row, std::initializer_list<const char*> parts) {
    const QString status = row.status.toLower();
    return std::any_of(parts.begin(), parts.end(),
                       [&](const char* part) { return status.contains(QLatin1String(part)); });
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

bool hasLocalName(const pugi::xml_node& element, const char* name) {
    const char* qualified = element.name();
    const char* colon = std::strrchr(qualified, ':');
    return std::strcmp(colon ? colon + 1 : qualified, name) == 0;
}

bool equalAsciiIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b))
            return false;
    }
    return *a == *b;
}

const char* localPart(const char* qualified) {
    const char* colon = std::strrchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

// Which of `names` the local name is, compared as legacySumDescendantValues compares (lower
// case on both sides); -1 for none. ASCII names, the usual case, are compared in place.
template <std::size_t N>
int nameIndexIgnoringCase(const char* local, const std::array<const char*, N>& names) {
    bool ascii = true;
    for (const char* c = local; *c && ascii; ++c)
        ascii = static_cast<unsigned char>(*c) < 0x80;
    if (!ascii) {
        const QString lowered = QString::fromUtf8(local).toLower();
        for (std::size_t k = 0; k < N; ++k) {
            if (lowered == QString::fromLatin1(names[k]).toLower())
                return static_cast<int>(k);
        }
        return -1;
    }
    for (std::size_t k = 0; k < N; ++k) {
        if (equalAsciiIgnoringCase(local, names[k]))
            return static_cast<int>(k);
    }
    return -1;
}

// Every element below `node` (not `node` itself), depth first, without recursion.
template <typename F>
void visitDescendants(const pugi::xml_node& node, F&& visit) {
    pugi::xml_node current = node.first_child();
    while (current) {
        if (current.type() == pugi::node_element) {
            visit(current);
            if (pugi::xml_node child = current.first_child()) {
                current = child;
                continue;
            }
        }
        while (current && !current.next_sibling() && current != node)
            current = current.parent();
        if (!current || current == node)
            break;
        current = current.next_sibling();
    }
}

// What the figures of a document need from its whole tree, gathered in one walk: the items,
// the first totals groups and the reform amounts summed over the document.
struct DocumentScan {
    static constexpr std::array<const char*, 3> kReformNames{"vIBS", "vCBS", "vIS"};
    std::vector<pugi::xml_node> items;
    pugi::xml_node icmsTotals;
    std::array<pugi::xml_node, 3> reformGroups;  // IBSCBSTot, gIBSCBSTot, ISTot
    std::array<double, 3> reformSums{};

    explicit DocumentScan(const pugi::xml_node& root) {
        static constexpr std::array<const char*, 3> groupNames{"IBSCBSTot", "gIBSCBSTot", "ISTot"};
        visitDescendants(root, [this](const pugi::xml_node& element) {
            const char* name = element.name();
            if (std::strcmp(name, "det") == 0)
                items.push_back(element);
            const char* local = localPart(name);
            if (!icmsTotals && std::strcmp(local, "ICMSTot") == 0)
                icmsTotals = element;
            for (std::size_t k = 0; k < groupNames.size(); ++k) {
                if (!reformGroups[k] && std::strcmp(local, groupNames[k]) == 0)
                    reformGroups[k] = element;
            }
            if (const int index = nameIndexIgnoringCase(local, kReformNames); index >= 0)
                reformSums[static_cast<std::size_t>(index)] +=
                    FiscalReport::moneyValue(legacyDirectText(element));
        });
    }

    // As legacyReformTotal: the first group's own value, else the sum over the document.
    double reformTotal(std::size_t index) const {
        for (const pugi::xml_node& group : reformGroups) {
            if (!group)
                continue;
            const QString text = legacyDirectChildText(group, kReformNames[index]);
            if (!text.isEmpty())
                return FiscalReport::moneyValue(text);
            break;
        }
        return reformSums[index];
    }
};

// The item's taxes summed as legacySumDescendantValues sums them, in one walk.
struct ItemTaxes {
    static constexpr std::array<const char*, 7> kNames{"vICMS", "vICMSDeson", "vPIS", "vCOFINS",
                                                       "vIBS",  "vCBS",       "vIS"};
    std::array<double, 7> sums{};

    explicit ItemTaxes(const pugi::xml_node& imposto) {
        if (!imposto)
            return;
        visitDescendants(imposto, [this](const pugi::xml_node& element) {
            if (const int index = nameIndexIgnoringCase(localPart(element.name()), kNames); index >= 0)
                sums[static_cast<std::size_t>(index)] += FiscalReport::moneyValue(legacyDirectText(element));
        });
    }
};

}  // namespace

bool legacyDocumentCountsInFiscalTotals(const LegacyNoteRow& row) {
    if (statusContains(row, {"cancel", "inutil", "erro", "aberta"}))
        return false;
    return row.model == QLatin1String("NF-e") || row.model == QLatin1String("NFC-e");
}

bool legacyIsInvalidated(const LegacyNoteRow& row) {
    return statusContains(row, {"inutil"});
}
bool legacyIsCancelled(const LegacyNoteRow& row) {
    return statusContains(row, {"cancel"});
}
bool legacyIsAuthorized(const LegacyNoteRow& row) {
    return statusContains(row, {"fech", "autor", "emit"});
}

qint64 legacyCoveredCount(const LegacyNoteRow& row) {
    const qint64 count = std::max(row.rangeEnd, row.number) - row.number + 1;
    return std::clamp<qint64>(count, 1, kCoveredCap);
}

qint64 legacyCoveredCountInRangeItem(const LegacyNoteRow& row, qint64 first, qint64 last) {
    if (first < 1 || last < 1)
        return legacyCoveredCount(row);
    const qint64 start = std::max(row.number, first);
    const qint64 end = std::min(std::max(row.rangeEnd, row.number), last);
    if (end < start)
        return 0;
    return std::min(end - start + 1, kCoveredCap);
}

qint64 legacyCountCoveredInRange(const QList<LegacyNoteRow>& rows, qint64 first, qint64 last) {
    qint64 sum = 0;
    for (const LegacyNoteRow& row : rows)
        sum += legacyCoveredCountInRangeItem(row, first, last);
    return sum;
}

QString legacyEnvironmentLabel(const QString& text) {
    const QString value = text.trimmed().toLower();
    if (value == QLatin1String("2") || value == QLatin1String("homologacao") ||
        value == QLatin1String("homologation") || value.contains(QLatin1String("homolog")))
        return QStringLiteral("Homologacao");
    return QStringLiteral("Producao");
}

QString legacyDirectionShortForCfop(const QString& cfop) {
    for (const QChar c : cfop) {
        if (!c.isDigit())
            continue;
        return (c == u'1' || c == u'2' || c == u'3') ? QStringLiteral("Cred.") : QStringLiteral("Deb.");
    }
    return QStringLiteral("Deb.");
}

Result<FiscalXml::FiscalXmlDocument> parseLegacyFiscalXmlDocument(const QString& xml) {
    return FiscalReport::parseFiscalXmlDocument(xml);
}

pugi::xml_node firstXml(const pugi::xml_node& node, const char* name) {
    pugi::xml_node found;
    // Depth first, stopping at the first match.
    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling())
        stack.push_back(child);
    while (!stack.empty()) {
        const pugi::xml_node current = stack.back();
        stack.pop_back();
        if (current.type() != pugi::node_element)
            continue;
        if (hasLocalName(current, name))
            return current;
        for (pugi::xml_node child = current.last_child(); child; child = child.previous_sibling())
            stack.push_back(child);
    }
    return found;
}

pugi::xml_node legacyDirectChild(const pugi::xml_node& element, const char* name) {
    return FiscalXml::xmlDirectChild(element, name);
}

QString legacyDirectChildText(const pugi::xml_node& element, const char* name) {
    return FiscalXml::xmlDirectChildText(element, name);
}

QString legacyDirectText(const pugi::xml_node& element) {
    return FiscalXml::xmlDirectText(element);
}

double legacySumDescendantValues(const pugi::xml_node& node, const char* name) {
    return FiscalReport::sumDescendantValues(node, {name});
}

QString legacyIcmsCst(const pugi::xml_node& imposto) {
    const pugi::xml_node icms = legacyDirectChild(imposto, "ICMS");
    if (!icms)
        return {};
    QString csosn;
    for (pugi::xml_node group = icms.first_child(); group; group = group.next_sibling()) {
        if (group.type() != pugi::node_element)
            continue;
        const QString cst = legacyDirectChildText(group, "CST");
        if (!cst.isEmpty())
            return cst;
        if (csosn.isEmpty())
            csosn = legacyDirectChildText(group, "CSOSN");
    }
    return csosn;
}

double legacyReformTotal(const pugi::xml_node& root, const char* name) {
    pugi::xml_node group;
    for (const char* groupName : {"IBSCBSTot", "gIBSCBSTot", "ISTot"}) {
        group = firstXml(root, groupName);
        if (group)
            break;
    }
    if (group) {
        const QString text = legacyDirectChildText(group, name);
        if (!text.isEmpty())
            return FiscalReport::moneyValue(text);
    }
    return legacySumDescendantValues(root, name);
}

IcmsEffect legacyIcmsEffectFor(const QString& cfop, const QString& cst, const QString& directionShort,
                               double icmsAmount) {
    const FiscalReport::ReportDirection direction = directionShort.startsWith(QLatin1String("Cred"))
                                                        ? FiscalReport::ReportDirection::credit()
                                                        : FiscalReport::ReportDirection::debit();
    return FiscalReport::icmsEffectFor(cfop, cst, direction, icmsAmount);
}

Result<FiscalXmlMetrics> parseLegacyXmlMetrics(const QString& xml, const LegacyNoteRow& row) {
    const auto document = parseLegacyFiscalXmlDocument(xml);
    if (!document)
        return fail(document.error());
    return legacyXmlMetrics(*document, row);
}

Result<FiscalXmlMetrics> parseLegacyXmlMetricsUtf8(const QByteArray& utf8, const LegacyNoteRow& row) {
    auto document =
        FiscalXml::FiscalXmlDocument::parseUtf8(utf8, FiscalXml::FiscalXmlDocument::readingOptions);
    if (!document) {
        // The repair works on text; only a failed parse pays for the conversion.
        document =
            FiscalXml::FiscalXmlDocument::parse(FiscalReport::normalizeFiscalXml(QString::fromUtf8(utf8)));
        if (!document)
            return fail(document.error());
    }
    return legacyXmlMetrics(*document, row);
}

FiscalXmlMetrics legacyXmlMetrics(const FiscalXml::FiscalXmlDocument& document, const LegacyNoteRow& row) {
    const pugi::xml_node root = document.root();
    const DocumentScan scan(root);
    const pugi::xml_node totals = scan.icmsTotals;
    const std::vector<pugi::xml_node>& items = scan.items;

    FiscalXmlMetrics metrics;
    double itemProductsSum = 0;
    for (const pugi::xml_node& det : items) {
        const pugi::xml_node prod = legacyDirectChild(det, "prod");
        const pugi::xml_node imposto = legacyDirectChild(det, "imposto");
        const QString cfop = dashWhenEmpty(legacyDirectChildText(prod, "CFOP"));
        const QString cst = dashWhenEmpty(legacyIcmsCst(imposto));
        const QString direction = legacyDirectionShortForCfop(cfop);
        const double productsValue = FiscalReport::moneyValue(legacyDirectChildText(prod, "vProd"));

        ReportItemGroup group;
        group.direction = direction;
        group.cfop = cfop;
        group.cst = cst;
        group.itemCount = 1;
        group.productsTotal = productsValue;
        const ItemTaxes taxes(imposto);
        group.icmsTotal = taxes.sums[0];
        group.icmsDesonTotal = taxes.sums[1];
        group.pisTotal = taxes.sums[2];
        group.cofinsTotal = taxes.sums[3];
        group.ibsTotal = taxes.sums[4];
        group.cbsTotal = taxes.sums[5];
        group.isTotal = taxes.sums[6];
        const IcmsEffect effect = legacyIcmsEffectFor(cfop, cst, direction, group.icmsTotal);
        group.icmsCredit = effect.credit;
        group.icmsDebit = effect.debit;
        group.ruleLabel = effect.ruleLabel;

        ReportProductGroup product;
        product.direction = direction;
        product.code = dashWhenEmpty(legacyDirectChildText(prod, "cProd"));
        product.description = dashWhenEmpty(legacyDirectChildText(prod, "xProd"));
        product.ncm = dashWhenEmpty(legacyDirectChildText(prod, "NCM"));
        product.cfop = cfop;
        product.cst = cst;
        product.itemCount = 1;
        product.quantity = FiscalReport::moneyValue(legacyDirectChildText(prod, "qCom"));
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

    metrics.productsTotal = FiscalReport::moneyValue(legacyDirectChildText(totals, "vProd"));
    if (!(metrics.productsTotal > 0))
        metrics.productsTotal = itemProductsSum > 0 ? itemProductsSum : row.total;
    metrics.invoiceTotal = FiscalReport::moneyValue(legacyDirectChildText(totals, "vNF"));
    if (!(metrics.invoiceTotal > 0))
        metrics.invoiceTotal = row.total;
    metrics.icmsTotal = FiscalReport::moneyValue(legacyDirectChildText(totals, "vICMS"));
    metrics.icmsDesonTotal = FiscalReport::moneyValue(legacyDirectChildText(totals, "vICMSDeson"));
    metrics.pisTotal = FiscalReport::moneyValue(legacyDirectChildText(totals, "vPIS"));
    metrics.cofinsTotal = FiscalReport::moneyValue(legacyDirectChildText(totals, "vCOFINS"));
    metrics.ibsTotal = scan.reformTotal(0);
    metrics.cbsTotal = scan.reformTotal(1);
    metrics.isTotal = scan.reformTotal(2);
    metrics.itemCount = static_cast<qint64>(items.size());
    return metrics;
}

LegacyFiscalReportNote LegacyFiscalReportNote::fromMetrics(LegacyNoteRow row, FiscalXmlMetrics metrics) {
    bool anyCredit = false;
    bool anyDebit = false;
    for (const ReportItemGroup& group : metrics.itemGroups) {
        anyCredit = anyCredit || group.direction.startsWith(QLatin1String("Cred"));
        anyDebit = anyDebit || group.direction.startsWith(QLatin1String("Deb"));
    }
    const bool credit = anyCredit && !anyDebit;
    LegacyFiscalReportNote note;
    note.directionLabel = credit ? QStringLiteral("Credito/entradas") : QStringLiteral("Debito/saidas");
    note.directionShort = credit ? QStringLiteral("Cred.") : QStringLiteral("Deb.");
    note.environmentLabel = legacyEnvironmentLabel(row.environment);
    FiscalReport::FiscalReportNote& figures = note.figures;
    figures.direction =
        credit ? FiscalReport::ReportDirection::credit() : FiscalReport::ReportDirection::debit();
    figures.environmentLabel = note.environmentLabel;
    figures.productsTotal = metrics.productsTotal;
    figures.invoiceTotal = metrics.invoiceTotal;
    figures.icmsTotal = metrics.icmsTotal;
    figures.icmsDesonTotal = metrics.icmsDesonTotal;
    figures.icmsCredit = metrics.icmsCredit;
    figures.icmsDebit = metrics.icmsDebit;
    figures.pisTotal = metrics.pisTotal;
    figures.cofinsTotal = metrics.cofinsTotal;
    figures.ibsTotal = metrics.ibsTotal;
    figures.cbsTotal = metrics.cbsTotal;
    figures.isTotal = metrics.isTotal;
    figures.itemCount = metrics.itemCount;
    figures.itemGroups = std::move(metrics.itemGroups);
    figures.productGroups = std::move(metrics.productGroups);
    note.row = std::move(row);
    return note;
}

std::vector<LegacyNumberingGroup> LegacyNumberingGroup::fromDocuments(const QList<LegacyNoteRow>& rows) {
    QStringList keys;
    QHash<QString, QList<LegacyNoteRow>> byKey;
    for (const LegacyNoteRow& row : rows) {
        if (row.number <= 0)
            continue;
        const QString key = row.model + u'|' + legacyEnvironmentLabel(row.environment) + u'|' + row.series;
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            keys.append(key);
            it = byKey.insert(key, {});
        }
        it->append(row);
    }

    std::vector<LegacyNumberingGroup> groups;
    for (const QString& key : keys) {
        QList<LegacyNoteRow> group = byKey.value(key);
        std::stable_sort(group.begin(), group.end(),
                         [](const LegacyNoteRow& a, const LegacyNoteRow& b) { return a.number < b.number; });
        const bool allInvalidated = std::all_of(group.begin(), group.end(), legacyIsInvalidated);
        LegacyNumberingGroup result;
        bool haveRange = false;
        for (const LegacyNoteRow& row : group) {
            if (!allInvalidated && legacyIsInvalidated(row))
                continue;
            const qint64 end = std::max(row.number, row.rangeEnd);
            result.firstNumber = haveRange ? std::min(result.firstNumber, row.number) : row.number;
            result.lastNumber = haveRange ? std::max(result.lastNumber, end) : end;
            haveRange = true;
        }
        // Distinct covered numbers: merge the clipped intervals (the rows are sorted by start
        // after clipping, since the clip only raises starts below firstNumber to it).
        std::vector<std::pair<qint64, qint64>> intervals;
        for (const LegacyNoteRow& row : group) {
            const qint64 start = std::max(row.number, result.firstNumber);
            const qint64 end = std::min(std::max(row.number, row.rangeEnd), result.lastNumber);
            if (end >= start)
                intervals.emplace_back(start, end);
        }
        std::sort(intervals.begin(), intervals.end());
        qint64 covered = 0;
        qint64 runStart = 0, runEnd = -1;
        for (const auto& [start, end] : intervals) {
            if (runEnd >= runStart && start <= runEnd + 1) {
                runEnd = std::max(runEnd, end);
                continue;
            }
            if (runEnd >= runStart)
                covered += runEnd - runStart + 1;
            runStart = start;
            runEnd = end;
        }
        if (runEnd >= runStart)
            covered += runEnd - runStart + 1;
        result.gapTotal = std::max<qint64>(0, result.lastNumber - result.firstNumber + 1 - covered);

        for (const LegacyNoteRow& row : group) {
            const qint64 count = legacyCoveredCountInRangeItem(row, result.firstNumber, result.lastNumber);
            const bool invalidated = legacyIsInvalidated(row);
            const bool cancelled = legacyIsCancelled(row);
            const bool authorized = legacyIsAuthorized(row);
            if (invalidated)
                result.invalidatedTotal += count;
            if (cancelled)
                result.cancelledTotal += count;
            if (authorized)
                result.authorizedTotal += count;
            if (!invalidated && !cancelled && !authorized)
                result.otherTotal += count;
        }

        const QStringList parts = key.split(u'|');
        result.model = parts.value(0);
        if (parts.isEmpty())
            result.model = QStringLiteral("-");
        result.environment = parts.size() > 1 ? parts[1] : QStringLiteral("-");
        result.series = parts.size() > 2 && !parts[2].isEmpty() ? parts[2] : QStringLiteral("-");
        groups.push_back(std::move(result));
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const LegacyNumberingGroup& a, const LegacyNumberingGroup& b) {
                         if (const int c = a.model.compare(b.model); c != 0)
                             return c < 0;
                         if (const int c = a.series.compare(b.series); c != 0)
                             return c < 0;
                         return a.firstNumber < b.firstNumber;
                     });
    return groups;
}

QString legacyXmlIssueMessage(const LegacyNoteRow& row, const QString& text) {
    QStringList parts;
    if (!row.status.trimmed().isEmpty())
        parts << QStringLiteral("Status: ") + row.status.trimmed();
    parts << (row.protocol.trimmed().isEmpty() ? QStringLiteral("Protocolo: ausente")
                                               : QStringLiteral("Protocolo: ") + row.protocol.trimmed());
    if (row.accessKey.trimmed().isEmpty())
        parts << QStringLiteral("Chave: ausente");
    parts << text;
    return parts.join(QStringLiteral(" | "));
}

XmlAnalysisIssue legacyXmlIssue(const PradelsoCompany& company, const LegacyNoteRow& row, const QString& text,
                                const QString& snippetSource, bool normalizedAttempt) {
    XmlAnalysisIssue issue;
    issue.companyId = company.id;
    issue.companyName = company.name;
    issue.source = QStringLiteral("sistema_antigo");
    issue.documentUid = row.id;
    issue.documentLabel = row.seriesNumber();
    issue.model = row.model;
    issue.issueDate = row.issueDate;
    issue.accessKey = row.accessKey;
    issue.errorMessage = legacyXmlIssueMessage(row, text);
    issue.rawSnippet = xmlSnippet(snippetSource);
    issue.normalizedAttempt = normalizedAttempt;
    return issue;
}

namespace {

// One counted document after its XML was read: its figures, or the issue that replaces them.
struct DocumentReading {
    const LegacyNoteRow* row = nullptr;
    FiscalXmlMetrics metrics;
    std::optional<XmlAnalysisIssue> issue;
};

// Reads the XML of every counted row, in row order. `read` fills one reading and may run on
// several threads at once: the readings are independent and each touches only its own slot.
template <typename Read>
std::vector<DocumentReading> readDocuments(const QList<LegacyNoteRow>& rows, Read read) {
    std::vector<DocumentReading> readings;
    for (const LegacyNoteRow& row : rows) {
        if (legacyDocumentCountsInFiscalTotals(row))
            readings.push_back(DocumentReading{&row, {}, std::nullopt});
    }
    // Small reports are not worth the threads.
    if (readings.size() < 64) {
        for (DocumentReading& reading : readings)
            read(reading);
    } else {
        QtConcurrent::blockingMap(readings, read);
    }
    return readings;
}

// The parts joined by "|", built in one allocation (a key per item of every document).
QString joinedKey(std::initializer_list<QStringView> parts) {
    qsizetype size = static_cast<qsizetype>(parts.size());
    for (const QStringView part : parts)
        size += part.size();
    QString key;
    key.reserve(size);
    bool first = true;
    for (const QStringView part : parts) {
        if (!first)
            key += u'|';
        key += part;
        first = false;
    }
    return key;
}

XmlAnalysisIssue missingXmlIssue(const PradelsoCompany& company, const LegacyNoteRow& row) {
    return legacyXmlIssue(company, row, QStringLiteral("XML nao foi carregado pelo servidor."), {}, false);
}

// Adds the readings up, in their order, into the report's totals and groups.
LegacyFiscalReportData fromReadings(const PradelsoCompany& company, const QList<LegacyNoteRow>& rows,
                                    const QString& filtersLabel, const QString& legacyCompanyId,
                                    const QStringList& warnings, std::vector<DocumentReading> readings,
                                    QDateTime generatedAt);

}  // namespace

LegacyFiscalReportData LegacyFiscalReportData::fromDocuments(
    const PradelsoCompany& company, const QList<LegacyNoteRow>& rows, const QString& filtersLabel,
    const QString& legacyCompanyId, const QStringList& warnings, const QHash<QString, QString>& xmlById,
    QDateTime generatedAt) {
    auto read = [&company, &xmlById](DocumentReading& reading) {
        const LegacyNoteRow& row = *reading.row;
        const auto xml = xmlById.constFind(row.id);
        if (!row.hasXml || xml == xmlById.constEnd() || xml->trimmed().isEmpty()) {
            reading.issue = missingXmlIssue(company, row);
            return;
        }
        auto metrics = parseLegacyXmlMetrics(*xml, row);
        if (!metrics) {
            reading.issue = legacyXmlIssue(company, row, cleanAppError(metrics.error()), *xml, true);
            return;
        }
        reading.metrics = std::move(*metrics);
    };
    return fromReadings(company, rows, filtersLabel, legacyCompanyId, warnings, readDocuments(rows, read),
                        std::move(generatedAt));
}

LegacyFiscalReportData LegacyFiscalReportData::fromDocuments(
    const PradelsoCompany& company, const QList<LegacyNoteRow>& rows, const QString& filtersLabel,
    const QString& legacyCompanyId, const QStringList& warnings,
    const QHash<QString, QByteArray>& xmlUtf8ById, QDateTime generatedAt) {
    auto read = [&company, &xmlUtf8ById](DocumentReading& reading) {
        const LegacyNoteRow& row = *reading.row;
        const auto xml = xmlUtf8ById.constFind(row.id);
        if (!row.hasXml || xml == xmlUtf8ById.constEnd() || xml->trimmed().isEmpty()) {
            reading.issue = missingXmlIssue(company, row);
            return;
        }
        auto metrics = parseLegacyXmlMetricsUtf8(*xml, row);
        if (!metrics) {
            reading.issue =
                legacyXmlIssue(company, row, cleanAppError(metrics.error()), QString::fromUtf8(*xml), true);
            return;
        }
        reading.metrics = std::move(*metrics);
    };
    return fromReadings(company, rows, filtersLabel, legacyCompanyId, warnings, readDocuments(rows, read),
                        std::move(generatedAt));
}

namespace {

LegacyFiscalReportData fromReadings(const PradelsoCompany& company, const QList<LegacyNoteRow>& rows,
                                    const QString& filtersLabel, const QString& legacyCompanyId,
                                    const QStringList& warnings, std::vector<DocumentReading> readings,
                                    QDateTime generatedAt) {
    LegacyFiscalReportData data;
    data.company = company;
    data.legacyCompanyId = legacyCompanyId;
    data.filtersLabel = filtersLabel;
    data.warnings = warnings;

    QHash<QString, size_t> directionAt, groupAt, itemAt, productAt;
    for (DocumentReading& reading : readings) {
        const LegacyNoteRow& row = *reading.row;
        if (reading.issue) {
            data.issues.append(std::move(*reading.issue));
            continue;
        }
        LegacyFiscalReportNote note = LegacyFiscalReportNote::fromMetrics(row, std::move(reading.metrics));
        const FiscalReport::FiscalReportNote& figures = note.figures;

        data.totals.addNote(figures);

        auto direction = directionAt.constFind(note.directionLabel);
        if (direction == directionAt.constEnd()) {
            direction = directionAt.insert(note.directionLabel, data.directionTotals.size());
            data.directionTotals.emplace_back(note.directionLabel);
        }
        data.directionTotals[*direction].addNote(figures);

        const QString groupKey =
            joinedKey({note.directionShort, note.environmentLabel, row.model, row.series, row.status});
        auto group = groupAt.constFind(groupKey);
        if (group == groupAt.constEnd()) {
            group = groupAt.insert(groupKey, data.groupTotals.size());
            data.groupTotals.emplace_back(note.directionShort, note.environmentLabel, row.model,
                                          dashWhenEmpty(row.series), dashWhenEmpty(row.status));
        }
        data.groupTotals[*group].addNote(figures);

        for (const ReportItemGroup& item : figures.itemGroups) {
            const QString key = joinedKey({item.direction, item.cfop, item.cst});
            auto at = itemAt.constFind(key);
            if (at == itemAt.constEnd()) {
                at = itemAt.insert(key, data.itemGroups.size());
                ReportItemGroup fresh;
                fresh.direction = item.direction;
                fresh.cfop = item.cfop;
                fresh.cst = item.cst;
                data.itemGroups.push_back(std::move(fresh));
            }
            data.itemGroups[*at].add(item);
        }
        for (const ReportProductGroup& product : figures.productGroups) {
            const QString key = joinedKey({product.direction, product.code, product.description, product.ncm,
                                           product.cfop, product.cst});
            auto at = productAt.constFind(key);
            if (at == productAt.constEnd()) {
                at = productAt.insert(key, data.productGroups.size());
                ReportProductGroup fresh;
                fresh.direction = product.direction;
                fresh.code = product.code;
                fresh.description = product.description;
                fresh.ncm = product.ncm;
                fresh.cfop = product.cfop;
                fresh.cst = product.cst;
                data.productGroups.push_back(std::move(fresh));
            }
            data.productGroups[*at].add(product);
        }
        data.notes.push_back(std::move(note));
    }

    std::stable_sort(data.directionTotals.begin(), data.directionTotals.end(),
                     [](const FiscalTotals& a, const FiscalTotals& b) { return a.label < b.label; });
    std::stable_sort(
        data.groupTotals.begin(), data.groupTotals.end(),
        [](const FiscalGroupTotal& a, const FiscalGroupTotal& b) { return a.sortKey() < b.sortKey(); });
    std::stable_sort(
        data.itemGroups.begin(), data.itemGroups.end(),
        [](const ReportItemGroup& a, const ReportItemGroup& b) { return a.sortKey() < b.sortKey(); });
    std::stable_sort(data.productGroups.begin(), data.productGroups.end(),
                     [](const ReportProductGroup& a, const ReportProductGroup& b) {
                         return a.productsTotal > b.productsTotal;
                     });
    data.numberingGroups = LegacyNumberingGroup::fromDocuments(rows);
    data.generatedAt = std::move(generatedAt);
    return data;
}

}  // namespace

LegacyFiscalReportData LegacyFiscalReportData::copyWith(const QString& path) const {
    LegacyFiscalReportData copy = *this;
    copy.pdfPath = path;
    return copy;
}

QString LegacyFiscalReportData::generatedAtLabel() const {
    return generatedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString legacyReportFiltersLabel(const QString& key, const QString& periodCode, const QDate& from,
                                 const QDate& to) {
    const QString period =
        periodCode == QLatin1String("all")
            ? QStringLiteral("Todo periodo")
            : FiscalReport::displayDate(from) + QStringLiteral(" a ") + FiscalReport::displayDate(to);
    return QStringLiteral("Empresa do sistema antigo: ") + key + QStringLiteral(" | Periodo: ") + period +
           QStringLiteral(" | Tipo: NF-e e NFC-e");
}

QString legacyCompanyDisplayName(const QList<LegacyCompany>& companies, const QString& key) {
    // An empty key names no company, even one whose document came back empty.
    for (const LegacyCompany& company : key.isEmpty() ? QList<LegacyCompany>{} : companies) {
        if (company.id == key || company.document == key)
            return company.name.isEmpty() ? key : company.name;
    }
    return key.isEmpty() ? QStringLiteral("Sistema antigo Tolvar") : key;
}

PradelsoCompany legacyReportCompany(const PradelsoCompany* workspaceCompany,
                                    const QList<LegacyCompany>& companies, const QString& key) {
    if (workspaceCompany && workspaceCompany->id >= 1)
        return *workspaceCompany;
    PradelsoCompany company;
    company.id = 0;
    company.name = legacyCompanyDisplayName(companies, key);
    company.document = key;
    company.accessLevel = QStringLiteral("pradelso");
    company.hasCertificate = false;
    return company;
}

}  // namespace LegacyReport
