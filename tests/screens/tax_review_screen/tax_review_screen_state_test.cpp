// The tax review page's state against the stand-in server, with a clock the tests set and
// the dialogs answered by a script.
#include "screens/tax_review_screen/tax_review_screen_state.h"

#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "stand_in_server.h"
#include "tax_review_replies.h"

using namespace std::chrono_literals;
using namespace tax_review;

namespace {

// Every request the state sends for the default company 3 goes under this prefix. Tests that
// switch company have to spell out the company 8 path themselves.
const std::string kBase = "/api/ovrin-pradelso/companies/3/tax-review";
const std::string kProducts = kBase + "/products";

// Only the id and a name derived from it are set, so company(8) gives a company named "Mercado 8".
// The state builds its request paths from the id.
PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Mercado %1").arg(id);
    return c;
}

// Records every call the state makes to its UI and answers the dialogs from queues the test fills
// beforehand. An empty queue, or a queued nullopt, answers as a dismissed dialog, which is how the
// tests stop the state from reopening a dialog.
class ScriptedTaxUi : public TaxReviewScreenUi {
public:
    // The server reference lets showSuccess count product queries at the moment it is called. The
    // fixture declares the server before the UI, so the server is built first and destroyed last.
    explicit ScriptedTaxUi(StandInServer& server) : m_server(server) {}

    struct Shown {
        QString message;
        QString title;
    };
    QList<Shown> warnings;
    QList<Shown> successes;
    // How many product queries the server had seen when each success was shown.
    QList<size_t> queriesAtSuccess;
    QStringList errors;
    QStringList presetNames;
    // Every askSessionName call gets this answer. Unlike the queues it is not consumed, so each
    // startReview reads the same value until the test changes it.
    std::optional<QString> sessionName;
    // Holds the refused argument of each askRule call: nullopt on the first opening, then the
    // rejected rule when the state reopens the dialog.
    QList<std::optional<JsonNode>> refusedRules;
    QList<std::optional<JsonNode>> ruleAnswers;
    QList<bool> bulkReopens;
    QList<BulkTaxRequest> bulkRequests;
    QList<std::optional<BulkTaxChange>> bulkAnswers;
    QList<QList<TaxReviewAuditEntry>> audits;
    int reports = 0;
    QList<TaxReviewProduct> reportProducts;
    OrderedMap<qint64> reportSummary;

    QCoro::Task<void> showWarning(QString message, QString title) override {
        warnings.append({message, title});
        co_return;
    }
    QCoro::Task<void> showSuccess(QString message, QString title) override {
        successes.append({message, title});
        queriesAtSuccess.append(m_server.requestsTo("GET", kProducts).size());
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    QCoro::Task<std::optional<QString>> askSessionName(QString presetName) override {
        presetNames << presetName;
        co_return sessionName;
    }
    QCoro::Task<std::optional<JsonNode>> askRule(QList<TaxReviewProfile>, QList<TaxReviewProfile>,
                                                 TaxReviewCatalogs,
                                                 std::optional<JsonNode> refused) override {
        refusedRules.append(refused);
        // takeFirst needs a non-empty QList, so an exhausted queue answers nullopt instead.
        std::optional<JsonNode> answer = ruleAnswers.isEmpty() ? std::nullopt : ruleAnswers.takeFirst();
        co_return answer;
    }
    QCoro::Task<std::optional<BulkTaxChange>> askBulkChange(BulkTaxRequest request, bool reopen) override {
        bulkRequests.append(request);
        bulkReopens.append(reopen);
        // Each call records the request and its reopen flag, so a test can check that only the
        // call after a failure was a reopen.
        std::optional<BulkTaxChange> answer = bulkAnswers.isEmpty() ? std::nullopt : bulkAnswers.takeFirst();
        co_return answer;
    }
    QCoro::Task<void> showAudit(QList<TaxReviewAuditEntry> entries) override {
        audits.append(entries);
        co_return;
    }
    QCoro::Task<void> showReviewReport(PradelsoCompany, QList<TaxReviewProduct> products,
                                       OrderedMap<qint64> summary) override {
        // Only the count accumulates; products and summary keep the last report's values.
        ++reports;
        reportProducts = products;
        reportSummary = summary;
        co_return;
    }

private:
    StandInServer& m_server;
};

class TaxReviewStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture files supply the default replies, for example four products and two
        // sessions. Per-test server.reply or replyWith calls override them for a given path.
        server.serveFixtures(OVRIN_TEST_FIXTURES);
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
    }

    // The clock lambda reads the fixture's `today` on every call rather than copying it, so a
    // later assignment changes the preset session name.
    std::unique_ptr<TaxReviewScreenState> makeState(qint64 companyId = 3) {
        return std::make_unique<TaxReviewScreenState>(client, company(companyId), ui,
                                                      [this] { return today; });
    }

    // Counts only GETs to company 3's product list; another company's list has a path of its own.
    std::vector<RecordedRequest> productQueries() const { return server.requestsTo("GET", kProducts); }
    std::string lastProductQuery() const {
        const auto queries = productQueries();
        // Returns "(none)" so that a failing expectation prints something readable instead of
        // touching an empty vector.
        return queries.empty() ? std::string("(none)") : queries.back().query;
    }

    StandInServer server;
    // This base URL is replaced in SetUp before any request is made.
    PradelsoApiClient client{"https://default.invalid"};
    ScriptedTaxUi ui{server};
    // With this date the preset session name reads "07/03".
    QDate today{2025, 3, 7};
};

