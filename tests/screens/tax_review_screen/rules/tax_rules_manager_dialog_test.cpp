/*
 * Exercises TaxRulesManagerDialog, the table listing normal and then reform rules, through its
 * model, buttons and selection state. The tests read row text, tooltips, row tints and header
 * sizes, select rows by mouse and keyboard, and open the nested TaxRuleDialog to edit or include a
 * rule. A fixture builds the manager over the sample data as a child of a shown window and waits
 * for it to be exposed. Tests that need other data build their own manager on the stack, and ask()
 * is checked to give nothing when the manager is closed.
 */
#include "screens/tax_review_screen/rules/tax_rules_manager_dialog.h"

#include <gtest/gtest.h>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "run_task.h"
#include "screens/tax_review_screen/rules/tax_rule_dialog.h"
#include "screens/tax_review_screen/tax_review_controls.h"
#include "tax_review_fixture.h"
#include "widgets/grid_cells/grid_cells.h"

using namespace std::chrono_literals;
using namespace tax_review;

namespace {

// Reads one cell's model data for the given role, the shown text by default, so tests never depend
// on how the delegate paints it.
QString cell(QTableView* table, int row, int column, int role = Qt::DisplayRole) {
    return table->model()->index(row, column).data(role).toString();
}

// Column 0's background role stands for the whole row's tint.
QColor background(QTableView* table, int row) {
    return table->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>();
}

// Table views take mouse input on their viewport, so the click lands at the centre of the row's
// first cell in viewport coordinates.
void click(QTableView* table, int row) {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(row, 0)).center());
}

// Press and release come before the double click, so the view sees the same sequence a real double
// click produces and selects the row first.
void doubleClick(QTableView* table, int row) {
    const QPoint point = table->visualRect(table->model()->index(row, 0)).center();
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, point);
}

// The rule dialog the manager opened, once it shows.
TaxRuleDialog* openRuleDialog(QWidget* manager) {
    // waitUntil polls until the dialog exists and is visible. If it gives up, the result is null
    // or a hidden dialog, so callers assert on it.
    TaxRuleDialog* found = nullptr;
    waitUntil([&] {
        found = manager->findChild<TaxRuleDialog*>();
        return found && found->isVisible();
    });
    return found;
}

// Members are built in declaration order, so sample and window exist before SetUp uses them.
class TaxRulesManagerDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager =
            new TaxRulesManagerDialog(sample.taxProfiles, sample.reformProfiles, sample.catalogs, &window);
        window.resize(1200, 800);
        window.show();
        manager->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(manager));
    }
    // The manager is deleted before window. A test that already deleted it sets the pointer to
    // null, which makes this delete a no-op.
    void TearDown() override { delete manager; }

    TaxReviewResult sample = sampleTaxReview();
    QWidget window;
    TaxRulesManagerDialog* manager = nullptr;
};

