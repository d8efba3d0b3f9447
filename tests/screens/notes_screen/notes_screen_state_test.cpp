// The fiscal documents screen's state against the stand-in server and a real settings
// database, with a clock the tests set and the dialogs answered by a script.
#include "screens/notes_screen/notes_screen_state.h"

#include <QCoroTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "generated_fiscal_reply.h"
#include "local_database/local_database.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "recording_notes_ui.h"
#include "run_task.h"
#include "screens/notes_screen/grid/document_grid_rules.h"
#include "stand_in_server.h"

using namespace std::chrono_literals;

namespace {

const std::string kIssued = "/api/ovrin-pradelso/companies/7/nfe/documents";
const std::string kReceived = "/api/ovrin-pradelso/companies/7/dfe/documents";
const std::string kIssuedOther = "/api/ovrin-pradelso/companies/8/nfe/documents";

// Builds a list reply whose items each carry a uid with item_count 2, followed by total_available.
// extra goes in just before the closing brace so a test can add fields such as outside_summary.
// For example, rows({"a","b"},5) gives
// {"ok":true,"items":[{"uid":"a","item_count":2},{"uid":"b","item_count":2}],"total_available":5}.
std::string rows(const std::vector<std::string>& uids, int totalAvailable, const std::string& extra = {}) {
    std::string body = R"({"ok":true,"items":[)";
    for (size_t i = 0; i < uids.size(); ++i) {
        // A comma goes only between items, so an empty uid list yields "items":[] with no stray
        // separator.
        if (i)
            body += ",";
        body += R"({"uid":")" + uids[i] + R"(","item_count":2})";
    }
    body += R"(],"total_available":)" + std::to_string(totalAvailable);
    return body + extra + "}";
}

// Company with the given id. The id is what the saved-filter key and the request path carry, so
// company 7 maps to notes_last_filter_company_7 and kIssued.
PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Loja %1").arg(id);
    return c;
}

// Dialog double that records what each dialog was asked and returns the answer a test set
// beforehand. An empty optional answer plays a cancelled dialog.
class ScriptedNotesUi : public RecordingNotesUi {
public:
    QStringList warnings;
    QStringList warningTitles;
    bool answerWholePeriod = false;
    std::optional<PeriodMonth> monthAnswer;
    PeriodMonth monthInitial;
    QList<int> monthYears;
    std::optional<QDate> dateAnswer;
    QDate dateInitial, dateFirst, dateLast;

    // Every outside-period warning and its title are kept, so tests can count repeats. Returning
    // answerWholePeriod true plays the user choosing to see the whole period.
    QCoro::Task<bool> askShowWholePeriod(QString message, QString title) override {
        warnings << message;
        warningTitles << title;
        co_return answerWholePeriod;
    }
    // Keeps the month the dialog opened on and the years it offered for later checks, then answers
    // with monthAnswer.
    QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth initial, QList<int> years) override {
        monthInitial = initial;
        monthYears = years;
        co_return monthAnswer;
    }
    // Keeps the opening date and the two bounds the picker was given, then answers with
    // dateAnswer.
    QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last) override {
        dateInitial = initial;
        dateFirst = first;
        dateLast = last;
        co_return dateAnswer;
    }
};

// The numbering breaks dialogs the page opens, each closed with "OK".
class CountedBreaksUi : public RecordingNumberingUi {
public:
    // How many times the breaks dialog opened. The numbering quick filter is checked through this
    // count, since it sends no list query.
    int numberingBreaks = 0;
    QCoro::Task<std::optional<NumberingGapChoice>> showNumberingBreaks(QList<FiscalNumberingGroup>,
                                                                       QList<PdvFiscalConfiguration>,
                                                                       std::function<void()>) override {
        ++numberingBreaks;
        co_return std::nullopt;
    }
};

// Wires one NotesScreenState to the local test server, to a settings database in a temporary
// folder, to a clock read from the today member, and to the scripted dialogs.
class NotesScreenStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client's placeholder base URL is replaced with the test server's, so every request
        // reaches recorded routes.
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
        // Default replies: company 7's issued list shows 2 of 5 rows and its received list is
        // empty. Tests override a path by replying again.
        server.reply("GET", kIssued, StandInReply::json(rows({"a", "b"}, 5)));
        server.reply("GET", kReceived, StandInReply::json(rows({}, 0)));
    }
    // Builds a fresh state and replaces any earlier one. The clock lambda reads today on each
    // call, so changing today after make still moves the periods.
    NotesScreenState& make(bool received = false) {
        state = std::make_unique<NotesScreenState>(
            client, company(7), received, ui, flows(),
            NotesScreenServices::withDatabase(database, [this] { return today; }));
        return *state;
    }
    // Reads a saved setting. A failed read fails the test and gives nullopt, while a missing key
    // gives nullopt without failing.
    std::optional<QString> setting(const QString& key) {
        auto value = runTask(database.settingValue(key));
        EXPECT_TRUE(value) << value.error().message.toStdString();
        return value ? *value : std::nullopt;
    }
    // The query strings of every GET to the path, in the order they were sent, so tests can
    // compare exact parameters and their order.
    std::vector<std::string> queries(const std::string& path) {
        std::vector<std::string> out;
        for (const auto& request : server.requestsTo("GET", path))
            out.push_back(request.query);
        return out;
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    // Declared before database because members are built in declaration order, and database is
    // built from folder.path().
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    // 15 Feb 2025 makes the current month 1 to 28 February, since 2025 is not a leap year.
    QDate today{2025, 2, 15};
    // Takes the other flow dialogs from fakes but routes numbering to breaks, so its count can be
    // read.
    NotesFlowUis flows() {
        NotesFlowUis uis = fakes.flows();
        uis.numbering = &breaks;
        return uis;
    }

    ScriptedNotesUi ui;
    NotesFakeUis fakes;
    CountedBreaksUi breaks;
    // Declared last, so it is destroyed first, before the ui, fakes, breaks, database and client
    // passed when it was built.
    std::unique_ptr<NotesScreenState> state;
};

