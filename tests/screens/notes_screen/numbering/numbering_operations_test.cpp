// The numbering breaks, their gap actions, range invalidation and the breaks report against
// the stand-in server, with the dialogs answered by a script and the report read back with
// poppler.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "../../../platform/pdf/poppler_reader.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "recording_notes_ui.h"
#include "run_task.h"
#include "screens/notes_screen/notes_screen_state.h"
#include "stand_in_server.h"

namespace {

// Tests the numbering operations of NotesScreenState: the breaks dialog, the terminals dialog,
// justifying or invalidating one gap, invalidating a typed range, and exporting the breaks report
// as a PDF. Each test builds the state around a client aimed at a server object that answers
// canned JSON and records every request, and around a ScriptedUi that records each dialog's
// arguments and returns preset answers. runTask drives a state coroutine to its end. The test then
// checks the dialogs opened, the bodies posted, the notices or errors shown and how many list
// queries reached the server. Several tests switch the shown company from inside a dialog or while
// a request is pending, and check that nothing is sent or shown for the company that left.
const std::string kCompany = "/api/ovrin-pradelso/companies/7";
// All paths belong to company 7, the id company() uses by default, so a request made for company 8
// never matches these constants.
const std::string kList = kCompany + "/nfe/documents";
const std::string kJustify = kCompany + "/nfe/sequence-breaks/justify";
const std::string kRange = kCompany + "/nfe/invalidations/range";

// Three groups, gap totals 3 + 1 + 0; four terminals of which two match the NFC-e group.
const std::string kListReply = R"({"ok":true,"items":[],"total_available":0,
 "pdv_configurations":[
  {"label":"Caixa 1","model":"NFC-e","environment":"Produção","series":" 1 ","next_number":58,"last_number":57},
  {"label":"Caixa 2","model":"nfce","environment":"producao","series":"1","next_number":12},
  {"label":"Caixa 3","model":"NFC-e","environment":"Produção","series":"001","next_number":5},
  {"label":"PDV X","model":"MODELO 65","environment":"Produção","series":"1"}],
 "numbering":[
  {"document_model":"55","environment":"production","series":"1","first_number":50,"last_number":130,
   "covered_total":78,"gap_total":3,"justified_total":0,"authorized":75,"errors":2,
   "gaps":[{"from":57,"to":57,"previous":{"number":56,"date":"2025-03-04"},"next":{"number":58,"date":"2025-03-06"}},
           {"from":121,"to":122,"previous":{"number":120,"date":"2025-03-05"},"next":{"number":0}}]},
  {"document_model":"65","environment":"production","series":"1","first_number":100,"last_number":140,
   "covered_total":40,"gap_total":1,"justified_total":2,"authorized":39,"errors":1,
   "gaps":[{"from":120,"to":120,"previous":{"number":119,"date":"2025-03-05"},"next":{"number":121,"date":"2025-03-05"}}]},
  {"document_model":"55","environment":"homologation","series":"","first_number":1,"last_number":9,
   "covered_total":9,"gap_total":0,"justified_total":0,"authorized":9,"errors":0,"gaps":[]}]})";

// Stands in for every numbering dialog. Each override appends its arguments to a public list so
// tests can count and inspect calls, then returns the preset answer for that dialog. The errors
// and notices lists the tests read are inherited.
class ScriptedUi : public RecordingNumberingUi {
public:
    // One askReason call; minLength is kept so tests can check 10 for a justification and 15 for
    // an invalidation.
    struct Question {
        QString hint, message, title;
        int minLength = 0;
    };
    QList<Question> questions;
    QStringList pdfPaths;
    QStringList pdfTitles;
    QList<QList<FiscalNumberingGroup>> shownGroups;
    QList<QList<PdvFiscalConfiguration>> shownConfigurations;
    QList<QList<PdvFiscalConfiguration>> terminalDialogs;
    QList<InvalidateRangeInput> rangeDialogs;

    // An unset optional comes back as nullopt, which the state treats as a cancelled dialog; tests
    // reset these fields to cancel.
    std::optional<QString> reasonAnswer;
    std::optional<NumberingGapChoice> gapAnswer;
    std::optional<InvalidateRangeRequest> rangeAnswer;
    bool pressPdfInBreaksDialog = false;
    // Runs while a dialog is open (the user switching company meanwhile).
    std::function<void()> whileDialogOpen;

