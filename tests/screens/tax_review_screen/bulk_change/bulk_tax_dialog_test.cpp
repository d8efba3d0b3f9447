#include "screens/tax_review_screen/bulk_change/bulk_tax_dialog.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "ncm_answers.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/tax_review_screen/tax_review_controls.h"
#include "tax_review_fixture.h"
#include "widgets/dialog_await.h"
#include "widgets/grid_cells/grid_cells.h"

using namespace std::chrono_literals;
using namespace tax_review;

namespace {

// setCurrentIndex does not emit activated, which Qt sends only for user picks, so the helper emits
// it as well. A value the combo lacks fails the assertion instead of selecting index -1.
void choose(DialogSelect* select, const QVariant& value) {
    QComboBox* combo = select->comboBox();
    const int index = combo->findData(value);
    ASSERT_GE(index, 0) << value.toString().toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Select-all plus Backspace replaces a line edit's text through key events, so the dialog sees the
// change as typed. Plain text edits are cleared directly, then typed into.
void type(DialogField* field, const QString& text) {
    if (field->lineEdit()) {
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(field->lineEdit(), text);
    } else {
        field->textEdit()->clear();
        QTest::keyClicks(field->textEdit(), text);
    }
}

// Takes the first three sample items, so selectedCount, products and the preview's three rows
// agree. companyId 3 is the 3 in the lookup path checked later.
BulkTaxDialogInput sampleInput() {
    const TaxReviewResult sample = sampleTaxReview();
    BulkTaxDialogInput input;
    input.companyId = 3;
    input.selectedCount = 3;
    input.products = sample.items.mid(0, 3);
    input.taxProfiles = sample.taxProfiles;
    input.reformProfiles = sample.reformProfiles;
    input.catalogs = sample.catalogs;
    return input;
}

class BulkTaxDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        window.resize(1200, 800);
        window.show();
        // Parented to the window and deleted in TearDown. Waiting for exposure makes the isVisible
        // and focus checks meaningful.
        dialog = new BulkTaxDialog(client, sampleInput(), &window);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    }
    void TearDown() override { delete dialog; }

    std::vector<RecordedRequest> lookups() const { return server.requestsTo("GET", kNcmPath); }
    // A hidden error label counts as no error, whatever text it still holds.
    QString error() const {
        return dialog->errorLabel()->isVisible() ? dialog->errorLabel()->text() : QString();
    }

    StandInServer server;
    NcmAnswers answers{server};
    PradelsoApiClient client{"https://default.invalid"};
    QWidget window;
    BulkTaxDialog* dialog = nullptr;
};

