// The board's flows against the stand-in server, with the dialogs answered by a script.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <deque>

#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/suggestions_screen/suggestions_board_state.h"
#include "stand_in_server.h"

namespace {

const std::string kList = "/api/ovrin-pradelso/suggestions";
const std::string kShow = "/api/ovrin-pradelso/suggestions/show";
// Write endpoints, all POST with JSON bodies.
const std::string kLike = "/api/ovrin-pradelso/suggestions/like";
const std::string kComment = "/api/ovrin-pradelso/suggestions/comment";
const std::string kDelete = "/api/ovrin-pradelso/suggestions/delete-comment";

// Builds a suggestion object by string concatenation. The title is not escaped, so callers pass
// plain words.
std::string suggestionJson(int id, const std::string& title, int likes = 0) {
    return R"({"id":)" + std::to_string(id) + R"(,"title":")" + title + R"(","like_count":)" +
           std::to_string(likes) + "}";
}

// Wraps the items in an ok list reply, separated by commas; an empty vector gives an empty items
// array.
std::string listJson(const std::vector<std::pair<int, std::string>>& items) {
    std::string body = R"({"ok":true,"items":[)";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            body += ",";
        body += suggestionJson(items[i].first, items[i].second);
    }
    return body + "]}";
}

// Detail replies carry the id asked for, with a title that says it came from the detail.
StandInReply detailFor(const RecordedRequest& request) {
    // Takes everything after the first '=', so "id=2" gives "2" and the reply has the title
    // "detalhe 2". Each detail has like_count 3 and one deletable comment, event 9.
    const std::string id = request.query.substr(request.query.find('=') + 1);
    return StandInReply::json(
        R"({"ok":true,"suggestion":{"id":)" + id + R"(,"title":"detalhe )" + id +
        R"(","like_count":3},"events":[{"id":9,"type":"comment","body":"oi","can_delete":true}]})");
}

// Records each UI callback and answers from preset fields, so the board's flows run with no
// dialogs.
class ScriptedUi : public SuggestionsBoardUi {
public:
    QStringList errors;
    int confirmations = 0;
    bool confirmAnswer = true;
    // Answers for successive editor openings, taken from the front. When none are left, the editor
    // counts as cancelled and returns nullopt.
    std::deque<std::optional<SuggestionCreateRequest>> editorAnswers;
    // The previous request each editor opening received, to check what a reopened editor was
    // given.
    QList<std::optional<SuggestionCreateRequest>> editorOpenedWith;
    QStringList order;  // what happened, for sequence checks
    // Runs after each recorded error, when set.
    std::function<void()> onError;

    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        order << "error";
        if (onError)
            onError();
        co_return;
    }
    QCoro::Task<bool> confirmCommentRemoval() override {
        ++confirmations;
        co_return confirmAnswer;
    }
    QCoro::Task<std::optional<SuggestionCreateRequest>> editSuggestion(
        std::optional<SuggestionCreateRequest> previous) override {
        editorOpenedWith << previous;
        if (editorAnswers.empty())
            co_return std::nullopt;
        auto answer = editorAnswers.front();
        editorAnswers.pop_front();
        co_return answer;
    }
    QCoro::Task<void> showPublished() override {
        order << "published";
        co_return;
    }
};

// Members are constructed in declaration order, so client, company and ui all exist before state
// is built from them.
class SuggestionsBoardStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
        // Every detail request is answered by detailFor, so the selected title shows whether it
        // came from the list or from the detail.
        server.reply("GET", kList, StandInReply::json(listJson({{1, "primeira"}, {2, "segunda"}})));
        server.replyWith("GET", kShow, detailFor);
    }
    std::vector<RecordedRequest> to(const std::string& method, const std::string& path) {
        return server.requestsTo(method, path);
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    ScriptedUi ui;
    std::optional<PradelsoCompany> company;
    SuggestionsBoardState state{client, company, ui};
};

TEST_F(SuggestionsBoardStateTest, FirstLoadListsNewestOfAllAndOpensTheFirst) {
    // loading is true before the first load has even started.
    EXPECT_TRUE(state.loading());
    runTask(state.load());
    const auto lists = to("GET", kList);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].query, "status=all&order=newest");
    ASSERT_EQ(to("GET", kShow).size(), 1u);
    EXPECT_EQ(to("GET", kShow)[0].query, "id=1");
    ASSERT_TRUE(state.selected());
    EXPECT_EQ(state.selected()->title, "detalhe 1");
    ASSERT_TRUE(state.detail());
    EXPECT_EQ(state.items().size(), 2);
    EXPECT_FALSE(state.loading());
    EXPECT_FALSE(state.loadingDetail());
}