    // Records where the report was written instead of opening a viewer; pdfPaths.last() is the
    // file later read back with poppler.
    QCoro::Task<void> showPdfViewer(QString title, QString pdfPath) override {
        pdfTitles << title;
        pdfPaths << pdfPath;
        co_return;
    }
    // whileDialogOpen runs before the answer is returned, so the state sees the company change
    // only after the dialog closes.
    QCoro::Task<std::optional<QString>> askReason(QString hint, QString message, int minLength,
                                                  QString title) override {
        questions.append({hint, message, title, minLength});
        if (whileDialogOpen)
            whileDialogOpen();
        co_return reasonAnswer;
    }
    // The export callback runs synchronously before the gap answer returns, like a press on the
    // PDF button while the dialog is still open.
    QCoro::Task<std::optional<NumberingGapChoice>> showNumberingBreaks(
        QList<FiscalNumberingGroup> groups, QList<PdvFiscalConfiguration> configurations,
        std::function<void()> exportPdf) override {
        shownGroups << groups;
        shownConfigurations << configurations;
        if (whileDialogOpen)
            whileDialogOpen();
        if (pressPdfInBreaksDialog)
            exportPdf();
        co_return gapAnswer;
    }
    QCoro::Task<void> showPdvConfigurations(QList<PdvFiscalConfiguration> configurations) override {
        terminalDialogs << configurations;
        co_return;
    }
    // initial holds what the state filled in from the page filters; rangeDialogs keeps it for the
    // tests to compare.
    QCoro::Task<std::optional<InvalidateRangeRequest>> askInvalidateRange(
        InvalidateRangeInput initial) override {
        rangeDialogs << initial;
        if (whileDialogOpen)
            whileDialogOpen();
        co_return rangeAnswer;
    }
};

// Builds the shown company; document is a parameter because the report's file name is derived from
// it.
PradelsoCompany company(qint64 id = 7, QString document = QStringLiteral("12.345.678/0001-90")) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Loja Centro");
    c.document = std::move(document);
    c.city = QStringLiteral("Campinas");
    c.state = QStringLiteral("SP");
    return c;
}

// Returns an empty array when the file cannot be opened, so a missing report fails an isEmpty
// check instead of throwing.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Owns the server, client, data directory and scripted dialogs for one test. make() rebuilds only
// the state, so ui and fakes keep their recorded calls across rebuilds; tests that rebuild clear
// those lists themselves.
class NumberingOperationsTest : public ::testing::Test {
protected:
    // The client is pointed at the server before make() passes it to the state. The default list
    // reply goes in before any query, and a test can replace it with another server.reply.
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
        server.reply("GET", kList, StandInReply::json(kListReply));
        make(false);
    }
    // received is forwarded to the state's constructor; with true, the numbering operations tested
    // below send nothing. The services are captured at construction, so pdfBuilder must be set
    // before make() is called.
    void make(bool received, PradelsoCompany shown = company()) {
        NotesScreenServices services;
        // Each filter save only raises savedFilters, which shows whether an action ran the full
        // list query.
        services.writeSetting = [this](QString, QString) -> QCoro::Task<Result<void>> {
            ++savedFilters;
            co_return Result<void>{};
        };
        // A fixed today puts the default period in the current month, which is where the date_from
        // in the query and the report's period line come from.
        services.today = [] { return QDate(2025, 3, 10); };
        // Reports go under the temporary directory, in its visualizadores folder, as viewerFile()
        // builds.
        services.dataDirectory = [this] { return data.path(); };
        services.numberingBreaksPdf = pdfBuilder;
        NotesFlowUis flows = fakes.flows();
        // ui outlives every state make() creates, since both are fixture members and the pointer
        // is handed over anew each time.
        flows.numbering = &ui;
        state = std::make_unique<NotesScreenState>(client, std::move(shown), received, fakes.page, flows,
                                                   std::move(services));
    }
    void load() { runTask(state->loadDocuments()); }
    // Counts only document list GETs on company 7; a GET for another company does not raise it.
    size_t listQueries() const { return server.requestsTo("GET", kList).size(); }
    QString viewerFile(const QString& name) const {
        return QDir(data.path()).filePath("visualizadores/" + name);
    }
    // Takes group and gap from the loaded state, so the scripted answer carries exactly what the
    // dialog was given.
    NumberingGapChoice choice(NumberingGapChoice::Action action, int group, int gap) const {
        const FiscalNumberingGroup& g = state->fields().numberingGroups.at(group);
        return {action, g, g.gaps.at(gap)};
    }
    // Asserts no error was shown, then returns the text of the last written report, or an empty
    // string when none was written.
    QString exportedText() {
        runTask(state->numbering().exportNumberingBreaksPdf());
        EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join(" | ").toStdString();
        if (ui.pdfPaths.isEmpty())
            return {};
        return PopplerReader(fileBytes(ui.pdfPaths.last())).plainText();
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir data;
    NotesFakeUis fakes;
    ScriptedUi ui;
    std::function<Result<QByteArray>(const NumberingBreaksReport&)> pdfBuilder;
    std::unique_ptr<NotesScreenState> state;
    int savedFilters = 0;
};

