// The board and the editor as the user meets them, offscreen, against the stand-in server.
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

#include "fake_plugins.h"
#include "platform/plugins/plugin_registry.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/suggestions_screen/suggestion_board_widgets.h"
#include "screens/suggestions_screen/suggestion_detail_panel.h"
#include "screens/suggestions_screen/suggestion_editor_dialog.h"
#include "screens/suggestions_screen/suggestion_image_loader.h"
#include "screens/suggestions_screen/suggestion_list_view.h"
#include "screens/suggestions_screen/suggestions_board_dialog.h"
#include "stand_in_server.h"
#include "widgets/app_message_dialog/app_message_dialog.h"

namespace {

// Path of the suggestion list. GET on it lists suggestions and POST on it publishes one, so the
// tests below count both methods on this one path.
const std::string kList = "/api/ovrin-pradelso/suggestions";
const std::string kShow = "/api/ovrin-pradelso/suggestions/show";

// Encodes a real 30x20 blue PNG in memory, so image replies decode as images. The same bytes are
// served from both the API host and otherHost.
std::string png() {
    QImage image(QSize(30, 20), QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Returns the active modal widget only when it is an AppMessageDialog, and null otherwise. Tests
// poll it through waitUntil because confirmations and success notices open asynchronously.
AppMessageDialog* messageDialog() {
    return qobject_cast<AppMessageDialog*>(QApplication::activeModalWidget());
}

// Clicks the first button whose text matches the label exactly. When none matches, it records a
// non-fatal failure and returns without clicking, so the test goes on and a later wait may time
// out.
void press(AppMessageDialog* dialog, const QString& label) {
    for (QPushButton* button : dialog->buttons()) {
        if (button->text() == label)
            return button->click();
    }
    ADD_FAILURE() << "no button " << label.toStdString();
}

// Keeps the order findChildren returns, so comparing the result with a QStringList also checks the
// order.
QStringList texts(const QList<QLabel*>& labels) {
    QStringList out;
    for (const QLabel* label : labels)
        out << label->text();
    return out;
}

// Each test gets a fresh pair of servers, a client and a parent window. The board is never held
// directly; it is looked up as a child of window.
class SuggestionsBoardDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the client at the local server before any request, so the default base URL given
        // at construction is never contacted.
        client.setBaseUrl(api.baseUrl());
        client.setToken("T0k3n");
        // Routes image picking to the fake dialogs, which answer from filesAnswers in order.
        // TearDown resets the plugins so later tests are not affected.
        PlatformPlugins::setFileDialogs(files);
        StandInReply image;
        image.body = png();
        image.contentType = "image/png";
        // The same image is served from the API host and from otherHost, so a test can compare
        // which of the two requests carried the Authorization header.
        api.reply("GET", "/uploads/a.png", image);
        otherHost.reply("GET", "/b.png", image);
        // The first item has markup in its description. The second has only id and title, so the
        // list must cope with missing fields.
        api.reply("GET", kList, StandInReply::json(R"({"ok":true,"items":[
            {"id":1,"title":"Planilha","description":"**cru** na lista","status_label":"Em analise"},
            {"id":2,"title":"Outra"}]})"));
        // The title mixes in HTML, and the description uses headings, bullets, bold, italics, raw
        // HTML and an image line. Events include a LIKE and a comment-typed event labelled as a
        // like. The second attachment URL is built at runtime because otherHost's address is only
        // known once it is running.
        const std::string detail = R"({"ok":true,
            "suggestion":{"id":1,"title":"Planilha <b>x</b>","status_label":"Em analise",
              "description":"## Objetivo\n- incluir **IBS**\ntexto _italico_ <i>cru</i>\n[imagem: a.png]",
              "created_at":"2025-05-09 14:22:10","like_count":7,"comment_count":2,"viewer_liked":true,
              "requester_visible":true,"requester":{"user_name":"Marina","company_name":" "}},
            "events":[
              {"id":301,"type":"comment","type_label":"Comentario","body":"Primeiro","user_label":"Joao","can_delete":false},
              {"id":302,"type":"LIKE","type_label":"Curtiu"},
              {"id":303,"type":"comment","type_label":"Curtida"},
              {"id":304,"type":"comment","type_label":"Comentario","body":"Meu","user_label":"Eu","can_delete":true}],
            "attachments":[{"file_name":"a.png","url":"/uploads/a.png"},
                           {"file_name":"b.png","url":")" +
                                   otherHost.baseUrl().toStdString() + R"(/b.png"}]})";
        api.reply("GET", kShow, StandInReply::json(detail));
        // The first test expects the side-by-side layout at this window size.
        window.resize(1300, 900);
        window.show();
    }
    // Rejects a board that is still open, then runs the pending opening coroutine to its end. This
    // way no task outlives the fixture's client and window.
    void TearDown() override {
        if (board())
            board()->reject();
        if (opening)
            runTask(std::move(*opening));
        PlatformPlugins::reset();
    }

    // Looks the board up on every call, so it returns null before the dialog exists and after it
    // is gone.
    SuggestionsBoardDialog* board() const { return window.findChild<SuggestionsBoardDialog*>(); }

    // Opens the board and waits for its first list and detail.
    SuggestionsBoardDialog* open() {
        // The task is kept in opening so TearDown or the test can finish it. No company and no
        // accounting identity are passed.
        opening.emplace(
            showPradelsoSuggestionsDialog(&window, client, PradelsoUser{}, std::nullopt, std::nullopt));
        // Ready means the list is loaded and a detail is present. EXPECT is used because the
        // method returns a value; callers then ASSERT that the pointer is non-null.
        EXPECT_TRUE(
            waitUntil([&] { return board() && !board()->state().loading() && board()->state().detail(); }));
        return board();
    }

    StandInServer api;
    StandInServer otherHost;
    PradelsoApiClient client{"https://default.invalid"};
    std::shared_ptr<FakeFileDialogs> files = std::make_shared<FakeFileDialogs>();
    QWidget window;
    // Empty until a test opens the board. It holds the coroutine that ends when the board closes.
    std::optional<QCoro::Task<void>> opening;
};

