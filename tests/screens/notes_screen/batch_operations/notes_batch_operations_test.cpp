// The batch fiscal operations and "Ver erro" of the fiscal documents screen against the
// stand-in server (company 7), with real NF-e files as document XMLs and the dialogs scripted.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <chrono>
#include <mutex>

#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "real_nfe_samples.h"
#include "recording_notes_ui.h"
#include "run_task.h"
#include "screens/notes_screen/notes_screen_state.h"
#include "stand_in_server.h"

namespace {

using ErrorDiagnostics::ErrorDetailsContent;
using ErrorDiagnostics::ErrorDialogAction;

// Path of the issued-documents list for company 7. docPath builds every per-document operation
// path under it, and listQueries counts GETs to exactly this path.
const std::string kList = "/api/ovrin-pradelso/companies/7/nfe/documents";
// Default error text of rows built by errorRowJson. The diagnosis tests expect its "[nItem:2]"
// tail to be read as item 2 of the document.
const QString kItemError = QStringLiteral("Rejeicao 778: Informado NCM inexistente [nItem:2]");

// Builds a per-document endpoint. For example, uid "d1" with tail "invalidate" gives kList +
// "/d1/invalidate", which is the exact path the server replies on and that posts() results are
// compared against.
std::string docPath(const QString& uid, const char* tail) {
    return kList + "/" + uid.toStdString() + "/" + tail;
}

// Builds the JSON body the XML endpoint returns: the sample file's bytes decoded as UTF-8 under
// "xml", plus its name under "filename", compacted into one string.
std::string testXmlJson(const char* file) {
    const QString xml = QString::fromUtf8(realSampleBytes(QString::fromLatin1(file)));
    QJsonObject body{{"xml", xml}, {"filename", QString::fromLatin1(file)}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
}

// Builds one list row in error status. Its series_number is "1/" plus the number, so number 122
// shows as "Nota 1/122" in the reason prompt. can_reprocess and has_xml start true, so each row
// passes the reprocess rules unless a test overrides a field.
QJsonObject errorRowJson(const QString& uid, int number, QString error = kItemError) {
    return QJsonObject{{"uid", uid},
                       {"series_number", QStringLiteral("1/%1").arg(number)},
                       {"number", number},
                       {"model", "NFC-e"},
                       {"document_model", "65"},
                       {"status", "Erro"},
                       {"status_key", "error"},
                       {"raw_status", "error"},
                       {"source_type", "sale_fiscal_document"},
                       {"error_message", error},
                       {"can_reprocess", true},
                       {"has_xml", true}};
}

// Scripted batch dialogs. Each prompt records what it was asked and answers with the preset field,
// and runBatchProgress snapshots each finished run instead of showing a dialog.
class ScriptedUi : public RecordingBatchUi {
public:
    // Records what a reason or question prompt was asked with. Entries from askQuestionCancelFirst
    // store minLength 0.
    struct Question {
        QString message, title, label;
        int minLength = 0;
    };
    // make() sets this after building the state. The changed handler reads the state's status
    // message through it, so no run may start before make().
    NotesScreenState* state = nullptr;
    // Holds the count passed to each batch invalidation prompt, one entry per prompt shown.
    QList<int> batchCounts;
    // Answer to the batch invalidation prompt. Resetting it to nullopt acts as the user
    // cancelling, after which nothing may be sent.
    std::optional<QString> batchReason = QStringLiteral("Numeracao nao usada");
    // Every single-reason prompt, in order. The delete-attempt tests read their title, message,
    // label and minimum length from here.
    QList<Question> reasons;
    // Answer to the single reason prompt. The delete test sets it to exactly ten characters to
    // meet the minimum the prompt asks for.
    std::optional<QString> reasonAnswer = QStringLiteral("Tentativa duplicada");
    QList<Question> questions;
    // Answer to the PDV question; false plays the user choosing cancel.
    bool questionAnswer = true;
    // Counts how often the new-key confirmation was asked; newKeyAnswer decides whether the
    // reprocess goes ahead.
    int newKeyQuestions = 0;
    bool newKeyAnswer = true;
    // A copy of what a run's dialog holds at the moment finishedRun fires, so assertions work on
    // plain values and not on the progress object.
    struct RunSnapshot {
        QStringList statuses;
        QStringList details;
        QString summary;
        QString title;
        QString runningTitle;
        int processed = 0;
        int failed = 0;
    };
    // One snapshot per finished run, in order. An empty list means no run reached its end dialog.
    QList<RunSnapshot> runs;
    // Presses "Cancelar apos atual" while the document with this index is sent.
    int cancelAt = -1;
    // Called on every change of a run (after the stop rule).
    std::function<void(BatchFiscalProgress&)> onRunChanged;
    // Each distinct non-empty status message seen on any run change, in first-seen order. A
    // message that is replaced before the run ends is therefore still observable.
    QStringList statusLinesSeen;

    // The hint parameter comes first but is stored as label, the third field of Question, which is
    // what the label assertions read.
    QCoro::Task<std::optional<QString>> askReason(QString hint, QString message, int minLength,
                                                  QString title) override {
        reasons.append({message, title, hint, minLength});
        co_return reasonAnswer;
    }
    // Records the selection size shown in the prompt, then answers with batchReason.
    QCoro::Task<std::optional<QString>> askBatchInvalidateReason(int count) override {
        batchCounts << count;
        co_return batchReason;
    }
    // Records that the new-key confirmation was asked, then answers with newKeyAnswer.
    QCoro::Task<bool> confirmReprocessWithNewKey() override {
        ++newKeyQuestions;
        co_return newKeyAnswer;
    }
    // Records the cancel-first question; its answer decides whether any PDV request is sent.
    QCoro::Task<bool> askQuestionCancelFirst(QString message, QString title, QString label) override {
        questions.append({message, title, label, 0});
        co_return questionAnswer;
    }
    // Hooks the progress signals, then runs the batch with no dialog. The connections use progress
    // as their context object, so they are dropped together with it.
    QCoro::Task<void> runBatchProgress(BatchFiscalProgress* progress, std::function<void()> start) override {
        QObject::connect(progress, &BatchFiscalProgress::changed, progress, [this, progress] {
            // Requests cancel once, when the run reaches document cancelAt. The cancelRequested
            // check prevents repeated requests on later changes of the same document. With
            // cancelAt 1, document 0 completes, and document 1 is still sent and finished before
            // the run stops.
            if (cancelAt >= 0 && progress->currentIndex() == cancelAt && !progress->cancelRequested())
                progress->requestCancel();
            // Runs after the stop rule, so a callback already sees any cancel just requested.
            if (onRunChanged)
                onRunChanged(*progress);
            // Reads the status message on each change so that short-lived messages, such as the
            // server's message for one document, are caught before the next one replaces them.
            if (!state->fields().statusMessage.isEmpty() &&
                !statusLinesSeen.contains(state->fields().statusMessage))
                statusLinesSeen << state->fields().statusMessage;
        });
        // What the dialog shows when "OK" appears.
        QObject::connect(progress, &BatchFiscalProgress::finishedRun, progress, [this, progress] {
            // The frame is read at finishedRun, so summary and title are the ones shown next to
            // "OK", not the running ones.
            const BatchProgressFrame frame = progress->frame();
            runs.append({progress->model().statuses(), progress->model().details(), frame.summary,
                         frame.title, progress->variant().runningTitle, progress->processed(),
                         progress->failed()});
        });
        // Delegates the actual run to runBatchProgressWithoutDialog; start is passed on so the
        // batch begins only after both connections exist.
        co_await runBatchProgressWithoutDialog(progress, std::move(start));
    }
};

// "Ver erro": the error dialog's answer and the busy dialog's openings.
class ScriptedDiagnosisUi : public RecordingDiagnosisUi {
public:
    // The content of every error dialog, in order. A repeated diagnosis appends a second entry.
    QList<ErrorDetailsContent> errorDialogs;
    // ok closes the dialog with no follow-up. Tests switch it to selectSimilar, reprocessSimilar
    // or reprocessNewKey to drive the next step.
    std::optional<ErrorDialogAction> errorAnswer = ErrorDialogAction::ok;
    // busyShown and busyHidden count openings and closings of the busy dialog. A diagnosis with
    // fetches is expected to produce one of each.
    int busyShown = 0;
    int busyHidden = 0;
    bool cancelBusyAtOnce = false;

    QCoro::Task<std::optional<ErrorDialogAction>> showErrorDetails(ErrorDetailsContent content) override {
        errorDialogs << content;
        co_return errorAnswer;
    }
    // With cancelBusyAtOnce set, cancel is called inside the show call, before any fetch returns.
    // The test then expects only the fetch already started to happen.
    void showDiagnosisBusy(std::function<void()> cancel) override {
        ++busyShown;
        if (cancelBusyAtOnce)
            cancel();
    }
    void hideDiagnosisBusy() override { ++busyHidden; }
};

// Shared fixture. One server, one client pointed at it, and the scripted UIs wired into a state
// for company 7.
class NotesBatchOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Replaces the client's initial base URL so every request goes to the local server.
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
    }
    // Builds a new state on each call. Settings writes succeed without effect, and today is fixed
    // so that any date used by the state is the same on every run.
    void make(bool received = false) {
        NotesScreenServices services;
        services.writeSetting = [](QString, QString) -> QCoro::Task<Result<void>> {
            co_return Result<void>{};
        };
        services.today = [] { return QDate(2025, 6, 10); };
        PradelsoCompany company;
        company.id = 7;
        company.name = QStringLiteral("Loja");
        NotesFlowUis flows = fakes.flows();
        // The batch and diagnosis flows are swapped for the scripted UIs; the remaining flows stay
        // as the shared fakes.
        flows.batch = &ui;
        flows.diagnosis = &diagnosis;
        // received selects received documents. Tests pass true to check that no fiscal operation
        // sends anything for them.
        state = std::make_unique<NotesScreenState>(client, company, received, fakes.page, flows,
                                                   std::move(services));
        // Points the batch UI at the new state; without this, the changed handler would
        // dereference a null state.
        ui.state = state.get();
    }
    // Lists the rows and loads them into a new state.
    void load(const QJsonArray& rows, bool received = false) {
        // total_available equals the row count, so the loaded page holds the whole list.
        const QJsonObject body{{"ok", true}, {"items", rows}, {"total_available", rows.size()}};
        const std::string text = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
        // Both the issued list and the received list reply with the same rows, so a load of either
        // kind sees the given rows.
        server.reply("GET", kList, StandInReply::json(text));
        server.reply("GET", "/api/ovrin-pradelso/companies/7/dfe/documents", StandInReply::json(text));
        make(received);
        runTask(state->loadDocuments());
        // Later helpers such as row(index) rely on every given row having been loaded, in order.
        ASSERT_EQ(state->fields().documents().size(), rows.size());
        // The NCM attention load that follows an issued list must not count as a document request.
        ASSERT_TRUE(waitUntil([this] { return !state->fields().loadingNcmAttention; }));
        // Clearing the log here means each later request belongs to the operation under test. For
        // example, a listQueries() of 1 means exactly one reload after the run.
        server.clearRequests();
    }
    // Selects every loaded row; a row action then applies to the whole selection.
    void selectAll() { state->selectAll(); }
    FiscalDocumentRow row(int index) const { return state->fields().documents().at(index); }
    // Counts only GETs of the company 7 issued list, the reload that follows a run.
    size_t listQueries() const { return server.requestsTo("GET", kList).size(); }
    // POSTs to any document path ending in `tail`, in arrival order: (uid path, body).
    std::vector<std::pair<std::string, std::string>> posts(const std::string& tail) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const RecordedRequest& request : server.requests()) {
            if (request.method == "POST" && request.path.size() > tail.size() &&
                request.path.compare(request.path.size() - tail.size(), tail.size(), tail) == 0)
                out.emplace_back(request.path, request.body);
        }
        return out;
    }
    // Builds rows d1 to d5, numbered 121 to 125, all sharing one rejection text that names no
    // item.
    QJsonArray fiveErrorRows() const {
        QJsonArray rows;
        for (int i = 1; i <= 5; ++i)
            rows.append(
                errorRowJson(QStringLiteral("d%1").arg(i), 120 + i, QStringLiteral("Rejeicao 999: Teste")));
        return rows;
    }

    // Declared first, so it is destroyed last, after the state and the client that send to it.
    StandInServer server;
    // The initial URL is replaced in SetUp before any request.
    PradelsoApiClient client{"https://default.invalid"};
    NotesFakeUis fakes;
    ScriptedUi ui;
    ScriptedDiagnosisUi diagnosis;
    // Held in a unique_ptr so that each load() can build a fresh state for its list.
    std::unique_ptr<NotesScreenState> state;
};