TEST_F(BulkTaxDialogTest, ShowsTheSelectionAndTheFirstAction) {
    EXPECT_EQ(dialog->windowTitle(), "Alterar tributacao em lote (3)");
    EXPECT_EQ(dialog->titleLabel()->text(), "Alterar tributacao em lote (3)");
    // Nine actions with the first selected. Only its editor shows, and tax profile offers no clear
    // box.
    EXPECT_EQ(dialog->actionSelect()->comboBox()->count(), 9);
    EXPECT_EQ(dialog->actionSelect()->comboBox()->currentText(), "Perfil tributario");
    EXPECT_TRUE(dialog->editor(BulkTaxAction::TaxProfile)->isVisible());
    EXPECT_FALSE(dialog->editor(BulkTaxAction::Ncm)->isVisible());
    EXPECT_FALSE(dialog->clearCheck()->isVisible());
    EXPECT_FALSE(dialog->errorLabel()->isVisible());
    EXPECT_EQ(dialog->focusWidget(), dialog->applyButton());
    QComboBox* profiles = dialog->taxProfileSelect()->comboBox();
    // Four entries: the placeholder, "Limpar perfil", then the sample's profiles.
    ASSERT_EQ(profiles->count(), 4);
    EXPECT_EQ(profiles->currentText(), "Escolha o perfil");
    EXPECT_EQ(profiles->itemText(1), "Limpar perfil");
    EXPECT_EQ(profiles->itemText(3), "Revenda com ST - Simples");
    QComboBox* origins = dialog->originSelect()->comboBox();
    EXPECT_EQ(origins->itemText(0), "Escolha a origem");
    EXPECT_EQ(origins->count(), 10);
    // Origins 0 and 3 both open with "Nacional": the code tells them apart.
    EXPECT_EQ(origins->itemText(1), "0 - Nacional, exceto as indicadas nos codigos 3, 4, 5 e 8");
    EXPECT_TRUE(origins->itemText(4).startsWith("3 - Nacional")) << origins->itemText(4).toStdString();
    EXPECT_EQ(dialog->specialSelect()->comboBox()->itemData(4).toString(), "returnable_container");

    QTableView* preview = dialog->preview()->table();
    // Fixed preview height and row size keep three rows in view.
    EXPECT_EQ(dialog->preview()->height(), 172);
    ASSERT_EQ(preview->model()->rowCount(), 3);
    EXPECT_EQ(preview->model()->columnCount(), 7);
    EXPECT_EQ(preview->verticalHeader()->defaultSectionSize(), 28);
    // The first row's product name is bold and shows its NCM digits as they are.
    EXPECT_EQ(preview->model()->index(0, 0).data().toString(), "Pao frances kg");
    EXPECT_TRUE(preview->model()->index(0, 0).data(GridCellRole::Bold).toBool());
    EXPECT_EQ(preview->model()->index(0, 1).data().toString(), "19059090");
    EXPECT_EQ(preview->model()->index(0, 2).data().toString(), "-");
    EXPECT_EQ(preview->model()->index(0, 5).data().toString(), "5101/6101");
    EXPECT_EQ(preview->model()->index(0, 6).data().toString(), "200/200034");
    // The NCM column shows the eight digits whole in the preview's width.
    EXPECT_GE(preview->horizontalHeader()->sectionSize(1), gridCellTextWidth(preview->font(), "19059090"));
}

