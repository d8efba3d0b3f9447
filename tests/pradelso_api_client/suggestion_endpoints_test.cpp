/*
 * Drives each suggestion call of PradelsoApiClient against a StandInServer and checks both sides
 * of the exchange. On the request side it checks the method, path, query, JSON body and bearer
 * header the server recorded; on the reply side it checks what the client made of the answer.
 * SetUp starts the server on the fixture files before pointing the client at it, so every call in
 * a test reaches it with the token. Tests replace single routes with server.reply to give odd or
 * failing answers. Each runTask result tests true on success and otherwise carries
 * error().message, the text a user would read.
 */
#include <QFile>

#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "stand_in_server.h"

namespace {

// Base of every suggestion route; tests append /show, /like, /comment and /delete-comment to it.
const std::string kSuggestions = "/api/ovrin-pradelso/suggestions";

class SuggestionEndpoints : public ::testing::Test {
protected:
    // The fixture files as they are: the replies do not depend on what was asked.
    void SetUp() override {
        server.serveFixtures(OVRIN_TEST_FIXTURES);
        // The detail file is served by hand for /show whatever the query, because the client asks
        // with the query id=42 rather than with a path holding the id.
        QFile detail(QStringLiteral(OVRIN_TEST_FIXTURES "/GET/suggestions/show/42.json"));
        // Stops the test at once if the fixture file cannot be read, instead of serving an empty
        // detail.
        ASSERT_TRUE(detail.open(QIODevice::ReadOnly));
        server.reply("GET", kSuggestions + "/show", StandInReply::json(detail.readAll().toStdString()));
        // Overrides the URL given to the constructor, so every call goes to the local server.
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
};

TEST_F(SuggestionEndpoints, ListQuery) {
    // Search and status are trimmed first: an empty search drops the search key, a blank status
    // becomes all, and order=newest always comes last. A space is sent as %20 and a literal + as
    // %2B, so the server cannot read the + as a space.
    const struct {
        QString search;
        QString status;
        std::string query;
    } cases[] = {
        {"  ", "", "status=all&order=newest"},
        {"", " \t", "status=all&order=newest"},
        {" nota fiscal ", " open ", "search=nota%20fiscal&status=open&order=newest"},
        {"a+b", "planned", "search=a%2Bb&status=planned&order=newest"},
    };
    for (const auto& c : cases) {
        const auto items = runTask(client.suggestions(c.search, c.status));
        // Streams the expected query on failure so the failing case is named.
        ASSERT_TRUE(items) << c.query;
        const RecordedRequest request = server.lastRequest();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, kSuggestions);
        EXPECT_EQ(request.query, c.query);
        EXPECT_EQ(request.header("Authorization"), "Bearer T0k3n");
        // The list fixture gives the same two items for any query, so only the recorded request
        // differs between cases.
        ASSERT_EQ(items->size(), 2);
        EXPECT_EQ(items->first().requester.value("company_name"), "Mercado Bom Preco Ltda");
    }
}

TEST_F(SuggestionEndpoints, DetailAsksByIdAndReadsEventsAndAttachments) {
    const auto detail = runTask(client.suggestionDetail(42));
    ASSERT_TRUE(detail);
    // The id travels as a query on /show: 42 gives the path /show and the query id=42.
    EXPECT_EQ(server.lastRequest().path, kSuggestions + "/show");
    EXPECT_EQ(server.lastRequest().query, "id=42");
    EXPECT_EQ(detail->suggestion.statusLabel, "Em analise");
    ASSERT_EQ(detail->events.size(), 3);
    EXPECT_EQ(detail->events[2].id, 303);
    EXPECT_TRUE(detail->events[2].canDelete);
    ASSERT_EQ(detail->attachments.size(), 2);
    EXPECT_EQ(detail->attachments[0].url, "/uploads/sugestoes/42/planilha-exemplo.png");
}

TEST_F(SuggestionEndpoints, CreateSendsACompanyOnlyWhenThereIsOne) {
    NewSuggestion draft;
    // Every text field is trimmed before it is sent: " Filtro por CEST " goes out as "Filtro por
    // CEST", and the description loses its trailing newline but keeps the inner one.
    draft.title = " Filtro por CEST ";
    draft.description = "Permitir filtrar pelo CEST.\n- na conferencia\n";
    draft.accountingDocument = " 11222333000181 ";
    draft.accountingName = "Contabilidade Boa Vista Ltda ";
    draft.contactEmail = " marina@boavistacontabil.com.br";
    draft.contactWhatsapp = "81991234567";
    // The attachment's raw bytes go out base64-encoded under the base64 key, beside file_name and
    // mime_type.
    draft.attachments = {{"tela.png", "image/png", QByteArray("\x89PNG\r\n", 6)}};

    // Everything after the optional company_id key is the same in every case, so each expected
    // body is bodyStart + rest.
    const char* rest =
        R"("title":"Filtro por CEST","description":"Permitir filtrar pelo CEST.\n- na conferencia",)"
        R"("accounting_document":"11222333000181","accounting_name":"Contabilidade Boa Vista Ltda",)"
        R"("contact_email":"marina@boavistacontabil.com.br","contact_whatsapp":"81991234567",)"
        R"("attachments":[{"file_name":"tela.png","mime_type":"image/png","base64":"iVBORw0K"}]})";
    // company_id is written first and only for an id above zero: no value, 0 and -1 all give a
    // body that starts straight with title.
    const struct {
        std::optional<qint64> companyId;
        std::string bodyStart;
    } cases[] = {
        {std::nullopt, "{"},
        {0, "{"},
        {-1, "{"},
        {7, R"({"company_id":7,)"},
    };
    for (const auto& c : cases) {
        draft.companyId = c.companyId;
        const auto created = runTask(client.createSuggestion(draft));
        ASSERT_TRUE(created);
        EXPECT_EQ(server.lastRequest().method, "POST");
        EXPECT_EQ(server.lastRequest().path, kSuggestions);
        // value_or(-99) only labels the failing case in the output; -99 is never sent.
        EXPECT_EQ(server.lastRequest().body, c.bodyStart + rest) << c.companyId.value_or(-99);
        ASSERT_TRUE(created->has_value());
        EXPECT_EQ((*created)->id, 43);
    }

    // Without attachments the key is still sent, as an empty list.
    NewSuggestion bare;
    // A default draft still sends every text key empty and attachments as [], and sends no
    // company_id because companyId holds no value.
    ASSERT_TRUE(runTask(client.createSuggestion(bare)));
    EXPECT_EQ(server.lastRequest().body,
              R"({"title":"","description":"","accounting_document":"","accounting_name":"",)"
              R"("contact_email":"","contact_whatsapp":"","attachments":[]})");
}

TEST_F(SuggestionEndpoints, CreateAndLikeGiveNoneWithoutASuggestionObject) {
    // A like posts only the suggestion_id and reads back the suggestion's new count and whether
    // this viewer now likes it.
    const auto liked = runTask(client.likeSuggestion(40));
    ASSERT_TRUE(liked);
    EXPECT_EQ(server.lastRequest().path, kSuggestions + "/like");
    EXPECT_EQ(server.lastRequest().body, R"({"suggestion_id":40})");
    ASSERT_TRUE(liked->has_value());
    EXPECT_EQ((*liked)->likeCount, 16);
    EXPECT_TRUE((*liked)->viewerLiked);

    // A suggestion given as a string rather than an object counts as no suggestion: the call still
    // succeeds, with an empty optional.
    server.reply("POST", kSuggestions, StandInReply::json(R"({"ok":true,"suggestion":"43"})"));
    server.reply("POST", kSuggestions + "/like", StandInReply::json(R"({"ok":true})"));
    const auto created = runTask(client.createSuggestion(NewSuggestion{}));
    ASSERT_TRUE(created);
    EXPECT_FALSE(created->has_value());
    const auto likedNone = runTask(client.likeSuggestion(40));
    ASSERT_TRUE(likedNone);
    EXPECT_FALSE(likedNone->has_value());
}

TEST_F(SuggestionEndpoints, CommentAndDeleteSendTheirBodies) {
    // The body is trimmed at both ends, and suggestion_id is written before body.
    ASSERT_TRUE(runTask(client.commentSuggestion("  Tambem precisamos disso. \n", 42)));
    EXPECT_EQ(server.lastRequest().path, kSuggestions + "/comment");
    EXPECT_EQ(server.lastRequest().body, R"({"suggestion_id":42,"body":"Tambem precisamos disso."})");

    ASSERT_TRUE(runTask(client.deleteSuggestionComment(303)));
    EXPECT_EQ(server.lastRequest().path, kSuggestions + "/delete-comment");
    EXPECT_EQ(server.lastRequest().body, R"({"event_id":303})");
}

// Operations without a result still need a JSON object back.
TEST_F(SuggestionEndpoints, CommentWithAnEmptyReplyFails) {
    // Both an empty 200 reply and a JSON array give the generic invalid-response text, not the
    // operation's own fallback.
    server.reply("POST", kSuggestions + "/comment", StandInReply::json("", 200));
    const auto result = runTask(client.commentSuggestion("ok", 42));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "A API retornou uma resposta invalida.");

