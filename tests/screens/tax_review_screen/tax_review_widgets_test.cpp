/*
 * Tests the tax review input widgets and the grid helpers, mostly on shown widgets, because focus,
 * painting and tooltips depend on events. ComboTextField is checked for its suggestion list, Enter
 * and click commits, and a clear button that follows the text. DialogSelect and SmallSelect are
 * checked through their wrapped rows, cut closed text, label band pixels and a signal sent only on
 * user choice. weightedWidths and HeaderCellView share widths by weight and minimums, and
 * GridCellDelegate's tooltip waits before showing and skips blank text.
 */
#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QAction>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include "run_task.h"
#include "screens/tax_review_screen/tax_review_controls.h"
#include "widgets/grid_cells/grid_cells.h"
#include "widgets/tool_tips/delayed_tool_tip.h"
#include "widgets/wrapped_text_lines.h"

using namespace tax_review;

namespace {

// A second line edit gives focus somewhere to go, so tests can check that the field gives it up.
struct ComboFixture : ::testing::Test {
    ComboFixture() {
        field = new ComboTextField(200, 32, "CFOP", &window);
        other = new QLineEdit(&window);
        other->move(0, 60);
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Moving focus to the other edit makes each test start with the field unfocused, so
        // suggestions appear only once focusField runs.
        other->setFocus(Qt::OtherFocusReason);  // the window gave the field the focus first
        EXPECT_TRUE(waitUntil([this] { return other->hasFocus(); }));
    }
    void focusField() {
        field->setFocus(Qt::OtherFocusReason);
        // Focus arrives through events, so the test waits for it instead of checking right away.
        EXPECT_TRUE(waitUntil([this] { return field->hasFocus(); }));
    }
    QWidget window;
    ComboTextField* field;
    QLineEdit* other;
};

// " 5102" trims to a duplicate of "5102" and the empty entry is dropped, leaving 1102 and 5102
// sorted. They are shown only while the field has focus, in a list no wider than the field.
TEST_F(ComboFixture, OffersTrimmedUniqueSortedOptionsWhileFocused) {
    field->setOptions({" 5102", "5102", "", "1102"});
    EXPECT_FALSE(field->isShowingSuggestions());
    focusField();
    EXPECT_EQ(field->suggestions(), (QStringList{"1102", "5102"}));
    EXPECT_TRUE(field->isShowingSuggestions());
    EXPECT_EQ(field->suggestionList()->model()->rowCount(), 2);
    EXPECT_LE(field->suggestionList()->width(), field->width());
}

// Matching ignores case and finds substrings: "bc" matches ABC123 only, because ABD has a "b" but
// no "bc".
TEST_F(ComboFixture, LowerCaseFindsUpperCase) {
    field->setOptions({"ABC123", "XYZ9", "ABD"});
    focusField();
    QTest::keyClicks(field, "bc");
    EXPECT_EQ(field->text(), "bc");
    EXPECT_EQ(field->suggestionList()->model()->rowCount(), 1);
    EXPECT_EQ(field->suggestionList()->model()->index(0, 0).data().toString(), "ABC123");
}

// "02" matches all three options, sorted as 1102, 5102, 6102. Enter commits row 1 (5102) with the
// caret at its end, drops focus, hides the list and emits submitted once.
TEST_F(ComboFixture, EnterTakesTheHighlightedSuggestionThenSubmits) {
    field->setOptions({"5102", "1102", "6102"});
    QSignalSpy submitted(field, &ComboTextField::submitted);
    focusField();
    QTest::keyClicks(field, "02");
    // The arrow moves the highlight from the first row to the second.
    QAbstractItemView* list = field->suggestionList();
    // Setting the current index stands in for pressing the down arrow.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "5102");
    EXPECT_EQ(field->cursorPosition(), 4);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(field->isShowingSuggestions());
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(submitted.first().first().toString(), "5102");
}

// Sorted, the options are 5102 and 5405, so row 1 is 5405.
TEST_F(ComboFixture, ClickedSuggestionLeavesCaretAtItsEndAndFieldUnfocused) {
    field->setOptions({"5405", "5102"});
    focusField();
    QAbstractItemView* list = field->suggestionList();
    ASSERT_TRUE(list->isVisible());
    const QRect row = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(field->text(), "5405");
    EXPECT_EQ(field->cursorPosition(), 4);
    EXPECT_FALSE(field->hasFocus());
}

// The clear button follows text set by code too, and whitespace-only text counts as empty.
// Triggering it clears the text and takes the focus away.
TEST_F(ComboFixture, ClearButtonFollowsTheTextAlsoWhenSetByTheCaller) {
    EXPECT_FALSE(field->showsClearButton());
    field->setText("5102");  // the caller, not the user
    EXPECT_TRUE(field->showsClearButton());
    EXPECT_EQ(field->endAction()->toolTip(), "Limpar");
    field->setText("  ");
    EXPECT_FALSE(field->showsClearButton());
    field->setText("5102");
    focusField();
    field->endAction()->trigger();
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(field->showsClearButton());
}

// wrappedTextLines stops at three lines and ends the last one with an ellipsis, while short text
// stays one line. The wide select gives the long entry at least three lines of height; a one-line
// select gives it 48.
TEST(DialogSelectWidget, WrapsMenuEntriesUpToTheLineLimit) {
    const QString label =
        "200034 - Alimentos destinados ao consumo humano, produtos hortícolas, frutas e ovos, "
        "de que trata o Anexo VII da lei complementar, com reducao de sessenta por cento";
    QFont font;
    const QStringList three = wrappedTextLines(label, font, 160, 3);
    ASSERT_EQ(three.size(), 3);
    EXPECT_TRUE(three.last().endsWith(QChar(0x2026))) << three.last().toStdString();
    EXPECT_EQ(wrappedTextLines("5102", font, 160, 3), QStringList{"5102"});

    DialogSelect wide(220, "cClassTrib IBS/CBS", 3);
    DialogSelect single(220, "PIS CST", 1);
    for (DialogSelect* select : {&wide, &single})
        select->setEntries({{QString(), "Nao informar"}, {"200034", label}});
    wide.show();
    single.show();
    // Asks the delegate's sizeHint directly, so row heights can be measured without opening the
    // popup.
    const auto rowHeight = [](DialogSelect& select, int row) {
        QStyleOptionViewItem option;
        option.font = select.comboBox()->view()->font();
        return select.comboBox()
            ->itemDelegate()
            ->sizeHint(option, select.comboBox()->model()->index(row, 0))
            .height();
    };
    const int line = QFontMetrics(wide.comboBox()->view()->font()).lineSpacing();
    EXPECT_GE(rowHeight(wide, 1), 3 * line);
    EXPECT_LT(rowHeight(wide, 0), 2 * line + 12);
    EXPECT_EQ(rowHeight(single, 1), 48);
}

// The filter selects all start at "Todos": each shows its label over the entry, in the band
// above it, and the entry itself is drawn as without a label.
TEST(SmallSelectWidget, ShowsItsLabelAboveTheChosenEntry) {
    SmallSelect labelled(176, 46, "Status NCM");
    SmallSelect bare(176, 46, QString());
    for (SmallSelect* select : {&labelled, &bare}) {
        select->setEntries({{QString(), "Todos"}});
        select->show();
    }
    const QImage withLabel = labelled.grab().toImage();
    const QImage without = bare.grab().toImage();
    ASSERT_EQ(withLabel.size(), without.size());
    // Checks whether any pixel in rows top to bottom-1 differs between the labelled and bare
    // selects.
    const auto bandDiffers = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < withLabel.width(); ++x) {
                if (withLabel.pixel(x, y) != without.pixel(x, y))
                    return true;
            }
        }
        return false;
    };
    // The label is drawn only in the band near the top, and from row 18 down both selects must
    // paint the same pixels.
    EXPECT_TRUE(bandDiffers(2, 16));
    EXPECT_FALSE(bandDiffers(18, withLabel.height()));
    EXPECT_EQ(labelled.toolTip(), "Status NCM");
}

