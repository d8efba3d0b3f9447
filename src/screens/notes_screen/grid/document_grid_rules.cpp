/*
 * Parses and compares the grid's sort keys, works out the header's next sort state and builds the
 * terminal (PDV) filter choices, then precomputes per-column ranks for one answer.
 * DocumentSortCache::reset folds each column's keys once (dates through parseIsoDateTime, texts
 * lower-cased, numbers as doubles) and hands them to SortRanks for ranks; order() turns a column's
 * ranks into a row order on first request and keeps it for that column and direction. Comparisons
 * made while ranking are summed into a process-wide atomic that rowComparisons() reads. The PDV
 * helpers chain: formatPdvFilterLabel normalises a label, pdvFilterKey names its terminal, and
 * originFilterOptions dedupes by key and sorts with comparePdvFilterLabels.
 */
#include "screens/notes_screen/grid/document_grid_rules.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "models/sort_ranks.h"
#include "screens/notes_screen/document_actions.h"

namespace DocumentGridRules {

namespace {

// Atomic so that a reset run on any thread can add its total; reset() adds once per call rather
// than once per comparison.
std::atomic<quint64> g_rowComparisons{0};

// Reads exactly `count` ASCII digits at `pos`.
bool readDigits(QStringView text, qsizetype& pos, int count, int& value) {
    // Bounds are checked before any character is read; on a digit failure `pos` stays put but
    // `value` may hold a partial number, which callers drop by failing.
    if (pos + count > text.size())
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        // Decimal accumulation: "07" gives 0, then 7.
        value = value * 10 + (c - u'0');
    }
    // The cursor moves only after every digit was read.
    pos += count;
    return true;
}

// Consumes one expected character; the cursor moves only on a match, so optional separators can be
// tried one after another.
bool skipIf(QStringView text, qsizetype& pos, char16_t c) {
    if (pos < text.size() && text[pos].unicode() == c) {
        ++pos;
        return true;
    }
    return false;
}

bool isDigitAt(QStringView text, qsizetype pos) {
    return pos < text.size() && text[pos].unicode() >= u'0' && text[pos].unicode() <= u'9';
}

// How a column's rows compare.
enum class ColumnKind { Date, Text, Number };

// Picks the key family reset() ranks a column by; every text column falls through to Text.
ColumnKind kindOf(DocumentColumn column) {
    switch (column) {
        case DocumentColumn::IssueDate:
            return ColumnKind::Date;
        case DocumentColumn::Number:
        case DocumentColumn::EventCount:
        case DocumentColumn::ItemCount:
        case DocumentColumn::TotalProducts:
        case DocumentColumn::Total:
            return ColumnKind::Number;
        case DocumentColumn::Model:
        case DocumentColumn::Series:
        case DocumentColumn::Status:
        case DocumentColumn::TaxReform:
        case DocumentColumn::Type:
        case DocumentColumn::Origin:
        case DocumentColumn::Party:
        case DocumentColumn::SefazRejection:
        case DocumentColumn::AccessKey:
        case DocumentColumn::Protocol:
            break;
    }
    return ColumnKind::Text;
}

// The text a text column ranks by; origin and rejection texts come from DocumentRules rather than
// from a single field.
QString textKey(const FiscalDocumentRow& row, DocumentColumn column) {
    switch (column) {
        case DocumentColumn::Model:
            return row.model;
        case DocumentColumn::Series:
            return row.series;
        case DocumentColumn::Status:
            return row.status;
        case DocumentColumn::TaxReform:
            return row.taxReformLabel;
        case DocumentColumn::Type:
            return row.type;
        case DocumentColumn::Origin:
            return DocumentRules::rowOriginText(row);
        case DocumentColumn::Party:
            return row.partyName;
        case DocumentColumn::SefazRejection:
            return DocumentRules::rowSefazRejectionText(row);
        case DocumentColumn::AccessKey:
            return row.accessKey;
        case DocumentColumn::Protocol:
            return row.protocol;
        // Dates and numbers sort by their own keys.
        case DocumentColumn::IssueDate:
        case DocumentColumn::Number:
        case DocumentColumn::EventCount:
        case DocumentColumn::ItemCount:
        case DocumentColumn::TotalProducts:
        case DocumentColumn::Total:
            break;
    }
    // Non-text columns do not reach here through reset(), which routes them by kindOf.
    return {};
}

// Counts are widened to double so every numeric column ranks with one comparator.
double numberKey(const FiscalDocumentRow& row, DocumentColumn column) {
    switch (column) {
        case DocumentColumn::Number:
            return static_cast<double>(row.number);
        case DocumentColumn::EventCount:
            return static_cast<double>(row.eventCount);
        case DocumentColumn::ItemCount:
            return static_cast<double>(row.itemCount);
        case DocumentColumn::TotalProducts:
            return row.totalProducts;
        case DocumentColumn::Total:
            return row.total;
        // Dates and texts sort by their own keys.
        case DocumentColumn::IssueDate:
        case DocumentColumn::Model:
        case DocumentColumn::Series:
        case DocumentColumn::Status:
        case DocumentColumn::TaxReform:
        case DocumentColumn::Type:
        case DocumentColumn::Origin:
        case DocumentColumn::Party:
        case DocumentColumn::SefazRejection:
        case DocumentColumn::AccessKey:
        case DocumentColumn::Protocol:
            break;
    }
    return 0;
}

}  // namespace

