// The screen state's document actions: which rows an action covers, the received-documents
// refusal, failures shown only while the screen is open; and the grid's sort and selection
// changes. Against the stand-in server.

#include <QCoroTimer>

#include <functional>

#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "recording_notes_ui.h"
#include "run_task.h"
#include "screens/notes_screen/notes_screen_state.h"
#include "stand_in_server.h"

using namespace std::chrono_literals;

namespace {

// Both list endpoints answer with the same rows, so a screen made for issued or received documents
// loads a, b and c alike. Per-document replies, such as events and danfe, are registered by
// appending to kIssued.
const std::string kIssued = "/api/ovrin-pradelso/companies/7/nfe/documents";
const std::string kReceived = "/api/ovrin-pradelso/companies/7/dfe/documents";

// The rows in server order are a, b, c. By number (3, 1, 2), ascending gives b, c, a and
// descending gives a, c, b. The series "2", "10", "2" compare as text, so "10" comes first: b,
// then a and c in server order. Only a has a DANFE, and a and b are in error while c is
// authorized.
const char* kRows = R"({"ok":true,"items":[
 {"uid":"a","source_type":"sale_fiscal_document","number":3,"status_key":"error","series":"2","has_danfe":true},
 {"uid":"b","source_type":"sale_fiscal_document","number":1,"status_key":"error","series":"10"},
 {"uid":"c","source_type":"sale_fiscal_document","number":2,"status_key":"authorized","series":"2"}
],"total_available":3})";

// The saved filter goes nowhere: these tests are about the grid, not the settings database.
NotesScreenServices fixedDayServices() {
    // The writer reports success without storing anything. Today is pinned so anything the state
    // derives from the date is the same on every run.
    NotesScreenServices services;
    services.writeSetting = [](QString, QString) -> QCoro::Task<Result<void>> { co_return Result<void>{}; };
    services.today = [] { return QDate(2025, 2, 15); };
    return services;
}

// Only the id is set; 7 is the company the endpoint paths name.
PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    return c;
}

// What the operations ask or tell first, from whichever capability: "title: message", the
// batch reason's count or a dialog's name; every question is cancelled. Errors are the page's.
struct Asked {
    // Each prompt appends one entry, in the order the operations raise them, so asked[0] is what
    // an action asked or told first.
    QStringList asked;
    QStringList errors;
};

// Only showError is overridden; every other page call keeps RecordingNotesUi's behaviour.
class PageUi : public RecordingNotesUi {
public:
    explicit PageUi(Asked& log) : m_log(log) {}
    QCoro::Task<void> showError(AppError error) override {
        m_log.errors << error.message;
        co_return;
    }

private:
    Asked& m_log;
};

