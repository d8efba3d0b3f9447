#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "models/fiscal_records.h"

// The records of the fiscal report and the way they add up: one note per document, the
// grand total, the totals per side, per side/environment/model/series/type, per CFOP and
// CST/CSOSN and per product. Amounts are doubles added as they come, never rounded. Plain
// values, built once per report run and not changed afterwards.
namespace FiscalReport {

// The side of a document: credit (entries) or debit (outgoing).
struct ReportDirection {
    QString label;       // "Credito/entradas" or "Debito/saidas"
    QString shortLabel;  // "Cred." or "Deb."

    static ReportDirection credit();
    static ReportDirection debit();
    bool isCredit() const { return shortLabel.startsWith(QLatin1String("Cred")); }
    bool operator==(const ReportDirection&) const = default;
};

// The totals of one CFOP and CST/CSOSN on one side. In a note's own list `itemCount` is 1 and
// `direction` is empty (the note's side), or the item's own side where a report gives items
// one (FigureRules::itemSide).
struct ReportItemGroup {
    QString direction;  // short label
    QString cfop;
    QString cst;
    qint64 itemCount = 0;
    double productsTotal = 0;
    double icmsTotal = 0;
    double icmsDesonTotal = 0;
    double icmsCredit = 0;
    double icmsDebit = 0;
    double pisTotal = 0;
    double cofinsTotal = 0;
    double ibsTotal = 0;
    double cbsTotal = 0;
    double isTotal = 0;
    QString ruleLabel;

    // Counts and amounts summed; the other's rule label appended after "; " unless already
    // contained (no trimming).
    void add(const ReportItemGroup& other);
    // direction|cfop|cst
    QString sortKey() const;
};

// The totals of one product on one side.
struct ReportProductGroup {
    QString direction;  // short label
    QString code;
    QString description;
    QString ncm;
    QString cfop;
    QString cst;
    qint64 itemCount = 0;
    double quantity = 0;
    double productsTotal = 0;
    double icmsTotal = 0;
    double icmsDesonTotal = 0;
    double icmsCredit = 0;
    double icmsDebit = 0;
    double pisTotal = 0;
    double cofinsTotal = 0;
    double ibsTotal = 0;
    double cbsTotal = 0;
    double isTotal = 0;
    QString ruleLabel;

    void add(const ReportProductGroup& other);
};

struct FiscalXmlMetrics;

// One document of the report.
struct FiscalReportNote {
    FiscalDocumentRow row;
    ReportDirection direction;
    QString environmentLabel;
    double productsTotal = 0;
    double invoiceTotal = 0;
    double icmsTotal = 0;
    double icmsDesonTotal = 0;
    double icmsCredit = 0;
    double icmsDebit = 0;
    double pisTotal = 0;
    double cofinsTotal = 0;
    double ibsTotal = 0;
    double cbsTotal = 0;
    double isTotal = 0;
    qint64 itemCount = 0;
    std::vector<ReportItemGroup> itemGroups;
    std::vector<ReportProductGroup> productGroups;

    // The note of a row with the figures of its XML: the row's side and environment label,
    // the figures' amounts, item count and groups.
    static FiscalReportNote fromMetrics(FiscalDocumentRow row, FiscalXmlMetrics metrics);
};

// An accumulator of notes.
struct FiscalTotals {
    QString label;
    qint64 documentCount = 0;
    qint64 itemCount = 0;
    double productsTotal = 0;
    double invoiceTotal = 0;
    double icmsTotal = 0;
    double icmsDesonTotal = 0;
    double icmsCredit = 0;
    double icmsDebit = 0;
    double pisTotal = 0;
    double cofinsTotal = 0;
    double ibsTotal = 0;
    double cbsTotal = 0;
    double isTotal = 0;
    QString ruleLabel;

    FiscalTotals() = default;
    explicit FiscalTotals(QString label) : label(std::move(label)) {}

    // One more document: its counts and amounts, then the rule labels of its item groups.
    void addNote(const FiscalReportNote& note);
    // The label trimmed; an empty one changes nothing; appended after "; " unless the own
    // rule label already contains it.
    void mergeRuleLabel(const QString& label);
};

// The totals of one side, environment, model, series and type. Its label is the side,
// model, series and type joined by blanks (the environment is not part of it).
struct FiscalGroupTotal : FiscalTotals {
    QString direction;  // short label
    QString environment;
    QString model;
    QString series;
    QString type;

    FiscalGroupTotal() = default;
    FiscalGroupTotal(QString direction, QString environment, QString model, QString series, QString type);
    // direction|environment|model|series|type
    QString sortKey() const;
};

// The complete report.
struct FiscalReportData {
    QString filtersLabel;
    QDateTime generatedAt;
    std::vector<FiscalReportNote> notes;
    std::vector<FiscalNumberingGroup> numbering;
    QStringList warnings;
    FiscalTotals totals{QStringLiteral("Total")};
    std::vector<FiscalTotals> directionTotals;  // by label: "Credito/entradas" first
    std::vector<FiscalGroupTotal> groupTotals;  // by sort key
    std::vector<ReportItemGroup> itemGroups;    // by sort key
    std::vector<ReportProductGroup>
        productGroups;  // by products value, largest first; ties keep first-seen order

    // "07/03/2025 09:05"
    QString generatedAtLabel() const;

    // Adds the notes up, in their order. Texts compare by UTF-16 code units; every sort is
    // stable. `generatedAt` is the moment of the build (now unless given).
    static FiscalReportData fromNotes(QString filtersLabel, std::vector<FiscalReportNote> notes,
                                      std::vector<FiscalNumberingGroup> numbering, QStringList warnings,
                                      QDateTime generatedAt = QDateTime::currentDateTime());
};

// Adds notes up one at a time, in their order, exactly as FiscalReportData::fromNotes does at
// once: a run adds each document as soon as it is read.
class FiscalReportBuilder {
public:
    FiscalReportBuilder();
    ~FiscalReportBuilder();
    FiscalReportBuilder(FiscalReportBuilder&&) noexcept;
    FiscalReportBuilder& operator=(FiscalReportBuilder&&) noexcept;

    // Adds the note to the totals and groups and keeps it. With `keepGroups` false the kept
    // note drops its item and product groups, already counted in the report's: a large run
    // then holds one small record per document instead of every item twice.
    void add(FiscalReportNote note, bool keepGroups = true);
    // Room for that many notes at once, so that a large run never holds the notes twice
    // while their list grows.
    void reserve(std::size_t notes);
    std::size_t count() const;

    // The report of the notes added so far, sorted as fromNotes sorts; the builder starts over.
    FiscalReportData finish(QString filtersLabel, std::vector<FiscalNumberingGroup> numbering,
                            QStringList warnings, QDateTime generatedAt = QDateTime::currentDateTime());

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace FiscalReport
