// The tax review page on the offscreen platform against the stand-in server: what it asks,
// what its panels show, and the grid's rows, keys and colours.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/json/json_value.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/tax_review_screen/bulk_change/bulk_tax_dialog.h"
#include "screens/tax_review_screen/rules/tax_rule_dialog.h"
#include "screens/tax_review_screen/rules/tax_rules_manager_dialog.h"
#include "screens/tax_review_screen/tax_product_grid.h"
#include "screens/tax_review_screen/tax_review_control_rules.h"
#include "screens/tax_review_screen/tax_review_controls.h"
#include "screens/tax_review_screen/tax_review_panels.h"
#include "screens/tax_review_screen/tax_review_screen.h"
#include "stand_in_server.h"
#include "tax_review_replies.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/app_message_dialog/app_message_dialog.h"

using namespace std::chrono_literals;
using namespace tax_review;

namespace {

// Every endpoint these tests watch sits under company 3, the id that open() passes in.
const std::string kBase = "/api/ovrin-pradelso/companies/3/tax-review";
const std::string kProducts = kBase + "/products";

// Builds the minimal company the screen needs: an id and a display name derived from it.
PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Mercado %1").arg(id);
    return c;
}

template <typename T>
T* waitForModal() {
    T* found = nullptr;
    waitUntil([&] { return (found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
    return found;
}

// Clicks the dialog's first button, which these tests use as OK; a failed ASSERT returns only from
// this helper, so a null dialog fails the test without being dereferenced.
void press(AppMessageDialog* dialog) {
    ASSERT_NE(dialog, nullptr);
    dialog->buttons().first()->click();
}

// Selects by visible text and then emits activated by hand, because setCurrentIndex alone emits
// only currentIndexChanged and not the user-activation signal.
void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

class TaxReviewPage : public ::testing::Test {
protected:
    // Each test talks to the local server that serves the fixture tree, with the client pointed at
    // its URL and given a token.
    void SetUp() override {
        server.serveFixtures(OVRIN_TEST_FIXTURES);
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
    }
    // No request may still run when the client goes: let the last load and any audit end.
    void TearDown() override {
        if (screen)
            waitUntil([&] { return !screen->state().busy(); });
        // The spins before and after the reset let queued replies and deferred deletions run while
        // their receivers still exist.
        spinFor(100ms);
        screen.reset();
        spinFor(20ms);
    }

    void open(QWidget* parent = nullptr) {
        // The injected clock makes today's date fixed, so the default session name is predictable;
        // construction starts the first load, and open returns once it ends.
        screen =
            std::make_unique<TaxReviewScreen>(client, company(3), parent, [] { return QDate(2025, 3, 7); });
        ASSERT_TRUE(waitUntil([&] { return !screen->state().busy(); }));
    }
    // Shows the page at a real size, since compact mode and field sizes depend on its width.
    void openShown(int width = 1500) {
        open();
        screen->resize(width, 900);
        screen->show();
        spinFor(20ms);
    }
    // Each product load is one GET to the products path, so the count tells how many loads ran.
    std::vector<RecordedRequest> productQueries() const { return server.requestsTo("GET", kProducts); }
    std::string lastProductQuery() const { return productQueries().back().query; }
    TaxProductTableView* table() const { return screen->grid()->table(); }
    QPushButton* bottom(TaxBottomBar::Button which) const { return screen->bottomBar()->button(which); }

    StandInServer server;
    // SetUp replaces this base URL with the server's, so no test reaches it.
    PradelsoApiClient client{"https://default.invalid"};
    std::unique_ptr<TaxReviewScreen> screen;
};

TEST_F(TaxReviewPage, ItQueriesWhenMadeAndShowsCountersStatusAndRows) {
    open();
    // The first query runs on construction, before the page is ever shown.
    EXPECT_FALSE(screen->isVisible());
    ASSERT_EQ(productQueries().size(), 1u);
    // With the default filters, only the row limit is sent.
    EXPECT_EQ(productQueries()[0].query, "limit=1800");
    const QStringList chips = [&] {
        QStringList texts;
        for (int i = 0; i < screen->summaryStrip()->chipCount(); ++i)
            texts << screen->summaryStrip()->chip(i)->text();
        return texts;
    }();
    // The chip counts are derived from the four products of the fixture reply.
    EXPECT_EQ(chips, (QStringList{"4 Produtos", "3 Alertas", "1 NCM atencao", "3 NCM validos", "1 Sem perfil",
                                  "0 Sem Reforma", "0 Beneficio pend.", "1 ICMS deson."}));
    EXPECT_EQ(screen->bottomBar()->statusLabel()->text(), "4 produto(s) na tela.");
    EXPECT_TRUE(screen->grid()->showsTable());
    EXPECT_EQ(screen->grid()->model()->rowCount(), 4);
    EXPECT_TRUE(bottom(TaxBottomBar::SelectAll)->isEnabled());
    // Bulk change needs a selection, so it starts disabled.
    EXPECT_FALSE(bottom(TaxBottomBar::Bulk)->isEnabled());
    EXPECT_TRUE(screen->progressBar()->isHidden());
    // The session select offers the server's sessions after "Sem conferencia".
    QComboBox* sessions = screen->filterPanel()->sessionSelect();
    ASSERT_EQ(sessions->count(), 3);
    EXPECT_EQ(sessions->itemText(1), "Conferencia maio/2025 - Em andamento (1)");

    // The next load gets a generated reply of 250 rows instead of the fixture.
    server.reply("GET", kProducts, StandInReply::json(generatedTaxProducts(250)));
    screen->bottomBar()->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->state().products().size() == 250; }));
    // Toggling through the state, not the grid, must still update the status line and enable bulk
    // change.
    for (qint64 id : {5, 9, 200})
        screen->state().toggleProduct(id);
    EXPECT_EQ(screen->bottomBar()->statusLabel()->text(), "3 selecionado(s) de 250.");
    EXPECT_TRUE(bottom(TaxBottomBar::Bulk)->isEnabled());
}