// Invalidating all five selected rows: one prompt with count 5, and five requests in list order,
// each starting only after the previous reply.
TEST_F(NotesBatchOperationsTest, InvalidatingFiveSendsOneRequestAfterTheOther) {
    load(fiveErrorRows());
    selectAll();
    // arrivals is written from the reply handler and read by the test, so the mutex guards it.
    std::mutex lock;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    for (int i = 1; i <= 5; ++i) {
        server.replyWith(
            "POST", docPath(QStringLiteral("d%1").arg(i), "invalidate"), [&](const RecordedRequest&) {
                std::lock_guard guard(lock);
                arrivals.push_back(std::chrono::steady_clock::now());
                StandInReply reply = StandInReply::json(R"({"message":"Numeracao inutilizada."})");
                // The 200 ms delay makes parallel sends visible. Sequential sending spaces
                // arrivals by at least the delay, while parallel sending would bunch them
                // together.
                reply.delay = std::chrono::milliseconds(200);
                return reply;
            });
    }
    // The action is invoked on row(0), but all five are selected, so it covers the whole
    // selection.
    runTask(state->handleDocumentAction(DocumentAction::invalidate, row(0)));

    EXPECT_EQ(ui.batchCounts, QList<int>({5}));
    const auto sent = posts("/invalidate");
    ASSERT_EQ(sent.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sent[i].first, docPath(QStringLiteral("d%1").arg(i + 1), "invalidate"));
        EXPECT_EQ(sent[i].second, R"({"reason":"Numeracao nao usada"})");
    }
    ASSERT_EQ(arrivals.size(), 5u);
    for (size_t i = 1; i < arrivals.size(); ++i)
        EXPECT_GE(arrivals[i] - arrivals[i - 1], std::chrono::milliseconds(190)) << "request " << i;
    ASSERT_EQ(ui.runs.size(), 1);
    EXPECT_EQ(ui.runs[0].statuses, QStringList(5, QStringLiteral("Inutilizada")));
    EXPECT_EQ(ui.runs[0].summary, "5 concluida(s), 0 falha(s).");
    EXPECT_TRUE(ui.statusLinesSeen.contains("Numeracao inutilizada."));
    // Exactly one list reload after the whole run, not one per document.
    EXPECT_EQ(listQueries(), 1u);
}