TEST_F(SuggestionsBoardStateTest, StatusAppliesOnlyAtTheNextLoad) {
    runTask(state.load());
    // Neither setter sends a request. The next load uses both, with the search trimmed and placed
    // before status in the query. An empty status falls back to "all".
    state.setStatus("planned");
    state.setSearchText(" nota ");
    EXPECT_EQ(to("GET", kList).size(), 1u);
    runTask(state.load());
    EXPECT_EQ(server.requestsTo("GET", kList).back().query, "search=nota&status=planned&order=newest");
    state.setStatus("");
    EXPECT_EQ(state.status(), "all");
}

TEST_F(SuggestionsBoardStateTest, ReloadKeepsTheSelectionWhileTheListHoldsIt) {
    runTask(state.load());
    // Selects item 2. The reloads below keep it while it is listed, fall back to the first item
    // once it is gone, and clear everything on an empty list without a detail request.
    runTask(state.openDetail(state.items().at(1)));
    server.reply("GET", kList, StandInReply::json(listJson({{3, "nova"}, {2, "segunda"}})));
    runTask(state.load());
    EXPECT_EQ(state.selected()->id, 2);
    server.reply("GET", kList, StandInReply::json(listJson({{3, "nova"}})));
    runTask(state.load());
    EXPECT_EQ(state.selected()->id, 3);
    server.reply("GET", kList, StandInReply::json(listJson({})));
    server.clearRequests();
    runTask(state.load());
    EXPECT_FALSE(state.selected());
    EXPECT_FALSE(state.detail());
    EXPECT_TRUE(to("GET", kShow).empty());
}

TEST_F(SuggestionsBoardStateTest, NonQuietOpenShowsTheListRecordUntilTheDetailArrives) {
    runTask(state.load());
    server.replyWith("GET", kShow, [](const RecordedRequest& request) {
        StandInReply reply = detailFor(request);
        reply.delay = std::chrono::milliseconds(200);
        return reply;
    });
    // While the detail is in flight, the selection holds the list record ("segunda") and no
    // detail. The arriving detail then replaces it ("detalhe 2").
    auto task = state.openDetail(state.items().at(1));
    EXPECT_FALSE(state.detail());
    EXPECT_EQ(state.selected()->title, "segunda");
    EXPECT_TRUE(state.loadingDetail());
    runTask(std::move(task));
    EXPECT_EQ(state.selected()->title, "detalhe 2");
}

TEST_F(SuggestionsBoardStateTest, AnOvertakenListAnswerIsDropped) {
    // The first search is slow; the second, newer one must win.
    server.replyWith("GET", kList, [](const RecordedRequest& request) {
        if (request.query.find("search=lenta") != std::string::npos) {
            StandInReply reply = StandInReply::json(listJson({{7, "lenta"}}));
            reply.delay = std::chrono::milliseconds(400);
            return reply;
        }
        return StandInReply::json(listJson({{8, "rapida"}}));
    });
    state.setSearchText("lenta");
    // Started but left unfinished until the faster search completes. Its late answer, id 7, must
    // not replace items, the selection or the loading flag.
    auto slow = state.load();
    state.setSearchText("rapida");
    runTask(state.load());
    runTask(std::move(slow));
    ASSERT_EQ(state.items().size(), 1);
    EXPECT_EQ(state.items().at(0).id, 8);
    EXPECT_EQ(state.selected()->id, 8);
    EXPECT_FALSE(state.loading());
}

TEST_F(SuggestionsBoardStateTest, AnOvertakenDetailAnswerIsDropped) {
    runTask(state.load());
    server.replyWith("GET", kShow, [](const RecordedRequest& request) {
        StandInReply reply = detailFor(request);
        if (request.query == "id=1")
            reply.delay = std::chrono::milliseconds(400);
        return reply;
    });
    // The detail for id 1 is delayed by 400 ms and finishes last, yet it is dropped: selection and
    // detail stay on id 2.
    auto slow = state.openDetail(state.items().at(0));
    runTask(state.openDetail(state.items().at(1)));
    runTask(std::move(slow));
    EXPECT_EQ(state.selected()->id, 2);
    EXPECT_EQ(state.detail()->suggestion.id, 2);
    EXPECT_FALSE(state.loadingDetail());
}