TEST_F(TaxReviewPage, TheFilterPanelSendsTrimmedTextsAndSelectsOnlyOnConsultar) {
    openShown();
    TaxFilterPanel* panel = screen->filterPanel();
    // The text is typed with padding, and the query must carry it trimmed.
    QTest::keyClicks(panel->searchField(), "  abc ");
    choose(panel->registrationSelect(), "Todos");
    spinFor(30ms);
    EXPECT_EQ(productQueries().size(), 1u);  // a select alone sends nothing
    panel->queryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return productQueries().size() == 2 && !screen->state().busy(); }));
    EXPECT_EQ(lastProductQuery(), "q=abc&active=all&limit=1800");

    choose(panel->sessionSelect(), "Conferencia maio/2025 - Em andamento (1)");
    // Return in the search field queries as the button does; the chosen session adds review_id
    // before the limit.
    QTest::keyClick(panel->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return productQueries().size() == 3 && !screen->state().busy(); }));
    EXPECT_EQ(lastProductQuery(), "q=abc&active=all&review_id=5&limit=1800");
}

TEST_F(TaxReviewPage, WhileBusyTheButtonsAreOffButEnterInAFieldStillQueries) {
    openShown();
    // The 300 ms delay keeps the page busy long enough to inspect it.
    StandInReply slow = StandInReply::json(taxProductsReply(std::vector<long long>{1, 2}));
    slow.delay = 300ms;
    server.reply("GET", kProducts, slow);
    const auto gridPlace = [this] {
        return QRect(screen->grid()->mapTo(screen.get(), QPoint()), screen->grid()->size());
    };
    const QRect placeBefore = gridPlace();
    screen->filterPanel()->queryButton()->click();
    // The click sets busy at once, before any reply arrives.
    ASSERT_TRUE(screen->state().busy());
    EXPECT_TRUE(screen->progressBar()->isVisible());
    // Over the grid's box, moving nothing: a moved grid would repaint whole.
    EXPECT_EQ(gridPlace(), placeBefore);
    // The bar's top meets the top of the grid's container, so it lies over the grid instead of
    // pushing it down.
    EXPECT_EQ(screen->progressBar()->geometry().top(), screen->grid()->parentWidget()->geometry().top());
    EXPECT_FALSE(screen->filterPanel()->queryButton()->isEnabled());
    EXPECT_FALSE(screen->filterPanel()->startReviewButton()->isEnabled());
    EXPECT_FALSE(screen->bottomBar()->refreshButton()->isEnabled());
    EXPECT_FALSE(bottom(TaxBottomBar::NewRule)->isEnabled());
    EXPECT_FALSE(bottom(TaxBottomBar::Audit)->isEnabled());
    // Fields stay editable while busy so typing can continue.
    EXPECT_TRUE(screen->filterPanel()->searchField()->isEnabled());
    EXPECT_TRUE(screen->filterPanel()->registrationSelect()->isEnabled());
    // Return in the NCM field starts a third load while the second is still pending.
    QTest::keyClick(screen->filterPanel()->codeField(TaxTextFilter::Ncm), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return productQueries().size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return !screen->state().busy(); }));
    EXPECT_TRUE(screen->progressBar()->isHidden());
    EXPECT_TRUE(screen->filterPanel()->queryButton()->isEnabled());
    EXPECT_EQ(screen->grid()->model()->rowCount(), 2);
}

