// The legacy document rows, their sort, marks and totals, without widgets or a server.
#include "screens/legacy_systems_screen/legacy_documents.h"

#include <QSignalSpy>
#include <limits>

#include <gtest/gtest.h>

#include "platform/json/json_value.h"

namespace {

// Parses the literal and hands the value to LegacyNoteRow::fromJson, so each case below reads its
// fields exactly as the JSON spells them.
LegacyNoteRow rowOf(const char* json) {
    const std::optional<JsonValue> value = JsonValue::parse(QByteArray(json));
    EXPECT_TRUE(value);
    return LegacyNoteRow::fromJson(*value);
}

// Builds a row without JSON; a rangeEnd of zero or less collapses to the number itself, so
// numbered("a", 5) covers only 5 while numbered("r", 1, {}, "55", "1", 3) covers 1 to 3.
LegacyNoteRow numbered(const QString& id, qint64 number, const QString& status = {},
                       const QString& model = "55", const QString& series = "1", qint64 rangeEnd = 0) {
    LegacyNoteRow row;
    row.id = id;
    row.model = model;
    row.series = series;
    row.number = number;
    row.rangeEnd = rangeEnd > 0 ? rangeEnd : number;
    row.status = status;
    return row;
}

// Reads ids through rowCount and visibleRow, so the list reflects the current sort and the
// only-marked filter, not the stored order.
QStringList visibleIds(const LegacyNotesModel& model) {
    QStringList ids;
    for (int place = 0; place < model.rowCount(); ++place)
        ids << model.visibleRow(place).id;
    return ids;
}

// Section 0 of the model is the mark slot, so a sort column maps to the section one past its enum
// value.
QString cell(const LegacyNotesModel& model, int place, LegacySortColumn column) {
    return model.index(place, static_cast<int>(column) + 1).data().toString();
}

// The id is trimmed, the access key loses its trailing blank, and seriesNumber is "series/number"
// with "-end" added only when the range end differs from the number.
TEST(LegacyNoteRowTest, ReadsEitherKeySpellingAndFallsBackForTheId) {
    const LegacyNoteRow english = rowOf(
        R"({"id":" a1 ","issue_date":"15/01/2025","model":"55","series":"1","number":3310,
            "company_name":"Mercado","access_key":"2625 ","protocol":"p","has_xml":"Sim","status":"Autorizada",
            "environment":"Homologacao","total":"12,50"})");
    EXPECT_EQ(english.id, "a1");
    EXPECT_EQ(english.seriesNumber(), "1/3310");
    EXPECT_EQ(english.accessKey, "2625");
    EXPECT_TRUE(english.hasXml);
    EXPECT_EQ(english.environment, "Homologacao");
    EXPECT_DOUBLE_EQ(english.total, 12.5);

    // Same fields under the other key spellings; with no environment key the row falls back to the
    // production value, and a numeric id becomes its text.
    const LegacyNoteRow portuguese = rowOf(
        R"({"id":7,"emissao":"01/02/2024","model":"65","serie":"2","nota":"7710","number_end":7712,
            "empresa_antiga":"Atacadao","chave":"k","protocolo":"q","xml":0,"estado":"Cancelada"})");
    EXPECT_EQ(portuguese.id, "7");
    EXPECT_EQ(portuguese.issueDate, "01/02/2024");
    EXPECT_EQ(portuguese.seriesNumber(), "2/7710-7712");
    EXPECT_EQ(portuguese.companyName, "Atacadao");
    EXPECT_EQ(portuguese.accessKey, "k");
    EXPECT_EQ(portuguese.protocol, "q");
    EXPECT_FALSE(portuguese.hasXml);
    EXPECT_EQ(portuguese.status, "Cancelada");
    EXPECT_EQ(portuguese.environment, "Producao");

    // With no id, the fallback joins model, series, number and access key with bars, leaving the
    // last part empty when there is no key.
    EXPECT_EQ(rowOf(R"({"model":"NF-e","series":"1","number":123})").id, "NF-e|1|123|");
    // Only `access_key` joins the fallback id; its trailing blank goes with the final trim.
    EXPECT_EQ(rowOf(R"({"model":"55","series":"1","number":5,"access_key":"K "})").id, "55|1|5|K");
    // The other key spelling fills accessKey but does not join the fallback id, which still ends
    // in an empty part.
    EXPECT_EQ(rowOf(R"({"model":"55","series":"1","number":5,"chave":"K"})").id, "55|1|5|");
    // A range_end of zero means no range, so only the single number shows.
    EXPECT_EQ(rowOf(R"({"series":"1","number":5,"range_end":0})").seriesNumber(), "1/5");
    EXPECT_EQ(rowOf(R"({"series":"1","number":5,"range_end":8})").seriesNumber(), "1/5-8");
}