TEST_F(SuggestionsBoardDialogTest, OpensWithTheNewestOfAllAndTheFirstSelected) {
    SuggestionsBoardDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    // The first list request uses the default filters, and the detail request follows for the
    // first row's id.
    EXPECT_EQ(api.requestsTo("GET", kList).at(0).query, "status=all&order=newest");
    EXPECT_EQ(api.requestsTo("GET", kShow).at(0).query, "id=1");
    EXPECT_EQ(dialog->listView()->suggestionModel()->rowCount(), 2);
    EXPECT_TRUE(dialog->listView()->suggestionModel()->isSelectedRow(0));
    EXPECT_EQ(dialog->footerLabel()->text(), "2 sugestao(oes) na fila");
    EXPECT_TRUE(dialog->refreshButton()->isEnabled());
    EXPECT_TRUE(dialog->sideBySide());

    // The drop-down has its visible name.
    bool statusNamed = false;
    // The last label whose buddy is the status box decides the result.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->buddy() == dialog->statusBox())
            statusNamed = label->text() == "Status";
    }
    EXPECT_TRUE(statusNamed);

    // Activating an entry only changes the filter: the count stays at one request until the search
    // button is clicked. Index 3 yields status=planned in the query.
    dialog->statusBox()->activated(3);  // "Com previsao"
    EXPECT_EQ(api.requestsTo("GET", kList).size(), 1u);
    dialog->searchButton()->click();
    ASSERT_TRUE(waitUntil([&] { return api.requestsTo("GET", kList).size() == 2; }));
    EXPECT_EQ(api.requestsTo("GET", kList).at(1).query, "status=planned&order=newest");

    // Closing completes the opening coroutine, so isReady turns true and TearDown finds no board
    // left to reject.
    dialog->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return opening->isReady(); }));
}

