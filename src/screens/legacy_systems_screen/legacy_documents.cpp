/*
 * Turns server JSON into LegacyNoteRow values, sums them up and shows them in a Qt table with
 * marks, a cursor row and a column sort. LegacyDocumentList::make indexes the rows by id once,
 * repeated ids included, and ranks every sortable column up front; order then derives each sorted
 * order on demand and caches it. LegacyNotesModel holds one list at a time and maps visible places
 * to list positions through m_order and back through m_placeOfPosition. It keeps marks by position
 * and carries them by id across list swaps. Changes to the list, the sort or the only-marked
 * filter rebuild m_order between beginResetModel and endResetModel.
 */
#include "screens/legacy_systems_screen/legacy_documents.h"

#include <QHash>
#include <algorithm>

#include "models/json_conversions.h"
#include "platform/freed_on_worker.h"
#include "platform/json/json_value.h"
#include "platform/text_rules.h"

namespace {

// Missing or null gives an empty string; anything else gives the value's text as it stands.
QString rawText(const JsonValue& value) {
    return value.isMissingOrNull() ? QString() : value.text();
}

// Reduces QString::compare's signed distance to -1, 0 or 1, so the comparators built on it return
// only those three values.
int compareCodeUnits(const QString& a, const QString& b) {
    const int result = a.compare(b, Qt::CaseSensitive);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Orders by lower-cased text first and breaks ties by exact code units, so "abc" and "ABC" sit
// together, with "ABC" always first.
int compareTextKeys(const QString& lowerA, const QString& a, const QString& lowerB, const QString& b) {
    const int lowered = compareCodeUnits(lowerA, lowerB);
    return lowered != 0 ? lowered : compareCodeUnits(a, b);
}

}  // namespace

// A number counts as true when nonzero, so 0.0 is false; other forms go through asBool.
bool legacyBool(const JsonValue& value) {
    if (value.isMissingOrNull())
        return false;
    if (value.isBool())
        return value.boolValue();
    if (value.isNumber())
        return asDouble(value) != 0;
    return asBool(value);
}

QString LegacyNoteRow::seriesNumber() const {
    // A row that stands for a range shows both ends: series "1", number 10, rangeEnd 12 gives
    // "1/10-12". An equal or lower end gives "1/10".
    if (number < rangeEnd)
        return QStringLiteral("%1/%2-%3").arg(series).arg(number).arg(rangeEnd);
    return QStringLiteral("%1/%2").arg(series).arg(number);
}

bool LegacyNoteRow::isInvalidated() const {
    // Matches the text anywhere and in any case, so "Inutilizada" and "INUTILIZADO" both count.
    return status.contains(QLatin1String("inutil"), Qt::CaseInsensitive);
}

LegacyNoteRow LegacyNoteRow::fromJson(const JsonValue& value) {
    LegacyNoteRow row;
    row.issueDate = asText(firstPresent(value, {"issue_date", "emissao"}));
    row.model = asText(value["model"]);
    row.series = asText(firstPresent(value, {"series", "serie"}));
    row.number = asInt(firstPresent(value, {"number", "nota"}));
    const JsonValue end = firstPresent(value, {"range_end", "number_end"});
    // rangeEnd falls back to number when it is absent or below 1, so a single note has rangeEnd ==
    // number and legacyRangeCount sees a one-note span.
    row.rangeEnd = end.isMissing() ? row.number : asInt(end);
    if (row.rangeEnd < 1)
        row.rangeEnd = row.number;
    row.companyName = asText(firstPresent(value, {"company_name", "empresa_antiga"}));
    row.accessKey = asText(firstPresent(value, {"access_key", "chave"}));
    row.protocol = asText(firstPresent(value, {"protocol", "protocolo"}));
    row.hasXml = legacyBool(firstPresent(value, {"has_xml", "xml"}));
    row.status = asText(firstPresent(value, {"status", "estado"}));
    row.environment = asText(firstPresent(value, {"environment", "ambiente"}), QStringLiteral("Producao"));
    row.total = asDouble(value["total"]);
    const JsonValue id = value["id"];
    // Without an id, the key is composed from model, series, number and only the raw "access_key"
    // field, e.g. "M|1|10|" when that field is absent. Equal compositions give duplicate ids,
    // which LegacyDocumentList::make chains together.
    if (!id.isMissingOrNull()) {
        row.id = asText(id);
    } else {
        row.id = QStringLiteral("%1|%2|%3|%4")
                     .arg(row.model, row.series, QString::number(row.number), rawText(value["access_key"]))
                     .trimmed();
    }
    return row;
}

std::optional<QDate> parseLegacyDate(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // "DD/MM/YYYY", the common form, read directly; impossible days ("31/02/2024") are no
    // date: they sort with the undated rows.
    const auto digit = [&trimmed](int at) { return trimmed[at] >= u'0' && trimmed[at] <= u'9'; };
    if (trimmed.size() == 10 && trimmed[2] == u'/' && trimmed[5] == u'/' && digit(0) && digit(1) &&
        digit(3) && digit(4) && digit(6) && digit(7) && digit(8) && digit(9)) {
        const auto number = [&trimmed](int from, int count) {
            int value = 0;
            for (int i = from; i < from + count; ++i)
                value = value * 10 + (trimmed[i].unicode() - u'0');
            return value;
        };
        // Day, month and year come from positions 0-1, 3-4 and 6-9: "05/03/2024" gives 5 March
        // 2024.
        const QDate date(number(6, 4), number(3, 2), number(0, 2));
        if (!date.isValid())
            return std::nullopt;
        return date;
    }
    const QString& iso = trimmed;
    // Other forms go through Qt's ISO parsing: first as a date ("2024-03-05"), then as a date-time
    // whose date part is kept ("2024-03-05T10:00:00").
    QDate date = QDate::fromString(iso, Qt::ISODate);
    if (!date.isValid()) {
        const QDateTime moment = QDateTime::fromString(iso, Qt::ISODate);
        if (moment.isValid())
            date = moment.date();
    }
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<LegacySortColumn> legacySortColumnAt(int section) {
    // Sections at or before the mark column, and those past the last column, have no sort column;
    // any other section s maps to the sort column numbered s - 1.
    if (section <= kLegacyMarkColumn || section >= kLegacyColumnCount)
        return std::nullopt;
    return static_cast<LegacySortColumn>(section - 1);
}

QString legacyColumnLabel(LegacySortColumn column) {
    switch (column) {
        case LegacySortColumn::IssueDate:
            return QStringLiteral("Emissao");
        case LegacySortColumn::Model:
            return QStringLiteral("Tipo");
        case LegacySortColumn::SeriesNumber:
            return QStringLiteral("Serie/No");
        case LegacySortColumn::CompanyName:
            return QStringLiteral("Empresa sistema antigo");
        case LegacySortColumn::AccessKey:
            return QStringLiteral("Chave");
        case LegacySortColumn::Xml:
            return QStringLiteral("XML");
        case LegacySortColumn::Status:
            return QStringLiteral("Estado");
    }
    // Reached only for a value outside the enumerators, which gets no label.
    return {};
}

// Relative widths of the grid columns: the access key gets 4 shares against 1 for the narrow
// columns.
int legacyColumnFlex(LegacySortColumn column) {
    switch (column) {
        case LegacySortColumn::CompanyName:
            return 3;
        case LegacySortColumn::AccessKey:
            return 4;
        case LegacySortColumn::Status:
            return 2;
        case LegacySortColumn::IssueDate:
        case LegacySortColumn::Model:
        case LegacySortColumn::SeriesNumber:
        case LegacySortColumn::Xml:
            return 1;
    }
    return 1;
}

// Counts runs of consecutive note numbers for each model and series. Rows are grouped by
// "model|series" in the order first met. Within a group, the valid rows set the outer bounds and
// every row's span is clipped to them, so invalidated numbers count only inside the valid range.
// The spans are then sorted and merged where they overlap or touch.
qint64 legacyRangeCount(const QList<LegacyNoteRow>& rows) {
    if (rows.isEmpty())
        return 0;
    QHash<QString, int> groupOf;
    QList<QList<const LegacyNoteRow*>> groups;
    for (const LegacyNoteRow& row : rows) {
        const QString key = row.model + QLatin1Char('|') + row.series;
        auto found = groupOf.constFind(key);
        if (found == groupOf.constEnd()) {
            found = groupOf.insert(key, static_cast<int>(groups.size()));
            groups.append(QList<const LegacyNoteRow*>());
        }
        groups[*found].append(&row);
    }
    qint64 runs = 0;
    std::vector<std::pair<qint64, qint64>> spans;
    for (const auto& group : groups) {
        // A group with only invalidated rows lets those rows set the bounds, so the group still
        // yields its runs.
        bool anyValid = false;
        for (const LegacyNoteRow* row : group)
            anyValid = anyValid || !row->isInvalidated();
        qint64 low = 0;
        qint64 high = 0;
        for (const LegacyNoteRow* row : group) {
            if (anyValid && row->isInvalidated())
                continue;
            const qint64 last = std::max(row->number, row->rangeEnd);
            // low == 0 means unset here: it takes the first counted number, then the minimum.
            low = low == 0 ? row->number : std::min(low, row->number);
            high = std::max(high, last);
        }
        spans.clear();
        for (const LegacyNoteRow* row : group) {
            qint64 first = row->number;
            qint64 last = std::max(row->number, row->rangeEnd);
            // Example: valid rows 1-5 and 9 give bounds 1..9. An invalidated 20 clips to 20..9 and
            // is dropped, while an invalidated 6-7 is kept.
            if (low != 0)
                first = std::max(first, low);
            if (high != 0)
                last = std::min(last, high);
            if (first <= last)
                spans.emplace_back(first, last);
        }
        std::sort(spans.begin(), spans.end());
        bool open = false;
        qint64 end = 0;
        for (const auto& [first, last] : spans) {
            // A new run starts only when a span begins more than one past the current end. With
            // spans 1-5, 6-7 and 9, the 6 extends the run to 7, and the 9 opens a second run: 2
            // runs.
            if (!open || (first > end && first - 1 > end)) {
                ++runs;
                open = true;
                end = last;
            } else {
                end = std::max(end, last);
            }
        }
    }
    return runs;
}

// series counts distinct series texts across all models, while ranges splits by model too; two
// models sharing series "1" give one series but separate runs.
LegacyTotals LegacyTotals::of(const QList<LegacyNoteRow>& rows) {
    LegacyTotals totals;
    QSet<QString> series;
    for (const LegacyNoteRow& row : rows) {
        ++totals.documents;
        if (row.hasXml)
            ++totals.withXml;
        series.insert(row.series);
    }
    totals.withoutXml = totals.documents - totals.withXml;
    totals.series = series.size();
    totals.ranges = legacyRangeCount(rows);
    return totals;
}

// --- The list ----------------------------------------------------------------------------------

namespace {

// A text paired with its lower-cased form, computed once per distinct text so that comparisons
// never lower-case.
struct TextKey {
    QString lower;
    QString text;
};

int compareText(const TextKey& a, const TextKey& b) {
    return compareTextKeys(a.lower, a.text, b.lower, b.text);
}

// The distinct texts of a column, each once with its lower-cased form, and which one each
// row has.
template <typename TextOf>
std::vector<TextKey> distinctTextKeys(const QList<LegacyNoteRow>& rows, TextOf textOf,
                                      std::vector<int>& keyOfRow) {
    const std::vector<QString> texts = SortRanks::distinctTexts(rows, textOf, keyOfRow);
    std::vector<TextKey> keys;
    keys.reserve(texts.size());
    for (const QString& text : texts)
        keys.push_back({text.toLower(), text});
    return keys;
}

struct DateKey {
    std::optional<qint64> day;  // Julian day
    TextKey text;
};

struct SeriesNumberKey {
    TextKey series;
    qint64 number = 0;
    qint64 rangeEnd = 0;
};

// Ranks every row in one column. Text columns rank the distinct texts and reach the rows through
// keyOfRow. SeriesNumber and Xml build one key per row and pass listOrder instead.
SortRanks::Ranks columnRanks(const QList<LegacyNoteRow>& rows, LegacySortColumn column,
                             const std::vector<int>& listOrder) {
    std::vector<int> keyOfRow;
    const auto byText = [&](auto textOf) {
        return SortRanks::rank(keyOfRow, distinctTextKeys(rows, textOf, keyOfRow), compareText);
    };
    switch (column) {
        case LegacySortColumn::IssueDate: {
            const std::vector<TextKey> texts = distinctTextKeys(
                rows, [](const LegacyNoteRow& row) -> const QString& { return row.issueDate; }, keyOfRow);
            std::vector<DateKey> dates;
            dates.reserve(texts.size());
            for (const TextKey& text : texts) {
                // Each distinct date text is parsed once, however many rows share it.
                const std::optional<QDate> date = parseLegacyDate(text.text);
                dates.push_back({date ? std::optional<qint64>(date->toJulianDay()) : std::nullopt, text});
            }
            // Dated rows first, by day; the undated ones by their texts.
            return SortRanks::rank(keyOfRow, dates, [](const DateKey& a, const DateKey& b) {
                if (a.day && b.day)
                    return SortRanks::compareValues(*a.day, *b.day);
                if (a.day || b.day)
                    return a.day ? -1 : 1;
                return compareText(a.text, b.text);
            });
        }
        case LegacySortColumn::Model:
            return byText([](const LegacyNoteRow& row) -> const QString& { return row.model; });
        case LegacySortColumn::SeriesNumber: {
            std::vector<int> seriesOfRow;
            const std::vector<TextKey> series = distinctTextKeys(
                rows, [](const LegacyNoteRow& row) -> const QString& { return row.series; }, seriesOfRow);
            std::vector<SeriesNumberKey> keys;
            keys.reserve(static_cast<size_t>(rows.size()));
            for (qsizetype i = 0; i < rows.size(); ++i)
                keys.push_back({series[static_cast<size_t>(seriesOfRow[static_cast<size_t>(i)])],
                                rows[i].number, rows[i].rangeEnd});
            // Compares series as text, then number and rangeEnd as integers. Within series "1",
            // note 9 therefore comes before note 10, and "1/10" before "1/10-12".
            return SortRanks::rank(listOrder, keys, [](const SeriesNumberKey& a, const SeriesNumberKey& b) {
                const int bySeries = compareText(a.series, b.series);
                if (bySeries != 0)
                    return bySeries;
                if (a.number != b.number)
                    return SortRanks::compareValues(a.number, b.number);
                return SortRanks::compareValues(a.rangeEnd, b.rangeEnd);
            });
        }
        case LegacySortColumn::CompanyName:
            return byText([](const LegacyNoteRow& row) -> const QString& { return row.companyName; });
        case LegacySortColumn::AccessKey:
            return byText([](const LegacyNoteRow& row) -> const QString& { return row.accessKey; });
        case LegacySortColumn::Xml: {
            std::vector<int> flags;
            flags.reserve(static_cast<size_t>(rows.size()));
            for (const LegacyNoteRow& row : rows)
                flags.push_back(row.hasXml ? 1 : 0);
            // In ascending order, rows without XML (0) rank before rows with one (1).
            return SortRanks::rank(listOrder, flags, SortRanks::compareValues<int>);
        }
        case LegacySortColumn::Status:
            return byText([](const LegacyNoteRow& row) -> const QString& { return row.status; });
    }
    // Reached only for a value outside the enumerators.
    return {};
}

}  // namespace

std::shared_ptr<LegacyDocumentList> LegacyDocumentList::make(QList<LegacyNoteRow> rows) {
    std::shared_ptr<LegacyDocumentList> list = sharedFreedOnWorker(new LegacyDocumentList);
    list->m_rows = std::move(rows);
    const QList<LegacyNoteRow>& all = list->m_rows;
    const size_t size = static_cast<size_t>(all.size());
    list->m_positionOfId.reserve(all.size());
    // m_positionOfId keeps the first position of each id. m_firstWithSameId and m_nextWithSameId
    // link every position to the first and the next position with the same id; -1 ends the chain.
    list->m_nextWithSameId.assign(size, -1);
    list->m_firstWithSameId.resize(size);
    list->m_listOrder.resize(size);
    // By the first position of an id, the last one met so far.
    std::vector<int> lastWithId(size, -1);
    for (size_t position = 0; position < size; ++position) {
        // The list order is the server's order, positions 0..size-1.
        list->m_listOrder[position] = static_cast<int>(position);
        const QString& id = all[static_cast<qsizetype>(position)].id;
        const auto found = list->m_positionOfId.constFind(id);
        if (found == list->m_positionOfId.cend()) {
            list->m_positionOfId.insert(id, static_cast<int>(position));
            list->m_firstWithSameId[position] = static_cast<int>(position);
            // Ids A, B, A, A give positionOf(A) == 0, a chain 0 -> 2 -> 3 -> -1, and
            // firstWithSameId 0 at positions 0, 2 and 3.
            lastWithId[position] = static_cast<int>(position);
        } else {
            list->m_firstWithSameId[position] = *found;
            int& last = lastWithId[static_cast<size_t>(*found)];
            list->m_nextWithSameId[static_cast<size_t>(last)] = static_cast<int>(position);
            last = static_cast<int>(position);
        }
    }
    list->m_totals = LegacyTotals::of(all);
    // Ranks are built for every sort column up front; order() derives the sorted orders from them
    // only when they are asked for.
    for (int column = 0; column < kLegacySortColumnCount; ++column)
        list->m_ranks.push_back(columnRanks(all, static_cast<LegacySortColumn>(column), list->m_listOrder));
    return list;
}

const std::vector<int>& LegacyDocumentList::order(std::optional<LegacySortColumn> column, int direction) {
    if (!column || direction == 0)
        return m_listOrder;
    // Each column and direction gets its own key: column 2 gives 4 descending and 5 ascending.
    // Each order is therefore computed once per list and reused afterwards.
    const int key = static_cast<int>(*column) * 2 + (direction > 0 ? 1 : 0);
    for (const auto& [cached, order] : m_orders) {
        if (cached == key)
            return order;
    }
    m_orders.emplace_back(key, SortRanks::order(m_ranks[static_cast<size_t>(*column)], direction));
    return m_orders.back().second;
}

// --- The model ---------------------------------------------------------------------------------

LegacyNotesModel::LegacyNotesModel(QObject* parent)
    : QAbstractTableModel(parent), m_list(LegacyDocumentList::make()) {}

// Counts the visible rows, after the only-marked filter, not every row of the list.
int LegacyNotesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_order.size());
}

int LegacyNotesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kLegacyColumnCount;
}

QVariant LegacyNotesModel::data(const QModelIndex& index, int role) const {
    // index.row() is a visible place; rows are reached through m_order.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LegacyNoteRow& row = visibleRow(index.row());
    switch (role) {
        case Qt::DisplayRole: {
            const std::optional<LegacySortColumn> column = legacySortColumnAt(index.column());
            // The mark column shows no text; its state comes through MarkedRole.
            if (!column)
                return QString();
            QString text;
            switch (*column) {
                case LegacySortColumn::IssueDate:
                    text = row.issueDate;
                    break;
                case LegacySortColumn::Model:
                    text = row.model;
                    break;
                case LegacySortColumn::SeriesNumber:
                    text = row.seriesNumber();
                    break;
                case LegacySortColumn::CompanyName:
                    text = row.companyName;
                    break;
                case LegacySortColumn::AccessKey:
                    text = row.accessKey;
                    break;
                case LegacySortColumn::Xml:
                    text = row.hasXml ? QStringLiteral("Sim") : QStringLiteral("Nao");
                    break;
                case LegacySortColumn::Status:
                    text = row.status;
                    break;
            }
            return orDash(text);
        }
        case MarkedRole:
            // The mark is read at the list position behind the place.
            return isMarkedAt(m_order[static_cast<size_t>(index.row())]);
        case PositionedRole:
            // Every row sharing the cursor's id shows as positioned.
            return m_positioned && *m_positioned == row.id;
        case RowIdRole:
            return row.id;
        default:
            return {};
    }
}