// Every prompt records itself and answers with no value, which cancels it, so an operation stops
// at its first question. That is why each run leaves exactly one entry.
class DocumentsUi : public RecordingDocumentUi {
public:
    explicit DocumentsUi(Asked& log) : m_log(log) {}
    QCoro::Task<void> showNotice(NotesNoticeKind, QString message, QString title) override {
        m_log.asked << title + QStringLiteral(": ") + message;
        co_return;
    }
    // The kind and the length limit are ignored; only "title: message" is kept, so tests can match
    // the start of the wording.
    QCoro::Task<std::optional<QString>> askReason(QString, QString message, int, QString title) override {
        m_log.asked << title + QStringLiteral(": ") + message;
        co_return std::nullopt;
    }
    // Dialogs without a title are logged by their name only.
    QCoro::Task<std::optional<QString>> askAccessKeyForRecovery(FiscalDocumentRow) override {
        m_log.asked << QStringLiteral("askAccessKeyForRecovery");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<DocumentOperationInputs::ExternalXmlRequest>> askExternalXml(
        FiscalDocumentRow) override {
        m_log.asked << QStringLiteral("askExternalXml");
        co_return std::nullopt;
    }

private:
    Asked& m_log;
};

class BatchUi : public RecordingBatchUi {
public:
    explicit BatchUi(Asked& log) : m_log(log) {}
    QCoro::Task<void> showNotice(NotesNoticeKind, QString message, QString title) override {
        m_log.asked << title + QStringLiteral(": ") + message;
        co_return;
    }
    QCoro::Task<std::optional<QString>> askReason(QString, QString message, int, QString title) override {
        m_log.asked << title + QStringLiteral(": ") + message;
        co_return std::nullopt;
    }
    // The count is the number of rows the batch covers, for example "batch reason: 2" with a and b
    // marked.
    QCoro::Task<std::optional<QString>> askBatchInvalidateReason(int count) override {
        m_log.asked << QStringLiteral("batch reason: %1").arg(count);
        co_return std::nullopt;
    }

private:
    Asked& m_log;
};

class DiagnosisUi : public RecordingDiagnosisUi {
public:
    explicit DiagnosisUi(Asked& log) : m_log(log) {}
    QCoro::Task<std::optional<ErrorDiagnostics::ErrorDialogAction>> showErrorDetails(
        ErrorDiagnostics::ErrorDetailsContent) override {
        m_log.asked << QStringLiteral("showErrorDetails");
        co_return std::nullopt;
    }

private:
    Asked& m_log;
};

class DocumentActionDispatchTest : public ::testing::Test {
protected:
    // The client is pointed at the test server, and "T" is sent as its token. Both list requests
    // are answered before any screen state exists, so make() can load straight away.
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        server.reply("GET", kIssued, StandInReply::json(kRows));
        server.reply("GET", kReceived, StandInReply::json(kRows));
    }
    // The other flow UIs come from fakes, while documents, batch and diagnosis are replaced so
    // their prompts land in ui. The documents are loaded before returning, so document() finds
    // rows at once. A second call replaces the previous state.
    NotesScreenState& make(bool received = false) {
        NotesFlowUis flows = fakes.flows();
        flows.documents = &documents;
        flows.batch = &batch;
        flows.diagnosis = &diagnosis;
        state =
            std::make_unique<NotesScreenState>(client, company(7), received, page, flows, fixedDayServices());
        runTask(state->loadDocuments());
        return *state;
    }
    // The search is in fields().documents(), which is server order and not the sorted view. An
    // unknown uid fails the test but returns an empty row so the test body can go on.
    FiscalDocumentRow document(const QString& uid) {
        for (const FiscalDocumentRow& row : state->fields().documents()) {
            if (row.uid == uid)
                return row;
        }
        ADD_FAILURE() << uid.toStdString();
        return {};
    }
    // The uids come back in the grid's displayed order, which is what sorting changes.
    QStringList visible() {
        QStringList out;
        for (const FiscalDocumentRow& row : state->visibleDocuments())
            out << row.uid;
        return out;
    }

    // Members are built in declaration order, so ui exists before the UIs that keep a reference to
    // it. state is declared last so it is destroyed first, while the client, page and flow UIs it
    // points at are still alive.
    StandInServer server;
    // The initial URL is replaced in SetUp by the server's own base URL.
    PradelsoApiClient client{"https://default.invalid"};
    Asked ui;
    NotesFakeUis fakes;
    PageUi page{ui};
    DocumentsUi documents{ui};
    BatchUi batch{ui};
    DiagnosisUi diagnosis{ui};
    std::unique_ptr<NotesScreenState> state;
};