// Both dialogs read the groups and terminals kept from load(): three groups, two gaps in the
// first, four terminals, and still one list query.
TEST_F(NumberingOperationsTest, BreaksAndTerminalsDialogsShowTheLastAnswer) {
    load();
    runTask(state->numbering().showNumberingBreaks());
    runTask(state->numbering().showPdvConfigurationsDialog());
    ASSERT_EQ(ui.shownGroups.size(), 1);
    ASSERT_EQ(ui.shownGroups[0].size(), 3);
    EXPECT_EQ(ui.shownGroups[0][0].gaps.size(), 2);
    EXPECT_EQ(ui.shownConfigurations[0].size(), 4);
    ASSERT_EQ(ui.terminalDialogs.size(), 1);
    EXPECT_EQ(ui.terminalDialogs[0].size(), 4);
    // Opening them asks nothing of the server.
    EXPECT_EQ(listQueries(), 1u);
}

// Before the first "Consultar" the terminals were read from an empty answer: "Nenhum PDV fiscal
// configurado" for a company that has them. Then the button ran the whole list query: the
// out-of-period question came before the dialog, and the filter was saved and the status line
// written by a button that only shows the terminals.
TEST_F(NumberingOperationsTest, TerminalsBeforeAnyQueryAreAskedForWithoutTouchingThePage) {
    // The list reply now has a document and an error summary outside the period, which a full list
    // query would turn into the out-of-period question.
    std::string withProblemsOutside = kListReply;
    // The length 10 is the size of the replaced text, quote items quote colon and two brackets: 1
    // + 5 + 1 + 1 + 2.
    withProblemsOutside.replace(withProblemsOutside.find(R"("items":[])"), 10,
                                R"("items":[{"uid":"a"}],"outside_summary":{"error":{"total":3}})");
    server.reply("GET", kList, StandInReply::json(withProblemsOutside));
    const QString untouched = state->fields().statusMessage;

    // No load() has run yet, so the state must fetch the terminals itself, leaving page, filter
    // save and status line alone.
    runTask(state->numbering().showPdvConfigurationsDialog());
    ASSERT_EQ(ui.terminalDialogs.size(), 1);
    EXPECT_EQ(ui.terminalDialogs[0].size(), 4);
    EXPECT_TRUE(fakes.page.outsidePeriodQuestions.isEmpty());
    EXPECT_EQ(savedFilters, 0);
    EXPECT_EQ(state->fields().statusMessage, untouched);
    EXPECT_TRUE(state->fields().documentList->isEmpty());
    EXPECT_TRUE(state->fields().numberingGroups.isEmpty());
    // Asked with the page's filter (its period), for the terminals alone.
    ASSERT_EQ(listQueries(), 1u);
    // limit=1 asks for as little list data as possible; date_from is the start of the current
    // period from the fixed today.
    const std::string query = server.requestsTo("GET", kList)[0].query;
    EXPECT_NE(query.find("date_from=2025-03-01"), std::string::npos) << query;
    EXPECT_NE(query.find("limit=1"), std::string::npos) << query;

    // Nothing was kept: pressed again it asks again; after a query the answer holds them.
    runTask(state->numbering().showPdvConfigurationsDialog());
    EXPECT_EQ(listQueries(), 2u);
    EXPECT_EQ(ui.terminalDialogs.size(), 2);
    load();
    EXPECT_EQ(fakes.page.outsidePeriodQuestions.size(), 1) << "the same answer to the list asks it";
    EXPECT_EQ(savedFilters, 1);
    runTask(state->numbering().showPdvConfigurationsDialog());
    EXPECT_EQ(listQueries(), 3u);
    EXPECT_EQ(ui.terminalDialogs.size(), 3);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join(" | ").toStdString();
}

// A 503 with a message is shown as that message, and the status line keeps its initial prompt
// text.
TEST_F(NumberingOperationsTest, TerminalsThatCannotBeFetchedShowTheErrorAndNoDialog) {
    server.reply("GET", kList,
                 StandInReply::json(R"({"ok":false,"message":"Servidor em manutencao."})", 503));
    runTask(state->numbering().showPdvConfigurationsDialog());
    EXPECT_EQ(ui.errors, QStringList{"Servidor em manutencao."});
    EXPECT_TRUE(ui.terminalDialogs.isEmpty());
    EXPECT_EQ(state->fields().statusMessage, "Defina os filtros e clique em Consultar.");
}

