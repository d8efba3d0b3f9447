// The documents grid's model: cell texts, sorting with cached orders, selection updates that
// touch only their rows, and 10,000 rows without a stall.
#include "screens/notes_screen/grid/document_grid_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "thread_cpu_timer.h"

namespace {

// Only the uid is set, so every other field keeps its default, which the blank row below relies
// on.
FiscalDocumentRow row(const QString& uid) {
    FiscalDocumentRow r;
    r.uid = uid;
    return r;
}

// The uids are listed in the model's displayed order, after any sort or only-selected filtering.
QStringList uids(const DocumentGridModel& model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.document(r).uid;
    return out;
}

TEST(DocumentGridModelTest, SixteenHeadersInOrder) {
    DocumentGridModel model;
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers, (QStringList{"Emissao", "Modelo", "Serie", "Numero", "Estado", "Fiscal", "Tipo",
                                    "Origem/PDV", "Cliente/fornecedor", "Rejeicao SEFAZ", "Chave",
                                    "Protocolo", "Eventos", "Itens", "Produtos", "Total nota"}));
    // The column widths add up to 1496, which decides when the grid widget needs a horizontal
    // scroll bar.
    int width = 0;
    for (const DocumentGridColumn& c : documentGridColumns())
        width += c.width;
    EXPECT_EQ(width, 1496);
}