// The batch form runs on the selection only from a marked row of a larger one; what each
// operation asks first tells which form ran.
TEST_F(DocumentActionDispatchTest, BatchFormsTakeTheSelectionOnlyFromAMarkedRow) {
    // Marking a and b makes a two-row selection. An action on a or b then uses the batch form,
    // while c, being unmarked, gets the single-row form.
    NotesScreenState& s = make();
    s.toggle(document("a"));
    s.toggle(document("b"));
    EXPECT_TRUE(s.usesSelectedBatch(document("a")));
    EXPECT_FALSE(s.usesSelectedBatch(document("c")));
    // Each case names the action, the row it is chosen on, and the prefix of the first prompt.
    // Batch and single-row prompts differ in wording, which tells which form ran.
    const struct {
        DocumentAction action;
        const char* uid;
        const char* asked;  // the start of what was asked or told
    } cases[] = {
        {DocumentAction::invalidate, "a", "batch reason: 2"},
        {DocumentAction::invalidate, "c", "Justificativa de inutilizacao: "},
        {DocumentAction::reprocess, "b", "Regerar XML: Selecione apenas NFC-e de venda com erro"},
        {DocumentAction::reprocess, "c", "Regerar XML: Nenhuma NFC-e selecionada permite"},
        {DocumentAction::requestPdvNumber, "b", "Novo numero pelo PDV: Selecione apenas NFC-e"},
        {DocumentAction::requestPdvNumber, "c", "Novo numero pelo PDV: Nenhuma NFC-e selecionada"},
        {DocumentAction::deleteAttempt, "a", "Excluir tentativas fiscais: 2 tentativa(s) selecionada(s)"},
        {DocumentAction::viewXml, "a", "XML indisponivel: "},
        {DocumentAction::confirmInvalidated, "a", "Confirmar inutilizacao: "},
    };
    for (const auto& c : cases) {
        // The log is cleared per case, so asked[0] belongs to this action alone.
        ui.asked.clear();
        runTask(s.handleDocumentAction(c.action, document(c.uid)));
        // Exactly one entry is expected because the first prompt is cancelled, so nothing else is
        // asked or told.
        ASSERT_EQ(ui.asked.size(), 1) << c.uid << " " << static_cast<int>(c.action);
        EXPECT_TRUE(ui.asked[0].startsWith(QString::fromUtf8(c.asked))) << ui.asked[0].toStdString();
    }
    // None of the cancelled operations may change the selection, so it is still a and b in marking
    // order.
    EXPECT_EQ(s.fields().selectedUids, (QStringList{"a", "b"})) << "the selection stays";
    EXPECT_TRUE(ui.errors.isEmpty());

    // Marking from the menu runs at once, without an operation.
    ui.asked.clear();
    // toggleSelection goes straight to the selection with no prompt, appends c, and moves the
    // focus to it.
    runTask(s.handleDocumentAction(DocumentAction::toggleSelection, document("c")));
    EXPECT_TRUE(ui.asked.isEmpty());
    EXPECT_EQ(s.fields().selectedUids, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(s.fields().focusedUid, "c");
    EXPECT_TRUE(s.actionAvailability()[NotesBarButton::Invalidate]) << "c is authorized without a protocol";
}

// Every action of the table reaches an operation: chosen on a row, something is asked, told,
// sent or marked (an action that ran nothing used to end as a success).
TEST_F(DocumentActionDispatchTest, EveryActionRunsAnOperation) {
    NotesScreenState& s = make();
    // The NCM check started by the load sends its own request. Waiting for it to finish keeps that
    // request from being counted as the action's.
    ASSERT_TRUE(waitUntil([&] { return !s.fields().loadingNcmAttention; }));
    for (const DocumentRules::DocumentActionRow& entry : DocumentRules::documentActions()) {
        SCOPED_TRACE(entry.menuText);
        // The selection is cleared per entry, so toggleSelection's marking of a shows as a change
        // and no batch form is used.
        s.clearSelection();
        ui.asked.clear();
        ui.errors.clear();
        // Requests are counted before the run, so only those the action sends are compared.
        const size_t requests = server.requests().size();
        runTask(s.handleDocumentAction(entry.action, document("a")));
        // Any one of four effects counts as the action having run: a prompt, an error, a request,
        // or a marked row.
        const bool didSomething = !ui.asked.isEmpty() || !ui.errors.isEmpty() ||
                                  server.requests().size() > requests || !s.fields().selectedUids.isEmpty();
        EXPECT_TRUE(didSomething);
    }
}

// A bar button runs what the row menu runs on a selected row: the action on the one selected
// row, or the batch form over a selection of two; a disabled one runs nothing.
TEST_F(DocumentActionDispatchTest, BarButtonsRunWhatTheMenuRuns) {
    NotesScreenState& s = make();
    // The NCM check the query started sends nothing more.
    ASSERT_TRUE(waitUntil([&] { return !s.fields().loadingNcmAttention; }));
    // What a run asked, told and sent; the task starts at once, so it is made here.
    const auto seen = [&](const std::function<QCoro::Task<void>()>& start) {
        ui.asked.clear();
        ui.errors.clear();
        const size_t before = server.requests().size();
        runTask(start());
        QStringList shown = ui.asked + ui.errors;
        for (size_t i = before; i < server.requests().size(); ++i)
            shown << QString::fromStdString(server.requests()[i].path);
        return shown;
    };
    for (const DocumentRules::DocumentActionRow& entry : DocumentRules::documentActions()) {
        if (!entry.bar)
            continue;
        SCOPED_TRACE(entry.menuText);
        s.clearSelection();
        s.toggle(document("a"));
        // Buttons that run on the selection get a second marked row, so the menu's batch form
        // runs. The others act on the single marked row a.
        if (entry.bar->runs == DocumentRules::DocumentBarPlacement::Runs::OnSelection)
            s.toggle(document("b"));
        // Availability is read before either run, from the selection just set.
        const bool enabled = s.actionAvailability()[entry.bar->button];
        const FiscalDocumentRow a = document("a");
        const QStringList fromMenu = seen([&] { return s.handleDocumentAction(entry.action, a); });
        const QStringList fromBar = seen([&] { return s.handleBarAction(entry.action); });
        ASSERT_FALSE(fromMenu.isEmpty());
        // An enabled button must produce exactly what the row menu produced. A disabled one must
        // produce an empty list: nothing asked, shown or sent.
        EXPECT_EQ(fromBar, enabled ? fromMenu : QStringList{});
    }
}

TEST_F(DocumentActionDispatchTest, SelectionGettersAnswerForTheSelection) {
    // With nothing marked, Invalidate is off. Marking a turns it on, but a lone marked row is no
    // batch and a context action covers just that row.
    NotesScreenState& s = make();
    EXPECT_FALSE(s.actionAvailability()[NotesBarButton::Invalidate]);
    s.toggle(document("a"));
    EXPECT_TRUE(s.actionAvailability()[NotesBarButton::Invalidate]);
    EXPECT_FALSE(s.usesSelectedBatch(document("a"))) << "one selected row is no batch";
    EXPECT_EQ(s.documentsForContextAction(document("a")).size(), 1);
    EXPECT_FALSE(s.actionAvailability()[NotesBarButton::RequestPdvNumber]);
}

TEST_F(DocumentActionDispatchTest, ReceivedDocumentsRefuseIssuedOnlyActions) {
    // make(true) builds the received-documents screen over the same rows.
    NotesScreenState& s = make(true);
    // The row on its own qualifies for invalidation, so the refusals below come from the screen
    // being the received one, not from the row.
    EXPECT_TRUE(DocumentRules::canInvalidateNumberRow(document("a")));
    const size_t requests = server.requests().size();
    // Each issued-only action must both report unavailable and, when run anyway, ask nothing and
    // send nothing. The two checks after the loop cover all seven actions.
    for (DocumentAction action :
         {DocumentAction::reprocess, DocumentAction::requestPdvNumber, DocumentAction::invalidate,
          DocumentAction::confirmInvalidated, DocumentAction::recoverXml, DocumentAction::importExternalXml,
          DocumentAction::deleteAttempt}) {
        EXPECT_FALSE(s.isDocumentActionAvailable(action)) << static_cast<int>(action);
        runTask(s.handleDocumentAction(action, document("a")));
    }
    EXPECT_TRUE(ui.asked.isEmpty()) << "nothing is asked";
    EXPECT_EQ(server.requests().size(), requests) << "nothing is sent";
    EXPECT_TRUE(s.isDocumentActionAvailable(DocumentAction::events));
    EXPECT_TRUE(s.isDocumentActionAvailable(DocumentAction::viewDanfe));
    EXPECT_TRUE(s.isDocumentActionAvailable(DocumentAction::toggleSelection));
    // The events reply is registered under the issued path with an empty list, so the action ends
    // in the "no events" notice instead of an error.
    server.reply("GET", kIssued + "/a/events", StandInReply::json(R"({"ok":true,"events":[]})"));
    runTask(s.handleDocumentAction(DocumentAction::events, document("a")));
    EXPECT_EQ(ui.asked, QStringList{"Eventos fiscais: Nenhum evento fiscal encontrado para esta nota."});
    EXPECT_TRUE(ui.errors.isEmpty());
}

TEST_F(DocumentActionDispatchTest, FailureShownOnlyWhileTheScreenIsOpen) {
    NotesScreenState& s = make();
    // The 409 reply carries the server's message, which is what showError receives.
    StandInReply refused = StandInReply::json(R"({"ok":false,"message":"Nota ja inutilizada."})", 409);
    server.reply("GET", kIssued + "/a/danfe", refused);
    runTask(s.handleDocumentAction(DocumentAction::viewDanfe, document("a")));
    EXPECT_EQ(ui.errors, QStringList{"Nota ja inutilizada."});

    ui.errors.clear();
    // The delay keeps the request unanswered long enough for close() to run first.
    refused.delay = 50ms;
    server.reply("GET", kIssued + "/a/danfe", refused);
    // The action starts at once, so its request is already out when the screen closes. Its failure
    // arrives after close and must not reach the page.
    QCoro::Task<void> running = s.handleDocumentAction(DocumentAction::viewDanfe, document("a"));
    s.close();
    runTask(std::move(running));
    EXPECT_TRUE(ui.errors.isEmpty());
}

TEST_F(DocumentActionDispatchTest, SortCyclesAndStaysAcrossQueries) {
    NotesScreenState& s = make();
    EXPECT_EQ(visible(), (QStringList{"a", "b", "c"}));
    // First click: ascending by number. Second: descending. Third: no sort, back to server order.
    s.cycleSort(DocumentColumn::Number);
    EXPECT_EQ(visible(), (QStringList{"b", "c", "a"}));
    s.cycleSort(DocumentColumn::Number);
    EXPECT_EQ(visible(), (QStringList{"a", "c", "b"}));
    s.cycleSort(DocumentColumn::Number);
    EXPECT_EQ(s.fields().sortColumn, std::nullopt);
    EXPECT_EQ(s.fields().sortDirection, 0);
    EXPECT_EQ(visible(), (QStringList{"a", "b", "c"}));
    // "10" sorts before "2" as text, so b leads, and a and c keep server order.
    s.cycleSort(DocumentColumn::Series);
    EXPECT_EQ(visible(), (QStringList{"b", "a", "c"}));
    // Reloading must keep the chosen column, not reset the sort.
    runTask(s.loadDocuments());
    EXPECT_EQ(s.fields().sortColumn, DocumentColumn::Series) << "the sort survives a query";

    // Positioning only moves the focus; it never marks the row.
    s.positionDocument(document("c"));
    EXPECT_EQ(s.fields().focusedUid, "c");
    EXPECT_TRUE(s.fields().selectedUids.isEmpty());
    // Toggling the same row twice leaves the selection empty again.
    s.toggle(document("c"));
    s.toggle(document("c"));
    EXPECT_TRUE(s.fields().selectedUids.isEmpty());
}

}  // namespace
