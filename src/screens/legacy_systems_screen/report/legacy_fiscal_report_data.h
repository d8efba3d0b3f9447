#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <pugixml.hpp>
#include <vector>

#include "fiscal_report/fiscal_report_records.h"
#include "fiscal_report/fiscal_xml_metrics.h"
#include "fiscal_xml/fiscal_xml_document.h"
#include "models/account_records.h"
#include "models/period_rules.h"
#include "platform/app_error.h"
#include "screens/legacy_systems_screen/legacy_capability_context.h"
#include "screens/legacy_systems_screen/legacy_documents.h"
#include "screens/legacy_systems_screen/legacy_xml_reading.h"
#include "xml_analysis_issues/xml_analysis_issue.h"

// The analysis behind the legacy fiscal report: which legacy documents count, their XML
// figures, the totals and groups, the numbering of every model/environment/series and the
// XMLs that could not be read. The figures and the totals are the fiscal report's own walk and
// builder; what differs is given to them (legacyFigureRules): each item takes its side from
// its own CFOP, and the group totals carry the status where the fiscal report has the type.
namespace LegacyReport {

using FiscalReport::FiscalGroupTotal;
using FiscalReport::FiscalTotals;
using FiscalReport::FiscalXmlMetrics;
using FiscalReport::ReportItemGroup;
using FiscalReport::ReportProductGroup;

// One analysed legacy document. `figures` holds the amounts, item count and groups in the
// fiscal report's note (its row is unused), so the fiscal totals add it as they add theirs.
struct LegacyFiscalReportNote {
    LegacyNoteRow row;
    QString directionLabel;  // "Credito/entradas" or "Debito/saidas"
    QString directionShort;  // "Cred." or "Deb."
    QString environmentLabel;
    FiscalReport::FiscalReportNote figures;

    // Credit only when some item is a credit and none a debit; debit otherwise (no items
    // included).
    static LegacyFiscalReportNote fromMetrics(LegacyNoteRow row, FiscalXmlMetrics metrics);
};

// The numbering of one model, environment and series.
struct LegacyNumberingGroup {
    QString model;
    QString environment;
    QString series;  // "-" when empty
    qint64 firstNumber = 0;
    qint64 lastNumber = 0;
    qint64 gapTotal = 0;
    qint64 invalidatedTotal = 0;
    qint64 cancelledTotal = 0;
    qint64 authorizedTotal = 0;
    qint64 otherTotal = 0;

    // The groups of the rows numbered above 0, by model, series, then first number. Covered
    // numbers are counted by merging sorted intervals, so a row spanning a huge range costs
    // no more than any other.
    static std::vector<LegacyNumberingGroup> fromDocuments(const QList<LegacyNoteRow>& rows);
};

struct LegacyFiscalReportData {
    PradelsoCompany company;
    QString legacyCompanyId;
    QString filtersLabel;
    QDateTime generatedAt;
    QString pdfPath;
    QStringList warnings;
    QList<XmlAnalysisIssue> issues;
    std::vector<LegacyFiscalReportNote> notes;
    FiscalTotals totals{QStringLiteral("Total")};
    std::vector<FiscalTotals> directionTotals;      // by label
    std::vector<FiscalGroupTotal> groupTotals;      // by sort key; `type` holds the status
    std::vector<ReportItemGroup> itemGroups;        // by sort key
    std::vector<ReportProductGroup> productGroups;  // by products value, highest first
    std::vector<LegacyNumberingGroup> numberingGroups;