QVariant LegacyNotesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const std::optional<LegacySortColumn> column = legacySortColumnAt(section);
    // The mark column and vertical headers get no header data.
    if (orientation != Qt::Horizontal || !column)
        return {};
    if (role == Qt::DisplayRole)
        return legacyColumnLabel(*column);
    if (role == Qt::ToolTipRole)
        return QStringLiteral("Ordenar por ") + legacyColumnLabel(*column);
    return {};
}

void LegacyNotesModel::setDocuments(std::shared_ptr<LegacyDocumentList> list) {
    beginResetModel();
    ++m_version;
    // The new list keeps the marks of the ids it holds.
    QSet<QString> marks = hasMarks() ? markedIds() : QSet<QString>();
    m_list = list ? std::move(list) : LegacyDocumentList::make();
    m_markedAt.assign(static_cast<size_t>(m_list->rows().size()), 0);
    m_markedCount = 0;
    // Marks whose ids the new list lacks are dropped, those kept aside by clearDocuments included.
    // A present id is marked at its first position, once even when repeated.
    m_marksWithoutRows.clear();
    for (const QString& id : std::as_const(marks)) {
        const int position = m_list->positionOf(id);
        if (position >= 0) {
            m_markedAt[static_cast<size_t>(position)] = 1;
            ++m_markedCount;
        }
    }
    // With no mark left, the only-marked filter is switched off so that the table isn't left
    // empty.
    if (m_markedCount == 0)
        m_onlyMarked = false;
    rebuildOrder();
    endResetModel();
    emit stateChanged();
}