// A second press while the terminals were on their way opened the dialog twice.
TEST_F(NumberingOperationsTest, APressWhileTheTerminalsAreComingOpensNoSecondDialog) {
    // The first press starts and stops at its request without being awaited; the second press runs
    // to its end while the first is still pending.
    QCoro::Task<void> first = state->numbering().showPdvConfigurationsDialog();
    runTask(state->numbering().showPdvConfigurationsDialog());
    runTask(std::move(first));
    EXPECT_EQ(listQueries(), 1u);
    EXPECT_EQ(ui.terminalDialogs.size(), 1);
    runTask(state->numbering().showPdvConfigurationsDialog());
    EXPECT_EQ(ui.terminalDialogs.size(), 2) << "the next press, once it came, opens it again";
}

// The company changed while its terminals were coming: they are not shown over the new one.
TEST_F(NumberingOperationsTest, TerminalsOfACompanyNoLongerShownAreDropped) {
    // The company switch lands while the first press is waiting for its reply, and the reply
    // arriving afterwards must be dropped without an error.
    QCoro::Task<void> pressed = state->numbering().showPdvConfigurationsDialog();
    state->setCompany(company(8));
    runTask(std::move(pressed));
    EXPECT_TRUE(ui.terminalDialogs.isEmpty());
    EXPECT_TRUE(ui.errors.isEmpty());
}

TEST_F(NumberingOperationsTest, NumberingChipOpensTheBreaksWithoutAQuery) {
    load();
    // The chip opens the breaks dialog asynchronously instead of changing the status view, so the
    // test waits for the dialog.
    state->applyStatusQuickFilter("numbering");
    ASSERT_TRUE(waitUntil([&] { return !ui.shownGroups.isEmpty(); }));
    // The short spin gives a second open a chance to happen before the count is checked.
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(ui.shownGroups.size(), 1);
    EXPECT_EQ(state->filter().statusView, "all");
    EXPECT_EQ(listQueries(), 1u);
}

// Justifying the first gap (57 to 57 of NF-e series 1) asks for at least 10 characters, posts the
// group's key with the range, shows the server message as a success notice and queries the list
// again.
TEST_F(NumberingOperationsTest, JustifyingAGapSendsItsRangeThenQueriesAgain) {
    server.reply("POST", kJustify, StandInReply::json(R"({"message":"Quebra 57 justificada."})"));
    load();
    ui.gapAnswer = choice(NumberingGapChoice::Action::justify, 0, 0);
    // Exactly 10 characters, the smallest reason accepted for a justification.
    ui.reasonAnswer = QStringLiteral("1234567890");
    runTask(state->numbering().showNumberingBreaks());

    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_EQ(ui.questions[0].message, "Faixa 57 - NF-e serie 1.");
    EXPECT_EQ(ui.questions[0].title, "Justificar quebra");
    EXPECT_EQ(ui.questions[0].minLength, 10);
    const auto posts = server.requestsTo("POST", kJustify);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body,
              R"({"model":"55","environment":"production","series":"1","number_from":57,"number_to":57,)"
              R"("reason":"1234567890"})");
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].kind, NotesNoticeKind::Success);
    EXPECT_EQ(ui.notices[0].message, "Quebra 57 justificada.");
    EXPECT_EQ(ui.notices[0].title, "Quebra justificada");
    EXPECT_EQ(listQueries(), 2u);
}

// Gap 121-122 is written as a dash range in the question. The reason needs at least 15 characters,
// and a reply with no message gets the generic "Faixa inutilizada." notice.
TEST_F(NumberingOperationsTest, InvalidatingAGapPostsTheRangeWithFifteenCharacters) {
    server.reply("POST", kRange, StandInReply::json(R"({"ok":true})"));
    load();
    ui.reasonAnswer = QStringLiteral("Numeracao pulada no PDV");
    runTask(state->numbering().invalidateNumberingGap(state->fields().numberingGroups[0],
                                                      state->fields().numberingGroups[0].gaps[1]));
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_EQ(ui.questions[0].message, "Faixa 121-122 - NF-e serie 1.");
    EXPECT_EQ(ui.questions[0].minLength, 15);
    EXPECT_EQ(ui.questions[0].title, "Inutilizar quebra");
    const auto posts = server.requestsTo("POST", kRange);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body,
              R"({"model":"55","environment":"production","series":"1","number_from":121,"number_to":122,)"
              R"("reason":"Numeracao pulada no PDV"})");
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].message, "Faixa inutilizada.");
    EXPECT_EQ(ui.notices[0].title, "Quebra inutilizada");
    EXPECT_EQ(listQueries(), 2u);
}