// Constructing the state sends no query, and the status reads zero products. One load then asks
// for only the limit and fills every list from the fixture reply.
TEST_F(TaxReviewStateTest, AFreshPageAsksForTheLimitAloneAndTakesTheWholeAnswer) {
    auto state = makeState();
    EXPECT_EQ(state->statusText(), "0 produto(s) na tela.");
    runTask(state->load());
    ASSERT_EQ(productQueries().size(), 1u);
    EXPECT_EQ(productQueries()[0].query, "limit=1800");
    EXPECT_FALSE(state->busy());
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_EQ(state->products().size(), 4);
    EXPECT_EQ(state->taxProfiles().size(), 2);
    EXPECT_EQ(state->reformProfiles().size(), 2);
    EXPECT_EQ(state->sessions().size(), 2);
    EXPECT_EQ(state->summary().value("alertas"), 3);
    // contains is checked rather than value, because a key that is absent and a key holding zero
    // are different answers here.
    EXPECT_FALSE(state->summary().contains("sem_reforma"));
    EXPECT_EQ(state->statusText(), "4 produto(s) na tela.");
}

// Each case builds a fresh state, sets filters and loads once. The expected query fixes the
// parameter order and leaves out resting values: a blank search, active registration and no
// session. limit is always last.
TEST_F(TaxReviewStateTest, TheQueryKeepsItsOrderAndLeavesOutRestingValues) {
    struct Case {
        const char* name;
        std::function<void(TaxReviewScreenState&)> set;
        std::string query;
    };
    // The "every filter" case pins the full parameter order, from q through tax_reform_profile_id
    // to limit.
    const std::vector<Case> cases = {
        {"search trimmed, every registration",
         [](TaxReviewScreenState& s) {
             s.setText(TaxTextFilter::Search, "  abc ");
             s.setRegistrationFilter("all");
         },
         "q=abc&active=all&limit=1800"},
        {"blank search, active products",
         [](TaxReviewScreenState& s) { s.setText(TaxTextFilter::Search, "   "); }, "limit=1800"},
        {"a session adds review_id before limit", [](TaxReviewScreenState& s) { s.setCurrentSessionId(6); },
         "review_id=6&limit=1800"},
        {"every filter",
         [](TaxReviewScreenState& s) {
             s.setText(TaxTextFilter::Search, "pao");
             s.setText(TaxTextFilter::Ncm, " 19059090 ");
             s.setText(TaxTextFilter::Cest, "1700100");
             s.setText(TaxTextFilter::IcmsCode, "102");
             s.setText(TaxTextFilter::Cfop, "5102");
             s.setNcmStatusFilter("attention");
             s.setBenefitFilter("missing");
             s.setReformFilter("configured");
             s.setRegistrationFilter("inactive");
             s.setCurrentSessionId(5);
             s.setSessionItemsFilter("pending");
             s.setAccountingFilter("reviewed");
             s.setTaxProfileFilter(11);
             s.setReformProfileFilter(21);
         },
         "q=pao&ncm=19059090&cest=1700100&icms_code=102&cfop=5102&ncm_status=attention&benefit_status="
         "missing&"
         "reform_status=configured&active=inactive&review_id=5&review_status=pending&accounting_review="
         "reviewed&"
         "tax_profile_id=11&tax_reform_profile_id=21&limit=1800"},
    };
    for (const Case& c : cases) {
        // A fresh state per case keeps filters from leaking between cases. The server's record of
        // requests does accumulate, hence the `before` count.
        auto state = makeState();
        c.set(*state);
        // Choosing in a select asks nothing of the server.
        spinFor(20ms);
        const size_t before = productQueries().size();
        runTask(state->load());
        ASSERT_EQ(productQueries().size(), before + 1) << c.name;
        EXPECT_EQ(lastProductQuery(), c.query) << c.name;
    }
    // One query per case and none from the setters.
    EXPECT_EQ(productQueries().size(), cases.size());
}