TEST_F(SuggestionsBoardDialogTest, PanelRendersMarkupCountsHistoryAndImages) {
    SuggestionsBoardDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    SuggestionDetailPanel* panel = dialog->detailPanel();
    // The tags come back unchanged and the format is plain text, so HTML in a title is shown
    // literally, not rendered.
    EXPECT_EQ(panel->titleLabel()->text(), "Planilha <b>x</b>");
    EXPECT_EQ(panel->titleLabel()->textFormat(), Qt::PlainText);
    // Because viewer_liked is true, the button offers to undo the like.
    EXPECT_EQ(panel->likeButton()->text(), "Descurtir");

    QStringList infos;
    for (const SuggestionSmallInfo* info : panel->findChildren<SuggestionSmallInfo*>())
        infos << info->text();
    // The counts come from like_count and comment_count. created_at "2025-05-09 14:22:10" is shown
    // as day/month/year and hours:minutes, with the seconds dropped.
    EXPECT_TRUE(infos.contains("7 curtida(s)")) << infos.join('|').toStdString();
    EXPECT_TRUE(infos.contains("2 comentario(s)"));
    EXPECT_TRUE(infos.contains("09/05/2025 14:22"));

    QWidget* content = panel->content();
    // Markup blocks are found by object name. "## Objetivo" becomes a bold heading without the
    // hashes, and "- " lines become bullet rows whose inner label holds the rendered line.
    const auto* heading = content->findChild<QLabel*>("markupHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), "Objetivo");
    EXPECT_TRUE(heading->font().bold());
    const auto* bullet = content->findChild<QWidget*>("markupBullet");
    ASSERT_NE(bullet, nullptr);
    EXPECT_TRUE(bullet->findChild<QLabel*>()->text().contains("incluir <b>IBS</b>"));
    const auto* paragraph = content->findChild<QLabel*>("markupParagraph");
    ASSERT_NE(paragraph, nullptr);
    // Underscores become italics, while HTML typed in the description is escaped and shown as
    // text.
    EXPECT_TRUE(paragraph->text().contains("<i>italico</i>"));
    EXPECT_TRUE(paragraph->text().contains("&lt;i&gt;cru&lt;/i&gt;")) << paragraph->text().toStdString();
    // The "[imagem: a.png]" line becomes an image block captioned with the file name.
    EXPECT_EQ(content->findChild<QLabel*>("markupImageName")->text(), "a.png");

    // Likes stay out of the history; only the removable comment has the icon.
    EXPECT_EQ(texts(content->findChildren<QLabel*>("eventType")), QStringList({"Comentario", "Comentario"}));
    const auto removers = content->findChildren<QToolButton*>("eventRemove");
    // Only event 304 has can_delete true, so exactly one remove button appears, and it carries the
    // tooltip.
    ASSERT_EQ(removers.size(), 1);
    EXPECT_EQ(removers[0]->toolTip(), "Excluir comentario");
    // The company name is a single blank, so the requester block shows only the user line.
    EXPECT_EQ(content->findChild<QLabel*>("requesterLines")->text(), "Usuario: Marina");

    // Images load asynchronously, so both are polled until Ready. The relative attachment keeps
    // its path as the key, and the other-host image uses its absolute URL.
    ASSERT_TRUE(waitUntil([&] {
        return dialog->images().state("/uploads/a.png") == SuggestionImageLoader::State::Ready &&
               dialog->images().state(otherHost.baseUrl() + "/b.png") == SuggestionImageLoader::State::Ready;
    }));
    // The bearer token goes only to the API host; the request to the other origin carries no
    // Authorization header at all.
    EXPECT_EQ(api.requestsTo("GET", "/uploads/a.png").at(0).header("Authorization"), "Bearer T0k3n");
    EXPECT_FALSE(otherHost.requestsTo("GET", "/b.png").at(0).hasHeader("Authorization"));
}

TEST_F(SuggestionsBoardDialogTest, LikeCommentAndRemoveFromThePanel) {
    api.reply("POST", "/api/ovrin-pradelso/suggestions/like", StandInReply::json(R"({"ok":true})"));
    api.reply("POST", "/api/ovrin-pradelso/suggestions/comment", StandInReply::json(R"({"ok":true})"));
    api.reply("POST", "/api/ovrin-pradelso/suggestions/delete-comment", StandInReply::json(R"({"ok":true})"));
    SuggestionsBoardDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    SuggestionDetailPanel* panel = dialog->detailPanel();
    // Idle means no write (busy) and no reload (loading) is in flight. Each action below waits for
    // it before counting requests.
    const auto idle = [&] { return !dialog->state().busy() && !dialog->state().loading(); };

    panel->likeButton()->click();
    // The button is disabled synchronously inside the click, before the request even leaves.
    EXPECT_FALSE(panel->likeButton()->isEnabled());  // busy at once
    ASSERT_TRUE(waitUntil(idle));
    EXPECT_EQ(api.requestsTo("POST", "/api/ovrin-pradelso/suggestions/like").size(), 1u);

    // A comment made only of spaces is never sent. spinFor gives a request time to arrive, so the
    // empty check below is meaningful.
    panel->commentField()->setPlainText("   ");
    panel->sendButton()->click();
    spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(api.requestsTo("POST", "/api/ovrin-pradelso/suggestions/comment").empty());

    // The trailing newline is trimmed from the body that is sent, and after success the field is
    // cleared.
    panel->commentField()->setPlainText("Concordo\n");
    panel->sendButton()->click();
    ASSERT_TRUE(waitUntil(idle));
    ASSERT_EQ(api.requestsTo("POST", "/api/ovrin-pradelso/suggestions/comment").size(), 1u);
    EXPECT_EQ(api.requestsTo("POST", "/api/ovrin-pradelso/suggestions/comment")[0].body,
              R"({"suggestion_id":1,"body":"Concordo"})");
    EXPECT_EQ(panel->commentField()->toPlainText(), "");

    // The only remove button belongs to event 304. Removal first asks in a modal message dialog,
    // and nothing is posted until "Remover" is pressed.
    panel->content()->findChild<QToolButton*>("eventRemove")->click();
    ASSERT_TRUE(waitUntil([] { return messageDialog() != nullptr; }));
    EXPECT_EQ(messageDialog()->titleLabel()->text(), "Remover comentario");
    press(messageDialog(), "Remover");
    ASSERT_TRUE(waitUntil([&] {
        return !api.requestsTo("POST", "/api/ovrin-pradelso/suggestions/delete-comment").empty() && idle();
    }));
    EXPECT_EQ(api.requestsTo("POST", "/api/ovrin-pradelso/suggestions/delete-comment")[0].body,
              R"({"event_id":304})");
}

TEST_F(SuggestionsBoardDialogTest, PublishFromTheEditorWithTwoImages) {
    QTemporaryDir dir;
    // Writes size bytes of 'i' and returns the path. The content is not a real image: the MIME
    // type follows the extension, as b.JPG becomes image/jpeg below.
    const auto write = [&](const QString& name, qint64 size) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'i'));
        return file.fileName();
    };
    // Each entry answers one file-dialog call in order. The first pick gets two tiny files; the
    // second gets 1,000,000 bytes and 6 MiB (6,291,456 bytes).
    files->filesAnswers.push_back({write("a.png", 4), write("b.JPG", 3)});
    files->filesAnswers.push_back({write("c.png", 1'000'000), write("d.png", 6 * 1024 * 1024)});
    // The publish reply returns id 9, which the board then opens.
    api.reply("POST", kList, StandInReply::json(R"({"ok":true,"suggestion":{"id":9,"title":"Nova"}})"));

    SuggestionsBoardDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    dialog->createButton()->click();
    SuggestionEditorDialog* editor = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (editor = dialog->findChild<SuggestionEditorDialog*>()) != nullptr; }));

    editor->titleField()->setText("Exportar planilha");
    editor->descriptionField()->setPlainText("Quero exportar");
    // The field was never focused, so the bold snippet is appended at the end rather than at a
    // caret.
    editor->toolbarButtons().at(0)->click();  // "Negrito", field never focused: at the end
    EXPECT_EQ(editor->descriptionField()->toPlainText(), "Quero exportar**texto em destaque**");

    // Attaching adds one "[imagem: name]" line per file on its own line after the text, and one
    // chip per file.
    editor->attachButton()->click();
    ASSERT_TRUE(waitUntil([&] { return editor->attachments().size() == 2; }));
    EXPECT_EQ(files->calls.at(0).filters.at(0).label, "Imagens");
    EXPECT_EQ(editor->descriptionField()->toPlainText(),
              "Quero exportar**texto em destaque**\n[imagem: a.png]\n[imagem: b.JPG]\n");
    EXPECT_EQ(editor->chipArea()->findChildren<QFrame*>("attachmentChip").size(), 2);

    // 6,291,456 bytes exceeds 5 MB, and the whole pick is refused, so the 1 MB file is not
    // attached either and the count stays at 2.
    editor->toolbarButtons().at(4)->click();  // "Imagem": 1 MB and 6 MB, neither is attached
    ASSERT_TRUE(waitUntil([&] { return !editor->error().isEmpty(); }));
    EXPECT_EQ(editor->errorLabel()->text(), "Cada imagem deve ter no maximo 5 MB.");
    EXPECT_EQ(editor->attachments().size(), 2);

    editor->publishButton()->click();
    AppMessageDialog* success = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        success = messageDialog();
        return success != nullptr;
    }));
    EXPECT_EQ(success->titleLabel()->text(), "Sugestao publicada");
    // There is exactly one publish POST. Attachments are listed in pick order with their picked
    // names, a MIME type chosen from the extension, and base64 content.
    const auto posts = api.requestsTo("POST", kList);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].body.find(
                  R"("attachments":[{"file_name":"a.png","mime_type":"image/png","base64":"aWlpaQ=="},)"
                  R"({"file_name":"b.JPG","mime_type":"image/jpeg","base64":"aWlp"}])"),
              std::string::npos)
        << posts[0].body;
    // Before the success notice is dismissed, the board has already reloaded the list (a second
    // GET) and requested the new id 9.
    EXPECT_EQ(api.requestsTo("GET", kList).size(), 2u);
    EXPECT_EQ(api.requestsTo("GET", kShow).back().query, "id=9");
    // Dismissing the notice lets the create flow finish and clear busy.
    press(success, "OK");
    ASSERT_TRUE(waitUntil([&] { return !dialog->state().busy(); }));
}