// The closed field cuts a long label with an ellipsis, and only when it must.
TEST(DialogSelectWidget, TheClosedFieldCutsALongLabelWithAnEllipsis) {
    const QString label =
        "201 - Tributada pelo Simples Nacional com permissao de credito e com cobranca do "
        "ICMS por substituicao tributaria";
    // At 280 pixels the label must be cut with an ellipsis and fit the combo width; at 1400 pixels
    // it must stay whole.
    DialogSelect narrow(280, "CST/CSOSN ICMS", 1);
    DialogSelect wide(1400, "CST/CSOSN ICMS", 1);
    for (DialogSelect* select : {&narrow, &wide}) {
        select->setEntries({{QString(), "Escolha"}, {"201", label}});
        select->setCurrentValue("201");
        select->show();
    }
    const QString cut = narrow.closedText();
    EXPECT_TRUE(cut.startsWith("201 - Tributada")) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_LE(narrow.comboBox()->fontMetrics().horizontalAdvance(cut), narrow.comboBox()->width());
    EXPECT_EQ(wide.closedText(), label);
}

// Setting the value by code emits nothing, even when the value is unknown and the index becomes
// -1. Only an activation reports the chosen row's value.
TEST(DialogSelectWidget, ReportsOnlyTheUsersChoice) {
    DialogSelect select(200, "Regime", 1);
    QSignalSpy chosen(&select, &DialogSelect::valueChosen);
    select.setEntries({{"normal_real", "Lucro real"}, {"simple_mei", "MEI"}});
    select.setCurrentValue("simple_mei");
    EXPECT_EQ(select.comboBox()->currentText(), "MEI");
    select.setCurrentValue("missing");
    EXPECT_EQ(select.comboBox()->currentIndex(), -1);
    EXPECT_EQ(chosen.size(), 0);
    // Emitting activated stands in for the user picking row 0.
    emit select.comboBox()->activated(0);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().first().toString(), "normal_real");
}