TEST_F(TaxReviewPage, AWindowBelow1300WideGetsTheCompactPanel) {
    // At 1299 wide the panel is compact, and at 1300 it is not, so 1300 is the first wide size.
    openShown(1299);
    TaxFilterPanel* panel = screen->filterPanel();
    EXPECT_TRUE(panel->isCompact());
    // Compact sizes are 42 high with a search 260 wide; the wide sizes checked below are 46 high
    // and 360 wide.
    EXPECT_EQ(panel->searchField()->height(), 42);
    EXPECT_EQ(panel->searchField()->width(), 260);
    EXPECT_EQ(panel->codeField(TaxTextFilter::Ncm)->height(), 42);
    EXPECT_EQ(panel->queryButton()->height(), 42);
    screen->resize(1300, 900);
    spinFor(20ms);
    EXPECT_FALSE(panel->isCompact());
    EXPECT_EQ(panel->searchField()->height(), 46);
    EXPECT_EQ(panel->searchField()->width(), 360);
    EXPECT_EQ(panel->taxProfileSelect()->width(), 280);
}

// The search and code fields keep their label once a value is typed: drawn small over the
// value (and given to assistive technology), not a hint that typing hides.
TEST_F(TaxReviewPage, TheTextFieldsKeepTheirLabelsOverATypedValue) {
    openShown();
    TaxFilterPanel* panel = screen->filterPanel();
    const struct {
        QLineEdit* field;
        const char* label;
        const char* typed;
    } cases[] = {
        {panel->searchField(), "Produto, codigo, barra ou descricao do NCM", "arroz"},
        {panel->codeField(TaxTextFilter::Ncm), "NCM", "22021000"},
        {panel->codeField(TaxTextFilter::Cest), "CEST", "0300700"},
        {panel->codeField(TaxTextFilter::IcmsCode), "CST/CSOSN", "102"},
        {panel->codeField(TaxTextFilter::Cfop), "CFOP", "5102"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(c.field, nullptr);
        EXPECT_EQ(c.field->accessibleName(), c.label);
        c.field->setText(QString::fromLatin1(c.typed));
        // Dropping focus makes the grab show the field at rest rather than being edited.
        c.field->clearFocus();
        const QImage image = c.field->grab().toImage();
        // The band above the value holds the caption's ink.
        int ink = 0;
        // Counts pixels darker than lightness 200 in rows 4 to 12 and in columns from 11 up to 70,
        // or up to 30 short of the right edge; more than three dark pixels means caption text was
        // drawn there.
        for (int y = 4; y < 13; ++y) {
            for (int x = 11; x < std::min(image.width() - 30, 70); ++x)
                ink += QColor(image.pixel(x, y)).lightness() < 200 ? 1 : 0;
        }
        EXPECT_GT(ink, 3);
        // ...and the value lies below it, whole.
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.typed));
    }
}