// Text is matched without regard to case, any non-zero number counts as true, the short "xml" key
// is read too, and absent, null, zero or false give false.
TEST(LegacyNoteRowTest, XmlFlagReadsLeniently) {
    const struct {
        const char* json;
        bool expected;
    } cases[] = {
        {R"({"has_xml":"Sim"})", true},  {R"({"has_xml":"SIM"})", true},  {R"({"has_xml":1})", true},
        {R"({"has_xml":true})", true},   {R"({"has_xml":2})", true},      {R"({"xml":"yes"})", true},
        {R"({"has_xml":"nao"})", false}, {R"({"has_xml":0})", false},     {R"({})", false},
        {R"({"has_xml":null})", false},  {R"({"has_xml":false})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowOf(c.json).hasXml, c.expected) << c.json;
}

// Both day/month/year with two-digit fields and ISO dates with an optional time are read after
// trimming; impossible days such as the 31st of February or a 29th in a non-leap year give no
// date.
TEST(LegacyNoteRowTest, DatesParseOnlyWhenTheyExist) {
    EXPECT_EQ(parseLegacyDate("01/02/2024"), QDate(2024, 2, 1));
    EXPECT_EQ(parseLegacyDate(" 2024-02-29 "), QDate(2024, 2, 29));
    EXPECT_EQ(parseLegacyDate("2024-03-05T10:00:00"), QDate(2024, 3, 5));
    EXPECT_FALSE(parseLegacyDate("31/02/2024"));
    EXPECT_FALSE(parseLegacyDate("29/02/2023"));
    EXPECT_FALSE(parseLegacyDate("1/2/2024"));
    EXPECT_FALSE(parseLegacyDate(""));
    EXPECT_FALSE(parseLegacyDate("ontem"));
}

// Ascending puts dated rows first and both undatable rows after them in list order; descending is
// the exact reverse, so undated rows then come first; a third click restores list order and clears
// both column and direction.
TEST(LegacyNotesModelTest, IssueDateSortsAsDatesWithUndatedRowsLast) {
    LegacyNotesModel model;
    QList<LegacyNoteRow> rows;
    for (const auto& [id, date] : {std::pair<QString, QString>{"empty", ""},
                                   {"late", "15/01/2025"},
                                   {"impossible", "31/02/2024"},
                                   {"early", "01/02/2024"}}) {
        LegacyNoteRow row = numbered(id, 1);
        row.issueDate = date;
        rows << row;
    }
    model.setDocuments(rows);
    model.cycleSort(LegacySortColumn::IssueDate);
    EXPECT_EQ(visibleIds(model), QStringList({"early", "late", "empty", "impossible"}));
    model.cycleSort(LegacySortColumn::IssueDate);
    EXPECT_EQ(visibleIds(model), QStringList({"impossible", "empty", "late", "early"}));
    model.cycleSort(LegacySortColumn::IssueDate);
    EXPECT_EQ(visibleIds(model), QStringList({"empty", "late", "impossible", "early"}));
    EXPECT_FALSE(model.sortColumn());
    EXPECT_EQ(model.sortDirection(), 0);
}

// Descending is not a plain reverse: the three "beta" spellings lead, but the two identical texts
// (ids 1 and 3) stay in list order in both directions.
TEST(LegacyNotesModelTest, TiesKeepListOrderInBothDirectionsAndAnotherHeaderStartsAscending) {
    LegacyNotesModel model;
    QList<LegacyNoteRow> rows;
    for (const auto& [id, company] : {std::pair<QString, QString>{"1", "beta"},
                                      {"2", "Alfa"},
                                      {"3", "beta"},
                                      {"4", "alfa"},
                                      {"5", "Beta"}}) {
        LegacyNoteRow row = numbered(id, id.toInt());
        row.companyName = company;
        rows << row;
    }
    model.setDocuments(rows);
    model.cycleSort(LegacySortColumn::CompanyName);
    // Lower-cased first, then the texts themselves ("Alfa" < "alfa"), ties in list order.
    EXPECT_EQ(visibleIds(model), QStringList({"2", "4", "5", "1", "3"}));
    model.cycleSort(LegacySortColumn::CompanyName);
    EXPECT_EQ(visibleIds(model), QStringList({"1", "3", "5", "4", "2"}));
    // A new header starts ascending; every series is "1" and numbers follow the ids, so the order
    // is 1 to 5.
    model.cycleSort(LegacySortColumn::SeriesNumber);
    EXPECT_EQ(model.sortDirection(), 1);
    EXPECT_EQ(visibleIds(model), QStringList({"1", "2", "3", "4", "5"}));
    // All XML flags are false, so every row ties and list order survives.
    model.cycleSort(LegacySortColumn::Xml);
    EXPECT_EQ(visibleIds(model), QStringList({"1", "2", "3", "4", "5"}));
}

// The server's numbers are compared, never subtracted: the ends of 64 bits sort in order.
TEST(LegacyNotesModelTest, SeriesNumberSortsTheExtremesOfSixtyFourBits) {
    // Ascending trace: min, -2, 0, then the two rows numbered 5 ordered by their range end (the
    // one ending at min first), then max.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    QList<LegacyNoteRow> rows = {numbered("max", kMax),
                                 numbered("minus two", -2),
                                 numbered("min", kMin),
                                 numbered("zero", 0),
                                 numbered("five to max", 5, {}, "55", "1", kMax),
                                 numbered("five to min", 5)};
    // Set after construction because numbered would replace a non-positive range end with the
    // number.
    rows.last().rangeEnd = kMin;
    LegacyNotesModel model;
    model.setDocuments(rows);
    model.cycleSort(LegacySortColumn::SeriesNumber);
    EXPECT_EQ(visibleIds(model),
              QStringList({"min", "minus two", "zero", "five to min", "five to max", "max"}));
    model.cycleSort(LegacySortColumn::SeriesNumber);
    EXPECT_EQ(visibleIds(model),
              QStringList({"max", "five to max", "five to min", "zero", "minus two", "min"}));
}

// Row "a" spans 7710 to 7712 in series 2; row "b" has no issue date, so its cell shows a dash, and
// its false XML flag shows the negative text.
TEST(LegacyNotesModelTest, CellsShowTheTextsOrADash) {
    LegacyNotesModel model;
    LegacyNoteRow row = numbered("a", 7710, "Autorizada", "55", "2", 7712);
    row.hasXml = true;
    model.setDocuments({row, numbered("b", 3)});
    EXPECT_EQ(cell(model, 0, LegacySortColumn::SeriesNumber), "2/7710-7712");
    EXPECT_EQ(cell(model, 0, LegacySortColumn::Xml), "Sim");
    EXPECT_EQ(cell(model, 1, LegacySortColumn::Xml), "Nao");
    EXPECT_EQ(cell(model, 1, LegacySortColumn::IssueDate), "-");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Emissao");
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::ToolTipRole).toString(), "Ordenar por Serie/No");
    // The mark slot has no header text.
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
}