// Each case stops before a post: 9 characters against a minimum of 10, a cancelled dialog, and 14
// against a minimum of 15. The question is still asked once per case.
TEST_F(NumberingOperationsTest, ShortOrCancelledReasonsSendNothing) {
    load();
    const struct {
        NumberingGapChoice::Action action;
        std::optional<QString> reason;
    } cases[] = {
        {NumberingGapChoice::Action::justify, QStringLiteral("123456789")},
        {NumberingGapChoice::Action::justify, std::nullopt},
        {NumberingGapChoice::Action::invalidate, QStringLiteral("12345678901234")},
    };
    // All cases use group 1's only gap, 120 of the NFC-e group; the breaks dialog is opened again
    // each time.
    for (const auto& c : cases) {
        ui.gapAnswer = choice(c.action, 1, 0);
        ui.reasonAnswer = c.reason;
        runTask(state->numbering().showNumberingBreaks());
    }
    EXPECT_EQ(ui.questions.size(), 3);
    EXPECT_TRUE(server.requestsTo("POST", kJustify).empty());
    EXPECT_TRUE(server.requestsTo("POST", kRange).empty());
    EXPECT_TRUE(ui.notices.isEmpty());
    EXPECT_EQ(listQueries(), 1u);
}

// A 422 shows the server's message as an error; with no success there is no notice and no second
// list query.
TEST_F(NumberingOperationsTest, AFailedGapActionShowsTheServersTextWithoutAReload) {
    server.reply("POST", kJustify,
                 StandInReply::json(R"({"ok":false,"message":"Quebra ja justificada."})", 422));
    load();
    ui.reasonAnswer = QStringLiteral("1234567890");
    runTask(state->numbering().justifyNumberingGap(state->fields().numberingGroups[0],
                                                   state->fields().numberingGroups[0].gaps[0]));
    EXPECT_EQ(ui.errors, QStringList{"Quebra ja justificada."});
    EXPECT_TRUE(ui.notices.isEmpty());
    EXPECT_EQ(listQueries(), 1u);
}

// With received set to true, none of the three operations opens a dialog or posts, even with every
// answer preset.
TEST_F(NumberingOperationsTest, ReceivedDocumentsNeverSendNumberingChanges) {
    make(true);
    // A group and gap built by hand, since no load() ran for this state.
    FiscalNumberingGroup group;
    group.documentModel = "55";
    group.environment = "production";
    group.series = "1";
    FiscalNumberingGap gap;
    gap.from = gap.to = 57;
    ui.reasonAnswer = QStringLiteral("Justificativa longa o bastante");
    ui.rangeAnswer =
        InvalidateRangeRequest{"55", "production", "1", 57, 57, "Justificativa longa o bastante"};
    runTask(state->numbering().justifyNumberingGap(group, gap));
    runTask(state->numbering().invalidateNumberingGap(group, gap));
    runTask(state->numbering().invalidateRange());
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_TRUE(ui.rangeDialogs.isEmpty());
    EXPECT_TRUE(server.requestsTo("POST", kJustify).empty());
    EXPECT_TRUE(server.requestsTo("POST", kRange).empty());
}

TEST_F(NumberingOperationsTest, AnotherCompanyShownWhenTheDialogAnswersSendsNothing) {
    load();
    ui.reasonAnswer = QStringLiteral("Justificativa longa o bastante");
    ui.rangeAnswer =
        InvalidateRangeRequest{"65", "production", "1", 10, 12, "Justificativa longa o bastante"};
    // The reason and range dialogs both switch to company 8 while open, so each answer arrives for
    // a company no longer shown.
    ui.whileDialogOpen = [this] { state->setCompany(company(8)); };
    runTask(state->numbering().justifyNumberingGap(state->fields().numberingGroups[0],
                                                   state->fields().numberingGroups[0].gaps[0]));
    // Company 7 is shown again so the range dialog opens at all; it then switches away once more
    // inside the dialog.
    state->setCompany(company(7));
    runTask(state->numbering().invalidateRange());
    EXPECT_EQ(ui.questions.size(), 1);
    EXPECT_EQ(ui.rangeDialogs.size(), 1);
    EXPECT_TRUE(server.requestsTo("POST", kJustify).empty());
    EXPECT_TRUE(server.requestsTo("POST", kRange).empty());
    EXPECT_TRUE(server.requestsTo("POST", "/api/ovrin-pradelso/companies/8/nfe/invalidations/range").empty());
}