TEST_F(TaxReviewPage, StartingASessionOffersTodaysNameAndReloadsUnderIt) {
    openShown();
    screen->filterPanel()->startReviewButton()->click();
    auto* dialog = waitForModal<SessionNameDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Iniciar conferencia");
    // The default name takes the day and month from the injected clock.
    EXPECT_EQ(dialog->nameField()->text(), "Conferencia 07/03");
    EXPECT_EQ(dialog->nameField()->width(), 420);
    dialog->startButton()->click();
    // Starting posts the session and then reloads the products under it.
    ASSERT_TRUE(waitUntil([&] { return productQueries().size() == 2 && !screen->state().busy(); }));
    const auto posts = server.requestsTo("POST", kBase + "/reviews");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, R"({"name":"Conferencia 07/03"})");
    // The reload carries the new session's id and, besides it, only the limit.
    EXPECT_EQ(lastProductQuery(), "review_id=6&limit=1800");

    // A blank name sends nothing.
    screen->filterPanel()->startReviewButton()->click();
    dialog = waitForModal<SessionNameDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->nameField()->clear();
    // Return with an empty name must not post; the short spin gives any stray request time to
    // arrive.
    QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    spinFor(50ms);
    EXPECT_EQ(server.requestsTo("POST", kBase + "/reviews").size(), 1u);
}

TEST_F(TaxReviewPage, NewRuleGoesThroughBothDialogsAndPostsTheWholeMap) {
    openShown();
    bottom(TaxBottomBar::NewRule)->click();
    auto* manager = waitForModal<TaxRulesManagerDialog>();
    ASSERT_NE(manager, nullptr);
    // Including a normal rule opens the rule editor as a second modal over the manager.
    manager->includeNormalButton()->click();
    auto* rule = waitForModal<TaxRuleDialog>();
    ASSERT_NE(rule, nullptr);
    // Only the name is filled and the other fields keep their defaults.
    QTest::keyClicks(rule->field(RuleText::Name)->lineEdit(), "Revenda tributada");
    rule->saveButton()->click();
    auto* success = waitForModal<AppMessageDialog>();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(success->titleLabel()->text(), "Regra tributaria");
    EXPECT_EQ(success->messageLabel()->text(), "Regra tributaria salva.");
    const auto posts = server.requestsTo("POST", kBase + "/rules");
    ASSERT_EQ(posts.size(), 1u);
    const auto body = JsonValue::parse(QByteArray::fromStdString(posts[0].body));
    ASSERT_TRUE(body);
    // The body carries all 49 keys, even when most hold defaults.
    EXPECT_EQ(body->size(), 49);
    EXPECT_EQ(productQueries().size(), 1u);  // reloads only after OK
    press(success);
    // Pressing OK on the success message starts the reload.
    ASSERT_TRUE(waitUntil([&] { return productQueries().size() == 2 && !screen->state().busy(); }));
}