void LegacyNotesModel::setDocuments(QList<LegacyNoteRow> rows) {
    setDocuments(LegacyDocumentList::make(std::move(rows)));
}

void LegacyNotesModel::clearDocuments() {
    beginResetModel();
    ++m_version;
    // The marks are set aside by id, so a following setDocuments restores those whose rows come
    // back. Until then, isMarked and markedIds still report them.
    m_marksWithoutRows = markedIds();
    m_list = LegacyDocumentList::make();
    m_markedAt.clear();
    m_markedCount = 0;
    rebuildOrder();
    endResetModel();
    emit stateChanged();
}

QList<LegacyNoteRow> LegacyNotesModel::visibleDocuments() const {
    QList<LegacyNoteRow> rows;
    rows.reserve(static_cast<qsizetype>(m_order.size()));
    // The rows are copied in the shown order and filter.
    for (int position : m_order)
        rows.append(m_list->rows()[position]);
    return rows;
}

// A repeated id can show at several places; the smallest visible place wins, and -1 comes back
// when none is shown.
int LegacyNotesModel::placeOf(const QString& id) const {
    int place = -1;
    m_list->forEachPosition(id, [&](int position) {
        const int shown = m_placeOfPosition[static_cast<size_t>(position)];
        if (shown >= 0 && (place < 0 || shown < place))
            place = shown;
    });
    return place;
}