// Both whole strings are lower-cased first, so the result is a plain code-unit comparison of the
// folded texts, the same order reset() gives text columns.
int compareText(const QString& a, const QString& b) {
    return a.toLower().compare(b.toLower());
}

// Parses with a cursor: a four-digit year, then month and day with both dashes or none, so the
// compact and dashed forms pass while a single dash fails at the day.
std::optional<qint64> parseIsoDateTime(const QString& input) {
    const QString trimmed = input.trimmed();
    const QStringView text(trimmed);
    qsizetype pos = 0;
    int year = 0, month = 0, day = 0;
    if (!readDigits(text, pos, 4, year))
        return std::nullopt;
    const bool dashed = skipIf(text, pos, u'-');
    if (!readDigits(text, pos, 2, month))
        return std::nullopt;
    if (dashed && !skipIf(text, pos, u'-'))
        return std::nullopt;
    if (!readDigits(text, pos, 2, day))
        return std::nullopt;
    // QDate rejects impossible days, such as month 13 or day 31 in a 30-day month.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, micro = 0;
    std::optional<int> offsetMinutes;
    // Anything after the date must start with a 'T' or a blank and a two-digit hour; minutes and
    // seconds are each optional.
    if (pos < text.size()) {
        if (!skipIf(text, pos, u'T') && !skipIf(text, pos, u' '))
            return std::nullopt;
        if (!readDigits(text, pos, 2, hour))
            return std::nullopt;
        // When a colon is taken but no digits follow, the cursor goes back to before the colon, so
        // the zone check below rejects it ("10:" fails).
        const qsizetype beforeMinute = pos;
        skipIf(text, pos, u':');
        if (isDigitAt(text, pos)) {
            if (!readDigits(text, pos, 2, minute))
                return std::nullopt;
            const qsizetype beforeSecond = pos;
            skipIf(text, pos, u':');
            if (isDigitAt(text, pos)) {
                if (!readDigits(text, pos, 2, second))
                    return std::nullopt;
                if (skipIf(text, pos, u'.') || skipIf(text, pos, u',')) {
                    if (!isDigitAt(text, pos))
                        return std::nullopt;
                    // Up to six fraction digits are kept, further ones are read and dropped, then
                    // the value is padded to microseconds: ".5" gives 5, then 500000; ".1234567"
                    // gives 123456.
                    int digits = 0;
                    while (isDigitAt(text, pos)) {
                        if (digits < 6)
                            micro = micro * 10 + (text[pos].unicode() - u'0');
                        ++digits;
                        ++pos;
                    }
                    for (; digits < 6; ++digits)
                        micro *= 10;
                }
            } else {
                pos = beforeSecond;
            }
        } else {
            pos = beforeMinute;
        }
        // A zone may follow after one optional blank: 'Z' for UTC, or a sign, two hour digits and
        // optional minutes, so "+0530" and "+05:30" both give 330 minutes and "-03" gives -180.
        if (pos < text.size()) {
            skipIf(text, pos, u' ');
            if (skipIf(text, pos, u'Z') || skipIf(text, pos, u'z')) {
                offsetMinutes = 0;
            } else {
                const bool plus = skipIf(text, pos, u'+');
                if (!plus && !skipIf(text, pos, u'-'))
                    return std::nullopt;
                int offsetHour = 0, offsetMinute = 0;
                if (!readDigits(text, pos, 2, offsetHour))
                    return std::nullopt;
                skipIf(text, pos, u':');
                if (isDigitAt(text, pos) && !readDigits(text, pos, 2, offsetMinute))
                    return std::nullopt;
                offsetMinutes = (plus ? 1 : -1) * (offsetHour * 60 + offsetMinute);
            }
        }
        // Trailing text, or an hour, minute or second out of range, rejects the whole input rather
        // than ignoring the extra.
        if (pos != text.size() || hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }
    const QTime time(hour, minute, second);
    qint64 msecs = 0;
    // With a zone the wall time is read as UTC and the offset taken away: at +02:00 a reading of
    // 10:00 becomes 08:00 UTC; without a zone the machine's local time zone decides.
    if (offsetMinutes) {
        msecs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() - qint64(*offsetMinutes) * 60000;
    } else {
        msecs = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    }
    // The QTime carries no milliseconds, so `msecs` holds whole seconds and the whole fraction
    // comes from `micro`.
    return msecs * 1000 + micro;
}

int compareDateText(const QString& a, const QString& b) {
    const std::optional<qint64> first = parseIsoDateTime(a);
    // `b` is parsed only when `a` parsed; if either fails both fall back to text order, so a date
    // and a non-date compare as text.
    const std::optional<qint64> second = first ? parseIsoDateTime(b) : std::nullopt;
    if (first && second)
        return SortRanks::compareValues(*first, *second);
    return compareText(a, b);
}

// Clicking the sorted column turns ascending into descending, then clears the sort; any other
// column, or an unsorted grid, starts ascending. E.g. (Total, 1) clicked on Total gives (Total,
// -1), then (none, 0), then (Total, 1).
std::pair<std::optional<DocumentColumn>, int> cycleSort(std::optional<DocumentColumn> currentColumn,
                                                        int currentDirection, DocumentColumn column) {
    if (currentColumn == column && currentDirection == 1)
        return {column, -1};
    if (currentColumn == column && currentDirection == -1)
        return {std::nullopt, 0};
    return {column, 1};
}

QString formatPdvFilterLabel(const QString& text) {
    // simplified() trims and collapses inner blanks; an all-blank text gives an empty label, which
    // originFilterOptions skips.
    const QString collapsed = text.simplified();
    if (collapsed.isEmpty())
        return {};
    QString compact;
    // Only upper-case ASCII letters and digits are kept for the match, so "pdv - 01" is tested as
    // "PDV01".
    for (QChar c : collapsed.toUpper()) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
            compact += c;
    }
    // An optional PDV prefix, leading zeros, then one to four digits: "PDV01" captures "1" and
    // becomes "PDV-001"; "12345" has five digits, does not match and is returned collapsed.
    static const QRegularExpression terminal(QStringLiteral("^(?:PDV)?0*([0-9]{1,4})$"));
    const QRegularExpressionMatch match = terminal.match(compact);
    if (match.hasMatch())
        return QStringLiteral("PDV-") + match.captured(1).rightJustified(3, QLatin1Char('0'));
    return collapsed;
}