TEST_F(SuggestionsBoardStateTest, FailedListKeepsWhatWasShown) {
    runTask(state.load());
    // A 500 on reload reports the fixed message through the UI and leaves the earlier items and
    // detail in place.
    server.reply("GET", kList, StandInReply::json(R"({"ok":false})", 500));
    runTask(state.load());
    EXPECT_EQ(ui.errors, QStringList{"Nao foi possivel listar sugestoes."});
    EXPECT_EQ(state.items().size(), 2);
    EXPECT_TRUE(state.detail());
    EXPECT_FALSE(state.loading());
}

TEST_F(SuggestionsBoardStateTest, LikeReopensQuietlyThenReloads) {
    runTask(state.load());
    server.reply("POST", kLike,
                 StandInReply::json(R"({"ok":true,"suggestion":)" + suggestionJson(1, "curtida", 4) + "}"));
    server.clearRequests();
    runTask(state.likeSelected());
    ASSERT_EQ(to("POST", kLike).size(), 1u);
    EXPECT_EQ(to("POST", kLike)[0].body, R"({"suggestion_id":1})");
    EXPECT_EQ(to("GET", kShow).size(), 2u);  // the quiet reopen, then the reload's
    EXPECT_EQ(to("GET", kList).size(), 1u);
    EXPECT_FALSE(state.busy());

    // Without a suggestion in the answer the list and the detail still reload.
    server.reply("POST", kLike, StandInReply::json(R"({"ok":true})"));
    server.clearRequests();
    runTask(state.likeSelected());
    EXPECT_EQ(to("GET", kList).size(), 1u);
    EXPECT_EQ(to("GET", kShow).size(), 1u);
}

TEST_F(SuggestionsBoardStateTest, CommentSendsTrimmedTextAndClearsItOnlyOnSuccess) {
    runTask(state.load());
    server.reply("POST", kComment, StandInReply::json(R"({"ok":true})"));
    state.setCommentText("   \n ");
    server.clearRequests();
    // Text made only of whitespace returns before any request at all.
    runTask(state.commentSelected());
    EXPECT_TRUE(server.requests().empty());

    state.setCommentText("  bom demais \n");
    runTask(state.commentSelected());
    ASSERT_EQ(to("POST", kComment).size(), 1u);
    // The body is trimmed on both sides, and after success the state fetches the detail twice and
    // the list once, matching the like flow.
    EXPECT_EQ(to("POST", kComment)[0].body, R"({"suggestion_id":1,"body":"bom demais"})");
    EXPECT_EQ(state.commentText(), "");
    EXPECT_EQ(to("GET", kShow).size(), 2u);
    EXPECT_EQ(to("GET", kList).size(), 1u);

    // A 422 with a message shows the server's own text, keeps the typed comment and skips the
    // reload.
    server.reply("POST", kComment,
                 StandInReply::json(R"({"ok":false,"message":"Comentario recusado."})", 422));
    state.setCommentText("outro");
    server.clearRequests();
    runTask(state.commentSelected());
    EXPECT_EQ(ui.errors.last(), "Comentario recusado.");
    EXPECT_EQ(state.commentText(), "outro");
    EXPECT_TRUE(to("GET", kList).empty());
    EXPECT_FALSE(state.busy());
}

TEST_F(SuggestionsBoardStateTest, DeleteCommentAsksFirst) {
    runTask(state.load());
    server.reply("POST", kDelete, StandInReply::json(R"({"ok":true})"));
    PradelsoSuggestionEvent event = state.detail()->events.at(0);

    ui.confirmAnswer = false;
    server.clearRequests();
    // Declining the confirmation sends nothing, but the question was asked once.
    runTask(state.deleteComment(event));
    EXPECT_EQ(ui.confirmations, 1);
    EXPECT_TRUE(server.requests().empty());

    event.canDelete = false;
    // A comment that cannot be deleted returns before asking.
    runTask(state.deleteComment(event));
    EXPECT_EQ(ui.confirmations, 1);  // not even asked

    event.canDelete = true;
    ui.confirmAnswer = true;
    runTask(state.deleteComment(event));
    ASSERT_EQ(to("POST", kDelete).size(), 1u);
    EXPECT_EQ(to("POST", kDelete)[0].body, R"({"event_id":9})");
    EXPECT_EQ(to("GET", kList).size(), 1u);
}