TEST_F(NotesBatchOperationsTest, StopDuringDocumentTwoStillReloads) {
    load(fiveErrorRows());
    selectAll();
    server.reply("POST", docPath("d1", "invalidate"),
                 StandInReply::json(R"({"message":"Numeracao inutilizada."})"));
    server.reply(
        "POST", docPath("d2", "invalidate"),
        StandInReply::json(R"({"message":"Rejeicao 241: Um numero da faixa ja foi utilizado"})", 422));
    // With cancelAt 1, d2 is still sent and fails with 422, d3 to d5 stay "Aguardando", processed
    // counts 2, and the list is still reloaded once.
    ui.cancelAt = 1;
    runTask(state->batchOperations().invalidateSelected());

    EXPECT_EQ(posts("/invalidate").size(), 2u);
    ASSERT_EQ(ui.runs.size(), 1);
    const ScriptedUi::RunSnapshot& run = ui.runs[0];
    EXPECT_EQ(run.summary, "1 concluida(s), 1 falha(s), cancelada pelo usuario.");
    EXPECT_EQ(run.statuses, QStringList({"Inutilizada", "Falhou", "Aguardando", "Aguardando", "Aguardando"}));
    EXPECT_EQ(run.details[1], "Rejeicao 241: Um numero da faixa ja foi utilizado");
    EXPECT_EQ(run.processed, 2);
    EXPECT_EQ(listQueries(), 1u);
}