// startReview asks for a name preset from the clock, posts it, adopts the session id 6 from the
// fixture reply, and reloads with review_id=6.
TEST_F(TaxReviewStateTest, StartingASessionPostsTheNameAndReloadsUnderTheNewSession) {
    auto state = makeState();
    ui.sessionName = QStringLiteral("Conferencia 07/03");
    runTask(state->startReview());
    EXPECT_EQ(ui.presetNames, QStringList{"Conferencia 07/03"});
    const auto posts = server.requestsTo("POST", kBase + "/reviews");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, R"({"name":"Conferencia 07/03"})");
    EXPECT_EQ(state->currentSessionId(), 6);
    EXPECT_EQ(lastProductQuery(), "review_id=6&limit=1800");
    EXPECT_FALSE(state->busy());

    // A blank name or no answer creates nothing; on 1 December the name reads 01/12.
    today = QDate(2025, 12, 1);
    // A whitespace-only answer and no answer are each still asked for, but neither may post.
    for (std::optional<QString> answer : {std::optional<QString>("   "), std::optional<QString>()}) {
        ui.sessionName = answer;
        runTask(state->startReview());
    }
    EXPECT_EQ(server.requestsTo("POST", kBase + "/reviews").size(), 1u);
    EXPECT_EQ(ui.presetNames.last(), "Conferencia 01/12");
}

// The create reply carries no session id, so the current session 5 stays while the reload still
// happens under it.
TEST_F(TaxReviewStateTest, AReplyWithoutASessionKeepsTheCurrentOneAndStillReloads) {
    server.reply("POST", kBase + "/reviews", StandInReply::json(R"({"ok":true})"));
    auto state = makeState();
    state->setCurrentSessionId(5);
    ui.sessionName = QStringLiteral("Nova");
    runTask(state->startReview());
    EXPECT_EQ(state->currentSessionId(), 5);
    EXPECT_EQ(lastProductQuery(), "review_id=5&limit=1800");
}