TEST(DocumentGridModelTest, CellTextsAndTooltips) {
    // A default row shows "-" for missing texts, "0" for counts, "R$ 0,00" for money and "Normal"
    // for an empty tax reform label.
    FiscalDocumentRow blank = row("a");
    blank.taxReformLabel.clear();
    FiscalDocumentRow full = row("b");
    full.issueDate = "2025-06-01T10:20:30-03:00";
    full.model = "NFC-e";
    full.series = "1";
    full.number = 57;
    full.status = "Autorizada";
    full.taxReformLabel = "IBS/CBS";
    // The spaces around the PDV label are trimmed, both in the cell and in its tooltip.
    full.pdvLabel = " PDV 2 ";
    full.partyName = "Maria";
    full.accessKey = "3525";
    full.protocol = "1352";
    full.eventCount = 2;
    full.itemCount = 3;
    full.totalProducts = 1234.5;
    // 0.125 appears as "R$ 0,13", rounded to two decimals with the half going up. 1234.5 appears
    // as "R$ 1.234,50", with dot grouping and a comma for decimals.
    full.total = 0.125;
    DocumentGridModel model;
    model.setDocuments({blank, full});
    QStringList first, second;
    for (int c = 0; c < kDocumentGridColumnCount; ++c) {
        first << model.data(model.index(0, c), Qt::DisplayRole).toString();
        second << model.data(model.index(1, c), Qt::DisplayRole).toString();
    }
    EXPECT_EQ(first, (QStringList{"-", "", "-", "-", "", "Normal", "", "-", "-", "-", "-", "-", "0", "0",
                                  "R$ 0,00", "R$ 0,00"}));
    EXPECT_EQ(second, (QStringList{"01/06/2025", "NFC-e", "1", "57", "Autorizada", "IBS/CBS", "", "PDV 2",
                                   "Maria", "-", "3525", "1352", "2", "3", "R$ 1.234,50", "R$ 0,13"}));
    // Columns 10, 11 and 9 (Chave, Protocolo, Rejeicao SEFAZ) explain an empty value in their
    // tooltip, while the date column has no tooltip at all.
    EXPECT_EQ(model.data(model.index(0, 10), Qt::ToolTipRole).toString(), "Sem chave de acesso");
    EXPECT_EQ(model.data(model.index(0, 11), Qt::ToolTipRole).toString(), "Sem protocolo");
    EXPECT_EQ(model.data(model.index(0, 9), Qt::ToolTipRole).toString(), "Sem rejeicao SEFAZ registrada");
    EXPECT_EQ(model.data(model.index(1, 7), Qt::ToolTipRole).toString(), "PDV 2");
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::ToolTipRole).isValid());
    // The last column, Total nota, is right-aligned and vertically centred.
    EXPECT_EQ(model.data(model.index(1, 15), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
}

TEST(DocumentGridModelTest, SortsAsTheHeaderAsks) {
    QList<FiscalDocumentRow> rows;
    const struct {
        const char* uid;
        const char* series;
        qint64 number;
        const char* date;
    } data[] = {
        {"a", "2", 30, "2025-06-02"},
        {"b", "10", 4, "Sem data"},
        {"c", "2", 100, "2025-06-01T23:00:00"},
        {"d", "1", 4, "abc"},
    };
    for (const auto& d : data) {
        FiscalDocumentRow r = row(d.uid);
        r.series = d.series;
        r.number = d.number;
        r.issueDate = d.date;
        rows << r;
    }
    DocumentGridModel model;
    model.setDocuments(rows);
    // The series compare as text: "1" (d) before "10" (b) before "2". a and c tie and keep server
    // order.
    model.setSort(DocumentColumn::Series, 1);
    EXPECT_EQ(uids(model), (QStringList{"d", "b", "a", "c"})) << "textual: 10 before 2, ties in server order";
    // Numbers 4, 4, 30, 100: b and d tie at 4 and stay in server order, b first.
    model.setSort(DocumentColumn::Number, 1);
    EXPECT_EQ(uids(model), (QStringList{"b", "d", "a", "c"}));
    model.setSort(DocumentColumn::Number, -1);
    // Descending reverses the keys but not the ties: b still precedes d.
    EXPECT_EQ(uids(model), (QStringList{"c", "a", "b", "d"})) << "descending keeps ties in server order";
    model.setSort(std::nullopt, 0);
    EXPECT_EQ(uids(model), (QStringList{"a", "b", "c", "d"}));
    // Dates compare as instants; against a non-date the lower-cased texts decide.
    model.setSort(DocumentColumn::IssueDate, 1);
    // c's 2025-06-01T23:00 is an earlier instant than a's 2025-06-02, so c sits just before a.
    EXPECT_EQ(uids(model).indexOf("c"), uids(model).indexOf("a") - 1);
    // "abc" and "Sem data" are not dates, so their lower-cased texts decide and "abc" comes first.
    EXPECT_LT(uids(model).indexOf("d"), uids(model).indexOf("b")) << "abc before sem data";
}

TEST(DocumentGridModelTest, SelectionRepaintsOnlyItsRowsAndNeverSorts) {
    QList<FiscalDocumentRow> rows;
    // Numbers run from 10 down to 5, so ascending order shows uid 5 first. Row 4 is the only one
    // that cannot be reprocessed.
    for (int i = 0; i < 6; ++i) {
        FiscalDocumentRow r = row(QString::number(i));
        r.number = 10 - i;
        r.statusKey = "error";
        r.canReprocess = i != 4;
        rows << r;
    }
    DocumentGridModel model;
    model.setDocuments(rows);
    model.setSort(DocumentColumn::Number, 1);
    // The sort counter is read after the sort, so any later re-sort would show as a difference.
    const int sorts = model.sortsRun();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);

    model.setSelection({"2", "3"}, "3", false);
    ASSERT_EQ(changed.size(), 3);  // two selected rows and the focused one
    QSet<int> touched;
    // Each dataChanged signal covers one whole row, from column 0 to the last column, so the rows
    // touched can be collected from the start index.
    for (const auto& signal : changed) {
        const QModelIndex from = signal[0].toModelIndex();
        const QModelIndex to = signal[1].toModelIndex();
        EXPECT_EQ(from.row(), to.row());
        EXPECT_EQ(to.column(), kDocumentGridColumnCount - 1);
        touched << from.row();
    }
    EXPECT_EQ(touched, (QSet<int>{model.rowOfUid("2"), model.rowOfUid("3")}));
    // Both selected rows can reprocess, so the selection qualifies for the action.
    EXPECT_TRUE(model.selectionAggregates().everyRowQualifies(DocumentAction::reprocess));
    // Row 3 is both selected and focused, and reports Selected.
    EXPECT_EQ(model.data(model.index(model.rowOfUid("3"), 0), DocumentGridModel::RowStateRole).toInt(),
              int(DocumentRowState::Selected));

    changed.clear();
    model.setSelection({"2", "3", "4"}, "4", false);
    EXPECT_EQ(changed.size(),
              3);  // the new row, counted once as selected and once as focused, and the old focus
    // Row 4 cannot reprocess, so the selection no longer qualifies as a whole.
    EXPECT_FALSE(model.selectionAggregates().everyRowQualifies(DocumentAction::reprocess));
    changed.clear();
    model.setSelection({"2", "3", "4"}, "5", false);
    // Only the old and new focus rows repaint; the selected set is unchanged.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(model.data(model.index(model.rowOfUid("5"), 0), DocumentGridModel::RowStateRole).toInt(),
              int(DocumentRowState::Focused));
    EXPECT_EQ(model.data(model.index(model.rowOfUid("0"), 0), DocumentGridModel::RowStateRole).toInt(),
              int(DocumentRowState::Plain));
    // Selection changes only repaint rows: no reset, no layout change and no new sort.
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_TRUE(layout.isEmpty());
    EXPECT_EQ(model.sortsRun(), sorts);
}

