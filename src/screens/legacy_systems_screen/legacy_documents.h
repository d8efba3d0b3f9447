#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "models/sort_ranks.h"

class JsonValue;

// One document of the legacy module, as a query reply lists it.
struct LegacyNoteRow {
    QString id;
    QString issueDate;  // as received, DD/MM/YYYY expected
    QString model;
    QString series;
    qint64 number = 0;
    qint64 rangeEnd = 0;
    QString companyName;
    QString accessKey;
    QString protocol;
    bool hasXml = false;
    QString status;
    QString environment;
    double total = 0;

    // "1/5-8" for a range, "1/5" for one number.
    QString seriesNumber() const;
    bool isInvalidated() const;

    static LegacyNoteRow fromJson(const JsonValue& value);
};

// A boolean, a number other than 0, or a text "1", "true", "sim", "yes" (any case).
bool legacyBool(const JsonValue& value);

// "DD/MM/YYYY" or an ISO date or date-time; none when empty or not a calendar date.
std::optional<QDate> parseLegacyDate(const QString& text);

// The sortable columns in grid order.
enum class LegacySortColumn { IssueDate, Model, SeriesNumber, CompanyName, AccessKey, Xml, Status };
inline constexpr int kLegacySortColumnCount = 7;
// The grid's columns: the mark slot, then the sortable columns in order.
inline constexpr int kLegacyMarkColumn = 0;
inline constexpr int kLegacyColumnCount = kLegacySortColumnCount + 1;
std::optional<LegacySortColumn> legacySortColumnAt(int section);

QString legacyColumnLabel(LegacySortColumn column);
int legacyColumnFlex(LegacySortColumn column);

// Unbroken runs of numbers summed over the (model, series) groups. Works on intervals, so a
// row spanning billions of numbers costs as much as any other.
qint64 legacyRangeCount(const QList<LegacyNoteRow>& rows);

struct LegacyTotals {
    qint64 documents = 0;
    qint64 withXml = 0;
    qint64 withoutXml = 0;
    qint64 series = 0;
    qint64 ranges = 0;

    static LegacyTotals of(const QList<LegacyNoteRow>& rows);
};

// One answer of the legacy module and what is worked out from it once: where each id stands,
// the totals and every column's sort keys (a rank per row). Making one takes a while at
// 50,000 rows, a worker's job; the model then reads it on the user-interface thread, and it
// is freed on a worker when let go.
class LegacyDocumentList {
public:
    static std::shared_ptr<LegacyDocumentList> make(QList<LegacyNoteRow> rows = {});

    const QList<LegacyNoteRow>& rows() const { return m_rows; }
    // The first position of an id; -1 when it is not listed.
    int positionOf(const QString& id) const { return m_positionOfId.value(id, -1); }
    // Calls visit(position) for every row of the id (an id may repeat).
    template <typename Visit>
    void forEachPosition(const QString& id, Visit visit) const {
        for (int position = positionOf(id); position >= 0;
             position = m_nextWithSameId[static_cast<size_t>(position)])
            visit(position);
    }
    // The first position of the id at a position.
    int firstPositionAt(int position) const { return m_firstWithSameId[static_cast<size_t>(position)]; }
    const LegacyTotals& totals() const { return m_totals; }
    // Positions in list order, or in a column's order (ascending 1, descending -1, ties in
    // list order); each order is worked out once, from the ranks, without comparisons.
    const std::vector<int>& order(std::optional<LegacySortColumn> column, int direction);

private:
    LegacyDocumentList() = default;

    QList<LegacyNoteRow> m_rows;
    QHash<QString, int> m_positionOfId;
    std::vector<int> m_nextWithSameId;
    std::vector<int> m_firstWithSameId;
    LegacyTotals m_totals;
    std::vector<int> m_listOrder;
    std::vector<SortRanks::Ranks> m_ranks;                   // by column
    std::vector<std::pair<int, std::vector<int>>> m_orders;  // column * 2 + ascending -> order
};

// The legacy documents with their marks, list cursor, "only marked" switch and sort. The
// shown order is an index vector rebuilt only when rows, marks (while only marked rows show),
// the switch or the sort change; an order comes from the list's ranks without a comparison.
class LegacyNotesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { MarkedRole = Qt::UserRole + 1, PositionedRole, RowIdRole };

    explicit LegacyNotesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QList<LegacyNoteRow>& documents() const { return m_list->rows(); }
    // The totals of the whole list, worked out with it.
    const LegacyTotals& totals() const { return m_list->totals(); }
    // Changes whenever the rows are replaced or emptied.
    quint64 documentsVersion() const { return m_version; }
    // Replaces the rows; marks whose rows are gone are dropped.
    void setDocuments(std::shared_ptr<LegacyDocumentList> list);
    // The same, the list made here.
    void setDocuments(QList<LegacyNoteRow> rows);
    // Empties the list, keeping marks and sort.
    void clearDocuments();

    // The row at a shown place.
    const LegacyNoteRow& visibleRow(int place) const {
        return m_list->rows()[m_order[static_cast<size_t>(place)]];
    }
    QList<LegacyNoteRow> visibleDocuments() const;
    // The shown place of an id; -1 when not shown.
    int placeOf(const QString& id) const;
    // The listed row of an id.
    std::optional<LegacyNoteRow> document(const QString& id) const;

    // Marks are kept by an id's first position in the list, so that marking every shown row
    // of 50,000 or filtering by marks reads a flag, not a hash of the id.
    QSet<QString> markedIds() const;
    bool hasMarks() const { return m_markedCount > 0 || !m_marksWithoutRows.isEmpty(); }
    bool isMarked(const QString& id) const;
    bool onlyMarked() const { return m_onlyMarked; }
    const std::optional<QString>& positionedId() const { return m_positioned; }
    std::optional<LegacyNoteRow> selectedDocument() const;

    void positionDocument(const QString& id);
    void clearPosition();
    void toggleMark(const QString& id);
    void toggleOnlyMarked();
    void clearMarks();
    void selectAllVisible();

    std::optional<LegacySortColumn> sortColumn() const { return m_sortColumn; }
    int sortDirection() const { return m_sortDirection; }
    // Ascending, descending, list order.
    void cycleSort(LegacySortColumn column);

signals:
    // Marks, switch, cursor or sort changed (the rows' own signals cover the rest).
    void stateChanged();

private:
    void rebuildOrder();
    void emitRowChanged(const QString& id);
    bool isMarkedAt(int position) const {
        return m_markedAt[static_cast<size_t>(m_list->firstPositionAt(position))] != 0;
    }

    std::shared_ptr<LegacyDocumentList> m_list;
    std::vector<int> m_order;            // shown place -> position
    std::vector<int> m_placeOfPosition;  // position -> shown place, -1 when hidden
    std::vector<char> m_markedAt;        // by an id's first position in m_list
    int m_markedCount = 0;
    // Marks of ids the list does not hold, kept while the list is emptied.
    QSet<QString> m_marksWithoutRows;
    bool m_onlyMarked = false;
    std::optional<QString> m_positioned;
    std::optional<LegacySortColumn> m_sortColumn;
    int m_sortDirection = 0;
    quint64 m_version = 0;
};
