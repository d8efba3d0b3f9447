#include "fiscal_report/fiscal_report_records.h"

#include <algorithm>

#include <QHash>
#include <QStringBuilder>

#include "fiscal_report/fiscal_report_text.h"
#include "fiscal_report/fiscal_xml_metrics.h"
#include "platform/text_rules.h"

namespace FiscalReport {

namespace {

// The rule label of a group after adding another group's: kept as it is, no trimming.
void appendRuleLabel(QString& own, const QString& other) {
    if (own.isEmpty())
        own = other;
    else if (!other.isEmpty() && !own.contains(other))
        own += QStringLiteral("; ") + other;
}

template <typename Group>
void addAmounts(Group& group, const Group& other) {
    group.itemCount += other.itemCount;
    group.productsTotal += other.productsTotal;
    group.icmsTotal += other.icmsTotal;
    group.icmsDesonTotal += other.icmsDesonTotal;
    group.icmsCredit += other.icmsCredit;
    group.icmsDebit += other.icmsDebit;
    group.pisTotal += other.pisTotal;
    group.cofinsTotal += other.cofinsTotal;
    group.ibsTotal += other.ibsTotal;
    group.cbsTotal += other.cbsTotal;
    group.isTotal += other.isTotal;
    appendRuleLabel(group.ruleLabel, other.ruleLabel);
}

// Values under text keys, kept in the order their keys first came.
template <typename Value>
class InsertionOrderedMap {
public:
    template <typename Make>
    Value& findOrAdd(const QString& key, Make make) {
        const auto found = m_index.constFind(key);
        if (found != m_index.constEnd())
            return m_values[*found];
        m_index.insert(key, m_values.size());
        m_values.push_back(make());
        return m_values.back();
    }
    std::vector<Value> take() { return std::move(m_values); }

private:
    QHash<QString, std::size_t> m_index;
    std::vector<Value> m_values;
};

// Stable sort by a text key computed once per element.
template <typename Value, typename KeyOf>
void stableSortByKey(std::vector<Value>& values, KeyOf keyOf) {
    std::vector<std::pair<QString, std::size_t>> keys;
    keys.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        keys.emplace_back(keyOf(values[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Value> sorted;
    sorted.reserve(values.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(values[key.second]));
    values = std::move(sorted);
}

}  // namespace

ReportDirection ReportDirection::credit() {
    return {QStringLiteral("Credito/entradas"), QStringLiteral("Cred.")};
}

ReportDirection ReportDirection::debit() {
    return {QStringLiteral("Debito/saidas"), QStringLiteral("Deb.")};
}

void ReportItemGroup::add(const ReportItemGroup& other) {
    addAmounts(*this, other);
}

QString ReportItemGroup::sortKey() const {
    return direction + QLatin1Char('|') + cfop + QLatin1Char('|') + cst;
}

void ReportProductGroup::add(const ReportProductGroup& other) {
    quantity += other.quantity;
    addAmounts(*this, other);
}

FiscalReportNote FiscalReportNote::fromMetrics(FiscalDocumentRow row, FiscalXmlMetrics metrics) {
    FiscalReportNote note;
    note.direction = documentDirection(row);
    note.environmentLabel = FiscalReport::environmentLabel(row.environment);
    note.row = std::move(row);
    note.productsTotal = metrics.productsTotal;
    note.invoiceTotal = metrics.invoiceTotal;
    note.icmsTotal = metrics.icmsTotal;
    note.icmsDesonTotal = metrics.icmsDesonTotal;
    note.icmsCredit = metrics.icmsCredit;
    note.icmsDebit = metrics.icmsDebit;
    note.pisTotal = metrics.pisTotal;
    note.cofinsTotal = metrics.cofinsTotal;
    note.ibsTotal = metrics.ibsTotal;
    note.cbsTotal = metrics.cbsTotal;
    note.isTotal = metrics.isTotal;
    note.itemCount = metrics.itemCount;
    note.itemGroups = std::move(metrics.itemGroups);
    note.productGroups = std::move(metrics.productGroups);
    return note;
}

void FiscalTotals::addNote(const FiscalReportNote& note) {
    documentCount += 1;
    itemCount += note.itemCount;
    productsTotal += note.productsTotal;
    invoiceTotal += note.invoiceTotal;
    icmsTotal += note.icmsTotal;
    icmsDesonTotal += note.icmsDesonTotal;
    icmsCredit += note.icmsCredit;
    icmsDebit += note.icmsDebit;
    pisTotal += note.pisTotal;
    cofinsTotal += note.cofinsTotal;
    ibsTotal += note.ibsTotal;
    cbsTotal += note.cbsTotal;
    isTotal += note.isTotal;
    for (const ReportItemGroup& group : note.itemGroups)
        mergeRuleLabel(group.ruleLabel);
}

void FiscalTotals::mergeRuleLabel(const QString& label) {
    const QString trimmed = trimText(label);
    if (trimmed.isEmpty())
        return;
    if (ruleLabel.isEmpty())
        ruleLabel = trimmed;
    else if (!ruleLabel.contains(trimmed))
        ruleLabel += QStringLiteral("; ") + trimmed;
}

FiscalGroupTotal::FiscalGroupTotal(QString direction, QString environment, QString model, QString series,
                                   QString type)
    : FiscalTotals(direction + QLatin1Char(' ') + model + QLatin1Char(' ') + series + QLatin1Char(' ') +
                   type),
      direction(std::move(direction)),
      environment(std::move(environment)),
      model(std::move(model)),
      series(std::move(series)),
      type(std::move(type)) {}

QString FiscalGroupTotal::sortKey() const {
    return QStringList{direction, environment, model, series, type}.join(QLatin1Char('|'));
}

QString FiscalReportData::generatedAtLabel() const {
    return generatedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

struct FiscalReportBuilder::State {
    FiscalReportData data;
    InsertionOrderedMap<FiscalTotals> directionTotals;
    InsertionOrderedMap<FiscalGroupTotal> groupTotals;
    InsertionOrderedMap<ReportItemGroup> itemGroups;
    InsertionOrderedMap<ReportProductGroup> productGroups;
};

FiscalReportBuilder::FiscalReportBuilder() : m_state(std::make_unique<State>()) {}
FiscalReportBuilder::~FiscalReportBuilder() = default;
FiscalReportBuilder::FiscalReportBuilder(FiscalReportBuilder&&) noexcept = default;
FiscalReportBuilder& FiscalReportBuilder::operator=(FiscalReportBuilder&&) noexcept = default;

void FiscalReportBuilder::reserve(std::size_t notes) {
    m_state->data.notes.reserve(notes);
}

std::size_t FiscalReportBuilder::count() const {
    return m_state->data.notes.size();
}

void FiscalReportBuilder::add(FiscalReportNote note, bool keepGroups) {
    State& state = *m_state;
    const QChar bar = QLatin1Char('|');
    state.data.totals.addNote(note);
    const QString& side = note.direction.shortLabel;

    state.directionTotals.findOrAdd(note.direction.label, [&] { return FiscalTotals(note.direction.label); })
        .addNote(note);

    const FiscalDocumentRow& row = note.row;
    // Keys are built in one go (QStringBuilder), not through a temporary per "+".
    const QString groupKey =
        side % bar % note.environmentLabel % bar % row.model % bar % row.series % bar % row.type;
    state.groupTotals
        .findOrAdd(groupKey,
                   [&] {
                       return FiscalGroupTotal(side, note.environmentLabel, row.model, orDash(row.series),
                                               orDash(row.type));
                   })
        .addNote(note);

    // A group that carries its item's own side counts on that side, else on the note's.
    for (const ReportItemGroup& group : note.itemGroups) {
        const QString& groupSide = group.direction.isEmpty() ? side : group.direction;
        const QString key = groupSide % bar % group.cfop % bar % group.cst;
        state.itemGroups
            .findOrAdd(key,
                       [&] {
                           ReportItemGroup fresh;
                           fresh.direction = groupSide;
                           fresh.cfop = group.cfop;
                           fresh.cst = group.cst;
                           return fresh;
                       })
            .add(group);
    }

    for (const ReportProductGroup& group : note.productGroups) {
        const QString& groupSide = group.direction.isEmpty() ? side : group.direction;
        const QString key = groupSide % bar % group.code % bar % group.description % bar % group.ncm % bar %
                            group.cfop % bar % group.cst;
        state.productGroups
            .findOrAdd(key,
                       [&] {
                           ReportProductGroup fresh;
                           fresh.direction = groupSide;
                           fresh.code = group.code;
                           fresh.description = group.description;
                           fresh.ncm = group.ncm;
                           fresh.cfop = group.cfop;
                           fresh.cst = group.cst;
                           return fresh;
                       })
            .add(group);
    }
    if (!keepGroups) {
        // Moving empty lists in frees the storage; clearing would keep it.
        note.itemGroups = std::vector<ReportItemGroup>();
        note.productGroups = std::vector<ReportProductGroup>();
    }
    state.data.notes.push_back(std::move(note));
}

FiscalReportData FiscalReportBuilder::finish(QString filtersLabel,
                                             std::vector<FiscalNumberingGroup> numbering,
                                             QStringList warnings, QDateTime generatedAt) {
    State state = std::move(*m_state);
    *m_state = State();
    FiscalReportData data = std::move(state.data);
    data.directionTotals = state.directionTotals.take();
    std::stable_sort(data.directionTotals.begin(), data.directionTotals.end(),
                     [](const FiscalTotals& a, const FiscalTotals& b) { return a.label < b.label; });

    data.groupTotals = state.groupTotals.take();
    stableSortByKey(data.groupTotals, [](const FiscalGroupTotal& group) { return group.sortKey(); });

    data.itemGroups = state.itemGroups.take();
    stableSortByKey(data.itemGroups, [](const ReportItemGroup& group) { return group.sortKey(); });

    data.productGroups = state.productGroups.take();
    std::stable_sort(data.productGroups.begin(), data.productGroups.end(),
                     [](const ReportProductGroup& a, const ReportProductGroup& b) {
                         return a.productsTotal > b.productsTotal;
                     });

    data.filtersLabel = std::move(filtersLabel);
    data.generatedAt = std::move(generatedAt);
    data.numbering = std::move(numbering);
    data.warnings = std::move(warnings);
    return data;
}

FiscalReportData FiscalReportData::fromNotes(QString filtersLabel, std::vector<FiscalReportNote> notes,
                                             std::vector<FiscalNumberingGroup> numbering,
                                             QStringList warnings, QDateTime generatedAt) {
    FiscalReportBuilder builder;
    builder.reserve(notes.size());
    for (FiscalReportNote& note : notes)
        builder.add(std::move(note));
    return builder.finish(std::move(filtersLabel), std::move(numbering), std::move(warnings),
                          std::move(generatedAt));
}

}  // namespace FiscalReport
