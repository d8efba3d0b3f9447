/*
 * Drives TaxRuleDialog through its public accessors the way a user would: it builds the dialog
 * over the sample catalogs, with or without an existing profile, picks combo entries, types into
 * fields and clicks save or cancel. The tests check the defaults of a new rule and how one choice
 * rebuilds the lists and values that depend on it. They also check that switching the rule type
 * hides controls without dropping what was typed, and that a failed save keeps the dialog open.
 * Layout tests show the dialog over sized parent windows and measure every tab page against its
 * scroll viewport. The last tests await the static ask() through runTask, which yields a JSON map
 * only on a successful save.
 */
#include "screens/tax_review_screen/rules/tax_rule_dialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "run_task.h"
#include "screens/tax_review_screen/tax_review_controls.h"
#include "tax_review_fixture.h"

using namespace tax_review;

namespace {

// Picks an entry as the user does: by its value, through the combo's activation.
void choose(DialogSelect* select, const QString& value) {
    QComboBox* combo = select->comboBox();
    // findData matches the entry's stored data, not its shown text, so value is the code itself.
    // On a miss, the ASSERT returns from this helper only, and the calling test goes on with a
    // recorded failure.
    const int index = combo->findData(value);
    ASSERT_GE(index, 0) << value.toStdString();
    // Setting the index alone does not emit activated, which Qt reserves for user interaction.
    // Emitting it by hand makes the dialog react as it would to a real pick.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Clearing first makes keyClicks replace the text instead of appending to it. The keys pass
// through whatever filtering the line edit has, so the field ends up with what it accepts, not
// necessarily with text.
void type(DialogField* field, const QString& text) {
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), text);
}

// Linear search of the sample profiles by id. An unknown id yields a default-constructed profile
// rather than a failure, so a wrong id shows up only in the later expectations.
TaxReviewProfile sampleProfile(qint64 id) {
    for (const TaxReviewProfile& p : sampleTaxReview().taxProfiles) {
        if (p.id == id)
            return p;
    }
    return {};
}

// With std::nullopt the dialog opens as a new rule, so every value checked here is a default taken
// from the catalogs.
TEST(TaxRuleDialog, NewRuleOverTheSampleCatalogs) {
    TaxRuleDialog dialog(sampleTaxReview().catalogs, std::nullopt);
    EXPECT_EQ(dialog.windowTitle(), "Regra tributaria");
    EXPECT_EQ(dialog.tabs()->count(), 4);
    EXPECT_EQ(dialog.tabs()->tabText(0), "Operacao");
    EXPECT_EQ(dialog.tabs()->tabText(3), "Observacoes");
    EXPECT_EQ(dialog.tabs()->currentIndex(), 0);
    EXPECT_EQ(dialog.regimeSelect()->currentValue().toString(), "simple_national");
    EXPECT_EQ(dialog.icmsModeSelect()->comboBox()->currentText(), "CSOSN");
    EXPECT_EQ(dialog.codeSelect(RuleText::IcmsCode)->currentValue().toString(), "101");
    EXPECT_TRUE(dialog.ruleTypeSelect()->comboBox()->isEnabled());
    // Rates of this group are written with six decimals, so a default of 0.1 reads "0.100000".
    EXPECT_EQ(dialog.field(RuleText::IbsUfRate)->text(), "0.100000");
    EXPECT_TRUE(dialog.check(RuleFlag::Active)->isChecked());
    // The empty entry belongs to the code selects only.
    EXPECT_EQ(dialog.codeSelect(RuleText::IcmsCode)->comboBox()->itemText(0), "Escolha");
    EXPECT_EQ(dialog.codeSelect(RuleText::PisCst)->comboBox()->itemText(0), "Nao informar");
    // Entry counts of the selects that have no empty entry: each count is exactly its catalog's
    // options.
    EXPECT_EQ(dialog.regimeSelect()->comboBox()->count(), 5);
    EXPECT_EQ(dialog.contextSelect()->comboBox()->count(), 2);
    EXPECT_EQ(dialog.icmsModeSelect()->comboBox()->count(), 2);
    EXPECT_EQ(dialog.ruleTypeSelect()->comboBox()->count(), 2);
    EXPECT_TRUE(dialog.field(RuleText::IbsReductionRate)->lineEdit()->isReadOnly());
    EXPECT_EQ(dialog.codeSelect(RuleText::IbsCbsClassTrib)->maxLines(), 3);
    // Decimal fields let only digits, "," and "." through.
    QLineEdit* rate = dialog.field(RuleText::IcmsRate)->lineEdit();
    // From "-1a2,5 " the minus, the letter and the trailing space are dropped, leaving "12,5". The
    // dialog's state holds the same filtered text as the edit.
    QTest::keyClicks(rate, "-1a2,5 ");
    EXPECT_EQ(rate->text(), "12,5");
    EXPECT_EQ(dialog.state().text(RuleText::IcmsRate), "12,5");
}