TEST_F(TaxReviewPage, ARefusedRuleReopensTheRuleDialogAndIsSentAgainUnchanged) {
    openShown();
    // From now on every rule POST is answered 422 with a message.
    server.reply("POST", kBase + "/rules",
                 StandInReply::json(R"({"ok":false,"message":"Ja existe uma regra com este nome."})", 422));
    bottom(TaxBottomBar::NewRule)->click();
    auto* manager = waitForModal<TaxRulesManagerDialog>();
    ASSERT_NE(manager, nullptr);
    manager->includeNormalButton()->click();
    auto* rule = waitForModal<TaxRuleDialog>();
    ASSERT_NE(rule, nullptr);
    QTest::keyClicks(rule->field(RuleText::Name)->lineEdit(), "Revenda ST");
    // The rate is typed with a comma decimal, and the body must carry it as "12.50".
    QTest::keyClicks(rule->field(RuleText::IcmsRate)->lineEdit(), "12,5");
    rule->check(RuleFlag::HasIcmsSt)->setChecked(true);
    QTest::keyClicks(rule->field(RuleText::Notes)->textEdit(), "Conferir MVA");
    rule->saveButton()->click();
    auto* error = waitForModal<AppMessageDialog>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->messageLabel()->text(), "Ja existe uma regra com este nome.");
    // Dismissing the error reopens the rule dialog with the entries as they were left.
    press(error);

    TaxRuleDialog* again = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (again = qobject_cast<TaxRuleDialog*>(QApplication::activeModalWidget())); }));
    EXPECT_EQ(again->state().title(), "Regra tributaria");
    EXPECT_EQ(again->field(RuleText::Name)->text(), "Revenda ST");
    EXPECT_TRUE(again->check(RuleFlag::HasIcmsSt)->isChecked());
    again->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("POST", kBase + "/rules").size() == 2; }));
    const auto posts = server.requestsTo("POST", kBase + "/rules");
    // The resend is byte for byte the same as the first body.
    EXPECT_EQ(posts[1].body, posts[0].body);
    EXPECT_NE(posts[0].body.find(R"("icms_rate":"12.50")"), std::string::npos);
    EXPECT_NE(posts[0].body.find(R"("notes":"Conferir MVA")"), std::string::npos);
    error = waitForModal<AppMessageDialog>();
    ASSERT_NE(error, nullptr);
    press(error);
    // Cancelled the third time: nothing more is sent and the page is idle.
    ASSERT_TRUE(
        waitUntil([&] { return (again = qobject_cast<TaxRuleDialog*>(QApplication::activeModalWidget())); }));
    again->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->state().busy() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(server.requestsTo("POST", kBase + "/rules").size(), 2u);
    // No save succeeded, so no reload ran.
    EXPECT_EQ(productQueries().size(), 1u);
}

TEST_F(TaxReviewPage, BulkChangeAndAuditWorkOnTheSelection) {
    openShown();
    // 102 is toggled before 101, and the POST lists the ids in that toggle order.
    screen->state().toggleProduct(102);
    screen->state().toggleProduct(101);
    bottom(TaxBottomBar::Bulk)->click();
    auto* dialog = waitForModal<BulkTaxDialog>();
    ASSERT_NE(dialog, nullptr);
    // The dialog's state is set directly, not through its widgets.
    dialog->state().setAction(BulkTaxAction::Cest);
    dialog->state().setText(BulkText::Cest, "0300700");
    dialog->state().setText(BulkText::Reason, "Ajuste de CEST");
    dialog->applyButton()->click();
    auto* success = waitForModal<AppMessageDialog>();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(success->titleLabel()->text(), "Tributacao");
    const auto posts = server.requestsTo("POST", kBase + "/bulk-update");
    ASSERT_EQ(posts.size(), 1u);
    // rfind from position 0 acts as a starts-with check: the body opens with the ids and then the
    // fields object.
    EXPECT_EQ(posts[0].body.rfind(R"({"product_ids":[102,101],"fields":{)", 0), 0u) << posts[0].body;
    // The reason is the last member of the fields object.
    EXPECT_NE(posts[0].body.find(R"("reason":"Ajuste de CEST"})"), std::string::npos);
    press(success);
    ASSERT_TRUE(waitUntil([&] { return productQueries().size() == 2 && !screen->state().busy(); }));

    // "Auditoria" with two selected asks for the company's trail; with one, for that product.
    bottom(TaxBottomBar::Audit)->click();
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", kBase + "/audit").size() == 1; }));
    // With two rows selected, the audit query has no product_id.
    EXPECT_EQ(server.requestsTo("GET", kBase + "/audit")[0].query.find("product_id"), std::string::npos);
    // Untoggling 101 leaves 102 alone, so the next audit asks for that product.
    screen->state().toggleProduct(101);
    bottom(TaxBottomBar::Audit)->click();
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", kBase + "/audit").size() == 2; }));
    EXPECT_NE(server.requestsTo("GET", kBase + "/audit")[1].query.find("product_id=102"), std::string::npos);
}