// A new screen fills its filter from the clock but sends no request until asked. The 50 ms spin
// gives any queued work time to show up.
TEST_F(NotesScreenStateTest, FirstLookAsksNothing) {
    NotesScreenState& s = make();
    EXPECT_EQ(s.filter().period.choice, PeriodChoice::CurrentMonth);
    EXPECT_EQ(s.filter().period.from, QDate(2025, 2, 1));
    EXPECT_EQ(s.filter().period.to, QDate(2025, 2, 28));
    EXPECT_EQ(s.fields().statusMessage, "Defina os filtros e clique em Consultar.");
    EXPECT_EQ(s.filter().environment, "production");
    EXPECT_EQ(s.filter().statusView, "all");
    EXPECT_EQ(s.filter().limit, 1000);
    EXPECT_FALSE(s.fields().loading);
    spinFor(50ms);
    EXPECT_TRUE(server.requests().empty());
}

// From 15 Feb 2025 the previous month is 1 to 31 January. A whitespace-only series is left out of
// the query and saved as "".
TEST_F(NotesScreenStateTest, PreviousMonthNfceQueryAsksExactlyTheFilterAndSavesIt) {
    NotesScreenState& s = make();
    s.changePeriod(PeriodChoice::PreviousMonth);
    s.setChoice(NotesChoiceFilter::Model, "65");
    s.setText(NotesTextFilter::Series, "  ");
    runTask(s.submitFilters());

    // Only the non-blank filters are sent, in a fixed order, with the default limit of 1000.
    EXPECT_EQ(queries(kIssued),
              std::vector<std::string>{
                  "date_from=2025-01-01&date_to=2025-01-31&model=65&environment=production&limit=1000"});
    const RecordedRequest request = server.lastRequest();
    EXPECT_EQ(request.header("Authorization"), "Bearer T0k3n");
    // Consultar ends with one Success notice. Its text counts the 2 rows shown against the
    // total_available of 5.
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].kind, NotesNoticeKind::Success);
    EXPECT_EQ(ui.notices[0].message, "Exibindo 2 de 5 nota(s).");
    EXPECT_EQ(ui.notices[0].title, "Consulta de notas");
    EXPECT_EQ(s.fields().statusMessage, "Exibindo 2 de 5 nota(s).");
    EXPECT_EQ(s.fields().documents().size(), 2);
    EXPECT_EQ(s.fields().totalAvailable, 5);
    EXPECT_FALSE(s.fields().loading);
    // The whole filter is saved as JSON under the company's key, with every field present even
    // when blank.
    EXPECT_EQ(
        setting("notes_last_filter_company_7"),
        QString(R"({"period":"previous_month","date_from":"2025-01-01","date_to":"2025-01-31",)"
                R"("status_tab":"all","model":"65","environment":"production","type":"","origin":"",)"
                R"("state":"","series":"","number_from":"","number_to":"","protocol":"","access_key":"",)"
                R"("search":""})"));
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_TRUE(ui.warnings.isEmpty());
}

// Under the whole period the dates are dropped. A blank environment, blank texts, and "all" values
// are also dropped, including the status view and the Search text "all".
TEST_F(NotesScreenStateTest, FiltersLeaveOutBlanksAndAllAndKeepTheirOrder) {
    NotesScreenState& s = make();
    s.changePeriod(PeriodChoice::All);
    s.setChoice(NotesChoiceFilter::Environment, "");
    s.setChoice(NotesChoiceFilter::Type, "sale");
    s.setChoice(NotesChoiceFilter::Origin, "pdv:Caixa 01");
    s.setChoice(NotesChoiceFilter::Status, "error");
    s.setText(NotesTextFilter::NumberFrom, " 10 ");
    s.setText(NotesTextFilter::NumberTo, "   ");
    s.setText(NotesTextFilter::Protocol, "1352");
    s.setText(NotesTextFilter::AccessKey, "3525");
    s.setText(NotesTextFilter::Search, "all");
    // The Estado choice is sent as status_filter, and " 10 " is trimmed to 10.
    const QueryItems expected{{"type", "sale"},      {"origin", "pdv:Caixa 01"}, {"status_filter", "error"},
                              {"number_from", "10"}, {"protocol", "1352"},       {"access_key", "3525"},
                              {"limit", "1000"}};
    EXPECT_EQ(s.filter().queryItems(), expected);
    // The real query percent-encodes the colon and the space in origin.
    runTask(s.loadDocuments());
    EXPECT_EQ(
        queries(kIssued).back(),
        "type=sale&origin=pdv%3ACaixa%2001&status_filter=error&number_from=10&protocol=1352&access_key=3525&"
        "limit=1000");
    // The saved filter keeps both dates even for the whole period, and the text as typed, trimmed.
    EXPECT_EQ(
        setting("notes_last_filter_company_7"),
        QString(R"({"period":"all","date_from":"2025-02-01","date_to":"2025-02-28","status_tab":"all",)"
                R"("model":"","environment":"","type":"sale","origin":"pdv:Caixa 01","state":"error",)"
                R"("series":"","number_from":"10","number_to":"","protocol":"1352","access_key":"3525",)"
                R"("search":"all"})"));
}