// Opened over a 1366 x 768 window, the closed ICMS field tells 101 from 201, whose
// descriptions open with the same words.
TEST(TaxRuleDialog, TheClosedCodeFieldShowsWhichCodeIsChosen) {
    // The parent window gives the dialog a realistic screen size. qWaitForWindowExposed makes sure
    // layout and elision have run before closedText is read.
    QWidget window;
    window.resize(1366, 768);
    window.show();
    TaxRuleDialog dialog(sampleTaxReview().catalogs, std::nullopt, TaxRuleType::Normal, &window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    DialogSelect* icms = dialog.codeSelect(RuleText::IcmsCode);
    const QString first = icms->closedText();
    EXPECT_TRUE(first.startsWith("101 - Tributada")) << first.toStdString();
    // Checking the last character shows the text was shortened at its end, so the leading code
    // stays readable.
    EXPECT_TRUE(first.endsWith(QChar(0x2026))) << first.toStdString();
    choose(icms, "201");
    EXPECT_TRUE(icms->closedText().startsWith("201 - Tributada")) << icms->closedText().toStdString();
    choose(dialog.codeSelect(RuleText::TransferIcmsCode), "102");
    // The transfer select puts the mode name before the code, unlike the ICMS select above.
    EXPECT_TRUE(dialog.codeSelect(RuleText::TransferIcmsCode)->closedText().startsWith("CSOSN 102 - "));
}

// Each tab wraps its controls to its own width: nothing lies past the right edge, so no
// tab scrolls sideways (headings and the notes field were wider than the page).
TEST(TaxRuleDialog, NoTabIsWiderThanItsPage) {
    // Each size gets its own window and dialog, scoped to one pass of the loop, so no layout state
    // carries over between sizes.
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080), QSize(1024, 680)}) {
        QWidget window;
        window.resize(size);
        window.show();
        TaxRuleDialog dialog(sampleTaxReview().catalogs, std::nullopt, TaxRuleType::Normal, &window);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        for (int tab = 0; tab < dialog.tabs()->count(); ++tab) {
            // A page is laid out only once it becomes current. processEvents lets that layout run
            // before anything is measured.
            dialog.tabs()->setCurrentIndex(tab);
            auto* page = qobject_cast<QScrollArea*>(dialog.tabs()->widget(tab));
            ASSERT_NE(page, nullptr);
            QApplication::processEvents();
            // A content widget no wider than its viewport means the scroll area never needs a
            // horizontal bar.
            EXPECT_LE(page->widget()->width(), page->viewport()->width())
                << size.width() << " " << dialog.tabs()->tabText(tab).toStdString();
            // Hidden children are skipped, since controls of the other rule type stay in the page
            // without taking space.
            for (const QWidget* child : page->widget()->findChildren<QWidget*>()) {
                if (!child->isVisible())
                    continue;
                // The child's top-right corner is mapped into viewport coordinates, so any nesting
                // depth is measured against the same edge.
                const int right = child->mapTo(page->viewport(), QPoint(child->width(), 0)).x();
                EXPECT_LE(right, page->viewport()->width())
                    << size.width() << " " << dialog.tabs()->tabText(tab).toStdString() << " "
                    << child->metaObject()->className();
            }
        }
    }
}