// A 500 reply with an empty body makes each row's detail fall back to the generic invalidation
// message, and the list is still reloaded.
TEST_F(NotesBatchOperationsTest, EveryRequestFailingStillReloads) {
    load(fiveErrorRows());
    selectAll();
    for (int i = 1; i <= 5; ++i)
        server.reply("POST", docPath(QStringLiteral("d%1").arg(i), "invalidate"),
                     StandInReply::json("{}", 500));
    runTask(state->batchOperations().invalidateSelected());
    EXPECT_EQ(ui.runs[0].summary, "0 concluida(s), 5 falha(s).");
    EXPECT_EQ(ui.runs[0].details[0], "Nao foi possivel inutilizar a numeracao.");
    EXPECT_EQ(listQueries(), 1u);
}

// The fifth row is made authorized with a protocol. A single ineligible row refuses the whole
// selection with a warning, before any prompt or request.
TEST_F(NotesBatchOperationsTest, SelectionWithAnIneligibleRowIsRefusedBeforeAnything) {
    QJsonArray rows = fiveErrorRows();
    QJsonObject authorized = rows[4].toObject();
    authorized["status_key"] = "authorized";
    authorized["protocol"] = "135250000000001";
    rows[4] = authorized;
    load(rows);
    selectAll();
    runTask(state->handleDocumentAction(DocumentAction::invalidate, row(0)));

    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].kind, NotesNoticeKind::Warning);
    EXPECT_EQ(ui.notices[0].message,
              "Selecione apenas notas com erro, numeros abertos, reservas ou numeracao pendente.");
    EXPECT_EQ(ui.notices[0].title, "Inutilizacao");
    EXPECT_TRUE(ui.batchCounts.isEmpty());
    // Not even a list reload happens for the refused selection.
    EXPECT_TRUE(server.requests().empty());
}

// Cancelling the batch prompt and the reason prompt each stops its operation before any request
// and before any run dialog.
TEST_F(NotesBatchOperationsTest, CancelledQuestionsSendNothingAndDoNotReload) {
    load(fiveErrorRows());
    selectAll();
    ui.batchReason.reset();
    runTask(state->batchOperations().invalidateSelected());
    ui.reasonAnswer.reset();
    runTask(state->batchOperations().deleteErrorAttempts(state->documentsForContextAction(row(0))));
    EXPECT_EQ(ui.batchCounts.size(), 1);
    EXPECT_EQ(ui.reasons.size(), 1);
    EXPECT_TRUE(ui.runs.isEmpty());
    EXPECT_TRUE(server.requests().empty());
}

// A reply with a success status whose message reports duplicity still counts as a failed document.
// Its message becomes the row detail and also appears as a status line.
TEST_F(NotesBatchOperationsTest, ReprocessAnswerReportingDuplicityIsAFailure) {
    load(fiveErrorRows());
    server.reply("POST", docPath("d1", "reprocess"),
                 StandInReply::json(R"({"message":"Rejeição 539: Duplicidade de NFC-e"})"));
    runTask(state->handleDocumentAction(DocumentAction::reprocess, row(0)));

    const auto sent = posts("/reprocess");
    ASSERT_EQ(sent.size(), 1u);
    // A single-row reprocess from the row action sends mode same_key.
    EXPECT_EQ(sent[0].second, R"({"mode":"same_key"})");
    const ScriptedUi::RunSnapshot& run = ui.runs[0];
    EXPECT_EQ(run.title, "Reprocessamento concluido");
    EXPECT_EQ(run.statuses, QStringList({"Falhou"}));
    EXPECT_EQ(run.details[0], "Rejeição 539: Duplicidade de NFC-e");
    EXPECT_EQ(run.failed, 1);
    EXPECT_TRUE(ui.statusLinesSeen.contains("Rejeição 539: Duplicidade de NFC-e"));
    EXPECT_EQ(listQueries(), 1u);
}