// Scans back from the end past non-digits, then across the digit run, so "PDV-007A" gives 7 and
// "12 - 3" gives 3.
std::optional<qint64> pdvFilterNumber(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && !isDigitAt(text, end - 1))
        --end;
    if (end == 0)
        return std::nullopt;
    qsizetype start = end;
    while (start > 0 && isDigitAt(text, start - 1))
        --start;
    bool ok = false;
    const qint64 number = QStringView(text).mid(start, end - start).toLongLong(&ok);
    // toLongLong fails on a run too long for 64 bits, giving none rather than a wrapped number.
    if (!ok)
        return std::nullopt;
    return number;
}

QString pdvFilterKey(const QString& text) {
    const QString label = formatPdvFilterLabel(text);
    const std::optional<qint64> number = pdvFilterNumber(label);
    // Numbered terminals are keyed by the number alone, so "PDV-001" and "PDV-1" are one terminal;
    // zero or no number falls back to the compact label, e.g. "Store A" gives "STOREA".
    if (number && *number > 0)
        return QStringLiteral("PDV-") + QString::number(*number);
    QString key;
    for (QChar c : label.toUpper()) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
            key += c;
    }
    return key;
}

int comparePdvFilterLabels(const QString& a, const QString& b) {
    const std::optional<qint64> first = pdvFilterNumber(a);
    const std::optional<qint64> second = pdvFilterNumber(b);
    // Different numbers order by number, so "PDV-2" precedes "PDV-10"; a numbered label precedes
    // an unnumbered one; equal numbers or two unnumbered labels fall back to upper-cased text.
    if (first && second && *first != *second)
        return *first < *second ? -1 : 1;
    if (first && !second)
        return -1;
    if (!first && second)
        return 1;
    return a.toUpper().compare(b.toUpper());
}