// Each entry of "Alterar" reaches its own action: its editor alone is shown, and only the
// actions that can blank a field offer "Limpar este campo".
TEST_F(BulkTaxDialogTest, EachActionShowsItsOwnEditor) {
    const struct {
        const char* key;
        const char* label;
        BulkTaxAction action;
        bool clears;
    } cases[] = {
        {"tax_profile", "Perfil tributario", BulkTaxAction::TaxProfile, false},
        {"reform_profile", "Perfil da Reforma", BulkTaxAction::ReformProfile, false},
        {"ncm", "NCM", BulkTaxAction::Ncm, true},
        {"cest", "CEST", BulkTaxAction::Cest, true},
        {"benefit", "Codigo de beneficio", BulkTaxAction::Benefit, true},
        {"origin", "Origem fiscal", BulkTaxAction::Origin, true},
        {"deson", "ICMS desonerado", BulkTaxAction::Deson, true},
        {"special", "Tipo fiscal especial", BulkTaxAction::Special, false},
        {"anp", "Codigo ANP", BulkTaxAction::Anp, true},
    };
    QComboBox* combo = dialog->actionSelect()->comboBox();
    ASSERT_EQ(combo->count(), int(std::size(cases)));
    // Walking the combo in order checks each key, label and action pairing. After every choice,
    // each other editor must be hidden.
    for (int i = 0; i < combo->count(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(combo->itemData(i).toString(), c.key);
        EXPECT_EQ(combo->itemText(i), c.label);
        choose(dialog->actionSelect(), QString::fromLatin1(c.key));
        EXPECT_EQ(dialog->state().action(), c.action) << c.key;
        for (const auto& other : cases)
            EXPECT_EQ(dialog->editor(other.action)->isVisible(), other.action == c.action)
                << c.key << other.key;
        EXPECT_EQ(dialog->clearCheck()->isVisible(), c.clears) << c.key;
    }
}

TEST_F(BulkTaxDialogTest, TypingAnNcmLooksItUpAndShowsTheNotice) {
    choose(dialog->actionSelect(), "ncm");
    EXPECT_TRUE(dialog->editor(BulkTaxAction::Ncm)->isVisible());
    EXPECT_TRUE(dialog->clearCheck()->isVisible());
    QLineEdit* ncm = dialog->field(BulkText::Ncm)->lineEdit();
    // Seven digits show the ask-for-eight notice at once, before any timer runs.
    QTest::keyClicks(ncm, "8471301");
    EXPECT_TRUE(dialog->ncmNotice()->isVisible());
    EXPECT_EQ(dialog->ncmNotice()->text(), "Informe os 8 digitos do NCM para validar.");
    QTest::keyClicks(ncm, "2a");  // letters do not get in
    EXPECT_EQ(ncm->text(), "84713012");
    // At eight digits the notice turns to waiting, with its own accent, while the delay runs.
    EXPECT_EQ(dialog->ncmNotice()->text(), "Aguardando validacao do NCM.");
    EXPECT_EQ(dialog->ncmNotice()->accent(), QColor(0xFFF59E0B));
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    ASSERT_TRUE(waitUntil([&] { return !lookups().empty(); }));
    // 280 ms is the delay the state tests name, counted from the last key.
    EXPECT_GE(sinceLastKey.elapsed(), 280);
    ASSERT_TRUE(waitUntil([&] { return dialog->ncmNotice()->notice().kind == NcmNoticeKind::Valid; }));
    ASSERT_EQ(lookups().size(), 1u);
    // The path carries companyId 3 from sampleInput, and the code goes in the query.
    EXPECT_EQ(lookups()[0].path, "/api/ovrin-pradelso/companies/3/tax-review/ncm");
    EXPECT_EQ(lookups()[0].query, "code=84713012");
    const QString notice = dialog->ncmNotice()->text();
    EXPECT_TRUE(notice.startsWith("NCM 84713012: Maquinas automaticas")) << notice.toStdString();
    EXPECT_TRUE(notice.endsWith(" | Valido ate 31/12/2026")) << notice.toStdString();
    EXPECT_EQ(dialog->ncmNotice()->accent(), QColor(0xFF0F766E));

    // Deleting one digit drops back to the short-code text. Emptying the field hides the notice.
    QTest::keyClick(ncm, Qt::Key_Backspace);
    EXPECT_EQ(dialog->ncmNotice()->text(), "Informe os 8 digitos do NCM para validar.");
    ncm->selectAll();
    QTest::keyClick(ncm, Qt::Key_Backspace);
    EXPECT_FALSE(dialog->ncmNotice()->isVisible());
}

TEST_F(BulkTaxDialogTest, ApplyBeforeTheLookupAsksToValidate) {
    choose(dialog->actionSelect(), "ncm");
    type(dialog->field(BulkText::Reason), "Ajuste da tabela");
    QTest::keyClicks(dialog->field(BulkText::Ncm)->lineEdit(), "84713012");
    // Clicked right after typing, inside the wait, so apply is refused and the dialog stays open.
    dialog->applyButton()->click();
    EXPECT_EQ(error(), "Valide o NCM antes de aplicar.");
    EXPECT_EQ(dialog->errorLabel()->palette().color(QPalette::WindowText), QColor(0xFFB42318));
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(waitUntil([&] { return dialog->ncmNotice()->notice().kind == NcmNoticeKind::Valid; }));
    // Once the notice is Valid, the same click accepts, closes the dialog and stores the change
    // with its reason.
    dialog->applyButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_TRUE(dialog->change());
    EXPECT_EQ(dialog->change()->fields.toJson(), R"({"ncm_code":"84713012"})");
    EXPECT_EQ(dialog->change()->reason, "Ajuste da tabela");
}

TEST_F(BulkTaxDialogTest, AFailedLookupShowsTheServersTextInRed) {
    answers.set("84713012", StandInReply::json(R"({"ok":false,"message":"Tabela NCM indisponivel."})", 500));
    choose(dialog->actionSelect(), "ncm");
    type(dialog->field(BulkText::Reason), "Ajuste da tabela");
    QTest::keyClicks(dialog->field(BulkText::Ncm)->lineEdit(), "84713012");
    // The failure text comes straight from the server's message field.
    ASSERT_TRUE(waitUntil([&] { return dialog->ncmNotice()->text() == "Tabela NCM indisponivel."; }));
    EXPECT_EQ(dialog->ncmNotice()->notice().kind, NcmNoticeKind::Error);
    EXPECT_EQ(dialog->ncmNotice()->accent(), QColor(0xFFDC2626));
    dialog->applyButton()->click();
    EXPECT_EQ(error(), "Valide o NCM antes de aplicar.");
    EXPECT_FALSE(dialog->change());
}

// A thousands separator is refused and no change is stored, until a plain "12,5" goes out as
// "12.50".
TEST_F(BulkTaxDialogTest, ReliefRateGoesAsADecimal) {
    choose(dialog->actionSelect(), "deson");
    type(dialog->field(BulkText::Reason), "Ajuste da tabela");
    type(dialog->field(BulkText::DesonRate), "1.234,5");
    type(dialog->field(BulkText::DesonReason), "Motivo");
    dialog->applyButton()->click();
    EXPECT_EQ(error(), "ICMS deson. % deve ser um numero valido.");
    EXPECT_FALSE(dialog->change());
    // type() replaces the earlier text, so only "12,5" is parsed.
    type(dialog->field(BulkText::DesonRate), "12,5");
    dialog->applyButton()->click();
    ASSERT_TRUE(dialog->change());
    EXPECT_EQ(dialog->change()->fields.toJson(),
              R"({"icms_deson_rate":"12.50","icms_deson_reason":"Motivo"})");
}

TEST_F(BulkTaxDialogTest, ANewActionClearsTheMessageAndTheTick) {
    choose(dialog->actionSelect(), "origin");
    dialog->clearCheck()->click();
    EXPECT_TRUE(dialog->state().clearValue());
    // "abcd" is four characters, one short of the reason rule, so apply fails.
    type(dialog->field(BulkText::Reason), "abcd");
    dialog->applyButton()->click();
    EXPECT_EQ(error(), "Informe o motivo da alteracao.");
    // A new action clears the message and unticks clear value in both the checkbox and the state.
    choose(dialog->actionSelect(), "cest");
    EXPECT_EQ(error(), "");
    EXPECT_FALSE(dialog->clearCheck()->isChecked());
    EXPECT_FALSE(dialog->state().clearValue());

    choose(dialog->actionSelect(), "tax_profile");
    // Picks the entry whose value is 0, which goes out as tax_profile_id 0.
    choose(dialog->taxProfileSelect(), qlonglong(0));
    type(dialog->field(BulkText::Reason), "Limpeza geral");
    dialog->applyButton()->click();
    ASSERT_TRUE(dialog->change());
    EXPECT_EQ(dialog->change()->fields.toJson(), R"({"tax_profile_id":0})");
}

TEST_F(BulkTaxDialogTest, CancelGivesNothing) {
    dialog->cancelButton()->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->change());
}