// d2 has can_reprocess set to false. The selected batch is refused as a whole, a mixed explicit
// list sends only the eligible rows, and a list of only ineligible rows gets its own notice.
TEST_F(NotesBatchOperationsTest, ReprocessRules) {
    QJsonArray rows = fiveErrorRows();
    QJsonObject fixed = rows[1].toObject();
    fixed["can_reprocess"] = false;
    rows[1] = fixed;
    load(rows);
    selectAll();
    runTask(state->batchOperations().reprocessSelected());
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].message,
              "Selecione apenas NFC-e de venda com erro que permita regerar XML e reenfileirar.");
    EXPECT_EQ(ui.notices[0].title, "Regerar XML");
    EXPECT_TRUE(posts("/reprocess").empty());

    // Given a mixed list, only the documents that allow it are sent.
    server.reply("POST", docPath("d1", "reprocess"), StandInReply::json(R"({"message":"ok"})"));
    server.reply("POST", docPath("d3", "reprocess"), StandInReply::json(R"({"message":"ok"})"));
    runTask(state->batchOperations().reprocessDocuments({row(0), row(1), row(2)}, false));
    const auto sent = posts("/reprocess");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, docPath("d1", "reprocess"));
    EXPECT_EQ(sent[1].first, docPath("d3", "reprocess"));

    runTask(state->batchOperations().reprocessDocuments({row(1)}, false));
    EXPECT_EQ(ui.notices.last().message,
              "Nenhuma NFC-e selecionada permite regerar XML e reenfileirar neste momento.");
}

// Builds rows p1 to pN, numbered from 201, carrying a duplicity text and sefaz_rejection_code.
// These rows pass the PDV rules, while a plain errorRowJson row is refused.
QJsonArray duplicityRows(int count) {
    QJsonArray rows;
    for (int i = 1; i <= count; ++i) {
        QJsonObject row =
            errorRowJson(QStringLiteral("p%1").arg(i), 200 + i,
                         QStringLiteral("Rejeicao 539: Duplicidade de NFC-e com diferenca na chave"));
        row["sefaz_rejection_code"] = "539";
        rows.append(row);
    }
    return rows;
}

// The PDV question comes before any request. Declining sends nothing and opens no run, and the
// plural wording carries the count, here 2.
TEST_F(NotesBatchOperationsTest, PdvQuestionComesFirstAndItsCancelSendsNothing) {
    load(duplicityRows(2));
    selectAll();
    ui.questionAnswer = false;
    runTask(state->batchOperations().requestPdvNumberSelected());
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_EQ(ui.questions[0].title, "Solicitar novo numero ao PDV?");
    EXPECT_EQ(ui.questions[0].label, "Solicitar ao PDV");
    EXPECT_EQ(ui.questions[0].message,
              "O sistema vai registrar 2 NFC-e de duplicidade para o PDV responsavel gerar nova numeracao. A "
              "retaguarda "
              "nao escolhe numero novo; o PDV precisa estar ligado e sincronizando.");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(ui.runs.isEmpty());

    ui.questionAnswer = true;
    server.reply("POST", docPath("p1", "request-pdv-number"),
                 StandInReply::json(R"({"message":"Solicitacao enviada ao PDV."})"));
    server.reply("POST", docPath("p2", "request-pdv-number"),
                 StandInReply::json(R"({"message":"Solicitacao enviada ao PDV."})"));
    // After confirming, one request per selected row is sent with an empty JSON object as body,
    // and each row ends as "Aguardando PDV".
    runTask(state->handleDocumentAction(DocumentAction::requestPdvNumber, row(0)));
    const auto sent = posts("/request-pdv-number");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second, "{}");
    EXPECT_EQ(ui.runs[0].summary, "2 registrada(s), 0 falha(s).");
    EXPECT_EQ(ui.runs[0].statuses, QStringList({"Aguardando PDV", "Aguardando PDV"}));

    // One document: the singular text.
    runTask(state->batchOperations().requestPdvNumberDocuments({row(1)}));
    EXPECT_TRUE(ui.questions.last().message.startsWith("O sistema vai registrar esta NFC-e de duplicidade"));
}

// One PDV row plus one plain error row: the selection is refused before the question, and a list
// holding only the plain row gets the "Nenhuma" notice.
TEST_F(NotesBatchOperationsTest, PdvRulesRefuseOtherRows) {
    QJsonArray rows = duplicityRows(1);
    rows.append(errorRowJson("x", 300));
    load(rows);
    selectAll();
    runTask(state->batchOperations().requestPdvNumberSelected());
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].title, "Novo numero pelo PDV");
    EXPECT_TRUE(ui.questions.isEmpty());
    runTask(state->batchOperations().requestPdvNumberDocuments({row(1)}));
    EXPECT_EQ(ui.notices.last().message,
              "Nenhuma NFC-e selecionada pode pedir nova numeracao ao PDV neste momento.");
    EXPECT_TRUE(server.requests().empty());
}