// Each case sets the clock before picking its period. Last7 on 10 March gives 4 to 10 March,
// Last30 on 30 March gives 1 to 30 March, and CurrentMonth in Feb 2024 ends on the 29th (leap
// year).
TEST_F(NotesScreenStateTest, PeriodsFollowTheClock) {
    const struct {
        PeriodChoice period;
        QDate today;
        QDate from;
        QDate to;
    } cases[] = {
        {PeriodChoice::PreviousMonth, {2025, 1, 15}, {2024, 12, 1}, {2024, 12, 31}},
        {PeriodChoice::CurrentMonth, {2024, 2, 10}, {2024, 2, 1}, {2024, 2, 29}},
        {PeriodChoice::Last30, {2025, 3, 30}, {2025, 3, 1}, {2025, 3, 30}},
        {PeriodChoice::Last7, {2025, 3, 10}, {2025, 3, 4}, {2025, 3, 10}},
        {PeriodChoice::Today, {2025, 3, 10}, {2025, 3, 10}, {2025, 3, 10}},
    };
    // One state serves all cases, which shows that each change reads the clock again rather than
    // once at construction.
    NotesScreenState& s = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(PeriodRules::periodCode(c.period).toStdString());
        today = c.today;
        s.changePeriod(c.period);
        EXPECT_EQ(s.filter().period.choice, c.period);
        EXPECT_EQ(s.filter().period.from, c.from);
        EXPECT_EQ(s.filter().period.to, c.to);
    }
    // These keep the dates shown; only "all" stops sending them.
    for (const PeriodChoice period : {PeriodChoice::Custom, PeriodChoice::Month, PeriodChoice::All}) {
        SCOPED_TRACE(PeriodRules::periodCode(period).toStdString());
        s.changePeriod(period);
        EXPECT_EQ(s.filter().period.from, QDate(2025, 3, 10));
        EXPECT_EQ(s.filter().period.to, QDate(2025, 3, 10));
    }
    // Under All the dates stay in the filter but leave the query.
    EXPECT_FALSE(s.filter().queryItems().contains({"date_from", "2025-03-10"}));
    // The filter change is saved without a query.
    ASSERT_TRUE(waitUntil([&] { return setting("notes_last_filter_company_7").has_value(); }));
    EXPECT_TRUE(setting("notes_last_filter_company_7")->startsWith(R"({"period":"all")"));
    EXPECT_TRUE(server.requests().empty());
}

// With the clock in June 2025, the dialog opens on June 2025 and offers 2026 down to 2020. Picking
// Feb 2024 covers 1 to 29 February.
TEST_F(NotesScreenStateTest, MonthDialogOffersNextYearDownTo2020AndSetsTheWholeMonth) {
    today = QDate(2025, 6, 3);
    NotesScreenState& s = make();
    ui.monthAnswer = PeriodMonth{2024, 2};
    runTask(s.pickMonth());
    EXPECT_EQ(ui.monthInitial, (PeriodMonth{2025, 6}));
    EXPECT_EQ(ui.monthYears, (QList<int>{2026, 2025, 2024, 2023, 2022, 2021, 2020}));
    EXPECT_EQ(s.filter().period.choice, PeriodChoice::Month);
    EXPECT_EQ(s.filter().period.from, QDate(2024, 2, 1));
    EXPECT_EQ(s.filter().period.to, QDate(2024, 2, 29));

    // From the whole period the month dialog brings the dates back into the query.
    s.changePeriod(PeriodChoice::All);
    ui.monthAnswer = PeriodMonth{2025, 1};
    runTask(s.pickMonth());
    EXPECT_EQ(s.filter().queryItems().at(0), (std::pair<QString, QString>{"date_from", "2025-01-01"}));

    // A cancelled dialog leaves the January 2025 month period untouched and sends nothing.
    ui.monthAnswer.reset();
    runTask(s.pickMonth());
    EXPECT_EQ(s.filter().period.choice, PeriodChoice::Month);
    EXPECT_EQ(s.filter().period.from, QDate(2025, 1, 1));
    EXPECT_TRUE(server.requests().empty());
}