TEST_F(TaxRulesManagerDialogTest, ListsTheSampleRules) {
    EXPECT_EQ(manager->windowTitle(), "Tributacoes do retaguarda");
    // The four sample rules are counted across both lists.
    EXPECT_EQ(manager->countLabel()->text(), "4 regra(s)");
    QTableView* table = manager->table();
    ASSERT_EQ(table->model()->rowCount(), 4);
    ASSERT_EQ(table->model()->columnCount(), 8);
    EXPECT_EQ(table->model()->headerData(6, Qt::Horizontal).toString(), "Reforma");
    // Row and header heights are fixed values rather than style-dependent ones.
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 34);
    EXPECT_EQ(table->horizontalHeader()->height(), 32);
    EXPECT_FALSE(manager->emptyLabel()->isVisible());

    // Normal rules first, then reform rules, in the server's order.
    EXPECT_EQ(cell(table, 0, 0), "Panificacao propria - Simples");
    // The first column carries a second line and bold through the custom GridCellRole roles.
    EXPECT_EQ(cell(table, 0, 0, GridCellRole::SecondLine), "Pao e bolos de fabricacao propria.");
    EXPECT_TRUE(table->model()->index(0, 0).data(GridCellRole::Bold).toBool());
    EXPECT_EQ(cell(table, 1, 0), "Revenda com ST - Simples");
    EXPECT_EQ(cell(table, 1, 1), "Normal");
    EXPECT_EQ(cell(table, 1, 2), "Simples");
    EXPECT_EQ(cell(table, 1, 3), "CSOSN 500");
    // The ICMS tooltip is one line per fact, so a single line is looked for after splitting.
    EXPECT_TRUE(cell(table, 1, 3, Qt::ToolTipRole).split('\n').contains("ICMS ST: 20.50%"));
    EXPECT_EQ(cell(table, 1, 4), "PIS 04 | COFINS 04");
    EXPECT_EQ(cell(table, 1, 5), "5405/6404 | Transf. 5409/6409");
    EXPECT_EQ(cell(table, 1, 7), "Ativa");
    EXPECT_EQ(cell(table, 1, 1, Qt::ToolTipRole), "");

    // On a reform row the ICMS column shows "-", but its tooltip still starts with regime and
    // context.
    EXPECT_EQ(cell(table, 2, 1), "Reforma");
    EXPECT_EQ(cell(table, 2, 3), "-");
    EXPECT_TRUE(cell(table, 2, 3, Qt::ToolTipRole).startsWith("Regime: Simples\nContexto: Geral\n"));
    EXPECT_EQ(cell(table, 2, 6), "200/200034");
    EXPECT_TRUE(cell(table, 2, 6, Qt::ToolTipRole).contains("CBS: 0.900000%"));

    // Unselected rows alternate two tints.
    EXPECT_NE(background(table, 0), background(table, 1));
    // Rows 0 and 2 share a tint, so the tints alternate by row index.
    EXPECT_EQ(background(table, 0), background(table, 2));
}

TEST_F(TaxRulesManagerDialogTest, EditNeedsAChosenRowAndCancellingKeepsTheManager) {
    QTableView* table = manager->table();
    // Edit stays disabled until a row is chosen.
    EXPECT_FALSE(manager->editButton()->isEnabled());
    const QColor plain = background(table, 1);
    click(table, 1);
    EXPECT_TRUE(manager->editButton()->isEnabled());
    EXPECT_NE(background(table, 1), plain);
    ASSERT_TRUE(manager->state().selected());
    EXPECT_EQ(manager->state().selected()->id, 12);

    manager->editButton()->click();
    TaxRuleDialog* rule = openRuleDialog(manager);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->state().text(RuleText::Name), "Revenda com ST - Simples");
    rule->cancelButton()->click();
    // spinFor lets the cancel's queued work run before the manager is checked.
    spinFor(50ms);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_FALSE(manager->ruleMap());
    // Cancelling keeps the selection on row 1 and produces no map.
    EXPECT_EQ(manager->state().selected()->id, 12);
    EXPECT_TRUE(manager->state().isSelected(1));
}

TEST_F(TaxRulesManagerDialogTest, DoubleClickEditsAndSavingClosesBothWithTheMap) {
    doubleClick(manager->table(), 1);
    TaxRuleDialog* rule = openRuleDialog(manager);
    ASSERT_TRUE(rule);
    // Saving the unchanged rule passes validation, shown by the empty error label, and closes both
    // dialogs.
    rule->saveButton()->click();
    ASSERT_EQ(rule->errorLabel()->text(), "");
    ASSERT_TRUE(waitUntil([&] { return !manager->isVisible(); }));
    EXPECT_EQ(manager->result(), QDialog::Accepted);
    ASSERT_TRUE(manager->ruleMap());
    const JsonNode* id = manager->ruleMap()->find("id");
    ASSERT_TRUE(id);
    // The map keeps the edited rule's id 12, so the result is an edit of it.
    EXPECT_EQ(id->integerValue(), 12);
    EXPECT_EQ(manager->ruleMap()->find("name")->stringValue(), "Revenda com ST - Simples");
}

