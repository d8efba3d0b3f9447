#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <vector>

// Sorting a list through ranks. Each row's key is reduced once to its rank among the distinct
// keys of the list (keys that compare equal share one); an order by that key, either way, is
// then one counting pass over the ranks without a comparison, rows of equal rank keeping
// their list order. The grids make the ranks of a new answer off the user-interface thread
// and sort on a header click in a few milliseconds.
namespace SortRanks {

// -1, 0 or 1 as `a` comes before, with or after `b`; by comparison alone, since the
// difference of two numbers from a server may overflow.
template <typename T>
int compareValues(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

struct Ranks {
    std::vector<int> rank;  // by row
    int count = 0;          // distinct ranks
};

// The ranks of rows whose keys are `keys[keyOfRow[row]]`, in the order of `compare` (negative,
// 0, positive). A merge sort: an inconsistent `compare` gives some order, never a fault.
// `comparisons`, when given, is raised by the number of comparisons made.
template <typename Key, typename Compare>
Ranks rank(const std::vector<int>& keyOfRow, const std::vector<Key>& keys, Compare compare,
           quint64* comparisons = nullptr) {
    std::vector<int> sorted(keys.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = static_cast<int>(i);
    quint64 made = 0;
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        ++made;
        return compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]) < 0;
    });
    std::vector<int> rankOfKey(keys.size());
    int next = -1;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i == 0 ||
            compare(keys[static_cast<size_t>(sorted[i - 1])], keys[static_cast<size_t>(sorted[i])]) != 0)
            ++next;
        rankOfKey[static_cast<size_t>(sorted[i])] = next;
    }
    if (comparisons)
        *comparisons += made + sorted.size();
    Ranks ranks;
    ranks.count = next + 1;
    ranks.rank.resize(keyOfRow.size());
    for (size_t row = 0; row < keyOfRow.size(); ++row)
        ranks.rank[row] = rankOfKey[static_cast<size_t>(keyOfRow[row])];
    return ranks;
}

// The distinct texts of a column, each once in the order first met, and in `keyOfRow` which one
// each row has (its index in the result): the keys `rank` takes for a text column. `textOf`
// gives a row's text.
template <typename Rows, typename TextOf>
std::vector<QString> distinctTexts(const Rows& rows, TextOf textOf, std::vector<int>& keyOfRow) {
    QHash<QString, int> idOfText;
    std::vector<QString> texts;
    keyOfRow.resize(static_cast<size_t>(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString& text = textOf(rows[i]);
        const auto found = idOfText.constFind(text);
        if (found != idOfText.cend()) {
            keyOfRow[static_cast<size_t>(i)] = *found;
            continue;
        }
        const int id = static_cast<int>(texts.size());
        idOfText.insert(text, id);
        texts.push_back(text);
        keyOfRow[static_cast<size_t>(i)] = id;
    }
    return texts;
}

// The rows in ascending (`direction` 1) or descending (-1) order of their ranks, ties in list
// order.
inline std::vector<int> order(const Ranks& ranks, int direction) {
    const auto slot = [&](size_t row) {
        return static_cast<size_t>(direction < 0 ? ranks.count - 1 - ranks.rank[row] : ranks.rank[row]);
    };
    std::vector<int> start(static_cast<size_t>(ranks.count) + 1, 0);
    for (size_t row = 0; row < ranks.rank.size(); ++row)
        ++start[slot(row) + 1];
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<int> rows(ranks.rank.size());
    for (size_t row = 0; row < ranks.rank.size(); ++row)
        rows[static_cast<size_t>(start[slot(row)]++)] = static_cast<int>(row);
    return rows;
}

}  // namespace SortRanks