QSet<QString> LegacyNotesModel::markedIds() const {
    // Starts from the marks without rows, so ids kept aside or toggled without a row are included.
    QSet<QString> ids = m_marksWithoutRows;
    if (m_markedCount == 0)
        return ids;
    ids.reserve(ids.size() + m_markedCount);
    const QList<LegacyNoteRow>& rows = m_list->rows();
    for (size_t position = 0; position < m_markedAt.size(); ++position) {
        if (m_markedAt[position])
            ids.insert(rows[static_cast<qsizetype>(position)].id);
    }
    return ids;
}

bool LegacyNotesModel::isMarked(const QString& id) const {
    const int position = m_list->positionOf(id);
    // An id absent from the list is marked only through m_marksWithoutRows.
    return position >= 0 ? m_markedAt[static_cast<size_t>(position)] != 0 : m_marksWithoutRows.contains(id);
}

std::optional<LegacyNoteRow> LegacyNotesModel::document(const QString& id) const {
    const int position = m_list->positionOf(id);
    if (position < 0)
        return std::nullopt;
    return m_list->rows()[position];
}

std::optional<LegacyNoteRow> LegacyNotesModel::selectedDocument() const {
    if (!m_positioned)
        return std::nullopt;
    return document(*m_positioned);
}

void LegacyNotesModel::emitRowChanged(const QString& id) {
    // Repaints every visible place of the id; hidden positions, whose place is -1, are skipped.
    m_list->forEachPosition(id, [this](int position) {
        const int place = m_placeOfPosition[static_cast<size_t>(position)];
        if (place >= 0)
            emit dataChanged(index(place, 0), index(place, kLegacyColumnCount - 1));
    });
}