TEST_F(TaxReviewPage, ARefusedBulkChangeReopensTheDialogAsItWasLeft) {
    openShown();
    screen->state().toggleProduct(103);
    server.reply("POST", kBase + "/bulk-update",
                 StandInReply::json(R"({"ok":false,"message":"CEST invalido para o NCM."})", 422));
    bottom(TaxBottomBar::Bulk)->click();
    auto* dialog = waitForModal<BulkTaxDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->state().setAction(BulkTaxAction::Cest);
    // Both the widget and the state are set, so the reopened dialog can be checked through either
    // one.
    dialog->field(BulkText::Cest)->setText("0300700");
    dialog->state().setText(BulkText::Cest, "0300700");
    dialog->field(BulkText::Reason)->setText("Ajuste de CEST");
    dialog->state().setText(BulkText::Reason, "Ajuste de CEST");
    dialog->applyButton()->click();
    auto* error = waitForModal<AppMessageDialog>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->titleLabel()->text(), "Atencao");
    EXPECT_EQ(error->messageLabel()->text(), "CEST invalido para o NCM.");
    press(error);
    BulkTaxDialog* again = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        again = qobject_cast<BulkTaxDialog*>(QApplication::activeModalWidget());
        return again != nullptr;
    }));
    // The reopened dialog keeps the action, the CEST and the reason as they were.
    EXPECT_EQ(again->state().action(), BulkTaxAction::Cest);
    EXPECT_EQ(again->state().text(BulkText::Cest), "0300700");
    EXPECT_EQ(again->field(BulkText::Reason)->text(), "Ajuste de CEST");
    // Cancelling sends nothing more and leaves the page idle.
    again->cancelButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !screen->state().busy(); }));
}

