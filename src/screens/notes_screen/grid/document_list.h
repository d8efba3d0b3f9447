#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <bit>
#include <memory>
#include <vector>

#include "models/fiscal_records.h"
#include "screens/notes_screen/document_actions.h"
#include "screens/notes_screen/grid/document_grid_rules.h"

// Marks over the rows of one list, one bit per position.
class RowMarks {
public:
    RowMarks() = default;
    explicit RowMarks(qsizetype size) : m_words(static_cast<size_t>((size + 63) / 64), 0), m_size(size) {}

    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_count; }
    bool contains(qsizetype position) const {
        return position >= 0 && position < m_size && (m_words[word(position)] & bit(position)) != 0;
    }
    // Whether the mark changed.
    bool set(qsizetype position, bool marked);
    void setAll(bool marked);
    // Calls visit(position) for every marked position, in order.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (size_t w = 0; w < m_words.size(); ++w) {
            for (quint64 bits = m_words[w]; bits != 0; bits &= bits - 1)
                visit(static_cast<qsizetype>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
        }
    }
    // Calls visit(position) for every position marked in one of the two but not in both; the
    // two cover lists of the same size.
    template <typename Visit>
    void forEachDifference(const RowMarks& other, Visit visit) const {
        for (size_t w = 0; w < m_words.size() && w < other.m_words.size(); ++w) {
            for (quint64 bits = m_words[w] ^ other.m_words[w]; bits != 0; bits &= bits - 1)
                visit(static_cast<qsizetype>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
        }
    }
    friend bool operator==(const RowMarks&, const RowMarks&) = default;

private:
    static size_t word(qsizetype position) { return static_cast<size_t>(position / 64); }
    static quint64 bit(qsizetype position) { return quint64(1) << (position % 64); }

    std::vector<quint64> m_words;
    qsizetype m_size = 0;
    qsizetype m_count = 0;
};

// What the action bar and the row menu read of the marked rows of a list, kept up to date as
// rows are marked and unmarked: how many documents, their items, how many have XML and how
// many fail the rule of each action's batch form. A document is a uid: a row that repeats an
// earlier row's uid is not counted again.
struct SelectionTally {
    qsizetype documents = 0;
    qint64 items = 0;
    qsizetype withXml = 0;
    // By action; only actions with a batch form are counted.
    std::array<qsizetype, kDocumentActionCount> unqualified{};

    // Every marked row passes the rule; all false without marked rows.
    DocumentRules::SelectionAggregates aggregates() const;
    friend bool operator==(const SelectionTally&, const SelectionTally&) = default;
};

// One list answer of the fiscal documents screen and what is worked out from it once: where
// each uid stands, what each row's batch rules answer, the tally of all rows, the terminal
// labels and the sort keys of every column. Making one takes a while at 50,000 rows, a
// worker's job; it is then read on the user-interface thread, where the screen's state and
// the grid's model share it, and freed on a worker when the last of them lets it go.
class DocumentList {
public:
    static std::shared_ptr<DocumentList> make(QList<FiscalDocumentRow> rows = {});

    const QList<FiscalDocumentRow>& rows() const { return m_sorting.rows(); }
    qsizetype size() const { return rows().size(); }
    bool isEmpty() const { return rows().isEmpty(); }
    // The first position of a uid; -1 when it is not listed.
    int positionOf(const QString& uid) const { return m_positionOfUid.value(uid, -1); }
    // Calls visit(position) for every position of the uid (a server may repeat one).
    template <typename Visit>
    void forEachPosition(const QString& uid, Visit visit) const {
        for (int position = positionOf(uid); position >= 0; position = m_nextWithSameUid[position])
            visit(position);
    }
    // Whether an earlier row has the uid of the row at `position`.
    bool repeatsUid(qsizetype position) const { return m_flags[static_cast<size_t>(position)] & RepeatedUid; }
    // Adds (`sign` 1) or takes away (-1) one row from a tally; a row that repeats an earlier
    // row's uid counts nothing.
    void count(SelectionTally& tally, qsizetype position, int sign) const;
    // The tally of every row marked.
    const SelectionTally& everyRow() const { return m_everyRow; }
    // The tally of the marked rows, in one pass. The marks cover every row of a marked uid.
    SelectionTally tally(const RowMarks& marks) const;
    // The rows' terminal labels, each once, in the order first met.
    const QStringList& pdvLabels() const { return m_pdvLabels; }
    DocumentGridRules::DocumentSortCache& sorting() { return m_sorting; }

private:
    enum Flag : quint8 {
        HasXml = 1,
        RepeatedUid = 2,
    };
    DocumentList() = default;

    DocumentGridRules::DocumentSortCache m_sorting;
    QHash<QString, int> m_positionOfUid;
    std::vector<int> m_nextWithSameUid;
    std::vector<quint8> m_flags;
    // By position: one bit per action whose batch form the row does not qualify for.
    std::vector<quint32> m_unqualified;
    SelectionTally m_everyRow;
    QStringList m_pdvLabels;
};