// Toggling only-marked with no marks is ignored, and toggling a mark also positions the cursor on
// that id.
TEST(LegacyNotesModelTest, MarksOnlyMarkedAndTheCursor) {
    LegacyNotesModel model;
    model.setDocuments({numbered("a", 1), numbered("b", 2), numbered("c", 3)});
    model.toggleOnlyMarked();
    EXPECT_FALSE(model.onlyMarked()) << "nothing marked: the switch stays off";

    model.toggleMark("b");
    EXPECT_EQ(model.positionedId(), "b");
    EXPECT_TRUE(model.index(1, 0).data(LegacyNotesModel::MarkedRole).toBool());
    model.toggleMark("c");
    model.toggleOnlyMarked();
    EXPECT_EQ(visibleIds(model), QStringList({"b", "c"}));
    // With only marked rows showing, select-all finds nothing new to add.
    model.selectAllVisible();
    EXPECT_EQ(model.markedIds().size(), 2) << "only marked rows show: nothing new is marked";
    model.toggleMark("b");
    EXPECT_EQ(visibleIds(model), QStringList({"c"}));
    model.toggleMark("c");
    EXPECT_FALSE(model.onlyMarked()) << "the last mark turns the switch off";
    EXPECT_EQ(visibleIds(model), QStringList({"a", "b", "c"}));

    // A new list keeps the marks of rows it still has.
    model.toggleMark("a");
    model.toggleMark("b");
    model.toggleOnlyMarked();
    // The new list drops "a" and keeps "b" marked, so only-marked stays on; the next list holds
    // neither, which turns the filter off and leaves no selected document.
    model.setDocuments({numbered("b", 2), numbered("d", 4)});
    EXPECT_EQ(model.markedIds(), QSet<QString>({"b"}));
    EXPECT_TRUE(model.onlyMarked());
    model.setDocuments({numbered("d", 4)});
    EXPECT_FALSE(model.onlyMarked());
    EXPECT_EQ(model.selectedDocument(), std::nullopt);
    model.positionDocument("d");
    ASSERT_TRUE(model.selectedDocument());
    EXPECT_EQ(model.selectedDocument()->number, 4);
}