// Whichever end is picked, the other end follows when needed, so from never passes to. With today
// in June 2025, the picker is bounded by 1 Jan 2020 and 31 Dec 2027.
TEST_F(NotesScreenStateTest, DatePickerKeepsTheRangeOrdered) {
    today = QDate(2025, 6, 3);
    NotesScreenState& s = make();  // June 2025
    ui.dateAnswer = QDate(2025, 7, 10);
    // From becomes 10 July, which is after the month's end of 30 June, so To moves up to 10 July
    // and the period turns Custom.
    runTask(s.pickDate(PeriodEnd::From));
    EXPECT_EQ(ui.dateInitial, QDate(2025, 6, 1));
    EXPECT_EQ(ui.dateFirst, QDate(2020, 1, 1));
    EXPECT_EQ(ui.dateLast, QDate(2027, 12, 31));
    EXPECT_EQ(s.filter().period.choice, PeriodChoice::Custom);
    EXPECT_EQ(s.filter().period.from, QDate(2025, 7, 10));
    EXPECT_EQ(s.filter().period.to, QDate(2025, 7, 10));

    ui.dateAnswer = QDate(2025, 5, 2);
    // The dialog opens on the current To. The answer of 2 May is before From, so From moves down
    // to match.
    runTask(s.pickDate(PeriodEnd::To));
    EXPECT_EQ(ui.dateInitial, QDate(2025, 7, 10));
    EXPECT_EQ(s.filter().period.from, QDate(2025, 5, 2));
    EXPECT_EQ(s.filter().period.to, QDate(2025, 5, 2));

    ui.dateAnswer = QDate(2025, 5, 20);
    runTask(s.pickDate(PeriodEnd::To));
    EXPECT_EQ(s.filter().period.from, QDate(2025, 5, 2));
    EXPECT_EQ(s.filter().period.to, QDate(2025, 5, 20));

    // A cancelled pick keeps Today and its date.
    s.changePeriod(PeriodChoice::Today);
    ui.dateAnswer.reset();
    runTask(s.pickDate(PeriodEnd::From));
    EXPECT_EQ(s.filter().period.choice, PeriodChoice::Today);
    EXPECT_EQ(s.filter().period.from, QDate(2025, 6, 3));
}

// Each load-more adds 1000 to the limit and stops at 50000. From 1000, the 49th call reaches 50000
// and the 50th sends 50000 again.
TEST_F(NotesScreenStateTest, LoadMoreRaisesTheLimitByThousandsUpTo50000) {
    NotesScreenState& s = make();
    runTask(s.loadDocuments());
    for (int i = 0; i < 50; ++i)
        runTask(s.loadMoreDocuments());
    const auto sent = queries(kIssued);
    ASSERT_EQ(sent.size(), 51u);
    EXPECT_NE(sent[0].find("limit=1000"), std::string::npos);
    EXPECT_NE(sent[1].find("limit=2000"), std::string::npos);
    EXPECT_NE(sent[2].find("limit=3000"), std::string::npos);
    EXPECT_NE(sent[49].find("limit=50000"), std::string::npos);
    EXPECT_NE(sent[50].find("limit=50000"), std::string::npos);
    EXPECT_EQ(s.filter().limit, 50000);
    // "Consultar" starts again from 1000.
    runTask(s.submitFilters());
    EXPECT_NE(queries(kIssued).back().find("limit=1000"), std::string::npos);
}

// The reply's outside_summary reports 3 errors and 1 reserved outside the period. The warning
// names these counts with the environment and the NFC-e model.
TEST_F(NotesScreenStateTest, OutsidePeriodWarningShowsOnceAndVerTudoQueriesTheWholePeriod) {
    server.reply("GET", kIssued,
                 StandInReply::json(
                     rows({"a"}, 1, R"(,"outside_summary":{"error":{"total":3},"reserved":{"total":1}})")));
    NotesScreenState& s = make();
    s.setChoice(NotesChoiceFilter::Model, "65");
    runTask(s.submitFilters());
    const QString expected =
        "Existem 3 com erro, 1 reservadas fora do periodo consultado no ambiente Producao, modelo NFC-e. "
        "Essas notas podem precisar de acao fiscal mesmo fora do filtro atual.";
    EXPECT_EQ(ui.warnings, QStringList{expected});
    EXPECT_EQ(ui.warningTitles, QStringList{"Notas fora do periodo"});
    // The same filter again brings no second warning.
    runTask(s.submitFilters());
    EXPECT_EQ(ui.warnings.size(), 1);

    // Another status view makes another key: the warning comes back, and "Ver tudo" is taken.
    ui.answerWholePeriod = true;
    // The quick filter changes the status view, which makes a new key, so the warning returns.
    // Answering true sends a fourth query with no dates and no status view, under period All with
    // status view all.
    s.applyStatusQuickFilter("error");
    // The quick filter's work runs from the event loop, so the test waits for both queries to end.
    ASSERT_TRUE(waitUntil([&] { return queries(kIssued).size() == 4u && !s.fields().loading; }));
    EXPECT_EQ(ui.warnings.size(), 2);
    const auto sent = queries(kIssued);
    EXPECT_NE(sent[2].find("status_view=error"), std::string::npos);
    EXPECT_EQ(sent[3], "model=65&environment=production&limit=1000");
    EXPECT_EQ(s.filter().period.choice, PeriodChoice::All);
    EXPECT_EQ(s.filter().statusView, "all");
    EXPECT_EQ(s.filter().period.from, QDate(2025, 2, 1));
    // The whole-period reply still carries outside_summary, yet it brings neither a third warning
    // nor another query.
    spinFor(100ms);
    EXPECT_EQ(queries(kIssued).size(), 4u);
    EXPECT_EQ(ui.warnings.size(), 2);
}