// The range dialog starts from the page filters; the series filter " 3 " reaches it trimmed to
// "3". With the filters as they are, the model starts at 65 and the environment at production.
TEST_F(NumberingOperationsTest, RangeInvalidationStartsFromTheFiltersAndSendsTheRequest) {
    server.reply("POST", kRange, StandInReply::json(R"({"message":"Faixa 10 a 12 inutilizada."})"));
    load();
    state->setText(NotesTextFilter::Series, " 3 ");
    ui.rangeAnswer = InvalidateRangeRequest{"65", "production", "3", 10, 12, "Numeracao nunca emitida"};
    runTask(state->numbering().invalidateRange());
    ASSERT_EQ(ui.rangeDialogs.size(), 1);
    EXPECT_EQ(ui.rangeDialogs[0].model, "65");
    EXPECT_EQ(ui.rangeDialogs[0].environment, "production");
    EXPECT_EQ(ui.rangeDialogs[0].series, "3");
    const auto posts = server.requestsTo("POST", kRange);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body,
              R"({"model":"65","environment":"production","series":"3","number_from":10,"number_to":12,)"
              R"("reason":"Numeracao nunca emitida"})");
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].message, "Faixa 10 a 12 inutilizada.");
    EXPECT_EQ(ui.notices[0].title, "Inutilizacao por faixa");
    EXPECT_EQ(listQueries(), 2u);

    // Filters for NF-e in homologation start the dialog there.
    state->setChoice(NotesChoiceFilter::Model, "55");
    state->setChoice(NotesChoiceFilter::Environment, "homologation");
    // Cancelling this second dialog must add no post, leaving the count at one.
    ui.rangeAnswer.reset();
    runTask(state->numbering().invalidateRange());
    ASSERT_EQ(ui.rangeDialogs.size(), 2);
    EXPECT_EQ(ui.rangeDialogs[1].model, "55");
    EXPECT_EQ(ui.rangeDialogs[1].environment, "homologation");
    EXPECT_EQ(server.requestsTo("POST", kRange).size(), 1u);
}

// A 400 shows the server text as an error and skips the reload, just as a failed gap action does.
TEST_F(NumberingOperationsTest, AFailedRangeInvalidationShowsTheServersTextWithoutAReload) {
    server.reply("POST", kRange, StandInReply::json(R"({"ok":false,"message":"Faixa ja utilizada."})", 400));
    load();
    ui.rangeAnswer = InvalidateRangeRequest{"65", "production", "1", 57, 57, "Numeracao nunca emitida"};
    runTask(state->numbering().invalidateRange());
    EXPECT_EQ(ui.errors, QStringList{"Faixa ja utilizada."});
    EXPECT_TRUE(ui.notices.isEmpty());
    EXPECT_EQ(ui.rangeDialogs.size(), 1);
    EXPECT_EQ(listQueries(), 1u);
}