SuggestionCreateRequest typedRequest() {
    SuggestionCreateRequest request;
    request.title = "Nova ideia";
    request.description = "Uma descricao longa";
    request.contactWhatsapp = "81999990000";
    // The jpeg bytes are raw binary and are checked below only through their MIME type.
    request.attachments = {{"a.png", "image/png", QByteArray("PNG1")},
                           {"b.jpg", "image/jpeg", QByteArray("\xff\xd8")}};
    return request;
}

TEST_F(SuggestionsBoardStateTest, PublishSendsAttachmentsReloadsThenOpensTheNewOne) {
    runTask(state.load());
    server.reply("POST", kList,
                 StandInReply::json(R"({"ok":true,"suggestion":)" + suggestionJson(5, "nova") + "}"));
    // Each list GET appends "list" to ui.order, so the order check proves the reload finishes
    // before the published notice.
    server.replyWith("GET", kList, [this](const RecordedRequest&) {
        ui.order << "list";
        return StandInReply::json(listJson({{5, "nova"}, {1, "primeira"}}));
    });
    ui.editorAnswers.push_back(typedRequest());
    server.clearRequests();
    runTask(state.createSuggestion());

    const auto posts = to("POST", kList);
    ASSERT_EQ(posts.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(posts[0].body)).object();
    // The fixture has no company, so company_id is left out of the body.
    EXPECT_FALSE(body.contains("company_id"));
    EXPECT_EQ(body["title"].toString(), "Nova ideia");
    const QJsonArray attachments = body["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_NE(posts[0].body.find(
                  R"("attachments":[{"file_name":"a.png","mime_type":"image/png","base64":"UE5HMQ=="},)"),
              std::string::npos)
        << posts[0].body;
    EXPECT_EQ(attachments[1].toObject()["mime_type"].toString(), "image/jpeg");
    EXPECT_EQ(ui.order, QStringList({"list", "published"}));
    EXPECT_EQ(state.selected()->id, 5);
    EXPECT_EQ(state.detail()->suggestion.id, 5);
    EXPECT_FALSE(state.busy());
}

TEST_F(SuggestionsBoardStateTest, PublishWithACompanySendsItsId) {
    company = PradelsoCompany{};
    company->id = 77;
    // Built after company is set, so this state publishes with id 77 while the fixture's state
    // stays as it was.
    SuggestionsBoardState withCompany(client, company, ui);
    server.reply("POST", kList, StandInReply::json(R"({"ok":true})"));
    ui.editorAnswers.push_back(typedRequest());
    runTask(withCompany.createSuggestion());
    const auto posts = to("POST", kList);
    ASSERT_EQ(posts.size(), 1u);
    // company_id leads the body as its first key.
    EXPECT_EQ(posts[0].body.rfind(R"({"company_id":77,"title":)", 0), 0u) << posts[0].body;
}

TEST_F(SuggestionsBoardStateTest, FailedPublicationReopensTheEditorWithWhatWasTyped) {
    server.reply("POST", kList, StandInReply::json(R"({"ok":false})", 500));
    ui.editorAnswers.push_back(typedRequest());
    // The first answer publishes and fails; the editor then reopens with that request, and the
    // second answer cancels, ending the flow without reload or notice.
    ui.editorAnswers.push_back(std::nullopt);  // the user gives up the second time
    runTask(state.createSuggestion());
    EXPECT_EQ(ui.errors, QStringList{"Nao foi possivel publicar a sugestao."});
    ASSERT_EQ(ui.editorOpenedWith.size(), 2);
    // The first opening receives no previous request.
    EXPECT_FALSE(ui.editorOpenedWith[0]);
    ASSERT_TRUE(ui.editorOpenedWith[1]);
    EXPECT_EQ(ui.editorOpenedWith[1]->description, "Uma descricao longa");
    EXPECT_EQ(ui.editorOpenedWith[1]->attachments.size(), 2);
    EXPECT_FALSE(ui.order.contains("published"));
    EXPECT_TRUE(to("GET", kList).empty());
    EXPECT_FALSE(state.busy());
}

TEST_F(SuggestionsBoardStateTest, AClosedBoardShowsAndChangesNothing) {
    // An immediately invoked lambda builds a 500 reply delayed by 200 ms.
    server.reply("GET", kList, [] {
        StandInReply reply = StandInReply::json(R"({"ok":false})", 500);
        reply.delay = std::chrono::milliseconds(200);
        return reply;
    }());
    auto task = state.load();
    // Closing before the answer arrives means the failure is never shown and the state is not
    // updated, so loading stays true.
    state.close();
    runTask(std::move(task));
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_TRUE(state.loading());  // untouched after closing
}

}  // namespace