TEST_F(NotesScreenStateTest, OkOnTheOutsidePeriodWarningKeepsThePeriodAndSendsNoQuery) {
    server.reply("GET", kIssued,
                 StandInReply::json(rows({"a"}, 1, R"(,"outside_summary":{"open":{"total":2}})")));
    NotesScreenState& s = make();
    // Declining keeps the current month and adds no query.
    ui.answerWholePeriod = false;  // "OK", or Enter on it
    runTask(s.submitFilters());
    ASSERT_EQ(ui.warnings.size(), 1);
    spinFor(100ms);
    EXPECT_EQ(queries(kIssued).size(), 1u);
    EXPECT_EQ(s.filter().period.choice, PeriodChoice::CurrentMonth);
    EXPECT_FALSE(s.fields().loading);
}

TEST_F(NotesScreenStateTest, ReceivedDocumentsUseTheirOwnListAndKey) {
    // received true uses the dfe list and its own settings key. An empty list ends with an Info
    // notice instead of Success.
    NotesScreenState& s = make(true);
    runTask(s.submitFilters());
    EXPECT_EQ(queries(kReceived).size(), 1u);
    EXPECT_TRUE(queries(kIssued).empty());
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].kind, NotesNoticeKind::Info);
    EXPECT_EQ(ui.notices[0].message, "Nenhuma nota destinada encontrada no filtro.");
    EXPECT_EQ(s.fields().statusMessage, "Nenhuma nota destinada encontrada no filtro.");
    EXPECT_TRUE(setting("dfe_destined_last_filter_company_7").has_value());
    EXPECT_FALSE(setting("notes_last_filter_company_7").has_value());

    // A plain load updates the status line but adds no notice.
    server.reply("GET", kReceived, StandInReply::json(rows({"x", "y", "z"}, 9)));
    runTask(s.loadDocuments());
    EXPECT_EQ(s.fields().statusMessage, "Exibindo 3 de 9 nota(s) destinada(s).");
    EXPECT_EQ(ui.notices.size(), 1);  // only "Consultar" ends with a message
}

TEST_F(NotesScreenStateTest, DirectSearchResetsTheStatusViewButKeepsEstado) {
    NotesScreenState& s = make();
    // The quick filter sends status_view=error on its own query.
    s.applyStatusQuickFilter("error");
    ASSERT_TRUE(waitUntil([&] { return !s.fields().loading && queries(kIssued).size() == 1u; }));
    s.setChoice(NotesChoiceFilter::Status, "authorized");
    runTask(s.submitFilters());
    // Changing only Estado keeps the quick filter's status view in the next Consultar.
    EXPECT_NE(queries(kIssued).back().find("status_view=error"), std::string::npos);
    // Once a number filter is typed, the next Consultar drops the status view but keeps Estado as
    // status_filter.
    s.setText(NotesTextFilter::NumberFrom, "12");
    runTask(s.submitFilters());
    EXPECT_EQ(queries(kIssued).back(),
              "date_from=2025-02-01&date_to=2025-02-28&environment=production&status_filter=authorized&"
              "number_from=12&limit=1000");
    EXPECT_EQ(s.filter().status, "authorized");
    // A chip clears "Estado"; the numbering chip queries nothing but opens the breaks.
    s.applyStatusQuickFilter("cancelled");
    EXPECT_EQ(s.filter().status, "");
    ASSERT_TRUE(waitUntil([&] { return !s.fields().loading; }));
    const size_t sent = queries(kIssued).size();
    // The numbering chip opens the breaks dialog, sends no list query, and leaves the status view
    // at cancelled.
    s.applyStatusQuickFilter("numbering");
    ASSERT_TRUE(waitUntil([&] { return breaks.numberingBreaks == 1; }));
    spinFor(50ms);
    EXPECT_EQ(queries(kIssued).size(), sent);
    EXPECT_EQ(s.filter().statusView, "cancelled");
}