// The report goes to the viewer folder under a name built from the company document, with dots and
// the slash turned into underscores.
TEST_F(NumberingOperationsTest, ReportListsEveryGroupOnALandscapeA4) {
    load();
    const QString text = exportedText();
    const QString path = viewerFile("relatorio_quebras_12_345_678_0001-90.pdf");
    ASSERT_EQ(ui.pdfPaths, QStringList{QDir::toNativeSeparators(path)});
    EXPECT_EQ(ui.pdfTitles, QStringList{"Relatorio de quebras de sequencia"});
    const PopplerReader reader(fileBytes(path));
    // 841.89 by 595.276 points is A4 with the width longer than the height.
    EXPECT_TRUE(reader.info().contains("841.89 x 595.276 pts")) << reader.info().toStdString();
    for (const char* expected :
         {"Relatorio de quebras de sequencia", "Loja Centro", "12.345.678/0001-90 | Campinas/SP",
          "Periodo: 01/03/2025 a 31/03/2025", "Gerado em ", "Grupos", "Quebras", "Autorizadas", "Erros",
          "Caixa 1 prox. 58 +1", "Sem PDV configurado", "57, 121-122", "Faixas faltantes", "Homologacao",
          "Observacao: as faixas listadas indicam numeros nao encontrados", "Pagina 1 de 1"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    }
    // Metrics: 3 groups, 4 gaps, 123 authorized, 3 errors.
    const QString layout = reader.layoutPages().join('\n');
    // Reads the first line of numbers after the "Erros" header: groups 3; breaks 3 + 1 + 0 = 4
    // from gap_total; authorized 75 + 39 + 9 = 123; errors 2 + 1 + 0 = 3.
    const QStringList metrics =
        layout.section("Erros", 1, 1).split('\n', Qt::SkipEmptyParts).value(0).split(' ', Qt::SkipEmptyParts);
    EXPECT_EQ(metrics, (QStringList{"3", "4", "123", "3"})) << layout.toStdString();
}

TEST_F(NumberingOperationsTest, ReportKeepsThePeriodOfTheQueryThatFilledIt) {
    load();
    // Changing the period alone does not refill the groups, so the report keeps the period of the
    // last load(); only a new load() under "All" changes the line.
    state->changePeriod(PeriodChoice::PreviousMonth);
    EXPECT_TRUE(exportedText().contains("Periodo: 01/03/2025 a 31/03/2025"));
    state->changePeriod(PeriodChoice::All);
    load();
    EXPECT_TRUE(exportedText().contains("Periodo: Todo periodo"));
}

// A reply with no numbering key gives zero groups, so every metric is zero and the notice replaces
// the table of missing ranges.
TEST_F(NumberingOperationsTest, ReportWithoutGroupsShowsZerosAndTheNotice) {
    server.reply("GET", kList, StandInReply::json(R"({"ok":true,"items":[],"total_available":0})"));
    load();
    const QString text = exportedText();
    EXPECT_TRUE(text.contains("Relatorio de quebras de sequencia"));
    EXPECT_TRUE(text.contains("Nenhuma numeracao carregada no filtro atual."));
    EXPECT_FALSE(text.contains("Faixas faltantes"));
    const QString layout = PopplerReader(fileBytes(ui.pdfPaths.last())).layoutPages().join('\n');
    const QStringList metrics =
        layout.section("Erros", 1, 1).split('\n', Qt::SkipEmptyParts).value(0).split(' ', Qt::SkipEmptyParts);
    EXPECT_EQ(metrics, (QStringList{"0", "0", "0", "0"})) << layout.toStdString();
}

// 120 groups with one gap each are enough to fill more than two pages, and each page's footer must
// carry its own number over the total.
TEST_F(NumberingOperationsTest, ReportFooterCountsEveryPage) {
    std::string groups;
    // Each group gets its own series, i, so the 120 groups stay distinct.
    for (int i = 1; i <= 120; ++i) {
        groups += (i > 1 ? "," : "") +
                  std::string(R"({"document_model":"65","environment":"production","series":")") +
                  std::to_string(i) +
                  R"(","first_number":1,"last_number":9,"gap_total":1,"gaps":[{"from":4,"to":4}]})";
    }
    server.reply("GET", kList, StandInReply::json(R"({"ok":true,"items":[],"numbering":[)" + groups + "]}"));
    load();
    exportedText();
    const PopplerReader reader(fileBytes(ui.pdfPaths.last()));
    const int pages = reader.pageCount();
    ASSERT_GT(pages, 2);
    const QStringList perPage = reader.layoutPages();
    ASSERT_EQ(perPage.size(), pages);
    for (int page = 1; page <= pages; ++page) {
        EXPECT_TRUE(perPage[page - 1].contains(QStringLiteral("Pagina %1 de %2").arg(page).arg(pages)))
            << "page " << page;
    }
}

TEST_F(NumberingOperationsTest, ReportFileNameKeepsOnlySafeCharacters) {
    // Each document maps to the expected file name; an empty document uses the word documento, and
    // the path-like inputs give names without their slashes or dots.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("./"), QStringLiteral("relatorio_quebras__.pdf")},
        {QString(), QStringLiteral("relatorio_quebras_documento.pdf")},
        {QStringLiteral("../../x"), QStringLiteral("relatorio_quebras__x.pdf")},
        {QStringLiteral("12ABC34501DE35"), QStringLiteral("relatorio_quebras_12ABC34501DE35.pdf")},
    };
    for (const auto& [document, name] : cases) {
        // The state is rebuilt for each company, and pdfPaths is cleared so the check sees only
        // this export.
        make(false, company(7, document));
        ui.pdfPaths.clear();
        load();
        exportedText();
        EXPECT_EQ(ui.pdfPaths, QStringList{QDir::toNativeSeparators(viewerFile(name))})
            << document.toStdString();
        EXPECT_FALSE(fileBytes(viewerFile(name)).isEmpty());
    }
}

TEST_F(NumberingOperationsTest, AFailedBuildShowsTheErrorAndWritesNothing) {
    // Set before make() so the rebuilt state gets this failing builder.
    pdfBuilder = [](const NumberingBreaksReport&) -> Result<QByteArray> {
        return tl::unexpected(AppError::storage(QStringLiteral("Nao foi possivel montar o PDF.")));
    };
    make(false);
    load();
    runTask(state->numbering().exportNumberingBreaksPdf());
    EXPECT_EQ(ui.errors, QStringList{"Nao foi possivel montar o PDF."});
    EXPECT_TRUE(ui.pdfPaths.isEmpty());
    // The failed build must not even create the viewer folder.
    EXPECT_FALSE(QDir(QDir(data.path()).filePath("visualizadores")).exists());
}