TEST_F(TaxRulesManagerDialogTest, IncludeReformOpensAnEmptyReformRule) {
    manager->includeReformButton()->click();
    TaxRuleDialog* rule = openRuleDialog(manager);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->state().text(RuleText::Name), "");
    EXPECT_EQ(rule->ruleTypeSelect()->currentValue().toString(), "reform");
    // reject() stands in for any way of dismissing the rule dialog, and the manager stays open.
    rule->reject();
    spinFor(50ms);
    EXPECT_TRUE(manager->isVisible());
}

TEST_F(TaxRulesManagerDialogTest, ClosingTheManagerUnderAnOpenRuleDialogIsSafe) {
    doubleClick(manager->table(), 0);
    ASSERT_TRUE(openRuleDialog(manager));
    // Deleting the manager also destroys its child rule dialog. The spin then lets pending events
    // run, and the test passes if nothing crashes.
    delete manager;
    manager = nullptr;
    spinFor(50ms);
}

// Both profiles share id 7, so selection must track rows, not ids.
TEST(TaxRulesManager, SameIdInBothListsIsTwoRows) {
    TaxReviewProfile normal;
    normal.id = 7;
    normal.name = "Revenda";
    TaxReviewProfile reform = normal;
    reform.type = TaxRuleType::Reform;
    reform.name = "";
    TaxRulesManagerDialog manager({normal}, {reform}, TaxReviewCatalogs());
    manager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
    QTableView* table = manager.table();
    ASSERT_EQ(table->model()->rowCount(), 2);
    // A reform rule with an empty name is listed under a name built from its id.
    EXPECT_EQ(cell(table, 1, 0), "Perfil 7");
    click(table, 1);
    EXPECT_TRUE(manager.state().isSelected(1));
    EXPECT_FALSE(manager.state().isSelected(0));
    EXPECT_EQ(manager.state().selected()->type, TaxRuleType::Reform);
    // Keyboard focus moving to a row selects it too.
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_TRUE(manager.state().isSelected(0));
    EXPECT_FALSE(manager.state().isSelected(1));
}

// With no rules the table is hidden behind the empty label, while both include buttons stay
// usable.
TEST(TaxRulesManager, NoRules) {
    TaxRulesManagerDialog manager({}, {}, TaxReviewCatalogs());
    manager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
    EXPECT_EQ(manager.countLabel()->text(), "0 regra(s)");
    EXPECT_TRUE(manager.emptyLabel()->isVisible());
    EXPECT_EQ(manager.emptyLabel()->text(), "Nenhuma tributacao cadastrada para esta empresa.");
    EXPECT_FALSE(manager.table()->isVisible());
    EXPECT_FALSE(manager.editButton()->isEnabled());
    EXPECT_TRUE(manager.includeNormalButton()->isEnabled());
    EXPECT_TRUE(manager.includeReformButton()->isEnabled());
    manager.closeButton()->click();
    EXPECT_EQ(manager.result(), QDialog::Rejected);
    EXPECT_FALSE(manager.ruleMap());
}

TEST(TaxRulesManager, AskGivesTheMapOrNothing) {
    QWidget window;
    window.show();
    const TaxReviewResult sample = sampleTaxReview();
    QTimer::singleShot(0, &window, [&window] {
        // The queued lambda polls for the manager, since it may not exist yet on the first event
        // pass.
        waitUntil([&] { return window.findChild<TaxRulesManagerDialog*>() != nullptr; });
        window.findChild<TaxRulesManagerDialog*>()->closeButton()->click();
    });
    EXPECT_FALSE(runTask(
        TaxRulesManagerDialog::ask(&window, sample.taxProfiles, sample.reformProfiles, sample.catalogs)));
}

}  // namespace