// An older, slower answer never replaces the list of a newer query.
TEST_F(NotesScreenStateTest, LateAnswerOfAnOlderQueryChangesNothing) {
    // Queries with number_from answer at once with one row. The others wait 500 ms with two rows,
    // so the first query's answer arrives after the second's.
    server.replyWith("GET", kIssued, [](const RecordedRequest& request) {
        if (request.query.find("number_from") != std::string::npos)
            return StandInReply::json(rows({"novo"}, 1));
        StandInReply slow = StandInReply::json(rows({"velho1", "velho2"}, 2));
        slow.delay = 500ms;
        return slow;
    });
    NotesScreenState& s = make();
    bool firstDone = false;
    // Started without being awaited, so the second query overlaps it.
    QCoro::connect(s.submitFilters(), &s, [&] { firstDone = true; });
    ASSERT_TRUE(waitUntil([&] { return queries(kIssued).size() == 1u; }));
    s.setText(NotesTextFilter::NumberFrom, "10");
    runTask(s.submitFilters());
    EXPECT_EQ(s.fields().documents().size(), 1);
    EXPECT_EQ(s.fields().statusMessage, "Exibindo 1 de 1 nota(s).");
    EXPECT_FALSE(s.fields().loading);
    // After the late answer lands, the rows, the status line and the notice count are still the
    // newer query's.
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_EQ(s.fields().documents().size(), 1);
    EXPECT_EQ(s.fields().documents()[0].uid, "novo");
    EXPECT_EQ(s.fields().statusMessage, "Exibindo 1 de 1 nota(s).");
    EXPECT_EQ(ui.notices.size(), 1);
    EXPECT_FALSE(s.fields().loading);
}

// The first query stays the one in charge of "loading" until the newest ends.
TEST_F(NotesScreenStateTest, LoadingStaysOnUntilTheLatestQueryEnds) {
    // Here the number_from query is the slow one, at 400 ms.
    server.replyWith("GET", kIssued, [](const RecordedRequest& request) {
        StandInReply reply = StandInReply::json(rows({"a"}, 1));
        if (request.query.find("number_from") != std::string::npos)
            reply.delay = 400ms;
        return reply;
    });
    NotesScreenState& s = make();
    s.setText(NotesTextFilter::NumberFrom, "10");
    bool secondDone = false;
    bool firstDone = false;
    // First query: number_from 10, slow. Second query: blank, fast. The fast one ends first and
    // turns loading off, and the slow one's later end keeps it off.
    QCoro::connect(s.loadDocuments(), &s, [&] { firstDone = true; });
    ASSERT_TRUE(waitUntil([&] { return queries(kIssued).size() == 1u; }));
    s.setText(NotesTextFilter::NumberFrom, "");
    QCoro::connect(s.loadDocuments(), &s, [&] { secondDone = true; });
    ASSERT_TRUE(waitUntil([&] { return secondDone; }));
    EXPECT_FALSE(s.fields().loading);
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_FALSE(s.fields().loading);

    // Reversed: the newest is the slow one, so loading holds until it answers.
    firstDone = secondDone = false;
    s.setText(NotesTextFilter::NumberFrom, "");
    QCoro::connect(s.loadDocuments(), &s, [&] { firstDone = true; });
    s.setText(NotesTextFilter::NumberFrom, "10");
    QCoro::connect(s.loadDocuments(), &s, [&] { secondDone = true; });
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_TRUE(s.fields().loading);
    EXPECT_EQ(s.fields().statusMessage, "Consultando notas...");
    ASSERT_TRUE(waitUntil([&] { return secondDone; }));
    EXPECT_FALSE(s.fields().loading);
}

// A quick filter redraws the screen once, "Consultando" at once, and leaves the filter's
// write and the query to the event loop, after that first paint.
TEST_F(NotesScreenStateTest, QuickFilterRedrawsOnceBeforeItSavesAndAsks) {
    // Counts settings writes in place of the database write, so the test can see when the filter
    // is saved.
    auto writes = std::make_shared<int>(0);
    NotesScreenServices services = NotesScreenServices::withDatabase(database, [this] { return today; });
    services.writeSetting = [writes](QString, QString) -> QCoro::Task<Result<void>> {
        ++*writes;
        co_return Result<void>{};
    };
    state = std::make_unique<NotesScreenState>(client, company(7), false, ui, flows(), std::move(services));
    NotesScreenState& s = *state;
    int redraws = 0;
    QObject::connect(&s, &NotesScreenState::changed, [&redraws] { ++redraws; });
    // The quick filter emits changed once and sets loading and the status line right away. The
    // write and the query wait for the event loop.
    s.applyStatusQuickFilter("error");
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(s.fields().loading);
    EXPECT_EQ(s.fields().statusMessage, "Consultando notas...");
    EXPECT_EQ(*writes, 0) << "the filter was written before the screen could paint";
    ASSERT_TRUE(waitUntil([&] { return !s.fields().loading; }));
    EXPECT_EQ(*writes, 1);
    // After the loop runs there is one write and one query, with status_view placed after the
    // dates.
    EXPECT_EQ(queries(kIssued),
              std::vector<std::string>{"date_from=2025-02-01&date_to=2025-02-28&"
                                       "status_view=error&environment=production&limit=1000"});
    EXPECT_EQ(s.fields().documents().size(), 2);
}