// The list order is 30, 10, 40, 20. Toggling 10 then 20 and then selectAll gives 10, 20, 30, 40:
// explicit picks first, then the rest in list order.
TEST_F(TaxReviewStateTest, MarkingSendsTheSelectionInTheOrderItWasMadeAndReloadsAfterOk) {
    server.reply("GET", kProducts,
                 StandInReply::json(taxProductsReply(std::vector<long long>{30, 10, 40, 20})));
    auto state = makeState();
    runTask(state->load());
    state->toggleProduct(10);
    state->toggleProduct(20);
    state->selectAll();
    EXPECT_EQ(state->selectedIds(), (QList<qint64>{10, 20, 30, 40}));

    // No session yet.
    runTask(state->markSessionChecked(true));
    ASSERT_EQ(ui.warnings.size(), 1);
    EXPECT_EQ(ui.warnings[0].message, "Inicie ou selecione uma conferencia antes de marcar produtos.");
    EXPECT_EQ(ui.warnings[0].title, "Conferencia");
    EXPECT_TRUE(server.requestsTo("POST", kBase + "/reviews/6/mark").empty());

    state->setCurrentSessionId(6);
    const size_t queries = productQueries().size();
    runTask(state->markSessionChecked(true));
    const auto marks = server.requestsTo("POST", kBase + "/reviews/6/mark");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].body, R"({"product_ids":[10,20,30,40],"checked":true})");
    ASSERT_EQ(ui.successes.size(), 1);
    EXPECT_EQ(ui.successes[0].message, "Conferencia atualizada.");
    EXPECT_EQ(ui.successes[0].title, "Conferencia");
    // The success message is shown before the reload: at that moment the query count still equals
    // its value from before marking, and the reload adds one afterwards.
    EXPECT_EQ(ui.queriesAtSuccess[0], queries);
    EXPECT_EQ(productQueries().size(), queries + 1);
    EXPECT_EQ(lastProductQuery(), "review_id=6&limit=1800");

    // The accounting review posts the same ids with empty notes and reuses the success path under
    // its own title.
    runTask(state->markAccountingReviewed());
    const auto reviewed = server.requestsTo("POST", kBase + "/product-review");
    ASSERT_EQ(reviewed.size(), 1u);
    EXPECT_EQ(reviewed[0].body, R"({"product_ids":[10,20,30,40],"notes":""})");
    EXPECT_EQ(ui.successes.last().title, "Revisao contabil");

    // Without a selection every marking only warns.
    state->clearSelection();
    runTask(state->markSessionChecked(false));
    runTask(state->markAccountingReviewed());
    runTask(state->showBulkDialog());
    ASSERT_EQ(ui.warnings.size(), 4);
    EXPECT_EQ(ui.warnings[1].message, "Selecione os produtos que deseja marcar.");
    EXPECT_EQ(ui.warnings[2].message, "Selecione os produtos revisados pela contabilidade.");
    EXPECT_EQ(ui.warnings[2].title, "Revisao contabil");
    EXPECT_EQ(ui.warnings[3].message, "Selecione os produtos antes de aplicar uma alteracao.");
    EXPECT_EQ(ui.warnings[3].title, "Alteracao em lote");
    EXPECT_TRUE(ui.bulkRequests.isEmpty());
}

// A 422 reply shows the server's message and reopens the dialog with the refused rule. The queued
// nullopt then ends the loop, with no success shown and no reload; the query count stays at 1 from
// the first load.
TEST_F(TaxReviewStateTest, ARefusedRuleShowsTheErrorAndReopensWithTheSameMap) {
    auto state = makeState();
    runTask(state->load());
    JsonNode rule = JsonNode::object();
    rule.insert("id", qint64(0));
    rule.insert("name", "Revenda");
    server.reply("POST", kBase + "/rules",
                 StandInReply::json(R"({"ok":false,"message":"Nome de regra ja existe."})", 422));
    ui.ruleAnswers = {rule, std::nullopt};
    runTask(state->showRuleDialog());
    EXPECT_EQ(ui.errors, QStringList{"Nome de regra ja existe."});
    ASSERT_EQ(ui.refusedRules.size(), 2);
    EXPECT_FALSE(ui.refusedRules[0]);
    ASSERT_TRUE(ui.refusedRules[1]);
    // Compared as JSON text, because the test needs equal content rather than the same object.
    EXPECT_EQ(ui.refusedRules[1]->toJson(), rule.toJson());
    EXPECT_TRUE(ui.successes.isEmpty());
    EXPECT_EQ(productQueries().size(), 1u);
    EXPECT_FALSE(state->busy());

    // Saved the second time: the success, then the reload.
    server.reply("POST", kBase + "/rules",
                 StandInReply::json(R"({"ok":true,"message":"Regra tributaria salva."})"));
    ui.refusedRules.clear();
    ui.ruleAnswers = {rule};
    runTask(state->showRuleDialog());
    const auto posts = server.requestsTo("POST", kBase + "/rules");
    ASSERT_EQ(posts.size(), 2u);
    // The rule is posted as the dialog returned it, id 0 included.
    EXPECT_EQ(posts[1].body, R"({"id":0,"name":"Revenda"})");
    ASSERT_EQ(ui.successes.size(), 1);
    EXPECT_EQ(ui.successes[0].title, "Regra tributaria");
    EXPECT_EQ(productQueries().size(), 2u);
}