TEST_F(TaxReviewPage, TheGridOf1800ProductsMovesItsFocusAndScrollsRowsIntoView) {
    // 1800 rows equal the limit sent with each query.
    server.reply("GET", kProducts, StandInReply::json(generatedTaxProducts(1800)));
    openShown();
    ASSERT_EQ(screen->grid()->model()->rowCount(), 1800);
    // Every row is a fixed 36 px high, first and last alike, which the scroll arithmetic below
    // relies on.
    EXPECT_EQ(table()->rowHeight(0), 36);
    EXPECT_EQ(table()->rowHeight(1799), 36);
    // The view's own selection is off; checks live in the page state and show through
    // CheckStateRole.
    EXPECT_EQ(table()->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(table()->horizontalHeader()->sectionSize(0), 34);
    table()->setFocus();

    // Return with no focus toggles and focuses the first row; the keypad Enter does nothing.
    QTest::keyClick(table(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(screen->state().selectedIds().isEmpty());
    QTest::keyClick(table(), Qt::Key_Return);
    EXPECT_EQ(screen->state().selectedIds(), QList<qint64>{1});
    EXPECT_EQ(screen->state().focusedId(), 1);
    EXPECT_EQ(table()->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // Row 0 is both focused and checked here.
    EXPECT_EQ(screen->grid()->model()->rowColour(0), QColor(0xFFFFD6DA));
    QTest::keyClick(table(), Qt::Key_Space);
    EXPECT_TRUE(screen->state().selectedIds().isEmpty());
    // Focus stays on row 0 after Space, so the colour changes only because the check was removed.
    EXPECT_EQ(screen->grid()->model()->rowColour(0), QColor(0xFFFFF0F1));
    QTest::keyClick(table(), Qt::Key_Up);
    // Up on the first row keeps the focus there.
    EXPECT_EQ(screen->state().focusedId(), 1);

    // A row below the view: its bottom meets the view's bottom after the 80 ms animation.
    const int visible = table()->viewport()->height();
    // target is ten rows past the last fully visible row, so product target + 1 lies below the
    // view. For a 700 px viewport, 700 / 36 = 19 and target is 29.
    const int target = visible / 36 + 10;
    screen->state().focusProduct(target + 1);
    EXPECT_EQ(table()->scrollAnimation()->duration(), 80);
    EXPECT_EQ(table()->scrollAnimation()->easingCurve().type(), QEasingCurve::OutCubic);
    ASSERT_TRUE(
        waitUntil([&] { return table()->scrollAnimation()->state() == QAbstractAnimation::Stopped; }));
    // Product ids start at 1, so product target + 1 is row target. With a 700 px viewport, row
    // 29's bottom is 30 * 36 = 1080, and the bar ends at 1080 - 700 = 380.
    EXPECT_EQ(table()->verticalScrollBar()->value(), (target + 1) * 36 - visible);

    // Down on the last row stays there.
    screen->state().focusProduct(1800);
    QTest::keyClick(table(), Qt::Key_Down);
    EXPECT_EQ(screen->state().focusedId(), 1800);

    // Product 35 is inactive with an alert: grey, marked in its second line, alerts listed.
    const int row = screen->state().indexOf(35);
    TaxProductTableModel* model = screen->grid()->model();
    EXPECT_EQ(model->rowColour(row), QColor(0xFFE9ECEF));
    // The second line joins the SKU and the inactive mark with a bar.
    EXPECT_EQ(model->index(row, 1).data(GridCellRole::SecondLine).toString(), "SKU35 | Inativo/apagado");
    // Column 11 holds the alert text, or "OK" when there is none.
    EXPECT_EQ(model->index(row, 11).data().toString(), "Produto sem regra tributaria aplicada.");
    EXPECT_EQ(model->rowColour(screen->state().indexOf(5)), QColor(0xFFFFFBEB));
    EXPECT_EQ(model->rowColour(screen->state().indexOf(2)), QColor(Qt::white));
    EXPECT_EQ(model->index(screen->state().indexOf(2), 11).data().toString(), "OK");
}

TEST_F(TaxReviewPage, TheCheckColumnAndAToggleChangeOnlyTheirRows) {
    server.reply("GET", kProducts, StandInReply::json(taxProductsReply(std::vector<long long>{1, 2, 3})));
    openShown();
    TaxProductTableModel* model = screen->grid()->model();
    QList<int> changedRows;
    int resets = 0;
    // Records every row range reported as changed, to show that a check repaints only its own row.
    QObject::connect(model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         for (int r = from.row(); r <= to.row(); ++r)
                             changedRows << r;
                     });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Checking row 1 selects product 2 with one dataChanged for that row and no reset.
    EXPECT_TRUE(model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(screen->state().selectedIds(), QList<qint64>{2});
    EXPECT_EQ(changedRows, QList<int>{1});
    EXPECT_EQ(resets, 0);
    // A reload, by contrast, resets the model once.
    screen->bottomBar()->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return resets == 1 && !screen->state().busy(); }));
}

TEST_F(TaxReviewPage, TheRowMenuOpensOnReleaseAndItsAuditTakesThatRowAlone) {
    server.reply("GET", kProducts,
                 StandInReply::json(taxProductsReply(std::vector<long long>{1, 2, 3, 4, 5, 6})));
    openShown();
    // Five rows are selected before the menu opens over row six.
    for (qint64 id : {1, 2, 3, 4, 5})
        screen->state().toggleProduct(id);
    const QPoint row6 = table()->visualRect(table()->model()->index(5, 3)).center();
    // A press alone opens nothing; the menu appears on release.
    QTest::mousePress(table()->viewport(), Qt::RightButton, {}, row6);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QTest::mouseRelease(table()->viewport(), Qt::RightButton, {}, row6);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{"Marcar/desmarcar", "Ver auditoria"}));
    // Auditing from the menu replaces the selection with that row, so the audit asks for product 6
    // only.
    menu->actions()[1]->trigger();
    // Closing the menu ends its popup before the test goes on.
    menu->close();
    EXPECT_EQ(screen->state().selectedIds(), QList<qint64>{6});
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", kBase + "/audit").size() == 1; }));
    EXPECT_NE(server.requestsTo("GET", kBase + "/audit")[0].query.find("product_id=6"), std::string::npos);

    // A double click toggles the row; a click only focuses it.
    const QPoint row2 = table()->visualRect(table()->model()->index(1, 3)).center();
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, row2);
    EXPECT_EQ(screen->state().focusedId(), 2);
    EXPECT_EQ(screen->state().selectedIds(), QList<qint64>{6});
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, row2);
    EXPECT_EQ(screen->state().selectedIds(), (QList<qint64>{6, 2}));
}