TEST(DocumentGridModelTest, OnlySelectedShowsTheSelectionInSortOrder) {
    DocumentGridModel model;
    QList<FiscalDocumentRow> rows;
    for (int i = 0; i < 4; ++i) {
        FiscalDocumentRow r = row(QString::number(i));
        r.number = i;
        rows << r;
    }
    model.setDocuments(rows);
    model.setSort(DocumentColumn::Number, -1);
    // The third argument shows only the selected rows. With nothing selected the grid is empty.
    model.setSelection({}, {}, true);
    EXPECT_EQ(model.rowCount(), 0) << "nothing selected: an empty grid";
    model.setSelection({"1", "3"}, "1", true);
    // The selected rows keep the current descending sort, so 3 precedes 1 whatever order they were
    // given in.
    EXPECT_EQ(uids(model), (QStringList{"3", "1"}));
    model.setSelection({"1", "3"}, "1", false);
    EXPECT_EQ(model.rowCount(), 4);
}

TEST(DocumentGridModelTest, RowColours) {
    const struct {
        DocumentRowState state;
        const char* status;
        bool dark;
        QRgb background, text, border;
    } cases[] = {
        {DocumentRowState::Selected, "error", false, 0xFFCFEFE2, 0xFF26352F, 0xFF0F766E},
        {DocumentRowState::Selected, "error", true, 0xFFFFD6D9, 0xFF2B070A, 0xFFFFB4A8},
        {DocumentRowState::Focused, "error", false, 0xFFE0F2FE, 0xFF26352F, 0xFF0284C7},
        {DocumentRowState::Focused, "error", true, 0xFFBFE7FF, 0xFF06121F, 0xFF60A5FA},
        {DocumentRowState::Plain, "error", true, 0xFFFFE7E7, 0xFF26352F, 0x00000000},
        {DocumentRowState::Plain, "cancelled_internal", false, 0xFFFFF1F2, 0xFF26352F, 0x00000000},
        {DocumentRowState::Plain, "entry_open", false, 0xFFF4F7FF, 0xFF26352F, 0x00000000},
        {DocumentRowState::Plain, "other", false, 0xFFFFFFFF, 0xFF26352F, 0x00000000},
    };
    // The colours are derived from the row state, the status key and the dark flag. Selected and
    // focused rows ignore the status, while plain rows take a status colour.
    for (const auto& c : cases) {
        const DocumentRowColors colors = documentRowColors(c.state, c.status, c.dark);
        EXPECT_EQ(colors.background.rgba(), c.background) << c.status;
        EXPECT_EQ(colors.text.rgba(), c.text) << c.status;
        // A transparent border may carry any RGB value, so an alpha of zero is compared as 0.
        EXPECT_EQ(colors.border.alpha() == 0 ? 0u : colors.border.rgba(), c.border) << c.status;
    }
}

QList<FiscalDocumentRow> manyRows(int count) {
    QList<FiscalDocumentRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        FiscalDocumentRow r;
        r.uid = QStringLiteral("uid-%1").arg(i);
        // Multiplying by 7919 modulo 100000 scatters the numbers, so the insertion order is far
        // from sorted. The series, dates and party names vary with other periods.
        r.number = (i * 7919) % 100000;
        r.series = QString::number(i % 13);
        r.issueDate = QStringLiteral("2025-%1-%2T10:%3:00-03:00")
                          .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                          .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                          .arg(i % 60, 2, 10, QLatin1Char('0'));
        r.partyName = QStringLiteral("Cliente %1").arg((i * 31) % 977);
        r.total = (i % 1000) * 1.01;
        rows << r;
    }
    return rows;
}

TEST(DocumentGridModelTest, TenThousandRowsWithoutAStall) {
    DocumentGridModel model;
    // The timer measures CPU time of this thread, so waiting on a loaded machine does not count.
    ThreadCpuTimer clock;
    model.setDocuments(manyRows(10000));
    // Two sorts per column over 16 columns gives the 32 sorts the message reports.
    for (int column = 0; column < kDocumentGridColumnCount; ++column) {
        model.setSort(static_cast<DocumentColumn>(column), 1);
        model.setSort(static_cast<DocumentColumn>(column), -1);
    }
    const qint64 sorting = clock.elapsedMs();
    // A bound on stalls, not a benchmark: above what the sorts take even under the sanitizers
    // on a loaded machine (2.2 s seen there).
    EXPECT_LT(sorting, 5000) << "32 sorts of 10,000 rows (debug build) took " << sorting << " ms of CPU";

    // The model is sorted by date first, so each selection change below happens on a sorted model
    // and any re-sort would show in sortsRun.
    model.setSort(DocumentColumn::IssueDate, 1);
    const int sorts = model.sortsRun();
    clock.restart();
    QStringList selection;
    // The selection grows one uid at a time, 200 times, with uids 37 apart; each change focuses
    // the newest one.
    for (int i = 0; i < 200; ++i) {
        selection << QStringLiteral("uid-%1").arg(i * 37);
        model.setSelection(selection, selection.last(), false);
    }
    EXPECT_LT(clock.elapsedMs(), 1000);
    EXPECT_EQ(model.sortsRun(), sorts) << "a toggle never sorts again";
}

}  // namespace