// The selection is 40 then 10, and the list order is 30, 10, 40, 20. The dialog receives the
// products in list order (10, 40), but the post keeps selection order (40, 10).
TEST_F(TaxReviewStateTest, BulkChangeGetsTheSelectedProductsAndReopensAfterARefusal) {
    server.reply("GET", kProducts,
                 StandInReply::json(taxProductsReply(std::vector<long long>{30, 10, 40, 20})));
    auto state = makeState();
    runTask(state->load());
    state->toggleProduct(40);
    state->toggleProduct(10);
    BulkTaxChange change;
    change.fields = JsonNode::object();
    change.fields.insert("cest_code", "0300700");
    change.reason = "Ajuste de CEST";
    // An HTML 500 reply still has to produce exactly one error and a reopened dialog.
    server.reply("POST", kBase + "/bulk-update", StandInReply::html("<h1>erro</h1>", 500));
    ui.bulkAnswers = {change, std::nullopt};
    runTask(state->showBulkDialog());
    ASSERT_EQ(ui.bulkRequests.size(), 2);
    // Only the opening after a failed apply is a reopen.
    EXPECT_EQ(ui.bulkReopens, (QList<bool>{false, true}));
    EXPECT_EQ(ui.bulkRequests[0].selectedCount, 2);
    ASSERT_EQ(ui.bulkRequests[0].products.size(), 2);
    EXPECT_EQ(ui.bulkRequests[0].products[0].id, 10);  // list order
    EXPECT_EQ(ui.bulkRequests[0].products[1].id, 40);
    EXPECT_EQ(ui.errors.size(), 1);

    server.reply("POST", kBase + "/bulk-update",
                 StandInReply::json(R"({"ok":true,"message":"Alteracao aplicada em 2 produtos."})"));
    ui.bulkAnswers = {change};
    runTask(state->showBulkDialog());
    const auto posts = server.requestsTo("POST", kBase + "/bulk-update");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].body,
              R"({"product_ids":[40,10],"fields":{"cest_code":"0300700"},"reason":"Ajuste de CEST"})");
    ASSERT_EQ(ui.successes.size(), 1);
    EXPECT_EQ(ui.successes[0].title, "Tributacao");
    // Two product queries, the load and the reload after success; the failed attempt did not
    // reload.
    EXPECT_EQ(productQueries().size(), 2u);
}

// Three audits are opened: with no selection, with only 2, and with 2 and 3. Only the single
// selection adds product_id.
TEST_F(TaxReviewStateTest, TheAuditAsksForOneProductOnlyWhenExactlyOneIsSelected) {
    server.reply("GET", kProducts,
                 StandInReply::json(taxProductsReply(std::vector<long long>{1, 2, 3, 4, 5, 6})));
    auto state = makeState();
    runTask(state->load());
    const std::string audit = kBase + "/audit";
    runTask(state->showAuditDialog());
    state->toggleProduct(2);
    runTask(state->showAuditDialog());
    state->toggleProduct(3);
    runTask(state->showAuditDialog());
    auto requests = server.requestsTo("GET", audit);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].query.find("product_id"), std::string::npos);
    EXPECT_NE(requests[1].query.find("product_id=2"), std::string::npos);
    EXPECT_EQ(requests[2].query.find("product_id"), std::string::npos);
    EXPECT_EQ(ui.audits.size(), 3);
    EXPECT_FALSE(ui.audits[0].isEmpty());

    // "Ver auditoria" on an unselected row among five selected: that row alone.
    for (qint64 id : {1, 4, 5})
        state->toggleProduct(id);
    ASSERT_EQ(state->selectedIds().size(), 5);
    // Auditing a row outside the selection replaces the whole selection with that row before
    // asking.
    runTask(state->auditProduct(6));
    EXPECT_EQ(state->selectedIds(), QList<qint64>{6});
    EXPECT_TRUE(state->isSelected(6));
    EXPECT_FALSE(state->isSelected(2));
    requests = server.requestsTo("GET", audit);
    EXPECT_NE(requests.back().query.find("product_id=6"), std::string::npos);
    EXPECT_FALSE(state->busy());

    // The report gets all six listed products even though only 6 is selected.
    runTask(state->showReportDialog());
    EXPECT_EQ(ui.reports, 1);
    EXPECT_EQ(ui.reportProducts.size(), 6);
}

// A 403 reply shows the server's text and never calls showAudit.
TEST_F(TaxReviewStateTest, AFailedAuditShowsTheServerTextAndNoTrail) {
    auto state = makeState();
    runTask(state->load());
    server.reply("GET", kBase + "/audit",
                 StandInReply::json(R"({"ok":false,"message":"Sem permissao."})", 403));
    runTask(state->showAuditDialog());
    EXPECT_EQ(ui.errors, QStringList{"Sem permissao."});
    EXPECT_TRUE(ui.audits.isEmpty());
}