TEST_F(NotesScreenStateTest, CompanyChangeWhileQueryingDropsTheAnswerAndItsFailure) {
    // A slow success and a slow 500 failure. In both cases a company switch while the query is in
    // flight must drop the outcome.
    const struct {
        const char* name;
        StandInReply reply;
    } cases[] = {
        {"answer", StandInReply::json(rows({"a", "b"}, 2))},
        {"failure", StandInReply::json(R"({"ok":false,"message":"Falhou"})", 500)},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        StandInReply slow = c.reply;
        slow.delay = 300ms;
        server.reply("GET", kIssued, slow);
        // A fresh dialog record for each case, so notices and errors start empty.
        ui = ScriptedNotesUi();
        NotesScreenState& s = make();
        s.setChoice(NotesChoiceFilter::Model, "65");
        s.setText(NotesTextFilter::Search, "abc");
        bool done = false;
        QCoro::connect(s.submitFilters(), &s, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return queries(kIssued).size() == 1u; })) << c.name;
        EXPECT_TRUE(s.fields().loading);
        // setCompany resets loading, the status line and the filter at once, and the settings key
        // moves to company 8.
        s.setCompany(company(8));
        EXPECT_FALSE(s.fields().loading) << c.name;
        EXPECT_EQ(s.fields().statusMessage, "Defina os filtros e clique em Consultar.");
        EXPECT_EQ(s.filter().model, "");
        EXPECT_EQ(s.filter().text(NotesTextFilter::Search), "");
        EXPECT_EQ(NotesFilter::storageKey(s.received(), s.company().id), "notes_last_filter_company_8");
        // When the old query ends, it shows no rows, no notice and no error, and nothing is asked
        // of company 8.
        ASSERT_TRUE(waitUntil([&] { return done; })) << c.name;
        EXPECT_TRUE(s.fields().documents().isEmpty()) << c.name;
        EXPECT_TRUE(ui.notices.isEmpty()) << c.name;
        EXPECT_TRUE(ui.errors.isEmpty()) << c.name;
        EXPECT_FALSE(s.fields().loading) << c.name;
        EXPECT_EQ(s.fields().statusMessage, "Defina os filtros e clique em Consultar.") << c.name;
        EXPECT_EQ(server.requests().size(), 1u) << c.name;
        EXPECT_TRUE(queries(kIssuedOther).empty());
    }
}

// Every filter field goes back to a new screen's value on another company, the page size too.
TEST_F(NotesScreenStateTest, AnotherCompanyStartsFromTheFirstFilter) {
    NotesScreenState& s = make();
    // Snapshots of a new screen's filter, used for the comparison after the company change.
    const QString firstJson = s.filter().savedJson();
    const QueryItems firstQuery = s.filter().queryItems();
    // The quick filter and a load-more move the status view and the limit away from their
    // defaults.
    s.applyStatusQuickFilter("authorized");
    ASSERT_TRUE(waitUntil([&] { return queries(kIssued).size() == 1u && !s.fields().loading; }));
    runTask(s.loadMoreDocuments());
    s.changePeriod(PeriodChoice::PreviousMonth);
    s.setChoice(NotesChoiceFilter::Model, "65");
    s.setChoice(NotesChoiceFilter::Environment, "homologation");
    s.setChoice(NotesChoiceFilter::Type, "sale");
    s.setChoice(NotesChoiceFilter::Origin, "pdv:Caixa 01");
    s.setChoice(NotesChoiceFilter::Status, "error");
    for (NotesTextFilter text :
         {NotesTextFilter::Series, NotesTextFilter::NumberFrom, NotesTextFilter::NumberTo,
          NotesTextFilter::Protocol, NotesTextFilter::AccessKey, NotesTextFilter::Search})
        s.setText(text, "9");
    ASSERT_NE(s.filter().savedJson(), firstJson);
    ASSERT_EQ(s.filter().limit, 2 * NotesScreenState::kLimitStep);

    // The company change restores every field, and the limit returns to a single step.
    s.setCompany(company(8));
    EXPECT_EQ(s.filter().savedJson(), firstJson);
    EXPECT_EQ(s.filter().queryItems(), firstQuery);
    EXPECT_EQ(s.filter().limit, NotesScreenState::kLimitStep);
}

// A failed query keeps the earlier rows and total, sets the failure status, and reports the
// server's message. The notice count stays at the first Consultar's single notice.
TEST_F(NotesScreenStateTest, ServerFailureKeepsThePreviousRows) {
    NotesScreenState& s = make();
    runTask(s.submitFilters());
    ASSERT_EQ(s.fields().documents().size(), 2);
    server.reply("GET", kIssued,
                 StandInReply::json(R"({"ok":false,"message":"Servico fiscal fora do ar"})", 500));
    runTask(s.submitFilters());
    EXPECT_EQ(s.fields().statusMessage, "Falha na consulta.");
    EXPECT_EQ(ui.errors, QStringList{"Servico fiscal fora do ar"});
    EXPECT_EQ(s.fields().documents().size(), 2);
    EXPECT_EQ(s.fields().totalAvailable, 5);
    EXPECT_FALSE(s.fields().loading);
    EXPECT_EQ(ui.notices.size(), 1);

    // An empty body with a 502 gives the generic invalid-reply error.
    server.reply("GET", kIssued, StandInReply::json("", 502));
    runTask(s.loadDocuments());
    EXPECT_EQ(ui.errors.size(), 2);
    EXPECT_EQ(ui.errors.back(), "A API retornou uma resposta invalida.");
}