TEST_F(SuggestionsBoardDialogTest, EmptyServerShowsTheEmptyTexts) {
    api.reply("GET", kList, StandInReply::json(R"({"ok":true,"items":[]})"));
    // With an empty list the board never requests a detail. It shows both empty-state labels and a
    // zero count.
    opening.emplace(
        showPradelsoSuggestionsDialog(&window, client, PradelsoUser{}, std::nullopt, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return board() && !board()->state().loading(); }));
    EXPECT_TRUE(board()->emptyListLabel()->isVisible());
    EXPECT_EQ(board()->footerLabel()->text(), "0 sugestao(oes) na fila");
    EXPECT_TRUE(board()->detailPanel()->findChild<QLabel*>("detailEmpty")->isVisible());
    EXPECT_TRUE(api.requestsTo("GET", kShow).empty());
}

// Only the file dialogs are faked here. Editors are built directly, with no board and no server.
class SuggestionEditorTest : public ::testing::Test {
protected:
    void SetUp() override { PlatformPlugins::setFileDialogs(files); }
    void TearDown() override { PlatformPlugins::reset(); }
    std::shared_ptr<FakeFileDialogs> files = std::make_shared<FakeFileDialogs>();
};

TEST_F(SuggestionEditorTest, StartsWithTheUsersContactsAndTheCompany) {
    PradelsoUser user;
    user.email = "eu@escritorio.com";
    user.whatsapp = "(81) 99999-0000";
    PradelsoCompany company;
    company.name = "Mercado <b>Bom</b>";
    SuggestionEditorDialog editor(user, company, AccountingIdentity{"11222333000181", "Boa Vista"});
    EXPECT_EQ(editor.emailField()->text(), "eu@escritorio.com");
    EXPECT_EQ(editor.whatsappField()->text(), "(81) 99999-0000");
    // The company name gets a prefix and plain-text format, so its tags are shown, not rendered.
    EXPECT_EQ(editor.companyLabel()->text(), "Cliente atual: Mercado <b>Bom</b>");
    EXPECT_EQ(editor.companyLabel()->textFormat(), Qt::PlainText);

    // Every field has its name in sight, also when it is already filled.
    editor.show();
    // Pairs each input with the text expected on its buddy label. The loop checks that the label
    // exists, matches and is visible after show.
    const std::pair<QWidget*, const char*> named[] = {
        {editor.titleField(), "Titulo"},
        {editor.emailField(), "E-mail para contato se necessario"},
        {editor.whatsappField(), "WhatsApp para pradelso"},
        {editor.descriptionField(), "Sugestao"}};
    for (const auto& [field, name] : named) {
        const QLabel* shown = nullptr;
        for (const QLabel* label : editor.findChildren<QLabel*>()) {
            if (label->buddy() == field)
                shown = label;
        }
        ASSERT_NE(shown, nullptr) << name;
        EXPECT_EQ(shown->text(), name);
        EXPECT_TRUE(shown->isVisible()) << name;
    }

    // Typing into the field drops letters and keeps digits, parentheses and plus signs, appended
    // after the existing number.
    QTest::keyClicks(editor.whatsappField(), "a1(b)+");
    EXPECT_EQ(editor.whatsappField()->text(), "(81) 99999-00001()+");

    editor.titleField()->setText("Titulo bom");
    editor.descriptionField()->setPlainText("Descricao suficiente");
    // On submit the WhatsApp value is reduced to digits only, and accountingName comes from the
    // identity's second value.
    editor.whatsappField()->setText("(81) 99999-0000");
    editor.submit();
    ASSERT_TRUE(editor.request());
    EXPECT_EQ(editor.request()->contactWhatsapp, "81999990000");
    EXPECT_EQ(editor.request()->accountingName, "Boa Vista");
}