    // XML texts are looked up by row id. Never fails: an unreadable document becomes an issue.
    // Large reports parse their XMLs on the global thread pool (blocking), results in row order.
    static LegacyFiscalReportData fromDocuments(const PradelsoCompany& company,
                                                const QList<LegacyNoteRow>& rows, const QString& filtersLabel,
                                                const QString& legacyCompanyId, const QStringList& warnings,
                                                const QHash<QString, QString>& xmlById,
                                                QDateTime generatedAt = QDateTime::currentDateTime());
    // The same over XMLs kept as UTF-8 bytes (FiscalXml::xmlBytesAsUtf8), parsed in place.
    static LegacyFiscalReportData fromDocuments(const PradelsoCompany& company,
                                                const QList<LegacyNoteRow>& rows, const QString& filtersLabel,
                                                const QString& legacyCompanyId, const QStringList& warnings,
                                                const QHash<QString, QByteArray>& xmlUtf8ById,
                                                QDateTime generatedAt = QDateTime::currentDateTime());
    LegacyFiscalReportData copyWith(const QString& pdfPath) const;
    // "DD/MM/YYYY HH:MM" of generatedAt.
    QString generatedAtLabel() const;
};

// Not cancelled, invalidated, failed or open, and of model exactly "NF-e" or "NFC-e".
bool legacyDocumentCountsInFiscalTotals(const LegacyNoteRow& row);
bool legacyIsInvalidated(const LegacyNoteRow& row);
bool legacyIsCancelled(const LegacyNoteRow& row);
bool legacyIsAuthorized(const LegacyNoteRow& row);
// max(rangeEnd, number) - number + 1, within 1..1,000,000.
qint64 legacyCoveredCount(const LegacyNoteRow& row);
qint64 legacyCoveredCountInRangeItem(const LegacyNoteRow& row, qint64 first, qint64 last);

// "Homologacao" for "2", "homologacao", "homologation" or any text with "homolog"; else "Producao".
QString legacyEnvironmentLabel(const QString& text);
// "Cred." when the CFOP's ASCII digits (FiscalReport::codeDigits) start with 1, 2 or 3; "Deb."
// otherwise.
QString legacyDirectionShortForCfop(const QString& cfop);

using LegacyXml::firstXml;
using LegacyXml::legacyDirectChild;
using LegacyXml::legacyDirectChildText;
using LegacyXml::legacyDirectText;
using LegacyXml::legacySumDescendantValues;
using LegacyXml::parseLegacyFiscalXmlDocument;
// Where the legacy report reads a document otherwise than the fiscal report: each item's side
// from its CFOP (legacyDirectionShortForCfop), the CST only from the ICMS group (a CST before
// any CSOSN), ICMSTot and the reform totals whatever their prefix, the row's total as the
// fallback of both values and no item count from the row.
FiscalReport::FigureRules legacyFigureRules(const LegacyNoteRow& row);
// The figures of the document, read by the fiscal report's walk with legacyFigureRules.
Result<FiscalXmlMetrics> parseLegacyXmlMetrics(const QString& xml, const LegacyNoteRow& row);
// The same from UTF-8 bytes: parsed as they are, else the repaired text.
Result<FiscalXmlMetrics> parseLegacyXmlMetricsUtf8(const QByteArray& utf8, const LegacyNoteRow& row);

// "Status: ... | Protocolo: ... | Chave: ausente | text", leaving out a blank status and a
// present key.
QString legacyXmlIssueMessage(const LegacyNoteRow& row, const QString& text);
XmlAnalysisIssue legacyXmlIssue(const PradelsoCompany& company, const LegacyNoteRow& row, const QString& text,
                                const QString& snippetSource, bool normalizedAttempt);

// "Empresa do sistema antigo: <key> | Periodo: <period> | Tipo: NF-e e NFC-e"; the period is
// "Todo periodo" for the whole period, else "DD/MM/YYYY a DD/MM/YYYY".
QString legacyReportFiltersLabel(const QString& key, PeriodChoice period, const QDate& from, const QDate& to);
// The name of the legacy company whose id or document is the key; else the key, or
// "Sistema antigo Tolvar" for an empty key.
QString legacyCompanyDisplayName(const QList<LegacyCompany>& companies, const QString& key);
// The workspace company when there is one (id >= 1); else one made from the legacy company.
PradelsoCompany legacyReportCompany(const PradelsoCompany* workspaceCompany,
                                    const QList<LegacyCompany>& companies, const QString& key);

}  // namespace LegacyReport
