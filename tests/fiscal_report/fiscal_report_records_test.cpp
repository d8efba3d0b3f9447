/*
 * Checks how notes become a report. `FiscalReportData::fromNotes` and `FiscalReportBuilder` merge
 * item groups by side, CFOP and CST, and product groups by product. They also build totals per
 * side, per document group and overall, and merge rule labels without repeats. The helpers below
 * make one-item groups and product groups, then wrap them in a `FiscalReportNote` through
 * `fromMetrics`, with metrics summed from the item groups. The tests pin the sort orders: credit
 * before debit, larger product totals first, and plain UTF-16 comparison of keys. They also check
 * that a builder fed the same notes gives what `fromNotes` gives, then empties itself.
 */
#include "fiscal_report/fiscal_report_records.h"

#include <gtest/gtest.h>

#include "fiscal_report/fiscal_xml_metrics.h"

using namespace FiscalReport;

namespace {

// Builds a group counting one item with the given CFOP, CST, sums and rule label. No direction is
// set here; the first test shows the report fills it in from the note's type.
ReportItemGroup item(const char* cfop, const char* cst, double products, double icms, const char* rule) {
    ReportItemGroup group;
    group.cfop = QString::fromUtf8(cfop);
    group.cst = QString::fromUtf8(cst);
    group.itemCount = 1;
    group.productsTotal = products;
    group.icmsTotal = icms;
    group.ruleLabel = QString::fromLatin1(rule);
    return group;
}

// Only code, quantity and value vary; NCM, CFOP and CST are fixed. Two calls with the same code
// therefore fall into one product group in the report, as the product tests rely on.
ReportProductGroup product(const char* code, double quantity, double products) {
    ReportProductGroup group;
    group.code = QString::fromLatin1(code);
    group.description = QStringLiteral("Produto ") + group.code;
    group.ncm = QStringLiteral("84713012");
    group.cfop = QStringLiteral("5102");
    group.cst = QStringLiteral("00");
    group.itemCount = 1;
    group.quantity = quantity;
    group.productsTotal = products;
    return group;
}

// Wraps the groups in a model 55, series 1, production note. Its products and ICMS totals are the
// sums over the item groups, e.g. items of 100 and 50 give 150.
FiscalReportNote note(const char* type, std::vector<ReportItemGroup> items,
                      std::vector<ReportProductGroup> products = {}) {
    FiscalDocumentRow row;
    row.type = QString::fromUtf8(type);
    row.model = QStringLiteral("55");
    row.series = QStringLiteral("1");
    row.environment = QStringLiteral("production");
    FiscalXmlMetrics metrics;
    for (const ReportItemGroup& group : items) {
        metrics.productsTotal += group.productsTotal;
        metrics.icmsTotal += group.icmsTotal;
    }
    // The invoice total is the products total, so tests need not set it apart.
    metrics.invoiceTotal = metrics.productsTotal;
    // Counts the groups passed, not their `itemCount`s; each helper group counts one item, so both
    // agree.
    metrics.itemCount = static_cast<qint64>(items.size());
    metrics.itemGroups = std::move(items);
    metrics.productGroups = std::move(products);
    return FiscalReportNote::fromMetrics(row, metrics);
}

// The entry note is a credit although its CFOP 5102 is an outgoing one, so it stays apart from the
// two debit notes with the same CFOP and CST.
TEST(FiscalReportRecordsTest, SameSideCfopAndCstMakeOneGroupAndSidesStayApart) {
    std::vector<FiscalReportNote> notes;
    notes.push_back(note("Saida", {item("5102", "00", 100, 18, "Debito ICMS indicativo")}));
    notes.push_back(
        note("Nota de Entrada", {item("5102", "00", 40, 4, "Revisar credito - CFOP nao e entrada")}));
    notes.push_back(note("Saida", {item("5102", "00", 50, 9, "Debito ICMS indicativo")}));
    const FiscalReportData data = FiscalReportData::fromNotes(QStringLiteral("filtro"), notes, {}, {});

    // "Cred." sorts before "Deb.", so the credit group comes first. The two debit groups merge:
    // 100 + 50 = 150 products, 18 + 9 = 27 ICMS, two items.
    ASSERT_EQ(data.itemGroups.size(), 2u);
    EXPECT_EQ(data.itemGroups[0].direction, QStringLiteral("Cred."));
    EXPECT_EQ(data.itemGroups[0].itemCount, 1);
    EXPECT_EQ(data.itemGroups[1].direction, QStringLiteral("Deb."));
    EXPECT_EQ(data.itemGroups[1].cfop, QStringLiteral("5102"));
    EXPECT_EQ(data.itemGroups[1].cst, QStringLiteral("00"));
    EXPECT_EQ(data.itemGroups[1].itemCount, 2);
    EXPECT_DOUBLE_EQ(data.itemGroups[1].productsTotal, 150);
    EXPECT_DOUBLE_EQ(data.itemGroups[1].icmsTotal, 27);
    EXPECT_EQ(data.itemGroups[1].ruleLabel, QStringLiteral("Debito ICMS indicativo"));

    // Side totals follow the same credit-first order and count documents, not items.
    ASSERT_EQ(data.directionTotals.size(), 2u);
    EXPECT_EQ(data.directionTotals[0].label,
              QStringLiteral("Credito/entradas"));  // "Nota de Entrada" is a credit
    EXPECT_EQ(data.directionTotals[0].documentCount, 1);
    EXPECT_EQ(data.directionTotals[1].label, QStringLiteral("Debito/saidas"));
    EXPECT_EQ(data.directionTotals[1].documentCount, 2);
    EXPECT_EQ(data.totals.label, QStringLiteral("Total"));
    EXPECT_EQ(data.totals.documentCount, 3);
    // 100 + 40 + 50 over all three notes, whatever their side.
    EXPECT_DOUBLE_EQ(data.totals.productsTotal, 190);
    // Each distinct label appears once, in the order the notes first bring it, joined by "; ".
    EXPECT_EQ(data.totals.ruleLabel,
              QStringLiteral("Debito ICMS indicativo; Revisar credito - CFOP nao e entrada"));
    EXPECT_EQ(data.notes.size(), 3u);
    EXPECT_EQ(data.filtersLabel, QStringLiteral("filtro"));
}

// The run adds notes one by one and lets them drop their groups: the report is the one
// fromNotes makes of the same notes, and the builder starts over after finishing.
TEST(FiscalReportRecordsTest, BuilderGivesWhatFromNotesGivesAndNotesMayDropTheirGroups) {
    // The third note has two item groups and two products, and shares product A1 with the first
    // note.
    std::vector<FiscalReportNote> notes;
    notes.push_back(
        note("Saida", {item("5102", "00", 100, 18, "Debito ICMS indicativo")}, {product("A1", 2, 100)}));
    notes.push_back(note("Nota de Entrada", {item("1102", "00", 40, 4, "Credito ICMS indicativo")},
                         {product("B7", 1, 40)}));
    notes.push_back(note("Saida",
                         {item("5102", "00", 50, 9, "Debito ICMS indicativo"), item("5405", "60", 7, 0, "x")},
                         {product("A1", 1, 50), product("C3", 3, 7)}));
    // `finish` below is given this report's `generatedAt`, so both reports carry the same time.
    const FiscalReportData expected = FiscalReportData::fromNotes(QStringLiteral("filtro"), notes, {}, {});

    FiscalReportBuilder builder;
    // With `false` as the second argument, the stored notes come back without their item and
    // product groups, as checked below.
    for (const FiscalReportNote& n : notes)
        builder.add(n, false);
    EXPECT_EQ(builder.count(), 3u);
    const FiscalReportData built = builder.finish(QStringLiteral("filtro"), {}, {}, expected.generatedAt);

    EXPECT_EQ(built.filtersLabel, expected.filtersLabel);
    EXPECT_EQ(built.totals.documentCount, expected.totals.documentCount);
    EXPECT_DOUBLE_EQ(built.totals.productsTotal, expected.totals.productsTotal);
    EXPECT_EQ(built.totals.ruleLabel, expected.totals.ruleLabel);
    ASSERT_EQ(built.directionTotals.size(), expected.directionTotals.size());
    ASSERT_EQ(built.groupTotals.size(), expected.groupTotals.size());
    ASSERT_EQ(built.itemGroups.size(), expected.itemGroups.size());
    for (std::size_t i = 0; i < built.itemGroups.size(); ++i) {
        EXPECT_EQ(built.itemGroups[i].sortKey(), expected.itemGroups[i].sortKey());
        EXPECT_EQ(built.itemGroups[i].ruleLabel, expected.itemGroups[i].ruleLabel);
        EXPECT_DOUBLE_EQ(built.itemGroups[i].icmsTotal, expected.itemGroups[i].icmsTotal);
    }
    // A1 merges across notes one and three (quantity 2 + 1 = 3), so three product groups remain:
    // A1, B7 and C3.
    ASSERT_EQ(built.productGroups.size(), 3u);
    for (std::size_t i = 0; i < built.productGroups.size(); ++i) {
        EXPECT_EQ(built.productGroups[i].code, expected.productGroups[i].code);
        EXPECT_DOUBLE_EQ(built.productGroups[i].quantity, expected.productGroups[i].quantity);
    }
    ASSERT_EQ(built.notes.size(), 3u);
    // The dropped note keeps its own totals: 50 + 7 = 57.
    EXPECT_TRUE(built.notes[2].itemGroups.empty());
    EXPECT_TRUE(built.notes[2].productGroups.empty());
    EXPECT_DOUBLE_EQ(built.notes[2].productsTotal, 57);
    EXPECT_EQ(expected.notes[2].itemGroups.size(), 2u);  // fromNotes keeps them

    // After `finish` the builder holds no notes, and finishing again yields an empty report.
    EXPECT_EQ(builder.count(), 0u);
    EXPECT_EQ(builder.finish({}, {}, {}).totals.documentCount, 0);
}

// Labels are trimmed, blank ones are ignored, and a label already present is not added again.
TEST(FiscalReportRecordsTest, RuleLabelsMergeWithoutRepeats) {
    FiscalTotals totals(QStringLiteral("Total"));
    totals.mergeRuleLabel(QStringLiteral("  Credito ICMS indicativo "));
    totals.mergeRuleLabel(QStringLiteral("Revisar credito - CFOP/CST especial"));
    totals.mergeRuleLabel(QStringLiteral("Credito ICMS indicativo"));
    totals.mergeRuleLabel(QStringLiteral("   "));
    EXPECT_EQ(totals.ruleLabel,
              QStringLiteral("Credito ICMS indicativo; Revisar credito - CFOP/CST especial"));

    // The empty label of the first group is not kept. Each `add` adds the other group's item
    // count: 1 + 4 = 5.
    ReportItemGroup group = item("1102", "00", 1, 1, "");
    group.add(item("1102", "00", 1, 1, "Credito ICMS indicativo"));
    group.add(item("1102", "00", 1, 1, ""));
    group.add(item("1102", "00", 1, 1, "Credito ICMS indicativo"));
    group.add(item("1102", "00", 1, 1, "Sem ICMS destacado"));
    EXPECT_EQ(group.ruleLabel, QStringLiteral("Credito ICMS indicativo; Sem ICMS destacado"));
    EXPECT_EQ(group.itemCount, 5);
}

// Two copies of one note with empty type and series fall into a single group total of two
// documents.
TEST(FiscalReportRecordsTest, EmptySeriesAndTypeShowDashesInTheGroupTotal) {
    FiscalReportNote first = note("", {});
    first.row.series.clear();
    FiscalReportNote second = first;
    const FiscalReportData data = FiscalReportData::fromNotes(QString(), {first, second}, {}, {});
    ASSERT_EQ(data.groupTotals.size(), 1u);
    const FiscalGroupTotal& group = data.groupTotals[0];
    EXPECT_EQ(group.documentCount, 2);
    // Empty series and type show as "-". An empty type counts as a debit, and "production" shows
    // as "Producao".
    EXPECT_EQ(group.series, QStringLiteral("-"));
    EXPECT_EQ(group.type, QStringLiteral("-"));
    EXPECT_EQ(group.environment, QStringLiteral("Producao"));
    // The label is side, model, series and type. The sort key is side, environment, model, series
    // and type, joined by "|".
    EXPECT_EQ(group.label, QStringLiteral("Deb. 55 - -"));
    EXPECT_EQ(group.sortKey(), QStringLiteral("Deb.|Producao|55|-|-"));
}

// "Venda" counts as a debit too. With no credit notes there is no credit total at all rather than
// a zero one. A note without items still counts as a document.
TEST(FiscalReportRecordsTest, DebitNotesAloneGiveOneDirectionTotal) {
    const FiscalReportData data = FiscalReportData::fromNotes(
        QString(), {note("Saida", {item("5102", "00", 10, 1, "")}), note("Venda", {})}, {}, {});
    ASSERT_EQ(data.directionTotals.size(), 1u);
    EXPECT_EQ(data.directionTotals[0].label, QStringLiteral("Debito/saidas"));
    EXPECT_EQ(data.directionTotals[0].documentCount, 2);
}

// With no notes every figure is zero and every list is empty, while the filter label and warnings
// pass through.
TEST(FiscalReportRecordsTest, NoNotesGiveZerosAndEmptyLists) {
    const QDateTime at(QDate(2025, 3, 7), QTime(9, 5, 41));
    const FiscalReportData data =
        FiscalReportData::fromNotes(QStringLiteral("f"), {}, {}, {QStringLiteral("w")}, at);
    EXPECT_EQ(data.totals.label, QStringLiteral("Total"));
    EXPECT_EQ(data.totals.documentCount, 0);
    EXPECT_EQ(data.totals.itemCount, 0);
    EXPECT_DOUBLE_EQ(data.totals.invoiceTotal, 0);
    EXPECT_TRUE(data.totals.ruleLabel.isEmpty());
    EXPECT_TRUE(data.directionTotals.empty());
    EXPECT_TRUE(data.groupTotals.empty());
    EXPECT_TRUE(data.itemGroups.empty());
    EXPECT_TRUE(data.productGroups.empty());
    EXPECT_EQ(data.warnings, QStringList{QStringLiteral("w")});
    // The label shows day/month/year and hours:minutes; the 41 seconds are dropped.
    EXPECT_EQ(data.generatedAtLabel(), QStringLiteral("07/03/2025 09:05"));
}

// B sums to 10 + 25 = 35 and quantity 1 + 1.5 = 2.5, so it leads, ahead of A with 30. C and D tie
// at 10 and keep the order they were first seen in.
TEST(FiscalReportRecordsTest, ProductGroupsSumPerProductLargestFirstEqualValuesInFirstSeenOrder) {
    std::vector<FiscalReportNote> notes;
    notes.push_back(note("Saida", {}, {product("B", 1, 10), product("A", 2, 30)}));
    notes.push_back(note("Saida", {}, {product("C", 1, 10), product("B", 1.5, 25)}));
    notes.push_back(note("Saida", {}, {product("D", 4, 10)}));
    const FiscalReportData data = FiscalReportData::fromNotes(QString(), notes, {}, {});
    ASSERT_EQ(data.productGroups.size(), 4u);
    EXPECT_EQ(data.productGroups[0].code, QStringLiteral("B"));
    EXPECT_EQ(data.productGroups[0].itemCount, 2);
    EXPECT_DOUBLE_EQ(data.productGroups[0].quantity, 2.5);
    EXPECT_DOUBLE_EQ(data.productGroups[0].productsTotal, 35);
    EXPECT_EQ(data.productGroups[0].direction, QStringLiteral("Deb."));
    EXPECT_EQ(data.productGroups[1].code, QStringLiteral("A"));
    EXPECT_EQ(data.productGroups[2].code, QStringLiteral("C"));
    EXPECT_EQ(data.productGroups[3].code, QStringLiteral("D"));
}

// 5101 sorts before 5102 whatever the CST, so the "5101|a" group comes first.
TEST(FiscalReportRecordsTest, SortKeysCompareByUtf16CodeUnits) {
    // "Z" (0x5A) sorts before "a" (0x61) and before "É" (0xC9): no locale, no case folding.
    std::vector<FiscalReportNote> notes;
    notes.push_back(note("Saida", {item("5102", "\u00C9", 1, 0, ""), item("5102", "a", 1, 0, ""),
                                   item("5102", "Z", 1, 0, ""), item("5101", "a", 1, 0, "")}));
    const FiscalReportData data = FiscalReportData::fromNotes(QString(), notes, {}, {});
    ASSERT_EQ(data.itemGroups.size(), 4u);
    EXPECT_EQ(data.itemGroups[0].sortKey(), QStringLiteral("Deb.|5101|a"));
    EXPECT_EQ(data.itemGroups[1].cst, QStringLiteral("Z"));
    EXPECT_EQ(data.itemGroups[2].cst, QStringLiteral("a"));
    EXPECT_EQ(data.itemGroups[3].cst, QString(QChar(0xC9)));
}

}  // namespace