TEST_F(SuggestionEditorTest, ToolbarWritesAtTheCaret) {
    SuggestionEditorDialog editor(PradelsoUser{}, std::nullopt, std::nullopt);
    editor.show();
    QPlainTextEdit* field = editor.descriptionField();
    field->setPlainText("abcd");
    // Focus plus a caret at position 2 makes toolbar snippets go to the caret. The wait makes sure
    // the field really holds focus before clicking.
    field->setFocus();
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(2);
    field->setTextCursor(cursor);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // The heading goes on its own line, so "abcd" is split at the caret with a newline on each
    // side.
    editor.toolbarButtons().at(2)->click();  // "Titulo"
    EXPECT_EQ(field->toPlainText(), "ab\n## Titulo da parte\ncd");
    // The caret already sits at the start of a line, so the list item gets no extra leading
    // newline.
    editor.toolbarButtons().at(3)->click();  // "Lista", at the start of a fresh line
    EXPECT_EQ(field->toPlainText(), "ab\n## Titulo da parte\n- item da sugestao\ncd");
    cursor = field->textCursor();
    // Selects "ab" (positions 0 to 2). Italic wraps the selection in underscores and leaves the
    // caret at 4, after the closing one, with no selection.
    cursor.setPosition(0);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
    editor.toolbarButtons().at(1)->click();  // "Italico" around "ab"
    EXPECT_TRUE(field->toPlainText().startsWith("_ab_\n"));
    EXPECT_EQ(field->textCursor().position(), 4);
    EXPECT_FALSE(field->textCursor().hasSelection());
}