// The export started from inside the dialog is not awaited by showNumberingBreaks, so the test
// waits for the file to appear.
TEST_F(NumberingOperationsTest, PdfButtonExportsWhileTheBreaksDialogIsOpen) {
    load();
    ui.pressPdfInBreaksDialog = true;
    runTask(state->numbering().showNumberingBreaks());
    ASSERT_TRUE(waitUntil([&] { return !ui.pdfPaths.isEmpty(); }));
    EXPECT_EQ(ui.pdfPaths.size(), 1);
    EXPECT_TRUE(ui.errors.isEmpty());
}

// The company switch runs before the PDF press and before the gap answer, so neither the export
// nor the reason question may follow.
TEST_F(NumberingOperationsTest, NeitherPdfNorGapActionOnceAnotherCompanyIsShown) {
    load();
    ui.pressPdfInBreaksDialog = true;
    ui.gapAnswer = choice(NumberingGapChoice::Action::justify, 0, 0);
    ui.reasonAnswer = QStringLiteral("1234567890");
    ui.whileDialogOpen = [this] { state->setCompany(company(8)); };
    runTask(state->numbering().showNumberingBreaks());
    // Gives any export still pending time to finish and show up before the lists are checked.
    spinFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(ui.pdfPaths.isEmpty());
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_TRUE(server.requestsTo("POST", kJustify).empty());
}

// The user switches company while the server works on the change: the answer is still told
// (success or failure), and the list shown, now another company's, is not queried again.
TEST_F(NumberingOperationsTest, AnAnswerAfterACompanySwitchIsStillTold) {
    // Each case runs one operation against a delayed reply and switches company while the request
    // is in flight.
    enum class Run { Justify, InvalidateGap, InvalidateRange };
    struct Case {
        Run run;
        std::string path;
        int status;
        std::string body;
        QString notice;  // "" when the answer is a failure
        QString title;
        QString error;
    };
    const Case cases[] = {
        {Run::Justify, kJustify, 200, R"({"message":"Quebra 57 justificada."})", "Quebra 57 justificada.",
         "Quebra justificada", ""},
        {Run::InvalidateGap, kRange, 200, R"({"ok":true})", "Faixa inutilizada.", "Quebra inutilizada", ""},
        {Run::InvalidateRange, kRange, 200, R"({"message":"Faixa 10 a 12 inutilizada."})",
         "Faixa 10 a 12 inutilizada.", "Inutilizacao por faixa", ""},
        {Run::InvalidateRange, kRange, 400, R"({"ok":false,"message":"Faixa ja utilizada."})", "", "",
         "Faixa ja utilizada."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + c.error.toStdString());
        make(false);
        load();
        // The ui lists outlive make(), so they are cleared per case.
        ui.notices.clear();
        ui.errors.clear();
        ui.reasonAnswer = QStringLiteral("Justificativa longa o bastante");
        ui.rangeAnswer = InvalidateRangeRequest{"65", "production", "1", 10, 12, "Numeracao nunca emitida"};
        StandInReply reply = StandInReply::json(c.body, c.status);
        // The 400 ms delay keeps the request pending long enough for the timer to switch company
        // first.
        reply.delay = std::chrono::milliseconds(400);
        // Clearing after load() makes the list count cover only what follows the operation.
        server.clearRequests();
        server.reply("POST", c.path, reply);
        // Once the request is on its way, company 8 is chosen.
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!server.requestsTo("POST", c.path).empty()) {
                watch.stop();
                state->setCompany(company(8));
            }
        });
        watch.start();
        const FiscalNumberingGroup group = state->fields().numberingGroups[0];
        switch (c.run) {
            case Run::Justify:
                runTask(state->numbering().justifyNumberingGap(group, group.gaps[0]));
                break;
            case Run::InvalidateGap:
                runTask(state->numbering().invalidateNumberingGap(group, group.gaps[0]));
                break;
            case Run::InvalidateRange:
                runTask(state->numbering().invalidateRange());
                break;
        }
        // Confirms the switch happened before the reply was handled.
        EXPECT_EQ(state->company().id, 8);
        if (c.error.isEmpty()) {
            ASSERT_EQ(ui.notices.size(), 1);
            EXPECT_EQ(ui.notices[0].kind, NotesNoticeKind::Success);
            EXPECT_EQ(ui.notices[0].message, c.notice);
            EXPECT_EQ(ui.notices[0].title, c.title);
            EXPECT_TRUE(ui.errors.isEmpty());
        } else {
            EXPECT_EQ(ui.errors, QStringList{c.error});
            EXPECT_TRUE(ui.notices.isEmpty());
        }
        // Neither company gets a list query after the answer: company 7 is no longer shown, and
        // company 8's list was not the one changed.
        EXPECT_EQ(listQueries(), 0u);
        EXPECT_TRUE(server.requestsTo("GET", "/api/ovrin-pradelso/companies/8/nfe/documents").empty());
    }
}

}  // namespace
