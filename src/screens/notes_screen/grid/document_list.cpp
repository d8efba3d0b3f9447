/*
 * Keeps the per-answer bookkeeping behind the documents grid's selection. DocumentList::make hands
 * the rows to the sort cache, then in one pass records each uid's first position, chains later
 * positions of the same uid, flags repeats and XML, stores each row's failed batch rules as bits
 * and tallies every row. count() adds or takes away one row's share of a SelectionTally, skipping
 * repeated uids, and tally() runs it over the marked positions of a RowMarks bitset, whose set and
 * setAll keep the count in step with the bits.
 */
#include "screens/notes_screen/grid/document_list.h"

#include "platform/freed_on_worker.h"

// The bit is flipped with XOR only after checking it differs, so `m_count` moves by exactly one;
// out-of-range positions and unchanged marks return false.
bool RowMarks::set(qsizetype position, bool marked) {
    if (position < 0 || position >= m_size || contains(position) == marked)
        return false;
    m_words[word(position)] ^= bit(position);
    m_count += marked ? 1 : -1;
    return true;
}

void RowMarks::setAll(bool marked) {
    std::fill(m_words.begin(), m_words.end(), marked ? ~quint64(0) : 0);
    // Clears the unused high bits of the last word: with 70 rows the second word keeps bits 0 to
    // 5, (1<<6)-1, so forEach never visits position 70 or beyond.
    if (marked && m_size % 64 != 0)
        m_words.back() = (quint64(1) << (m_size % 64)) - 1;
    m_count = marked ? m_size : 0;
}

DocumentRules::SelectionAggregates SelectionTally::aggregates() const {
    DocumentRules::SelectionAggregates all;
    // Without documents the aggregates are returned as default-constructed.
    if (documents == 0)
        return all;
    for (const DocumentRules::DocumentActionRow& action : DocumentRules::documentActions()) {
        if (action.onSelection)
            all.set(action.action, unqualified[static_cast<size_t>(action.action)] == 0);
    }
    return all;
}

std::shared_ptr<DocumentList> DocumentList::make(QList<FiscalDocumentRow> rows) {
    std::shared_ptr<DocumentList> list = sharedFreedOnWorker(new DocumentList);
    list->m_sorting.reset(std::move(rows));
    const QList<FiscalDocumentRow>& all = list->rows();
    const qsizetype size = all.size();
    list->m_positionOfUid.reserve(size);
    list->m_nextWithSameUid.assign(static_cast<size_t>(size), -1);
    list->m_flags.resize(static_cast<size_t>(size));
    list->m_unqualified.resize(static_cast<size_t>(size));
    // By the first position of a uid, the last one met so far.
    std::vector<int> lastWithUid(static_cast<size_t>(size), -1);
    for (qsizetype position = 0; position < size; ++position) {
        const FiscalDocumentRow& row = all[position];
        quint8 flags = 0;
        const auto found = list->m_positionOfUid.constFind(row.uid);
        if (found == list->m_positionOfUid.cend()) {
            list->m_positionOfUid.insert(row.uid, static_cast<int>(position));
            lastWithUid[static_cast<size_t>(position)] = static_cast<int>(position);
        } else {
            // Appends to the uid's chain: for uids A, B, A, A at 0 to 3, next[0] becomes 2, then
            // next[2] becomes 3, so forEachPosition(A) visits 0, 2, 3.
            int& last = lastWithUid[static_cast<size_t>(*found)];
            list->m_nextWithSameUid[static_cast<size_t>(last)] = static_cast<int>(position);
            last = static_cast<int>(position);
            flags |= RepeatedUid;
        }
        if (row.hasXml)
            flags |= HasXml;
        quint32 unqualified = 0;
        for (const DocumentRules::DocumentActionRow& action : DocumentRules::documentActions()) {
            if (action.onSelection && action.qualifies && !action.qualifies(row))
                unqualified |= quint32(1) << static_cast<int>(action.action);
        }
        list->m_flags[static_cast<size_t>(position)] = flags;
        list->m_unqualified[static_cast<size_t>(position)] = unqualified;
        // Builds the all-rows tally during the scan; a repeat adds nothing because its flag is
        // already stored.
        list->count(list->m_everyRow, position, 1);
    }
    list->m_pdvLabels = DocumentGridRules::distinctPdvLabels(all);
    return list;
}

void DocumentList::count(SelectionTally& tally, qsizetype position, int sign) const {
    const quint8 flags = m_flags[static_cast<size_t>(position)];
    if (flags & RepeatedUid)
        return;
    tally.documents += sign;
    tally.items += sign * rows()[position].itemCount;
    tally.withXml += (flags & HasXml) ? sign : 0;
    // Each turn takes the lowest set bit and clears it, adding `sign` to that action's count.
    for (quint32 bits = m_unqualified[static_cast<size_t>(position)]; bits != 0; bits &= bits - 1)
        tally.unqualified[static_cast<size_t>(std::countr_zero(bits))] += sign;
}

SelectionTally DocumentList::tally(const RowMarks& marks) const {
    // Every position marked: the precomputed tally is returned without a pass.
    if (marks.size() == size() && marks.count() == size())
        return m_everyRow;
    SelectionTally tally;
    marks.forEach([&](qsizetype position) { count(tally, position, 1); });
    return tally;
}