// Deleting one attempt asks for a reason of at least 10 characters, with singular texts naming the
// note, here 1/122. With all five selected, the texts switch to the plural form.
TEST_F(NotesBatchOperationsTest, DeletingAttemptsAsksATenCharacterReason) {
    load(fiveErrorRows());
    server.reply("POST", docPath("d2", "delete-attempt"),
                 StandInReply::json(R"({"message":"Tentativa fiscal excluida."})"));
    ui.reasonAnswer = QStringLiteral("0123456789");
    runTask(state->handleDocumentAction(DocumentAction::deleteAttempt, row(1)));
    ASSERT_EQ(ui.reasons.size(), 1);
    EXPECT_EQ(ui.reasons[0].title, "Excluir tentativa fiscal");
    EXPECT_EQ(ui.reasons[0].message, "Nota 1/122. A justificativa sera registrada no numero para auditoria.");
    EXPECT_EQ(ui.reasons[0].label, "Explique por que esta tentativa pode ser excluida");
    EXPECT_EQ(ui.reasons[0].minLength, 10);
    const auto sent = posts("/delete-attempt");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, R"({"reason":"0123456789"})");
    EXPECT_EQ(ui.runs[0].statuses, QStringList({"Excluida"}));
    EXPECT_EQ(ui.runs[0].title, "Exclusao concluida");

    // A batch: the plural texts.
    selectAll();
    runTask(state->handleDocumentAction(DocumentAction::deleteAttempt, row(0)));
    EXPECT_EQ(ui.reasons.last().title, "Excluir tentativas fiscais");
    EXPECT_EQ(
        ui.reasons.last().message,
        "5 tentativa(s) selecionada(s). A justificativa sera registrada em cada numero para auditoria.");
}

// For received documents, every batch entry point and every row action sends nothing, opens no
// prompt and starts no run.
TEST_F(NotesBatchOperationsTest, ReceivedDocumentsSendNothing) {
    load(fiveErrorRows(), true);
    selectAll();
    runTask(state->batchOperations().invalidateSelected());
    runTask(state->batchOperations().reprocessSelected());
    runTask(state->batchOperations().reprocessDocuments({row(0)}, true));
    runTask(state->batchOperations().requestPdvNumberSelected());
    runTask(state->batchOperations().deleteErrorAttempts(state->documentsForContextAction(row(0))));
    for (DocumentAction action : {DocumentAction::invalidate, DocumentAction::reprocess,
                                  DocumentAction::requestPdvNumber, DocumentAction::deleteAttempt})
        runTask(state->handleDocumentAction(action, row(0)));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(ui.runs.isEmpty());
    EXPECT_TRUE(ui.batchCounts.isEmpty());
    EXPECT_TRUE(ui.reasons.isEmpty());
}

// The company is switched to 8 once, after the first document is processed. Each request still
// goes to company 7, and neither company's list is reloaded afterwards.
TEST_F(NotesBatchOperationsTest, RunKeepsItsCompanyWhenTheScreenMovesOn) {
    load(fiveErrorRows());
    selectAll();
    for (int i = 1; i <= 5; ++i)
        server.reply("POST", docPath(QStringLiteral("d%1").arg(i), "invalidate"),
                     StandInReply::json(R"({"message":"ok"})"));
    ui.onRunChanged = [this](BatchFiscalProgress& run) {
        // The id check makes the switch happen only once, since the callback fires on every change
        // of the run.
        if (run.processed() == 1 && state->company().id == 7) {
            PradelsoCompany other;
            other.id = 8;
            state->setCompany(other);
        }
    };
    runTask(state->batchOperations().invalidateSelected());
    EXPECT_EQ(posts("/invalidate").size(), 5u);
    for (const RecordedRequest& request : server.requests())
        EXPECT_EQ(request.path.rfind("/api/ovrin-pradelso/companies/7/", 0), 0u) << request.path;
    // The list is not queried again for a company the run did not change.
    EXPECT_EQ(listQueries(), 0u);
    EXPECT_TRUE(server.requestsTo("GET", "/api/ovrin-pradelso/companies/8/nfe/documents").empty());
}

// --- Ver erro ------------------------------------------------------------------------------------