TEST_F(SuggestionEditorTest, FourImagesAtMostAndChipsLeaveTheirLines) {
    QTemporaryDir dir;
    QStringList paths;
    for (const char* name : {"1.png", "2.png", "3.png", "4.png", "5.png", "6.png"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        paths << file.fileName();
    }
    // Two picks of three files each: the first adds 1 to 3, the second adds only 4 before the
    // limit of four. Files 5 and 6 are dropped, and both attach controls turn disabled.
    files->filesAnswers.push_back(paths.mid(0, 3));
    files->filesAnswers.push_back(paths.mid(3, 3));
    SuggestionEditorDialog editor(PradelsoUser{}, std::nullopt, std::nullopt);
    runTask(editor.pickImages());
    runTask(editor.pickImages());
    ASSERT_EQ(editor.attachments().size(), 4);
    EXPECT_EQ(editor.attachments().last().fileName, "4.png");
    EXPECT_FALSE(editor.attachButton()->isEnabled());
    EXPECT_FALSE(editor.toolbarButtons().at(4)->isEnabled());

    // Removing chip 0 frees a slot and re-enables attaching, but the "[imagem: 1.png]" line stays
    // in the description.
    editor.removeAttachment(0);
    EXPECT_EQ(editor.attachments().size(), 3);
    EXPECT_TRUE(editor.attachButton()->isEnabled());
    EXPECT_TRUE(editor.descriptionField()->toPlainText().contains("[imagem: 1.png]"));

    editor.submit();  // empty title: the first check's message
    EXPECT_EQ(editor.errorLabel()->text(), "Informe um titulo claro para a sugestao.");
    EXPECT_FALSE(editor.request());
}

TEST_F(SuggestionEditorTest, ReopenedWithAFailedRequestKeepsEverything) {
    SuggestionCreateRequest previous;
    previous.title = "Titulo salvo";
    previous.description = "Texto longo salvo";
    previous.contactEmail = "a@b.co";
    previous.attachments = {{"a.png", "image/png", "x"}};
    // Given a previous request, the editor restores title, description, email and attachments,
    // chips included.
    SuggestionEditorDialog editor(PradelsoUser{}, std::nullopt, std::nullopt, previous);
    EXPECT_EQ(editor.titleField()->text(), "Titulo salvo");
    EXPECT_EQ(editor.descriptionField()->toPlainText(), "Texto longo salvo");
    EXPECT_EQ(editor.emailField()->text(), "a@b.co");
    EXPECT_EQ(editor.attachments().size(), 1);
    EXPECT_EQ(editor.chipArea()->findChildren<QFrame*>("attachmentChip").size(), 1);
}

}  // namespace