// First-seen order, with a set for membership so the cost stays linear in the rows.
QStringList distinctPdvLabels(const QList<FiscalDocumentRow>& rows) {
    QStringList labels;
    QSet<QString> seen;
    for (const FiscalDocumentRow& row : rows) {
        if (!seen.contains(row.pdvLabel)) {
            seen.insert(row.pdvLabel);
            labels << row.pdvLabel;
        }
    }
    return labels;
}

QList<std::pair<QString, QString>> originFilterOptions(const QList<FiscalDocumentRow>& rows,
                                                       const QList<PdvFiscalConfiguration>& configurations,
                                                       const QString& originFilter) {
    return originFilterOptions(distinctPdvLabels(rows), configurations, originFilter);
}

QList<std::pair<QString, QString>> originFilterOptions(const QStringList& rowPdvLabels,
                                                       const QList<PdvFiscalConfiguration>& configurations,
                                                       const QString& originFilter) {
    QSet<QString> keys;
    QStringList labels;
    QSet<QString> seenTexts;  // many rows share a label: each text is formatted once
    // Exact repeats of a raw text are skipped before formatting; different texts for the same
    // terminal are then merged by key, the first one met keeping its label.
    const auto add = [&](const QString& text) {
        if (text.trimmed().isEmpty() || seenTexts.contains(text))
            return;
        seenTexts.insert(text);
        const QString label = formatPdvFilterLabel(text);
        if (label.isEmpty())
            return;
        const QString key = pdvFilterKey(label);
        if (keys.contains(key))
            return;
        keys.insert(key);
        labels << label;
    };
    for (const QString& label : rowPdvLabels)
        add(label);
    for (const PdvFiscalConfiguration& configuration : configurations)
        add(configuration.label);
    // The current "pdv:" choice is added last so it stays offered even when no row or
    // configuration names it.
    if (originFilter.startsWith(QLatin1StringView("pdv:")))
        add(originFilter.mid(4));
    // stable_sort keeps first-met order among labels the comparator ties.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const QString& a, const QString& b) { return comparePdvFilterLabels(a, b) < 0; });
    QList<std::pair<QString, QString>> options;
    options.reserve(labels.size());
    // Each option pairs the shown label with its filter value, the same label behind a "pdv:"
    // prefix.
    for (const QString& label : labels)
        options.append({label, QStringLiteral("pdv:") + label});
    return options;
}

// --- Sorted orders ---------------------------------------------------------------------------