void LegacyNotesModel::positionDocument(const QString& id) {
    // The old cursor row repaints too, so its highlight goes away.
    const std::optional<QString> before = m_positioned;
    m_positioned = id;
    if (before)
        emitRowChanged(*before);
    emitRowChanged(id);
    emit stateChanged();
}

void LegacyNotesModel::clearPosition() {
    if (!m_positioned)
        return;
    const QString before = *m_positioned;
    m_positioned.reset();
    emitRowChanged(before);
    emit stateChanged();
}

void LegacyNotesModel::toggleMark(const QString& id) {
    // Toggling a mark also moves the cursor to that row.
    positionDocument(id);
    const int position = m_list->positionOf(id);
    if (position >= 0) {
        char& marked = m_markedAt[static_cast<size_t>(position)];
        marked = !marked;
        m_markedCount += marked ? 1 : -1;
    } else if (!m_marksWithoutRows.remove(id)) {
        m_marksWithoutRows.insert(id);
    }
    // Under the only-marked filter the row may leave or join the shown rows, so the order is
    // rebuilt in a reset. When the last mark goes, the filter turns off first. Without the filter,
    // only the row repaints.
    if (!hasMarks() && m_onlyMarked) {
        m_onlyMarked = false;
        beginResetModel();
        rebuildOrder();
        endResetModel();
    } else if (m_onlyMarked) {
        beginResetModel();
        rebuildOrder();
        endResetModel();
    } else {
        emitRowChanged(id);
    }
    emit stateChanged();
}