    server.reply("POST", kSuggestions + "/delete-comment", StandInReply::json("[]", 200));
    const auto deleted = runTask(client.deleteSuggestionComment(1));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().message, "A API retornou uma resposta invalida.");
}

TEST_F(SuggestionEndpoints, FailuresUseEachOperationsFallback) {
    // Turns a success into "no error", so a call that wrongly succeeds shows up in the comparison
    // instead of reading error() from a value.
    auto errorOf = [](const auto& result) { return result ? QString("no error") : result.error().message; };
    // Each route fails a different way (HTTP 500, 404, 403, or ok:false under 200), yet each call
    // reports only its own fixed text.
    server.reply("GET", kSuggestions, StandInReply::json("{}", 500));
    server.reply("GET", kSuggestions + "/show", StandInReply::json("{}", 404));
    server.reply("POST", kSuggestions, StandInReply::json(R"({"ok":false})"));
    server.reply("POST", kSuggestions + "/like", StandInReply::json("{}", 403));
    // message:null counts as no message, so the fallback text is used.
    server.reply("POST", kSuggestions + "/comment", StandInReply::json(R"({"ok":false,"message":null})"));
    server.reply("POST", kSuggestions + "/delete-comment", StandInReply::json("{}", 403));

    EXPECT_EQ(errorOf(runTask(client.suggestions("", ""))), "Nao foi possivel listar sugestoes.");
    EXPECT_EQ(errorOf(runTask(client.suggestionDetail(1))), "Nao foi possivel abrir a sugestao.");
    EXPECT_EQ(errorOf(runTask(client.createSuggestion(NewSuggestion{}))),
              "Nao foi possivel publicar a sugestao.");
    EXPECT_EQ(errorOf(runTask(client.likeSuggestion(1))), "Nao foi possivel curtir a sugestao.");
    EXPECT_EQ(errorOf(runTask(client.commentSuggestion("x", 1))), "Nao foi possivel comentar a sugestao.");
    EXPECT_EQ(errorOf(runTask(client.deleteSuggestionComment(1))), "Nao foi possivel remover o comentario.");

    server.reply("POST", kSuggestions + "/comment",
                 StandInReply::json(
                     R"({"ok":false,"message":"Comentario vazio.","help":{"steps":[" Escreva algo "]}})"));
    // A message with help steps gives the message, a blank line, then each trimmed step as a "- "
    // item: "Comentario vazio.\n\n- Escreva algo".
    EXPECT_EQ(errorOf(runTask(client.commentSuggestion("", 1))), "Comentario vazio.\n\n- Escreva algo");
}

}  // namespace