class ErrorDiagnosisTest : public NotesBatchOperationsTest {
protected:
    // Replies to the document's XML GET with the given sample file.
    void serveXml(const QString& uid, const char* file) {
        server.reply("GET", docPath(uid, "xml"), StandInReply::json(testXmlJson(file)));
    }
    // Counts XML GETs for all uids, matched by the "/xml" suffix.
    size_t xmlRequests() const {
        size_t count = 0;
        for (const RecordedRequest& request : server.requests())
            count += request.method == "GET" && request.path.size() > 4 &&
                     request.path.compare(request.path.size() - 4, 4, "/xml") == 0;
        return count;
    }
    // e1 (1/123) and three more with the same rejection; e2 and e3 hold the same product,
    // e4 another product; o1 another rejection; n1 the same rejection without an item.
    void loadSimilarCase() {
        QJsonArray rows;
        QJsonObject first = errorRowJson("e1", 123);
        rows.append(first);
        rows.append(errorRowJson("o1", 124, QStringLiteral("Rejeicao 225: Falha no schema [nItem:2]")));
        // e2's text differs in case, spacing and a "[3]" prefix, yet it is expected to match e1's
        // rejection.
        rows.append(errorRowJson("e2", 125,
                                 QStringLiteral("[3] rejeicao  778: informado NCM inexistente [nItem:2]")));
        rows.append(errorRowJson("n1", 126, QStringLiteral("Rejeicao 778: Informado NCM inexistente")));
        rows.append(errorRowJson("e4", 127));
        rows.append(errorRowJson("e3", 128));
        load(rows);
        serveXml("e1", "bfr__nfe_mei.xml");
        serveXml("e2", "bfr__nfe_mei.xml");
        serveXml("e3", "bfr__nfe_mei.xml");
        serveXml("e4", "sped-da__NFCeProd1.xml");
        serveXml("o1", "bfr__nfe_mei.xml");
        serveXml("n1", "bfr__nfe_mei.xml");
    }
};

TEST_F(ErrorDiagnosisTest, ItemOfTheErrorAndTheSimilarRows) {
    loadSimilarCase();
    // o1 is selected beforehand. It is expected to stay selected after the similar rows are added.
    state->toggle(row(1));  // an unrelated row already selected stays selected
    diagnosis.errorAnswer = ErrorDialogAction::selectSimilar;
    runTask(state->handleDocumentAction(DocumentAction::viewError, row(0)));

    // Own XML, then e2, e4, e3; never o1 (other rejection) nor n1 (no item named).
    EXPECT_EQ(server.requestsTo("GET", docPath("e1", "xml")).size(), 1u);
    EXPECT_TRUE(server.requestsTo("GET", docPath("o1", "xml")).empty());
    EXPECT_TRUE(server.requestsTo("GET", docPath("n1", "xml")).empty());
    // Four fetches: e1, e2, e4 and e3. o1 and n1 are skipped before any fetch.
    EXPECT_EQ(xmlRequests(), 4u);
    ASSERT_EQ(diagnosis.errorDialogs.size(), 1);
    const ErrorDetailsContent& dialog = diagnosis.errorDialogs[0];
    EXPECT_EQ(dialog.title, "Erro da nota 1/123");
    EXPECT_EQ(dialog.message, kItemError + "\n\nStatus tecnico: error");
    EXPECT_EQ(dialog.itemContext.itemNumbers, QStringList({"2"}));
    ASSERT_EQ(dialog.itemContext.items.size(), 1u);
    EXPECT_EQ(dialog.itemContext.items[0].number, "2");
    EXPECT_EQ(dialog.itemContext.items[0].code, "61");
    EXPECT_EQ(dialog.itemContext.message, "");
    QStringList similar;
    for (const FiscalDocumentRow& r : dialog.similarDocuments)
        similar << r.uid;
    EXPECT_EQ(similar, QStringList({"e1", "e2", "e3"}));
    QStringList buttons;
    for (const auto& button : dialog.buttons)
        buttons << button.text;
    EXPECT_TRUE(buttons.contains("Selecionar 3 com mesmo produto"));
    EXPECT_TRUE(buttons.contains("Regerar 3 iguais"));
    EXPECT_EQ(diagnosis.busyShown, 1);
    EXPECT_EQ(diagnosis.busyHidden, 1);

    QStringList selected = state->fields().selectedUids;
    selected.sort();
    // Selecting similar rows adds e1, e2 and e3 to the earlier o1, and focus moves to the row the
    // dialog was opened from.
    EXPECT_EQ(selected, QStringList({"e1", "e2", "e3", "o1"}));
    EXPECT_EQ(state->fields().focusedUid, "e1");

    // A second diagnosis in the same list load is answered from the cache.
    server.clearRequests();
    runTask(state->handleDocumentAction(DocumentAction::viewError, row(0)));
    EXPECT_EQ(xmlRequests(), 0u);
    EXPECT_EQ(diagnosis.errorDialogs.size(), 2);
}

// Choosing reprocessSimilar sends the three rows with the same product in list order, so e3 comes
// last, all inside a single run.
TEST_F(ErrorDiagnosisTest, RegeneratingTheSimilarRowsSendsTheRegenerableOnes) {
    loadSimilarCase();
    for (const char* uid : {"e1", "e2", "e3"})
        server.reply("POST", docPath(uid, "reprocess"),
                     StandInReply::json(R"({"message":"NFC-e regerada."})"));
    diagnosis.errorAnswer = ErrorDialogAction::reprocessSimilar;
    runTask(state->handleDocumentAction(DocumentAction::viewError, row(0)));
    const auto sent = posts("/reprocess");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].first, docPath("e3", "reprocess"));
    EXPECT_EQ(ui.runs[0].summary, "3 concluida(s), 0 falha(s).");
}