void LegacyNotesModel::toggleOnlyMarked() {
    // Without marks the filter stays off, since it would show nothing.
    if (!hasMarks())
        return;
    beginResetModel();
    m_onlyMarked = !m_onlyMarked;
    rebuildOrder();
    endResetModel();
    emit stateChanged();
}

void LegacyNotesModel::clearMarks() {
    beginResetModel();
    std::fill(m_markedAt.begin(), m_markedAt.end(), 0);
    m_markedCount = 0;
    m_marksWithoutRows.clear();
    m_onlyMarked = false;
    rebuildOrder();
    endResetModel();
    emit stateChanged();
}

void LegacyNotesModel::selectAllVisible() {
    const QList<LegacyNoteRow>& rows = m_list->rows();
    for (int position : m_order) {
        // The mark goes to the first position of the row's id, which is where isMarked reads it;
        // repeated ids count once.
        char& marked = m_markedAt[static_cast<size_t>(m_list->firstPositionAt(position))];
        if (!marked) {
            marked = 1;
            ++m_markedCount;
        }
    }
    // Without a cursor, the first visible row gets it; the full repaint below covers its
    // highlight.
    if (!m_positioned && !m_order.empty())
        m_positioned = rows[m_order.front()].id;
    // The shown rows stay the same, so a repaint is enough instead of a reset.
    if (!m_order.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, kLegacyColumnCount - 1));
    emit stateChanged();
}

void LegacyNotesModel::cycleSort(LegacySortColumn column) {
    // Repeated clicks on a column go ascending, then descending, then back to list order; a
    // different column starts ascending.
    if (m_sortColumn != column) {
        m_sortColumn = column;
        m_sortDirection = 1;
    } else if (m_sortDirection == 1) {
        m_sortDirection = -1;
    } else {
        m_sortColumn.reset();
        m_sortDirection = 0;
    }
    beginResetModel();
    rebuildOrder();
    endResetModel();
    emit stateChanged();
}

void LegacyNotesModel::rebuildOrder() {
    // The list's order covers every position, so m_placeOfPosition gets one slot per row, with -1
    // for the rows the filter hides.
    const std::vector<int>& order = m_list->order(m_sortColumn, m_sortDirection);
    m_placeOfPosition.assign(order.size(), -1);
    if (!m_onlyMarked) {
        m_order = order;
    } else {
        m_order.clear();
        // Filtering keeps the marked rows in their sorted order.
        for (int position : order) {
            if (isMarkedAt(position))
                m_order.push_back(position);
        }
    }
    // Inverts m_order: a position p shown at place k gets m_placeOfPosition[p] == k.
    for (size_t place = 0; place < m_order.size(); ++place)
        m_placeOfPosition[static_cast<size_t>(m_order[place])] = static_cast<int>(place);
}