// 102 is one of the fixture's product ids. After a failed reload the old products, that selection
// and the typed filter all survive, and busy is cleared.
TEST_F(TaxReviewStateTest, AFailedReloadKeepsListsSelectionAndFilters) {
    auto state = makeState();
    runTask(state->load());
    state->toggleProduct(102);
    state->setText(TaxTextFilter::Ncm, "2202");
    server.reply("GET", kProducts,
                 StandInReply::json(R"({"ok":false,"message":"Banco de dados ocupado."})", 500));
    runTask(state->load());
    EXPECT_EQ(ui.errors, QStringList{"Banco de dados ocupado."});
    EXPECT_EQ(state->products().size(), 4);
    EXPECT_EQ(state->selectedIds(), QList<qint64>{102});
    EXPECT_EQ(state->text(TaxTextFilter::Ncm), "2202");
    EXPECT_FALSE(state->busy());
}

// The status line reads "N selecionado(s) de M." once something is selected.
TEST_F(TaxReviewStateTest, ALoadKeepsOnlyListedIdsInTheSelectionAndFocus) {
    auto state = makeState();
    server.reply("GET", kProducts, StandInReply::json(taxProductsReply(std::vector<long long>{1, 2, 3})));
    runTask(state->load());
    state->toggleProduct(1);
    state->toggleProduct(3);
    EXPECT_EQ(state->statusText(), "2 selecionado(s) de 3.");
    server.reply("GET", kProducts, StandInReply::json(taxProductsReply(std::vector<long long>{1, 2})));
    // Product 3 is no longer listed, so only 1 stays selected, and no focus remains after this
    // load.
    runTask(state->load());
    EXPECT_EQ(state->selectedIds(), QList<qint64>{1});
    EXPECT_FALSE(state->focusedId());
    EXPECT_EQ(state->statusText(), "1 selecionado(s) de 2.");
}

// The "velho" load answers after 400 ms; the "novo" load answers at once. The late answer must not
// replace the newer list or bring busy back.
TEST_F(TaxReviewStateTest, AnOvertakenLoadIsDroppedAndBusyEndsWithTheLatest) {
    server.replyWith("GET", kProducts, [](const RecordedRequest& request) {
        if (request.query.find("q=velho") != std::string::npos) {
            StandInReply slow = StandInReply::json(taxProductsReply(std::vector<long long>{1}));
            slow.delay = 400ms;
            return slow;
        }
        return StandInReply::json(taxProductsReply(std::vector<long long>{2, 3}));
    });
    auto state = makeState();
    state->setText(TaxTextFilter::Search, "velho");
    // Starts the load without awaiting it, so a second load can overtake it.
    QCoro::connect(state->load(), state.get(), [] {});
    spinFor(50ms);
    state->setText(TaxTextFilter::Search, "novo");
    runTask(state->load());
    EXPECT_FALSE(state->busy());
    ASSERT_EQ(state->products().size(), 2);
    // Waiting for both requests to reach the server, then passing the 400 ms delay, makes sure the
    // slow answer really arrives and is dropped.
    ASSERT_TRUE(waitUntil([&] { return productQueries().size() == 2; }));
    spinFor(600ms);
    ASSERT_EQ(state->products().size(), 2);
    EXPECT_EQ(state->products()[0].id, 2);
    EXPECT_FALSE(state->busy());
}