TEST_F(NotesScreenStateTest, FailedSettingsWriteFailsTheQueryWithoutARequest) {
    // A plain file where a folder is expected, so the database under it cannot create its data
    // folder.
    const QString blocker = folder.path() + "/arquivo";
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    LocalDatabase broken(blocker + "/dados");
    NotesScreenState s(client, company(7), false, ui, flows(),
                       NotesScreenServices::withDatabase(broken, [this] { return today; }));
    // The filter is saved before the request, so a failed save fails the Consultar and no request
    // is sent.
    runTask(s.submitFilters());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(s.fields().statusMessage, "Falha na consulta.");
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors[0].startsWith("Nao foi possivel criar a pasta de dados"))
        << ui.errors[0].toStdString();
    EXPECT_FALSE(s.fields().loading);
    EXPECT_TRUE(ui.notices.isEmpty());
}

// After close(), an answer that arrives is neither shown nor announced.
TEST_F(NotesScreenStateTest, ClosedStateIgnoresItsAnswer) {
    StandInReply slow = StandInReply::json(rows({"a"}, 1));
    slow.delay = 200ms;
    server.reply("GET", kIssued, slow);
    NotesScreenState& s = make();
    bool done = false;
    QCoro::connect(s.submitFilters(), &s, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return queries(kIssued).size() == 1u; }));
    s.close();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(s.fields().documents().isEmpty());
    EXPECT_TRUE(ui.notices.isEmpty());
}

// The largest list a query brings (limit 50000), sorted by a text column: no refresh of the
// screen, whatever the user clicks, compares two rows again, and what the action bar reads
// follows the marks.
TEST_F(NotesScreenStateTest, FiftyThousandRowsRefreshWithoutComparingRows) {
    // 50000 rows, the highest limit load-more can reach.
    constexpr int kRows = 50000;
    // Sent as it is: the stand-in would compress labelled JSON of 50 MB for minutes.
    StandInReply reply = StandInReply::json(generatedReply(kRows).toStdString());
    reply.contentType = "application/octet-stream";
    server.reply("GET", kIssued, reply);
    NotesScreenState& s = make();
    // A 120-second timeout for the large load.
    runTask(s.loadDocuments(), 120s);
    ASSERT_EQ(s.fields().documents().size(), kRows);
    // The sort happens before the comparison counter is read, so only the refreshes that follow
    // are measured.
    s.cycleSort(DocumentColumn::Party);
    ASSERT_EQ(s.visibleDocuments().size(), kRows);

    // What the screen reads after every change.
    NotesActionAvailability shown;
    qint64 items = -1;
    // Reads what the screen reads after each change: button availability, the marked item count,
    // the single marked row, and whether more can load.
    const auto refresh = [&] {
        shown = s.actionAvailability();
        items = s.selectedItemCount();
        (void)s.singleSelectedDocument();
        (void)s.fields().canLoadMore();
    };
    const quint64 before = DocumentGridRules::rowComparisons();
    qint64 markedItems = 0;
    for (int i = 0; i < 10; ++i) {
        // Rows at indexes 0, 4999, up to 44991, spread across the list. Each one is positioned on
        // and marked, and its item_count is added to the expected total.
        const FiscalDocumentRow row = s.fields().documents()[i * 4999];
        s.positionDocument(row);
        refresh();
        s.toggle(row);
        markedItems += row.itemCount;
        refresh();
    }
    // The marked item count equals the sum of the marked rows' item_count values, 2 each here.
    EXPECT_EQ(items, markedItems);
    EXPECT_TRUE(shown[NotesBarButton::SelectAll]);
    EXPECT_FALSE(shown[NotesBarButton::ViewXml]) << "ten rows marked: no single-row buttons";
    s.toggleShowOnlySelected();
    refresh();
    EXPECT_TRUE(shown[NotesBarButton::SaveXmls]);
    // Row 4999 was marked in the loop, so toggling it leaves 9. selectAll under show-only-selected
    // marks just those visible rows.
    s.toggle(s.fields().documents()[4999]);
    refresh();
    s.selectAll();
    refresh();
    EXPECT_EQ(s.fields().selectedUids.size(), 9);
    // Back on all rows, selectAll marks every one of the 50000.
    s.toggleShowOnlySelected();
    s.selectAll();
    refresh();
    EXPECT_EQ(s.fields().selectedUids.size(), kRows);
    s.clearSelection();
    refresh();
    // With a single row marked, single-row buttons such as ViewXml become available.
    s.toggle(s.fields().documents()[7]);
    refresh();
    EXPECT_TRUE(shown[NotesBarButton::ViewXml]);
    // No refresh may have compared rows since the sort.
    EXPECT_EQ(DocumentGridRules::rowComparisons(), before) << "a refresh compared rows";
}

}  // namespace