// Choosing reprocessNewKey asks for confirmation first. Declining sends nothing; accepting sends
// mode new_key and shows the new-key running title.
TEST_F(ErrorDiagnosisTest, NewKeyAsksFirst) {
    load(QJsonArray{errorRowJson("e1", 123, QStringLiteral("Rejeicao 999: sem item"))});
    server.reply("POST", docPath("e1", "reprocess"), StandInReply::json(R"({"message":"NFC-e regerada."})"));
    diagnosis.errorAnswer = ErrorDialogAction::reprocessNewKey;
    ui.newKeyAnswer = false;
    runTask(state->handleDocumentAction(DocumentAction::viewError, row(0)));
    EXPECT_EQ(ui.newKeyQuestions, 1);
    EXPECT_TRUE(server.requests().empty());

    ui.newKeyAnswer = true;
    runTask(state->handleDocumentAction(DocumentAction::viewError, row(0)));
    const auto sent = posts("/reprocess");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, R"({"mode":"new_key"})");
    EXPECT_EQ(ui.runs[0].statuses, QStringList({"Nova chave"}));
    EXPECT_EQ(ui.runs[0].runningTitle, "Gerando nova chave e reenfileirando");
}

// With no item in the text, the dialog opens with no fetch and no busy dialog. Only one similar
// document is listed even though e2 has the same text, and the first button is the single-document
// action.
TEST_F(ErrorDiagnosisTest, ErrorWithoutItemOpensAtOnceWithoutRequests) {
    load(QJsonArray{errorRowJson("e1", 123, QStringLiteral("Rejeicao 999: sem item")),
                    errorRowJson("e2", 124, QStringLiteral("Rejeicao 999: sem item"))});
    runTask(state->handleDocumentAction(DocumentAction::viewError, row(0)));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(diagnosis.busyShown, 0);
    ASSERT_EQ(diagnosis.errorDialogs.size(), 1);
    EXPECT_FALSE(diagnosis.errorDialogs[0].itemContext.hasItemReference());
    EXPECT_EQ(diagnosis.errorDialogs[0].similarDocuments.size(), 1);
    EXPECT_EQ(diagnosis.errorDialogs[0].buttons.first().text, "Regerar XML e enviar");
}

// Item 9 absent from e1's XML yields a message naming 9 and no items. A 404 on e2's XML yields a
// message carrying the server's text.
TEST_F(ErrorDiagnosisTest, MissingItemAndFailedXml) {
    load(QJsonArray{errorRowJson("e1", 123, QStringLiteral("Rejeicao 1: nItem:9")),
                    errorRowJson("e2", 124, QStringLiteral("Rejeicao 2: nItem:1"))});
    serveXml("e1", "bfr__nfe_mei.xml");
    server.reply("GET", docPath("e2", "xml"),
                 StandInReply::json(R"({"message":"XML nao encontrado."})", 404));
    runTask(state->handleDocumentAction(DocumentAction::viewError, row(0)));
    runTask(state->handleDocumentAction(DocumentAction::viewError, row(1)));
    ASSERT_EQ(diagnosis.errorDialogs.size(), 2);
    EXPECT_EQ(diagnosis.errorDialogs[0].itemContext.message, "Nao encontrei no XML os itens: 9.");
    EXPECT_TRUE(diagnosis.errorDialogs[0].itemContext.items.empty());
    EXPECT_TRUE(diagnosis.errorDialogs[1].itemContext.message.startsWith(
        "Nao foi possivel carregar o XML para detalhar o item do erro: "))
        << diagnosis.errorDialogs[1].itemContext.message.toStdString();
    EXPECT_TRUE(diagnosis.errorDialogs[1].itemContext.message.contains("XML nao encontrado."));
}

// With cancel pressed as the busy dialog opens, only e1's XML is fetched. The dialog still shows
// its item with only itself as similar, and the busy dialog is hidden once.
TEST_F(ErrorDiagnosisTest, CancelStopsAfterTheCurrentFetch) {
    loadSimilarCase();
    diagnosis.cancelBusyAtOnce = true;
    runTask(state->handleDocumentAction(DocumentAction::viewError, row(0)));
    EXPECT_EQ(xmlRequests(), 1u);
    ASSERT_EQ(diagnosis.errorDialogs.size(), 1);
    EXPECT_EQ(diagnosis.errorDialogs[0].itemContext.items.size(), 1u);
    EXPECT_EQ(diagnosis.errorDialogs[0].similarDocuments.size(), 1);
    EXPECT_EQ(diagnosis.busyHidden, 1);
}

// For a received document, the dialog offers only "OK" and no fix actions.
TEST_F(ErrorDiagnosisTest, ReceivedDocumentsGetNoFixButtons) {
    load(QJsonArray{errorRowJson("e1", 123, QStringLiteral("Rejeicao 999: sem item"))}, true);
    runTask(state->handleDocumentAction(DocumentAction::viewError, row(0)));
    ASSERT_EQ(diagnosis.errorDialogs.size(), 1);
    ASSERT_EQ(diagnosis.errorDialogs[0].buttons.size(), 1);
    EXPECT_EQ(diagnosis.errorDialogs[0].buttons[0].text, "OK");
}

}  // namespace