// Rows 0 and 2 share id "a", so one toggle marks both and the filter shows two rows.
TEST(LegacyNotesModelTest, AMarkHoldsEveryRowOfItsIdAndOutlivesAnEmptiedList) {
    LegacyNotesModel model;
    // An id may repeat: one mark marks all its rows, and a second toggle clears them all.
    model.setDocuments({numbered("a", 1), numbered("b", 2), numbered("a", 3), numbered("c", 4)});
    model.toggleMark("a");
    EXPECT_TRUE(model.index(0, 0).data(LegacyNotesModel::MarkedRole).toBool());
    EXPECT_TRUE(model.index(2, 0).data(LegacyNotesModel::MarkedRole).toBool());
    EXPECT_FALSE(model.index(1, 0).data(LegacyNotesModel::MarkedRole).toBool());
    model.toggleOnlyMarked();
    EXPECT_EQ(visibleIds(model), QStringList({"a", "a"}));
    model.toggleOnlyMarked();
    model.toggleMark("a");
    EXPECT_FALSE(model.hasMarks());

    // Select-all marks each distinct id once, giving three ids for four rows.
    model.selectAllVisible();
    EXPECT_EQ(model.markedIds(), QSet<QString>({"a", "b", "c"}));
    model.toggleMark("b");
    EXPECT_EQ(model.markedIds(), QSet<QString>({"a", "c"}));

    // Emptying the list (another company or source) keeps the marks for the next answer.
    model.clearDocuments();
    EXPECT_TRUE(model.hasMarks());
    EXPECT_TRUE(model.isMarked("c"));
    // An id absent from the list can still be marked while the list is empty.
    model.toggleMark("z");
    EXPECT_EQ(model.markedIds(), QSet<QString>({"a", "c", "z"}));
    // The new list prunes "a" (absent) and keeps "c" and "z"; "z" sits at row 2.
    model.setDocuments({numbered("c", 4), numbered("d", 5), numbered("z", 6)});
    EXPECT_EQ(model.markedIds(), QSet<QString>({"c", "z"}));
    EXPECT_FALSE(model.isMarked("a"));
    EXPECT_TRUE(model.index(2, 0).data(LegacyNotesModel::MarkedRole).toBool());
    model.clearMarks();
    EXPECT_FALSE(model.hasMarks());
    EXPECT_FALSE(model.index(0, 0).data(LegacyNotesModel::MarkedRole).toBool());
}

// Runs of consecutive numbers: 1, 2, 3 and 5 make two runs, 1 to 3 and 5.
TEST(LegacyTotalsTest, RangesSeriesAndCounts) {
    const QList<LegacyNoteRow> base{numbered("1", 1), numbered("2", 2), numbered("3", 3), numbered("5", 5)};
    EXPECT_EQ(legacyRangeCount({}), 0);
    EXPECT_EQ(legacyRangeCount(base), 2);
    // An invalidated 4 bridges the gap, joining everything into one run.
    EXPECT_EQ(legacyRangeCount(base + QList<LegacyNoteRow>{numbered("4", 4, "Inutilizada")}), 1);
    // The status matches regardless of case, and an invalidated 9 beyond the others opens no run
    // of its own, so the count stays 2.
    EXPECT_EQ(legacyRangeCount(base + QList<LegacyNoteRow>{numbered("9", 9, "INUTILIZADA")}), 2);
    // Only invalidated rows: their own span counts.
    EXPECT_EQ(legacyRangeCount({numbered("x", 4, "inutil"), numbered("y", 6, "inutil")}), 2);
    // A range row covers its numbers; one spanning two billion numbers is one run like any other.
    EXPECT_EQ(legacyRangeCount({numbered("r", 1, {}, "55", "1", 2000000000), numbered("s", 5)}), 1);
    // Ranges 1 to 3 and 4 to 6 touch, forming one run.
    EXPECT_EQ(legacyRangeCount({numbered("r", 1, {}, "55", "1", 3), numbered("s", 4, {}, "55", "1", 6)}), 1);

    // Both rows are number 1 in series "1" but under different models: series counts the text
    // once, while ranges come out as two.
    const QList<LegacyNoteRow> twoModels{numbered("a", 1, {}, "55", "1"), numbered("b", 1, {}, "65", "1")};
    const LegacyTotals totals = LegacyTotals::of(twoModels);
    EXPECT_EQ(totals.series, 1);
    EXPECT_EQ(totals.ranges, 2);
    EXPECT_EQ(totals.documents, 2);
    EXPECT_EQ(totals.withXml, 0);
    EXPECT_EQ(totals.withoutXml, 2);
}

}  // namespace
