/*
 * Builds the legacy page's fiscal report from note rows and their XML. Each row that counts has
 * its XML read into metrics or an issue; large reports read in parallel. fromReadings feeds the
 * metrics to the shared fiscal report builder and copies its totals and groups back. Numbering
 * groups come separately from every numbered row: covered numbers, gaps and counts by status.
 * Helpers classify statuses by lower-cased substrings, label environments and CFOP sides, and name
 * the report's company.
 */
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_data.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "fiscal_report/fiscal_report_text.h"
#include "fiscal_xml/xml_reading.h"
#include "models/calendar_dates.h"
#include "platform/clean_app_error.h"
#include "platform/text_rules.h"

namespace LegacyReport {

namespace {

// Upper bound on how many numbers one row may cover, so a wild range end cannot swell the counts.
constexpr qint64 kCoveredCap = 1000000;

// The status is lower-cased and searched for each part as a substring, so the parts must be lower
// case; "Cancelada" matches "cancel".
bool statusContains(const LegacyNoteRow& row, std::initializer_list<const char*> parts) {
    const QString status = row.status.toLower();
    return std::any_of(parts.begin(), parts.end(),
                       [&](const char* part) { return status.contains(QLatin1String(part)); });
}

}  // namespace

// Excluded statuses win over the model: a cancelled NF-e does not count. The model must be exactly
// "NF-e" or "NFC-e", case included.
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
// The three classifiers are independent, so one status can match several of them, for example one
// containing both "autor" and "cancel".
bool legacyIsAuthorized(const LegacyNoteRow& row) {
    return statusContains(row, {"fech", "autor", "emit"});
}

qint64 legacyCoveredCount(const LegacyNoteRow& row) {
    // A range end below the number counts as the number alone: number 10 with range end 0 gives 10
    // - 10 + 1 = 1, and range end 14 gives 5.
    const qint64 count = std::max(row.rangeEnd, row.number) - row.number + 1;
    return std::clamp<qint64>(count, 1, kCoveredCap);
}

qint64 legacyCoveredCountInRangeItem(const LegacyNoteRow& row, qint64 first, qint64 last) {
    // A bound below 1 means no range to clip to, so the whole row is counted.
    if (first < 1 || last < 1)
        return legacyCoveredCount(row);
    // Intersects the row's numbers with first..last: row 10..14 with bounds 12..20 gives 12..14,
    // so 3.
    const qint64 start = std::max(row.number, first);
    const qint64 end = std::min(std::max(row.rangeEnd, row.number), last);
    // Unlike the unclipped count, a row entirely outside the bounds counts 0 here.
    if (end < start)
        return 0;
    return std::min(end - start + 1, kCoveredCap);
}

QString legacyEnvironmentLabel(const QString& text) {
    const QString value = text.trimmed().toLower();
    // "2", or any text containing "homolog" after trimming and lower-casing, is homologation;
    // everything else, empty text included, is production.
    if (value == QLatin1String("2") || value == QLatin1String("homologacao") ||
        value == QLatin1String("homologation") || value.contains(QLatin1String("homolog")))
        return QStringLiteral("Homologacao");
    return QStringLiteral("Producao");
}

QString legacyDirectionShortForCfop(const QString& cfop) {
    // The digits the ICMS rule reads too, so an item's side and its effect agree.
    const std::string digits = FiscalReport::codeDigits(cfop);
    // A first digit of 1, 2 or 3 is an entry (credit): "1102" gives "Cred.". Any other digit, or
    // no digits at all, gives "Deb.".
    const bool entry = !digits.empty() && digits.front() >= '1' && digits.front() <= '3';
    return entry ? QStringLiteral("Cred.") : QStringLiteral("Deb.");
}

// The shared parser's rules for legacy notes: item side from the CFOP, CST read before CSOSN,
// totals found by local name, fallbacks taken from the row's total, and an item count of 0 when
// there are no items.
FiscalReport::FigureRules legacyFigureRules(const LegacyNoteRow& row) {
    FiscalReport::FigureRules rules;
    rules.itemSide = legacyDirectionShortForCfop;
    rules.cst = FiscalReport::CstRule::cstBeforeCsosn;
    rules.totalsByLocalName = true;
    rules.productsFallback = row.total;
    rules.invoiceFallback = row.total;
    rules.itemCountWithoutItems = 0;
    return rules;
}

Result<FiscalXmlMetrics> parseLegacyXmlMetrics(const QString& xml, const LegacyNoteRow& row) {
    return FiscalReport::parseXmlMetrics(xml, legacyFigureRules(row));
}

// Same rules as the text overload, reading UTF-8 bytes without first building a QString.
Result<FiscalXmlMetrics> parseLegacyXmlMetricsUtf8(const QByteArray& utf8, const LegacyNoteRow& row) {
    return FiscalReport::parseXmlMetricsOfBytes(utf8, legacyFigureRules(row));
}

LegacyFiscalReportNote LegacyFiscalReportNote::fromMetrics(LegacyNoteRow row, FiscalXmlMetrics metrics) {
    bool anyCredit = false;
    bool anyDebit = false;
    for (const ReportItemGroup& group : metrics.itemGroups) {
        anyCredit = anyCredit || group.direction.startsWith(QLatin1String("Cred"));
        anyDebit = anyDebit || group.direction.startsWith(QLatin1String("Deb"));
    }
    // A note is credit only when some group is credit and none is debit: groups "Cred." and "Deb."
    // together, or no groups at all, give debit.
    const bool credit = anyCredit && !anyDebit;
    LegacyFiscalReportNote note;
    note.directionLabel = credit ? QStringLiteral("Credito/entradas") : QStringLiteral("Debito/saidas");
    note.directionShort = credit ? QStringLiteral("Cred.") : QStringLiteral("Deb.");
    note.environmentLabel = legacyEnvironmentLabel(row.environment);
    FiscalReport::FiscalReportNote& figures = note.figures;
    figures.direction =
        credit ? FiscalReport::ReportDirection::credit() : FiscalReport::ReportDirection::debit();
    figures.environmentLabel = note.environmentLabel;
    // The group totals' keys: the status stands where the fiscal report has the type.
    figures.row.model = row.model;
    figures.row.series = row.series;
    // The status fills the type slot, so the builder's group totals split by model, series and
    // status.
    figures.row.type = row.status;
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
    // The row is moved only here, after every field read from it above.
    note.row = std::move(row);
    return note;
}

// Groups rows by model, environment label and series. keys keeps the order in which each group was
// first seen; the hash only collects each group's rows.
std::vector<LegacyNumberingGroup> LegacyNumberingGroup::fromDocuments(const QList<LegacyNoteRow>& rows) {
    QStringList keys;
    QHash<QString, QList<LegacyNoteRow>> byKey;
    for (const LegacyNoteRow& row : rows) {
        // Rows without a positive number belong to no numbering group.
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
        // Stable sort, so rows sharing a number keep their input order.
        QList<LegacyNoteRow> group = byKey.value(key);
        std::stable_sort(group.begin(), group.end(),
                         [](const LegacyNoteRow& a, const LegacyNoteRow& b) { return a.number < b.number; });
        // Invalidated rows shape the range only when the whole group is invalidated, so a group
        // always yields a range. Rows 1 and 6 around invalidated 2..5 give 1..6, and a trailing
        // invalidated 8..9 is left outside it.
        const bool allInvalidated = std::all_of(group.begin(), group.end(), legacyIsInvalidated);
        LegacyNumberingGroup result;
        bool haveRange = false;
        for (const LegacyNoteRow& row : group) {
            if (!allInvalidated && legacyIsInvalidated(row))
                continue;
            const qint64 end = std::max(row.number, row.rangeEnd);
            // Every row's range end is taken, so a wide earlier range can set lastNumber past
            // later rows.
            result.firstNumber = haveRange ? std::min(result.firstNumber, row.number) : row.number;
            result.lastNumber = haveRange ? std::max(result.lastNumber, end) : end;
            haveRange = true;
        }
        // Distinct covered numbers: merge the clipped intervals (the rows are sorted by start
        // after clipping, since the clip only raises starts below firstNumber to it).
        std::vector<std::pair<qint64, qint64>> intervals;
        // Every row's range, invalidated ones included, is clipped to firstNumber..lastNumber; a
        // row wholly outside gives no interval.
        for (const LegacyNoteRow& row : group) {
            const qint64 start = std::max(row.number, result.firstNumber);
            const qint64 end = std::min(std::max(row.number, row.rangeEnd), result.lastNumber);
            if (end >= start)
                intervals.emplace_back(start, end);
        }
        std::sort(intervals.begin(), intervals.end());
        qint64 covered = 0;
        // runEnd below runStart means no run is open yet.
        qint64 runStart = 0, runEnd = -1;
        for (const auto& [start, end] : intervals) {
            // Touching intervals merge too: (1,1), (2,5) and (6,6) form one run of 6 numbers.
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
        // Numbers in the range that no row covers: range 1..10 covered by 1..3 and 7..10 gives 10
        // - 7 = 3.
        result.gapTotal = std::max<qint64>(0, result.lastNumber - result.firstNumber + 1 - covered);

        for (const LegacyNoteRow& row : group) {
            // firstNumber is at least 1 here, since every grouped row has a positive number, so
            // each count is clipped to the group's range and may be 0.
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
            // A row may add to several of invalidated, cancelled and authorized; "other" takes
            // only rows matching none of them.
            if (!invalidated && !cancelled && !authorized)
                result.otherTotal += count;
        }

        // The group's labels are read back from its key; an empty series shows as "-".
        const QStringList parts = key.split(u'|');
        result.model = parts.value(0);
        if (parts.isEmpty())
            result.model = QStringLiteral("-");
        result.environment = parts.size() > 1 ? parts[1] : QStringLiteral("-");
        result.series = parts.size() > 2 && !parts[2].isEmpty() ? parts[2] : QStringLiteral("-");
        groups.push_back(std::move(result));
    }
    // Stable sort, case-sensitive by model, then series, then first number; full ties, such as the
    // same series in both environments, keep the order in which they were first seen.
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

// Status only when present, protocol always (or "ausente"), key only when missing, then the text:
// status "Autorizada" with no protocol and text X gives "Status: Autorizada | Protocolo: ausente |
// X".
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
    // Without a workspace company the report company is the legacy company, its key as the
    // document: that keeps each legacy company's issues apart.
    issue.companyDocument = company.document;
    issue.source = QStringLiteral("sistema_antigo");
    issue.documentUid = row.id;
    issue.documentLabel = row.seriesNumber();
    issue.model = row.model;
    issue.issueDate = row.issueDate;
    issue.accessKey = row.accessKey;
    issue.errorMessage = legacyXmlIssueMessage(row, text);
    // The snippet comes from snippetSource, which is empty for a missing XML.
    issue.rawSnippet = xmlSnippet(snippetSource);
    issue.normalizedAttempt = normalizedAttempt;
    return issue;
}

namespace {

// One counted document after its XML was read: its figures, or the issue that replaces them.
struct DocumentReading {
    // Points into the rows list the caller passed, so a reading is valid only while that list
    // lives.
    const LegacyNoteRow* row = nullptr;
    FiscalXmlMetrics metrics;
    std::optional<XmlAnalysisIssue> issue;
};

// Reads the XML of every counted row, in row order. `read` fills one reading and may run on
// several threads at once: the readings are independent and each touches only its own slot.
template <typename Read>
std::vector<DocumentReading> readDocuments(const QList<LegacyNoteRow>& rows, Read read) {
    std::vector<DocumentReading> readings;
    // Only rows that count in the fiscal totals are read; the others produce neither a note nor an
    // issue.
    for (const LegacyNoteRow& row : rows) {
        if (legacyDocumentCountsInFiscalTotals(row))
            readings.push_back(DocumentReading{&row, {}, std::nullopt});
    }
    // Small reports are not worth the threads.
    if (readings.size() < 64) {
        for (DocumentReading& reading : readings)
            read(reading);
    } else {
        // Blocks until every reading is filled; each call writes only its own element, so the
        // vector needs no lock.
        QtConcurrent::blockingMap(readings, read);
    }
    return readings;
}

// No XML, so no snippet and no normalization attempt are recorded.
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
    // Captures by reference, which holds because readDocuments returns only after every call has
    // finished.
    auto read = [&company, &xmlById](DocumentReading& reading) {
        const LegacyNoteRow& row = *reading.row;
        const auto xml = xmlById.constFind(row.id);
        // A row flagged without XML, with no entry in the map, or with blank text becomes a "not
        // loaded" issue.
        if (!row.hasXml || xml == xmlById.constEnd() || isBlankText(*xml)) {
            reading.issue = missingXmlIssue(company, row);
            return;
        }
        auto metrics = parseLegacyXmlMetrics(*xml, row);
        if (!metrics) {
            // A parse failure keeps the cleaned error message and this XML as the snippet source,
            // with the attempt flag set.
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
        // Blank by the same rule as the text: a no-break space is blank in either form.
        if (!row.hasXml || xml == xmlUtf8ById.constEnd() || isBlankUtf8(*xml)) {
            reading.issue = missingXmlIssue(company, row);
            return;
        }
        auto metrics = parseLegacyXmlMetricsUtf8(*xml, row);
        if (!metrics) {
            // The bytes are decoded to text only here, to build the snippet.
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

    // Added up by the fiscal report's builder: the notes carry their side, environment and
    // status, and each item group its own side.
    FiscalReport::FiscalReportBuilder builder;
    builder.reserve(readings.size());
    for (DocumentReading& reading : readings) {
        // Issues are kept in row order and take no part in the totals.
        if (reading.issue) {
            data.issues.append(std::move(*reading.issue));
            continue;
        }
        LegacyFiscalReportNote note =
            LegacyFiscalReportNote::fromMetrics(*reading.row, std::move(reading.metrics));
        builder.add(std::move(note.figures));
        data.notes.push_back(std::move(note));
    }
    FiscalReport::FiscalReportData added = builder.finish(filtersLabel, {}, warnings, generatedAt);
    // The builder's i-th note replaces the i-th note's figures, so the two lists line up by
    // position.
    for (std::size_t i = 0; i < data.notes.size(); ++i)
        data.notes[i].figures = std::move(added.notes[i]);
    data.totals = std::move(added.totals);
    data.directionTotals = std::move(added.directionTotals);
    data.groupTotals = std::move(added.groupTotals);
    data.itemGroups = std::move(added.itemGroups);
    data.productGroups = std::move(added.productGroups);
    // Numbering uses every numbered row, including those left out of the totals, such as
    // cancelled, invalidated and other models.
    data.numberingGroups = LegacyNumberingGroup::fromDocuments(rows);
    data.generatedAt = std::move(generatedAt);
    return data;
}

}  // namespace

// A full copy with only the PDF path changed; this object stays as it was.
LegacyFiscalReportData LegacyFiscalReportData::copyWith(const QString& path) const {
    LegacyFiscalReportData copy = *this;
    copy.pdfPath = path;
    return copy;
}

// Day/month/year and 24-hour hours:minutes.
QString LegacyFiscalReportData::generatedAtLabel() const {
    return generatedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString legacyReportFiltersLabel(const QString& key, PeriodChoice period, const QDate& from,
                                 const QDate& to) {
    // PeriodChoice::All ignores the dates; any other choice shows from and to through displayDate.
    const QString days = period == PeriodChoice::All
                             ? QStringLiteral("Todo periodo")
                             : QStringLiteral("%1 a %2").arg(displayDate(from), displayDate(to));
    return QStringLiteral("Empresa do sistema antigo: %1 | Periodo: %2 | Tipo: NF-e e NFC-e").arg(key, days);
}

QString legacyCompanyDisplayName(const QList<LegacyCompany>& companies, const QString& key) {
    // An empty key names no company, even one whose document came back empty.
    for (const LegacyCompany& company : key.isEmpty() ? QList<LegacyCompany>{} : companies) {
        // Matches the id or the document exactly; a listed company with an empty name shows its
        // key.
        if (company.id == key || company.document == key)
            return company.name.isEmpty() ? key : company.name;
    }
    // An unlisted key shows as itself; only an empty key gets the fixed label.
    return key.isEmpty() ? QStringLiteral("Sistema antigo Tolvar") : key;
}

PradelsoCompany legacyReportCompany(const PradelsoCompany* workspaceCompany,
                                    const QList<LegacyCompany>& companies, const QString& key) {
    // A workspace company with an id of 1 or more is always used as is.
    if (workspaceCompany && workspaceCompany->id >= 1)
        return *workspaceCompany;
    // Otherwise a company is built with id 0, named through legacyCompanyDisplayName. Key "123"
    // listed as "Loja" gives id 0, name "Loja" and document "123".
    PradelsoCompany company;
    company.id = 0;
    company.name = legacyCompanyDisplayName(companies, key);
    company.document = key;
    company.accessLevel = QStringLiteral("pradelso");
    company.hasCertificate = false;
    return company;
}

}  // namespace LegacyReport
