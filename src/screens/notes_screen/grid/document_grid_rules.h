#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "models/fiscal_records.h"
#include "models/sort_ranks.h"

// The fiscal documents grid's columns, in the order they stand; each sorts the rows its own way.
enum class DocumentColumn {
    IssueDate,
    Model,
    Series,
    Number,
    Status,
    TaxReform,
    Type,
    Origin,
    Party,
    SefazRejection,
    AccessKey,
    Protocol,
    EventCount,
    ItemCount,
    TotalProducts,
    Total,
};
// One past the last member above.
inline constexpr int kDocumentColumnCount = static_cast<int>(DocumentColumn::Total) + 1;

// Ordering and terminal-choice rules of the fiscal documents grid. Widget-free.
namespace DocumentGridRules {

// Case-insensitive order: both texts fully lower-cased, then compared code unit by code unit.
int compareText(const QString& a, const QString& b);
// An ISO 8601 date or date-time ("T" or a blank between them, optional seconds and fraction,
// "Z" or an offset making it an instant, otherwise local time) as microseconds since the
// epoch; none when the trimmed text is not such a date.
std::optional<qint64> parseIsoDateTime(const QString& text);
// Points in time when both parse, else compareText of the texts as given.
int compareDateText(const QString& a, const QString& b);

// The next (column, direction) after a click on `column`: ascending, descending, unsorted.
std::pair<std::optional<DocumentColumn>, int> cycleSort(std::optional<DocumentColumn> currentColumn,
                                                        int currentDirection, DocumentColumn column);

// "pdv 1", "PDV-0001" and "001" all give "PDV-001"; anything else is the text with its blanks
// collapsed.
QString formatPdvFilterLabel(const QString& text);
// The last run of ASCII digits as a number; none without digits or beyond 64 bits.
std::optional<qint64> pdvFilterNumber(const QString& text);
// What identifies one terminal: "PDV-" + its number, else the compact upper-cased label.
QString pdvFilterKey(const QString& text);
// Numbered labels first, by number; then the upper-cased labels by code unit.
int comparePdvFilterLabels(const QString& a, const QString& b);
// (label, "pdv:" + label) per terminal seen in the rows, then in the configurations, then the
// current choice; the first label met for a terminal wins.
QList<std::pair<QString, QString>> originFilterOptions(const QList<FiscalDocumentRow>& rows,
                                                       const QList<PdvFiscalConfiguration>& configurations,
                                                       const QString& originFilter);
// The same from the rows' distinct terminal labels, in the order first met.
QList<std::pair<QString, QString>> originFilterOptions(const QStringList& rowPdvLabels,
                                                       const QList<PdvFiscalConfiguration>& configurations,
                                                       const QString& originFilter);
// The rows' terminal labels, each once, in the order first met.
QStringList distinctPdvLabels(const QList<FiscalDocumentRow>& rows);

// How many times two rows, or two of their sort keys, were compared for the grid's order since
// the program started (any thread). A change of selection, focus or filter adds nothing.
quint64 rowComparisons();

// Sorted orders of one answer. The keys of every column are made once, by reset(): each row
// gets its rank in the column (rows that compare equal share one), from its text folded once,
// its date parsed once or its number. An order is then one counting pass over the ranks,
// without a comparison, kept for the next time; ties keep the server's order in both
// directions.
class DocumentSortCache {
public:
    // A new answer: every column's ranks are made and every order is forgotten. Takes a while
    // for 50,000 rows: a worker's job.
    void reset(QList<FiscalDocumentRow> rows);
    const QList<FiscalDocumentRow>& rows() const { return m_rows; }
    // Positions into rows() in the order of `column` and `direction` (1 or -1); the server's
    // order for no column or direction 0.
    const std::vector<int>& order(std::optional<DocumentColumn> column, int direction);
    // How many orders were worked out since the cache was made.
    int sortsRun() const { return m_sortsRun; }

private:
    QList<FiscalDocumentRow> m_rows;
    std::vector<int> m_serverOrder;
    std::array<SortRanks::Ranks, kDocumentColumnCount> m_ranks;  // by column
    // (column, direction) -> order
    std::vector<std::pair<std::pair<DocumentColumn, int>, std::vector<int>>> m_orders;
    int m_sortsRun = 0;
};

}  // namespace DocumentGridRules