// In the second case the base widths are 200/100/100, and column 2 needs 50 more to reach 150.
// Column 1 spares 200 and column 3 spares 100, so they give about 33 and 17, ending at 167/150/83.
// In the third case column 1 spares only 10 above its minimum of 190, so it gives 4 and column 3
// gives 46.
TEST(GridCells, AColumnWithAMinimumTakesItsRoomFromTheOthers) {
    struct Case {
        int total;
        QList<int> weights;
        QList<int> minimums;
        QList<int> widths;
    };
    for (const Case& c : {
             Case{400, {2, 1, 1}, {}, {200, 100, 100}},
             // The second column gains 50: the others give it by what they have to spare.
             Case{400, {2, 1, 1}, {0, 150}, {167, 150, 83}},
             Case{400, {2, 1, 1}, {190, 150, 0}, {196, 150, 54}},
             // Nothing to spare: the minimums hold and the row is wider than the room.
             Case{100, {1, 1}, {80, 80}, {80, 80}},
         }) {
        EXPECT_EQ(weightedWidths(c.total, c.weights, c.minimums), c.widths) << c.total;
    }
}

TEST(GridCells, ColumnsShareTheWidthByWeight) {
    EXPECT_EQ(weightedWidths(400, {2, 1, 1}), (QList<int>{200, 100, 100}));
    // 100 split by 1:1:1 gives 33, 33, 34, the remainder going to the last column. All-zero
    // weights give zero widths.
    EXPECT_EQ(weightedWidths(100, {1, 1, 1}), (QList<int>{33, 33, 34}));
    EXPECT_EQ(weightedWidths(100, {0, 0}), (QList<int>{0, 0}));

    QStandardItemModel model(1, 3);
    QTableView table;
    table.setModel(&model);
    auto* header = new HeaderCellView(&table);
    table.setHorizontalHeader(header);
    header->setWeights({2, 1, 1});
    table.resize(420, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const int width = header->viewport()->width();
    // The sections must fill the header viewport exactly, with the weight-2 column at about half
    // of it.
    EXPECT_EQ(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2), width);
    EXPECT_NEAR(header->sectionSize(0), width / 2, 1);
}

// The tooltip waits 450 ms and never shows a blank text.
TEST(GridCells, ToolTipAfterTheDelayAndNeverBlank) {
    QToolTip::hideText();
    QStandardItemModel model(1, 2);
    model.setData(model.index(0, 0), "5102/5405");
    model.setData(model.index(0, 0), "Dentro do estado: 5102", Qt::ToolTipRole);
    model.setData(model.index(0, 1), "Sem IBS/CBS");
    model.setData(model.index(0, 1), "   ", Qt::ToolTipRole);
    model.setData(model.index(0, 1), true, GridCellRole::Bold);
    model.setData(model.index(0, 1), "segunda linha", GridCellRole::SecondLine);
    QTableView table;
    table.setModel(&model);
    auto* delegate = new GridCellDelegate(&table);
    EXPECT_EQ(table.itemDelegate(), delegate);
    // The delegate exposes a 450 ms delay; hovering for 600 ms over the blank-tooltip cell shows
    // nothing.
    EXPECT_EQ(delegate->toolTip()->delay(), 450);
    table.resize(400, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    table.grab();  // paints every cell through the delegate

    // Sends a synthetic mouse move to the centre of the cell, because the tooltip reacts to hover
    // rather than to clicks.
    const auto hover = [&table](int column) {
        const QPoint at = table.visualRect(table.model()->index(0, column)).center();
        QMouseEvent move(QEvent::MouseMove, at, table.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(table.viewport(), &move);
    };
    hover(1);
    spinFor(std::chrono::milliseconds(600));
    EXPECT_FALSE(QToolTip::isVisible());
    QElapsedTimer sinceHover;
    sinceHover.start();
    hover(0);
    ASSERT_TRUE(waitUntil([] { return QToolTip::isVisible(); }));
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(sinceHover.elapsed(), 450 * 95 / 100);
    EXPECT_EQ(QToolTip::text(), "Dentro do estado: 5102");
    QToolTip::hideText();
}

}  // namespace