TEST_F(TaxReviewPage, AnEmptyAnswerShowsTheEmptyTextWithoutHeaderAndDisablesListActions) {
    server.reply("GET", kProducts, StandInReply::json(R"({"ok":true,"items":[]})"));
    openShown();
    // An empty items list hides the table and its header and shows a text instead.
    EXPECT_FALSE(screen->grid()->showsTable());
    EXPECT_TRUE(screen->grid()->emptyLabel()->isVisible());
    EXPECT_EQ(screen->grid()->emptyLabel()->text(), "Nenhum produto encontrado no filtro.");
    EXPECT_FALSE(table()->horizontalHeader()->isVisible());
    // Select-all and report need rows, while a new rule does not.
    EXPECT_FALSE(bottom(TaxBottomBar::SelectAll)->isEnabled());
    EXPECT_FALSE(bottom(TaxBottomBar::Report)->isEnabled());
    EXPECT_TRUE(bottom(TaxBottomBar::NewRule)->isEnabled());
    EXPECT_EQ(screen->bottomBar()->statusLabel()->text(), "0 produto(s) na tela.");
}

TEST_F(TaxReviewPage, AReloadAnswered500ShowsTheServersTextAndKeepsTheList) {
    openShown();
    // The selection made before the failing reload must survive it.
    screen->state().toggleProduct(101);
    server.reply("GET", kProducts,
                 StandInReply::json(R"({"ok":false,"message":"Servico de tributacao indisponivel."})", 500));
    screen->filterPanel()->queryButton()->click();
    auto* error = waitForModal<AppMessageDialog>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->titleLabel()->text(), "Atencao");
    EXPECT_EQ(error->messageLabel()->text(), "Servico de tributacao indisponivel.");
    press(error);
    ASSERT_TRUE(waitUntil([&] { return !screen->state().busy(); }));
    // The four rows from the earlier load stay.
    EXPECT_EQ(screen->grid()->model()->rowCount(), 4);
    EXPECT_EQ(screen->state().selectedIds(), QList<qint64>{101});
}

TEST_F(TaxReviewPage, TheGreyThemeDarkensTheChipsTintsOnly) {
    QWidget host;
    // The grey palette reaches the screen as a property on its parent.
    host.setProperty(ThemeStyle::kPaletteProperty, QVariant::fromValue(OvrinPradelsoPalette::gray()));
    open(&host);
    SummaryStrip* strip = screen->summaryStrip();
    for (int i = 0; i < strip->chipCount(); ++i) {
        const QColor tint = strip->chip(i)->property("tint").value<QColor>();
        // Each chip's tint must equal darkTint of its spec tint, taken in spec order.
        EXPECT_EQ(tint, darkTint(QColor::fromRgba(summaryChipSpecs()[i].tint))) << i;
    }
    EXPECT_EQ(strip->chip(5)->text(), "0 Sem Reforma");
    // Rows use the palette's surface colour instead of white.
    EXPECT_EQ(screen->grid()->model()->rowColour(0), OvrinPradelsoPalette::gray().surface);
    // The screen is a child of host, which is destroyed when the test body ends and would delete
    // it; resetting first keeps the unique_ptr from deleting it a second time in TearDown.
    screen.reset();
}

TEST(TaxReviewPanels, LabelsOfSessionsAndIdSelects) {
    TaxReviewSession session;
    session.id = 4;
    session.name = "Inventario";
    session.statusLabel = "Aberta";
    session.checkedTotal = 12;
    EXPECT_EQ(sessionLabel(session), "Inventario - Aberta (12)");
    session.id = 0;
    // Id 0 gives the no-session text, whatever the other fields hold.
    EXPECT_EQ(sessionLabel(session), "Sem conferencia");
    const QList<SelectEntry> entries = idEntries("Todos", {{3, "A"}, {5, "B"}, {3, "C"}, {0, "Z"}});
    EXPECT_EQ(entries, (QList<SelectEntry>{{qlonglong(0), "Z"}, {qlonglong(3), "C"}, {qlonglong(5), "B"}}));
}

}  // namespace