// The queued zero-delay timer runs only once awaitDialog has the dialog open. It finds the dialog
// as the window's child, starts a lookup and rejects while the request is out.
TEST(BulkTaxDialog, ClosedWhileALookupRunsGivesNothing) {
    StandInServer server;
    NcmAnswers answers{server};
    answers.answer("84713012", "valid", 300ms);
    PradelsoApiClient client{"https://default.invalid"};
    client.setBaseUrl(server.baseUrl());
    QWidget window;
    window.show();
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = window.findChild<BulkTaxDialog*>();
        if (!dialog)
            return;
        choose(dialog->actionSelect(), "ncm");
        QTest::keyClicks(dialog->field(BulkText::Ncm)->lineEdit(), "84713012");
        waitUntil([&] { return dialog->state().ncmLoading(); });
        dialog->reject();
    });
    // QPointer shows whether the dialog was deleted on close. It must still exist so change() can
    // be read.
    QPointer<BulkTaxDialog> dialog = new BulkTaxDialog(client, sampleInput(), &window);
    EXPECT_EQ(runTask(awaitDialog(dialog.data())), QDialog::Rejected);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->change());
    // The request that was out at reject still reaches the server. Spinning past its 300 ms answer
    // shows that no second lookup follows.
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", kNcmPath).size() == 1u; }));
    spinFor(400ms);
    EXPECT_EQ(server.requestsTo("GET", kNcmPath).size(), 1u);
}

}  // namespace