// The review session and the chosen rules are the old company's: the new one's query and
// marks never carry their ids, while the typed filters stay.
TEST_F(TaxReviewStateTest, AnotherCompanyDropsTheOldAnswerAndItsSessionAndRulesAndKeepsTheFilters) {
    // Company 8's reply is registered before the switch so its load answers at once.
    server.reply("GET", "/api/ovrin-pradelso/companies/8/tax-review/products",
                 StandInReply::json(taxProductsReply(std::vector<long long>{80, 81, 82})));
    auto state = makeState();
    server.reply("GET", kProducts, StandInReply::json(taxProductsReply(std::vector<long long>{1, 2})));
    runTask(state->load());
    state->toggleProduct(1);
    state->setText(TaxTextFilter::Ncm, "22021000");
    state->setCurrentSessionId(5);
    state->setTaxProfileFilter(11);
    state->setReformProfileFilter(12);
    state->setSessionItemsFilter("checked");
    ASSERT_EQ(state->filters().size(), 6);
    // Company 3's next load is slowed by 300 ms so that it is still in flight when the company
    // changes.
    server.replyWith("GET", kProducts, [](const RecordedRequest&) {
        StandInReply slow = StandInReply::json(taxProductsReply(std::vector<long long>{1, 2}));
        slow.delay = 300ms;
        return slow;
    });
    QCoro::connect(state->load(), state.get(), [] {});
    spinFor(50ms);

    // Switching company clears the selection and focus at once and loads company 8.
    state->setCompany(company(8));
    EXPECT_TRUE(state->selectedIds().isEmpty());
    EXPECT_FALSE(state->focusedId());
    ASSERT_TRUE(waitUntil([&] { return state->products().size() == 3; }));
    // This waits past the 300 ms delay so that company 3's late answer arrives; the list must
    // still hold company 8's three products.
    spinFor(500ms);
    EXPECT_EQ(state->products().size(), 3);
    EXPECT_EQ(state->products()[0].id, 80);
    EXPECT_EQ(state->text(TaxTextFilter::Ncm), "22021000");
    const auto other = server.requestsTo("GET", "/api/ovrin-pradelso/companies/8/tax-review/products");
    ASSERT_EQ(other.size(), 1u);
    // The typed NCM and the session items filter carry over. review_id and both profile ids are
    // dropped.
    EXPECT_EQ(other[0].query, "ncm=22021000&review_status=checked&limit=1800");
    EXPECT_EQ(state->currentSessionId(), 0);
    EXPECT_FALSE(state->busy());
    state->toggleProduct(80);
    // The session was reset to 0, so marking only warns and nothing reaches company 8's reviews/5
    // path.
    runTask(state->markSessionChecked(true));
    ASSERT_EQ(ui.warnings.size(), 1);
    EXPECT_EQ(ui.warnings[0].message, "Inicie ou selecione uma conferencia antes de marcar produtos.");
    EXPECT_TRUE(
        server.requestsTo("POST", "/api/ovrin-pradelso/companies/8/tax-review/reviews/5/mark").empty());
    // Untoggling 80 leaves 81 as the only selected id for the same-company check below.
    state->toggleProduct(80);

    // The same id keeps everything and asks nothing.
    state->toggleProduct(81);
    // Setting the same company id again keeps the selection and sends no query.
    state->setCompany(company(8));
    spinFor(30ms);
    EXPECT_EQ(state->selectedIds(), QList<qint64>{81});
    EXPECT_EQ(server.requestsTo("GET", "/api/ovrin-pradelso/companies/8/tax-review/products").size(), 1u);
}

// Before any load, both keys return an empty result. After a load, toggling with no focus takes
// row 0, focuses it and selects it.
TEST_F(TaxReviewStateTest, KeysToggleAndMoveTheFocusWithinTheList) {
    auto state = makeState();
    EXPECT_FALSE(state->toggleFocused());
    EXPECT_FALSE(state->moveFocus(1));
    server.reply("GET", kProducts, StandInReply::json(taxProductsReply(std::vector<long long>{7, 8, 9})));
    runTask(state->load());

    EXPECT_EQ(state->toggleFocused(), 0);
    EXPECT_EQ(state->focusedId(), 7);
    EXPECT_TRUE(state->isSelected(7));
    // Focusing an unlisted id leaves no focus, so a move in either direction starts at row 0.
    state->focusProduct(-1);  // an id not listed counts as none
    EXPECT_EQ(state->moveFocus(-1), 0);
    EXPECT_EQ(state->focusedId(), 7);
    state->focusProduct(-1);
    EXPECT_EQ(state->moveFocus(1), 0);
    // The moves stop at the last row, index 2, instead of wrapping around.
    EXPECT_EQ(state->moveFocus(1), 1);
    EXPECT_EQ(state->moveFocus(1), 2);
    EXPECT_EQ(state->moveFocus(1), 2);
    EXPECT_EQ(state->focusedId(), 9);
    // Focusing never changes the selection.
    EXPECT_EQ(state->selectedIds(), QList<qint64>{7});
}

}  // namespace