quint64 rowComparisons() {
    return g_rowComparisons.load(std::memory_order_relaxed);
}

namespace {

// A date column's key: its lower-cased text for the fallback and its instant when it parses.
struct DateKey {
    QString lowered;
    std::optional<qint64> instant;
};

}  // namespace

// Keeps the rows, makes the identity order returned for no sort, drops every cached order and
// rebuilds the ranks of all columns.
void DocumentSortCache::reset(QList<FiscalDocumentRow> rows) {
    m_rows = std::move(rows);
    m_serverOrder.resize(static_cast<size_t>(m_rows.size()));
    for (size_t i = 0; i < m_serverOrder.size(); ++i)
        m_serverOrder[i] = static_cast<int>(i);
    m_orders.clear();
    quint64 comparisons = 0;
    for (int index = 0; index < kDocumentColumnCount; ++index) {
        const auto column = static_cast<DocumentColumn>(index);
        std::vector<int> keyOfRow;
        SortRanks::Ranks ranks;
        switch (kindOf(column)) {
            case ColumnKind::Date: {
                // Dates are first reduced to distinct texts, with `keyOfRow` tying each row to
                // one, so a date many rows share is parsed and lowered once.
                const std::vector<QString> texts = SortRanks::distinctTexts(
                    m_rows, [](const FiscalDocumentRow& row) { return row.issueDate; }, keyOfRow);
                std::vector<DateKey> dates;
                dates.reserve(texts.size());
                for (const QString& text : texts)
                    dates.push_back({text.toLower(), parseIsoDateTime(text)});
                // Both parsed: by instant; otherwise by lower-cased text, the same order
                // compareDateText gives.
                ranks = SortRanks::rank(
                    keyOfRow, dates,
                    [](const DateKey& a, const DateKey& b) {
                        if (a.instant && b.instant)
                            return SortRanks::compareValues(*a.instant, *b.instant);
                        return a.lowered.compare(b.lowered);
                    },
                    &comparisons);
                break;
            }
            case ColumnKind::Text: {
                std::vector<QString> texts = SortRanks::distinctTexts(
                    m_rows, [column](const FiscalDocumentRow& row) { return textKey(row, column); },
                    keyOfRow);
                // Folded once per distinct text here, so a plain compare gives the order
                // compareText gives.
                for (QString& text : texts)
                    text = text.toLower();
                ranks = SortRanks::rank(
                    keyOfRow, texts, [](const QString& a, const QString& b) { return a.compare(b); },
                    &comparisons);
                break;
            }
            case ColumnKind::Number: {
                std::vector<double> numbers;
                numbers.reserve(static_cast<size_t>(m_rows.size()));
                for (const FiscalDocumentRow& row : std::as_const(m_rows))
                    numbers.push_back(numberKey(row, column));
                // Numbers are not deduplicated: the identity server order makes each row its own
                // index into `numbers`.
                ranks =
                    SortRanks::rank(m_serverOrder, numbers, SortRanks::compareValues<double>, &comparisons);
                break;
            }
        }
        m_ranks[static_cast<size_t>(index)] = std::move(ranks);
    }
    // One atomic add per reset, carrying the total of all columns.
    g_rowComparisons.fetch_add(comparisons, std::memory_order_relaxed);
}

const std::vector<int>& DocumentSortCache::order(std::optional<DocumentColumn> column, int direction) {
    if (!column || direction == 0)
        return m_serverOrder;
    // Any positive direction is stored as 1 and any negative as -1, so direction 5 and direction 1
    // share one cached order.
    const std::pair<DocumentColumn, int> name{*column, direction > 0 ? 1 : -1};
    // Linear search over at most two entries per column.
    for (const auto& [cachedName, order] : m_orders) {
        if (cachedName == name)
            return order;
    }
    // Counted only when an order is built, so a repeated request runs no sort and adds nothing.
    ++m_sortsRun;
    m_orders.emplace_back(name, SortRanks::order(m_ranks[static_cast<size_t>(*column)], direction));
    return m_orders.back().second;
}

}  // namespace DocumentGridRules