// Each choice below resets the lists that depend on it, and the expectations trace that cascade
// step by step.
TEST(TaxRuleDialog, ChoicesRebuildTheDependentLists) {
    TaxRuleDialog dialog(sampleTaxReview().catalogs, std::nullopt);
    choose(dialog.codeSelect(RuleText::IcmsCode), "102");
    QComboBox* inside = dialog.codeSelect(RuleText::CfopInsideState)->comboBox();
    EXPECT_EQ(inside->count(), 3);  // "Nao informar", 5102, 5101
    choose(dialog.codeSelect(RuleText::CfopInsideState), "5101");
    EXPECT_EQ(dialog.state().text(RuleText::CfopInsideState), "5101");

    // A normal-regime choice switches the ICMS mode to CST, moves the code to "00" and clears the
    // CFOP picked under the old code.
    choose(dialog.regimeSelect(), "normal_real");
    EXPECT_EQ(dialog.icmsModeSelect()->currentValue().toString(), "cst");
    EXPECT_EQ(dialog.codeSelect(RuleText::IcmsCode)->currentValue().toString(), "00");
    EXPECT_EQ(dialog.codeSelect(RuleText::CfopInsideState)->currentValue().toString(), "");

    // The context sets the state to code "61", which the current list lacks, so the combo falls
    // back to its empty entry while the state keeps the text.
    choose(dialog.contextSelect(), "fuel_monophase");
    EXPECT_EQ(dialog.state().text(RuleText::IcmsCode), "61");
    EXPECT_EQ(dialog.codeSelect(RuleText::IcmsCode)->comboBox()->currentText(), "Escolha");

    // Classification 200034 fills both reduction rates with 60 at six decimals. The reduction
    // field itself is read-only, as the first test shows.
    choose(dialog.codeSelect(RuleText::IbsCbsCst), "200");
    choose(dialog.codeSelect(RuleText::IbsCbsClassTrib), "200034");
    EXPECT_EQ(dialog.field(RuleText::IbsReductionRate)->text(), "60.000000");
    EXPECT_EQ(dialog.field(RuleText::CbsReductionRate)->text(), "60.000000");
    // Changing the CST clears the classification, shrinks its list to the empty entry plus one
    // code, and empties the reduction derived from the old choice.
    choose(dialog.codeSelect(RuleText::IbsCbsCst), "620");
    EXPECT_EQ(dialog.codeSelect(RuleText::IbsCbsClassTrib)->currentValue().toString(), "");
    EXPECT_EQ(dialog.codeSelect(RuleText::IbsCbsClassTrib)->comboBox()->count(), 2);
    EXPECT_EQ(dialog.field(RuleText::IbsReductionRate)->text(), "");
    choose(dialog.codeSelect(RuleText::IbsCbsClassTrib), "620001");
    EXPECT_TRUE(dialog.check(RuleFlag::Monophase)->isChecked());
}

// show() makes isVisibleTo reflect the tab and rule-type toggling below.
TEST(TaxRuleDialog, SwitchingToReformShowsTheNotesAndKeepsFields) {
    TaxRuleDialog dialog(sampleTaxReview().catalogs, std::nullopt);
    dialog.show();
    type(dialog.field(RuleText::IcmsRate), "7");
    choose(dialog.codeSelect(RuleText::PisCst), "01");
    EXPECT_FALSE(dialog.operationNote()->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.regimeSelect()->isVisibleTo(&dialog));

    // Reform hides the normal-only controls but keeps their values. The expectations after the tab
    // switches show that typed text and picked codes survive.
    choose(dialog.ruleTypeSelect(), "reform");
    EXPECT_TRUE(dialog.operationNote()->isVisibleTo(&dialog));
    dialog.tabs()->setCurrentIndex(1);
    EXPECT_TRUE(dialog.icmsNote()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.field(RuleText::IcmsRate)->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.operationNote()->text(),
              "Esta regra salva somente o perfil da Reforma Tributaria. Use a aba Reforma.");
    EXPECT_EQ(dialog.icmsNote()->text(),
              "ICMS, CFOP, PIS/COFINS e IPI ficam no perfil normal do retaguarda.");
    EXPECT_FALSE(dialog.regimeSelect()->isVisibleTo(&dialog));
    dialog.tabs()->setCurrentIndex(2);
    EXPECT_TRUE(dialog.codeSelect(RuleText::IbsCbsCst)->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.field(RuleText::IcmsRate)->text(), "7");
    EXPECT_EQ(dialog.state().text(RuleText::PisCst), "01");

    // Switching back shows the PIS select still on "01", so no select was rebuilt by the round
    // trip.
    choose(dialog.ruleTypeSelect(), "normal");
    EXPECT_EQ(dialog.codeSelect(RuleText::PisCst)->currentValue().toString(), "01");
}

TEST(TaxRuleDialog, ExistingRuleLocksItsType) {
    // Profile 12 is a normal rule. Its own type wins over the Reform passed in, and the type
    // select is disabled so an edit cannot change it.
    TaxRuleDialog dialog(sampleTaxReview().catalogs, sampleProfile(12), TaxRuleType::Reform);
    EXPECT_EQ(dialog.windowTitle(), "Editar regra tributaria");
    EXPECT_FALSE(dialog.ruleTypeSelect()->comboBox()->isEnabled());
    EXPECT_EQ(dialog.ruleTypeSelect()->currentValue().toString(), "normal");
    EXPECT_EQ(dialog.field(RuleText::Name)->text(), "Revenda com ST - Simples");
    // Stored rates come back with two decimals here, "20.50".
    EXPECT_EQ(dialog.field(RuleText::IcmsStRate)->text(), "20.50");
    EXPECT_EQ(dialog.codeSelect(RuleText::IcmsCode)->currentValue().toString(), "500");
    // 5409 is no transfer CFOP of the list: "Nao informar" shows, the text stays.
    EXPECT_EQ(dialog.codeSelect(RuleText::TransferCfopInsideState)->comboBox()->currentText(),
              "Nao informar");
    EXPECT_EQ(dialog.state().text(RuleText::TransferCfopInsideState), "5409");
    EXPECT_TRUE(dialog.check(RuleFlag::HasIcmsSt)->isChecked());
}

// Every field keeps the text as typed after a failed save; only the error label changes.
TEST(TaxRuleDialog, FailedSaveStaysOpenWithEveryFieldAsTyped) {
    TaxRuleDialog dialog(sampleTaxReview().catalogs, std::nullopt);
    dialog.show();
    // "ab" fails the name check, while "Abc" below passes it.
    type(dialog.field(RuleText::Name), "ab");
    type(dialog.field(RuleText::IcmsRate), "100,01");
    EXPECT_FALSE(dialog.errorLabel()->isVisibleTo(&dialog));
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.errorLabel()->text(), "Informe o nome da regra.");
    EXPECT_TRUE(dialog.errorLabel()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.field(RuleText::Name)->text(), "ab");

    // Checks run in order, so once the name passes, the same click reports the rate that is above
    // 100.
    type(dialog.field(RuleText::Name), "Abc");
    EXPECT_EQ(dialog.errorLabel()->text(), "Informe o nome da regra.");  // until the next "Salvar"
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.errorLabel()->text(), "ICMS % deve ficar entre 0 e 100.");
    EXPECT_EQ(dialog.field(RuleText::IcmsRate)->text(), "100,01");
    // No map is produced and the result stays 0, which is QDialog::Rejected.
    EXPECT_FALSE(dialog.ruleMap());
    EXPECT_EQ(dialog.result(), 0);
}

TEST(TaxRuleDialog, AskGivesTheMapOnSave) {
    QWidget window;
    window.show();
    // The lambda is queued, so it runs only once the event loop turns inside runTask. By then
    // ask() has created the dialog as a child of window, which the lambda asserts.
    QTimer::singleShot(0, &window, [&window] {
        auto* dialog = window.findChild<TaxRuleDialog*>();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        choose(dialog->regimeSelect(), "normal_presumed");
        type(dialog->field(RuleText::Name), "Abc");
        type(dialog->field(RuleText::IcmsRate), "12,5");
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    });
    const std::optional<JsonNode> map =
        runTask(TaxRuleDialog::ask(&window, sampleTaxReview().catalogs, std::nullopt, TaxRuleType::Normal));
    ASSERT_TRUE(map);
    // The saved map always carries the same 49 keys, whatever was filled in.
    EXPECT_EQ(map->keys().size(), 49);
    // The comma text "12,5" goes out as dot-separated "12.50", and the presumed regime gives ICMS
    // code "00".
    EXPECT_EQ(map->find("icms_rate")->stringValue(), "12.50");
    EXPECT_EQ(map->find("icms_code")->stringValue(), "00");
    // The dialog may be removed only after ask() returns, so its disappearance from window is
    // polled rather than checked once.
    EXPECT_TRUE(waitUntil([&window] { return !window.findChild<TaxRuleDialog*>(); }));
}

TEST(TaxRuleDialog, AskGivesNothingOnCancelOrWhenTheParentGoes) {
    QWidget window;
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        // Cancel must complete the task with an empty optional.
        QTest::mouseClick(window.findChild<TaxRuleDialog*>()->cancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(runTask(TaxRuleDialog::ask(&window, sampleTaxReview().catalogs, std::nullopt)));

    // The parent is heap-allocated and freed by its own deleteLater while ask() is waiting. The
    // task must then end with nothing instead of touching the dead parent.
    auto* parent = new QWidget;
    parent->show();
    QTimer::singleShot(0, parent, [parent] { parent->deleteLater(); });
    EXPECT_FALSE(runTask(TaxRuleDialog::ask(parent, sampleTaxReview().catalogs, sampleProfile(11))));
}

}  // namespace
