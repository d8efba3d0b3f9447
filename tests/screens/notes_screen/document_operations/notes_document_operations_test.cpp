// Viewing and saving one document's XML and DANFE against the stand-in server, with the
// files written into a temporary data folder and the dialogs recorded by a script.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "recording_notes_ui.h"
#include "run_task.h"
#include "screens/notes_screen/download_names.h"
#include "screens/notes_screen/notes_screen_state.h"
#include "stand_in_server.h"

namespace {

// Same list path as in the widget test, with the company id 7 set in make().
const std::string kList = "/api/ovrin-pradelso/companies/7/nfe/documents";
const QString kKey = QStringLiteral("35250612345678000190650010000001231000001234");
// A minimal body that begins with "%PDF-", so it is accepted as a PDF and written to disk.
const std::string kPdf = "%PDF-1.4\n1 0 obj <<>> endobj\n%%EOF\n";

// Records what each flow shows or asks, and answers every question from the preset fields. A field
// left unset returns std::nullopt, which the flows treat as a cancelled dialog. ui.notices, read
// below, belongs to RecordingDocumentUi.
class RecordingUi : public RecordingDocumentUi {
public:
    struct Viewer {
        QString title;
        // The flag holds the unauthorized argument for XML views and is always false for PDF
        // views.
        QString text;  // the XML, or the PDF path
        bool flag = false;
    };
    QList<Viewer> xmlViews;
    QList<Viewer> pdfViews;

    QCoro::Task<void> showXmlDocument(QString title, QString xml, bool unauthorized) override {
        xmlViews.append({title, xml, unauthorized});
        co_return;
    }
    QCoro::Task<void> showPdfViewer(QString title, QString pdfPath) override {
        pdfViews.append({title, pdfPath, false});
        co_return;
    }
    struct Question {
        QString hint, message, title;
        // Fields are listed as hint, message, title, minLength, and askReason fills them in that
        // order even though its parameters come in a different order.
        int minLength = 0;
    };
    QList<Question> questions;
    // Rows passed to the confirm, access-key and external-XML questions; an empty list means none
    // of them was asked.
    QList<FiscalDocumentRow> asked;
    std::optional<QString> reasonAnswer;
    std::optional<DocumentOperationInputs::ConfirmInvalidationRequest> confirmAnswer;
    std::optional<QString> keyAnswer;
    std::optional<DocumentOperationInputs::ExternalXmlRequest> xmlAnswer;
    QList<QList<FiscalDocumentEvent>> eventLists;
    std::optional<EventActionRequest> eventAnswer;
    QCoro::Task<std::optional<EventActionRequest>> askEventAction(
        FiscalDocumentRow, QList<FiscalDocumentEvent> events) override {
        eventLists << events;
        co_return eventAnswer;
    }
    QCoro::Task<std::optional<QString>> askReason(QString hint, QString message, int minLength,
                                                  QString title) override {
        questions.append({hint, message, title, minLength});
        co_return reasonAnswer;
    }
    QCoro::Task<std::optional<DocumentOperationInputs::ConfirmInvalidationRequest>> askConfirmInvalidated(
        FiscalDocumentRow row) override {
        asked << row;
        co_return confirmAnswer;
    }
    QCoro::Task<std::optional<QString>> askAccessKeyForRecovery(FiscalDocumentRow row) override {
        asked << row;
        co_return keyAnswer;
    }
    QCoro::Task<std::optional<DocumentOperationInputs::ExternalXmlRequest>> askExternalXml(
        FiscalDocumentRow row) override {
        asked << row;
        co_return xmlAnswer;
    }
};

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // A missing file yields "<missing>" instead of empty bytes, so a failed comparison shows
    // plainly that nothing was written.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class NotesDocumentOperationsTest : public ::testing::Test {
protected:
    void SetUp() override { make(false); }
    // Rebuilds the state from scratch. received=true gives the received-documents variant used by
    // ReceivedDocumentsAreNeverChanged, and a second call replaces the earlier state.
    void make(bool received) {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
        server.reply("GET", kList, StandInReply::json(R"({"ok":true,"items":[],"total_available":0})"));
        NotesScreenServices services;
        // Settings writes always succeed here without storing anything.
        services.writeSetting = [](QString, QString) -> QCoro::Task<Result<void>> {
            co_return Result<void>{};
        };
        // A fixed day, so the batch path test can expect a fixed year and month folder.
        services.today = [] { return QDate(2025, 6, 10); };
        services.dataDirectory = [this] { return data.path(); };
        PradelsoCompany company;
        company.id = 7;
        company.name = QStringLiteral("Loja");
        NotesFlowUis flows = fakes.flows();
        // Routes document dialogs and viewers to the RecordingUi, while the other flows use the
        // NotesFakeUis set.
        flows.documents = &ui;
        state = std::make_unique<NotesScreenState>(client, company, received, fakes.page, flows,
                                                   std::move(services));
    }
    // A document with an XML, a DANFE and a non-blank protocol. The uid parameter lets a test
    // build a second document.
    static FiscalDocumentRow row(QString uid = QStringLiteral("u1")) {
        FiscalDocumentRow r;
        r.uid = std::move(uid);
        r.seriesNumber = QStringLiteral("1/123");
        r.model = QStringLiteral("NFC-e");
        r.accessKey = kKey;
        r.hasXml = true;
        r.hasDanfe = true;
        r.protocol = QStringLiteral("135250000000001");
        return r;
    }
    void replyPdf(const std::string& uid, const std::string& body = kPdf) {
        StandInReply reply;
        reply.body = body;
        reply.contentType = "application/pdf";
        server.reply("GET", kList + "/" + uid + "/danfe", reply);
    }
    QString downloads(const QString& name) const { return QDir(data.path()).filePath("downloads/" + name); }
    // Viewer copies go under "visualizadores", apart from the "downloads" folder that saves use.
    QString viewerFile(const QString& name) const {
        return QDir(data.path()).filePath("visualizadores/" + name);
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir data;
    NotesFakeUis fakes;
    RecordingUi ui;
    std::unique_ptr<NotesScreenState> state;
};

TEST_F(NotesDocumentOperationsTest, DownloadXmlWritesTheServersSafeName) {
    // The server's name "nota:1.xml" is expected on disk as "nota_1.xml": the colon is replaced by
    // an underscore.
    server.reply("GET", kList + "/u1/xml",
                 StandInReply::json(R"({"xml":"<NFe>á</NFe>","filename":"nota:1.xml"})"));
    runTask(state->handleDocumentAction(DocumentAction::downloadXml, row()));

    EXPECT_EQ(server.requestsTo("GET", kList + "/u1/xml").size(), 1u);
    const QString path = QDir::toNativeSeparators(downloads("nota_1.xml"));
    // The XML text is written as UTF-8 bytes, so "á" takes two bytes in the file.
    EXPECT_EQ(fileBytes(path), QString("<NFe>á</NFe>").toUtf8());
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].kind, NotesNoticeKind::Success);
    EXPECT_EQ(ui.notices[0].message, "Arquivo salvo em:\n" + path);
    EXPECT_EQ(ui.notices[0].title, "XML baixado");
    EXPECT_TRUE(fakes.page.errors.isEmpty());
}

// For a purchase XML entry, the name is built from the document: "Entrada-" + model "55" shown as
// "NFE" + series "1/55" as "1-55" + key. The server's "servidor.xml" is ignored.
TEST_F(NotesDocumentOperationsTest, PurchaseEntryNeverUsesTheServersName) {
    server.reply("GET", kList + "/u1/xml",
                 StandInReply::json(R"({"xml":"<NFe/>","filename":"servidor.xml"})"));
    FiscalDocumentRow entry = row();
    entry.sourceType = DocumentSource::PurchaseXmlEntry;
    entry.model = QStringLiteral("55");
    entry.seriesNumber = QStringLiteral("1/55");
    runTask(state->documentOperations().downloadXml(entry));
    EXPECT_EQ(fileBytes(downloads("Entrada-NFE-1-55-" + kKey + ".xml")), "<NFe/>");
}

TEST_F(NotesDocumentOperationsTest, DownloadDanfeWritesTheDocumentsName) {
    replyPdf("u1");
    runTask(state->handleDocumentAction(DocumentAction::downloadDanfe, row()));
    // The DANFE name comes from the row, not from the server: "NFC-e" becomes "NFCE" and "1/123"
    // becomes "1-123".
    const QString path = QDir::toNativeSeparators(downloads("DANFE-NFCE-1-123-" + kKey + ".pdf"));
    EXPECT_EQ(fileBytes(path), QByteArray::fromStdString(kPdf));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].message, "Arquivo salvo em:\n" + path);
    EXPECT_EQ(ui.notices[0].title, "DANFE baixada");
}

// Each of the four calls checks its availability flag first, gives a warning, and sends no
// request.
TEST_F(NotesDocumentOperationsTest, MissingXmlOrDanfeWarnsWithoutARequest) {
    FiscalDocumentRow bare = row();
    bare.hasXml = false;
    bare.hasDanfe = false;
    runTask(state->documentOperations().downloadXml(bare));
    runTask(state->documentOperations().viewXml(bare));
    runTask(state->documentOperations().downloadDanfe(bare));
    runTask(state->documentOperations().viewDanfe(bare));
    ASSERT_EQ(ui.notices.size(), 4);
    const char* titles[] = {"XML indisponivel", "XML indisponivel", "DANFE indisponivel",
                            "DANFE indisponivel"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ui.notices[i].kind, NotesNoticeKind::Warning);
        EXPECT_EQ(ui.notices[i].title, titles[i]);
    }
    EXPECT_EQ(ui.notices[0].message, "Esta nota ainda nao possui XML fiscal completo para baixar.");
    EXPECT_EQ(ui.notices[3].message, "Esta nota ainda nao possui DANFE disponivel para visualizacao.");
    EXPECT_TRUE(server.requestsTo("GET", kList + "/u1/xml").empty());
    EXPECT_TRUE(server.requestsTo("GET", kList + "/u1/danfe").empty());
}

// Only the PDF the viewer shows is written: a folder at the name a framing page once took
// stops nothing.
TEST_F(NotesDocumentOperationsTest, ViewDanfeWritesOnlyThePdfAndKeepsEarlierPdfs) {
    replyPdf("u1");
    replyPdf("u2", "%PDF-1.7 second");
    // Creates a directory, not a file, under that name in the viewer folder.
    ASSERT_TRUE(QDir().mkpath(viewerFile("visualizador_pdf.html")));
    runTask(state->handleDocumentAction(DocumentAction::viewDanfe, row()));
    FiscalDocumentRow second = row("u2");
    // A series holding blanks and "<&>", with no access key: the file name keeps only "2-9" and
    // has no key part, while the viewer title keeps the series as it was typed.
    second.seriesNumber = QStringLiteral("2/9 <&>");
    second.accessKey.clear();
    runTask(state->documentOperations().viewDanfe(second));

    const QString first = viewerFile("DANFE-NFCE-1-123-" + kKey + ".pdf");
    EXPECT_EQ(fileBytes(first), QByteArray::fromStdString(kPdf));
    EXPECT_EQ(fileBytes(viewerFile("DANFE-NFCE-2-9.pdf")), "%PDF-1.7 second");
    ASSERT_EQ(ui.pdfViews.size(), 2);
    EXPECT_EQ(ui.pdfViews[0].title, "DANFE 1/123");
    EXPECT_EQ(QDir::cleanPath(ui.pdfViews[0].text), QDir::cleanPath(first));
    EXPECT_EQ(ui.pdfViews[1].title, "DANFE 2/9 <&>");
    // Only the two PDFs are files in the viewer folder; QDir::Files leaves out the directory made
    // above. The first PDF stays after the second view.
    EXPECT_EQ(QDir(viewerFile({})).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"DANFE-NFCE-1-123-" + kKey + ".pdf", "DANFE-NFCE-2-9.pdf"}));
    EXPECT_TRUE(fakes.page.errors.isEmpty());
}

TEST_F(NotesDocumentOperationsTest, ViewXmlUsesTheCacheUntilTheNextQuery) {
    server.reply("GET", kList + "/u1/xml", StandInReply::json(R"({"xml":"<NFe/>","filename":"n.xml"})"));
    FiscalDocumentRow unauthorized = row();
    // A protocol of only blanks counts as missing, so the first view is flagged unauthorized.
    unauthorized.protocol = QStringLiteral("  ");
    runTask(state->handleDocumentAction(DocumentAction::viewXml, unauthorized));
    runTask(state->documentOperations().viewXml(row()));
    // The second view is served from the cache without a request; its row has a protocol, so it is
    // not flagged.
    EXPECT_EQ(server.requestsTo("GET", kList + "/u1/xml").size(), 1u);
    ASSERT_EQ(ui.xmlViews.size(), 2);
    // The view title is the filename the server sent.
    EXPECT_EQ(ui.xmlViews[0].title, "n.xml");
    EXPECT_EQ(ui.xmlViews[0].text, "<NFe/>");
    EXPECT_TRUE(ui.xmlViews[0].flag);
    EXPECT_FALSE(ui.xmlViews[1].flag);

    // A fresh list query drops the cached XML, so the next view fetches it again and the count
    // rises to 2.
    runTask(state->loadDocuments());
    runTask(state->documentOperations().viewXml(row()));
    EXPECT_EQ(server.requestsTo("GET", kList + "/u1/xml").size(), 2u);
}

TEST_F(NotesDocumentOperationsTest, ServerFailureIsShownAndNothingIsWritten) {
    server.reply("GET", kList + "/u1/xml", StandInReply::json(R"({"ok":false,"message":"Falhou."})", 500));
    // This body does not begin with "%PDF-", so the DANFE view fails like the XML download does.
    replyPdf("u1", "nao e pdf");
    runTask(state->handleDocumentAction(DocumentAction::downloadXml, row()));
    runTask(state->handleDocumentAction(DocumentAction::viewDanfe, row()));
    EXPECT_EQ(fakes.page.errors.size(), 2);
    EXPECT_TRUE(ui.notices.isEmpty());
    EXPECT_TRUE(ui.pdfViews.isEmpty());
    // Neither folder exists after the failures, so they are only created when there is something
    // to write.
    EXPECT_FALSE(QDir(data.path()).exists("downloads"));
    EXPECT_FALSE(QDir(data.path()).exists("visualizadores"));
}

// A row whose status is Error, with a number and no protocol: the case invalidation accepts.
FiscalDocumentRow invalidatable() {
    FiscalDocumentRow r;
    r.uid = QStringLiteral("u1");
    r.seriesNumber = QStringLiteral("1/123");
    r.status = QStringLiteral("Erro");
    r.statusKey = DocumentStatus::Error;
    r.number = 123;
    return r;
}

TEST_F(NotesDocumentOperationsTest, InvalidationSendsTheReasonShowsTheMessageAndQueriesAgain) {
    server.reply("POST", kList + "/u1/invalidate",
                 StandInReply::json(R"({"ok":true,"message":"Inutilizada."})"));
    ui.reasonAnswer = QStringLiteral("Numero pulado pelo PDV");
    runTask(state->handleDocumentAction(DocumentAction::invalidate, invalidatable()));

    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_EQ(ui.questions[0].title, "Justificativa de inutilizacao");
    // The message is built as "Nota <series> - <status>" from the row.
    EXPECT_EQ(ui.questions[0].message, "Nota 1/123 - Erro");
    EXPECT_EQ(ui.questions[0].hint, "Informe ao menos 15 caracteres");
    EXPECT_EQ(ui.questions[0].minLength, 15);
    const auto posts = server.requestsTo("POST", kList + "/u1/invalidate");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, R"({"reason":"Numero pulado pelo PDV"})");
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].message, "Inutilizada.");
    EXPECT_EQ(ui.notices[0].title, "Inutilizacao");
    // A successful invalidation triggers one list query to refresh the documents; no query ran
    // before it.
    EXPECT_EQ(server.requestsTo("GET", kList).size(), 1u);
}

TEST_F(NotesDocumentOperationsTest, FailedInvalidationIsShownAndTheListStays) {
    server.reply("POST", kList + "/u1/invalidate",
                 StandInReply::json(R"({"ok":false,"message":"SEFAZ fora."})", 500));
    ui.reasonAnswer = QStringLiteral("Numero pulado pelo PDV");
    runTask(state->handleDocumentAction(DocumentAction::invalidate, invalidatable()));
    EXPECT_EQ(fakes.page.errors, QStringList{"SEFAZ fora."});
    EXPECT_TRUE(ui.notices.isEmpty());
    // A failed invalidation goes to the page's error list instead of a notice, and the list is not
    // queried again.
    EXPECT_TRUE(server.requestsTo("GET", kList).empty());
}

// Three refusals: the first call is asked for a reason but reasonAnswer is unset, so it is treated
// as cancelled and gives no notice. An Authorized row is refused before any question.
// confirmInvalidated on an Error row is refused because it is not pending.
TEST_F(NotesDocumentOperationsTest, CancelledOrRefusedChangesSendNothing) {
    runTask(state->documentOperations().invalidateNumber(invalidatable()));  // the dialog was cancelled
    FiscalDocumentRow authorized = invalidatable();
    authorized.protocol = QStringLiteral("135");
    authorized.statusKey = DocumentStatus::Authorized;
    runTask(state->documentOperations().invalidateNumber(authorized));
    runTask(state->documentOperations().confirmInvalidated(invalidatable()));
    ASSERT_EQ(ui.notices.size(), 2);
    EXPECT_EQ(ui.notices[0].kind, NotesNoticeKind::Warning);
    EXPECT_EQ(ui.notices[0].message,
              "Somente notas com erro, reservas ou numeracao pendente podem ser inutilizadas por aqui.");
    EXPECT_EQ(ui.notices[1].title, "Confirmar inutilizacao");
    EXPECT_EQ(ui.notices[1].message, "Selecione uma numeracao pendente de inutilizacao para confirmar.");
    // Only the cancelled call asked a question; the refused calls never reached a dialog.
    EXPECT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(server.requestsTo("POST", kList + "/u1/invalidate").empty());
}

TEST_F(NotesDocumentOperationsTest, ConfirmRecoverAndImportSendTheirAnswers) {
    server.reply("POST", kList + "/u1/confirm-invalidated",
                 StandInReply::json(R"({"ok":true,"message":"Ok 1"})"));
    server.reply("POST", kList + "/u1/recover-xml", StandInReply::json(R"({"ok":true,"message":"Ok 2"})"));
    server.reply("POST", kList + "/u1/external-xml", StandInReply::json(R"({"ok":true,"message":"Ok 3"})"));
    // A reservation pending invalidation is accepted by all three flows below.
    FiscalDocumentRow pending = invalidatable();
    pending.sourceType = DocumentSource::Reservation;
    pending.statusKey = DocumentStatus::PendingInvalidation;
    ui.confirmAnswer = DocumentOperationInputs::ConfirmInvalidationRequest{
        QString(), DocumentOperationInputs::kPresetConfirmReason};
    ui.keyAnswer = QString();
    ui.xmlAnswer = DocumentOperationInputs::ExternalXmlRequest{"<NFe/>", "Emitida em outro sistema"};
    runTask(state->handleDocumentAction(DocumentAction::confirmInvalidated, pending));
    runTask(state->handleDocumentAction(DocumentAction::recoverXml, pending));
    runTask(state->handleDocumentAction(DocumentAction::importExternalXml, pending));

    const auto confirm = server.requestsTo("POST", kList + "/u1/confirm-invalidated");
    ASSERT_EQ(confirm.size(), 1u);
    EXPECT_EQ(confirm[0].body,
              R"({"protocol":"","reason":"Numeracao ja consta como inutilizada na SEFAZ."})");
    const auto recover = server.requestsTo("POST", kList + "/u1/recover-xml");
    ASSERT_EQ(recover.size(), 1u);
    // An empty access key is sent as an empty string.
    EXPECT_EQ(recover[0].body, R"({"access_key":""})");
    const auto external = server.requestsTo("POST", kList + "/u1/external-xml");
    ASSERT_EQ(external.size(), 1u);
    EXPECT_EQ(external[0].body, R"({"xml":"<NFe/>","reason":"Emitida em outro sistema"})");
    ASSERT_EQ(ui.notices.size(), 3);
    EXPECT_EQ(ui.notices[0].title, "Inutilizacao confirmada");
    EXPECT_EQ(ui.notices[1].title, "XML recuperado");
    EXPECT_EQ(ui.notices[2].title, "XML externo");
    EXPECT_EQ(ui.notices[2].message, "Ok 3");
    // Each successful change reloads the list once: three changes give three queries.
    EXPECT_EQ(server.requestsTo("GET", kList).size(), 3u);
}

// With the received-documents state, invalidate and confirm answer with a notice, while recovery
// and import end without one. No question is asked and no POST is sent.
TEST_F(NotesDocumentOperationsTest, ReceivedDocumentsAreNeverChanged) {
    make(true);
    ui.reasonAnswer = QStringLiteral("Numero pulado pelo PDV");
    ui.keyAnswer = QString();
    ui.xmlAnswer = DocumentOperationInputs::ExternalXmlRequest{"<NFe/>", "Emitida em outro sistema"};
    FiscalDocumentRow pending = invalidatable();
    runTask(state->documentOperations().invalidateNumber(pending));
    pending.sourceType = DocumentSource::Reservation;
    pending.statusKey = DocumentStatus::PendingInvalidation;
    runTask(state->documentOperations().confirmInvalidated(pending));
    runTask(state->documentOperations().recoverExternalXml(pending));
    runTask(state->documentOperations().importExternalXml(pending));
    ASSERT_EQ(ui.notices.size(), 2);
    EXPECT_EQ(ui.notices[0].title, "Inutilizacao");
    EXPECT_EQ(ui.notices[1].title, "Confirmar inutilizacao");
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_TRUE(ui.asked.isEmpty());
    for (const auto& request : server.requests())
        EXPECT_NE(request.method, "POST") << request.path;
}

// An empty event list gives an Info notice, and the events dialog is not opened.
TEST_F(NotesDocumentOperationsTest, NoEventsShowsOnlyTheMessage) {
    server.reply("GET", kList + "/u1/events", StandInReply::json(R"({"ok":true,"events":[]})"));
    runTask(state->handleDocumentAction(DocumentAction::events, row()));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].kind, NotesNoticeKind::Info);
    EXPECT_EQ(ui.notices[0].message, "Nenhum evento fiscal encontrado para esta nota.");
    EXPECT_EQ(ui.notices[0].title, "Eventos fiscais");
    EXPECT_TRUE(ui.eventLists.isEmpty());
}

TEST_F(NotesDocumentOperationsTest, PrintingAnEventShowsItsPdf) {
    server.reply("GET", kList + "/u1/events",
                 StandInReply::json(R"({"ok":true,"events":[{"id":41,"type_label":"Carta de correcao",)"
                                    R"("has_pdf":true,"has_xml":true}]})"));
    StandInReply pdf;
    pdf.body = kPdf;
    pdf.contentType = "application/pdf";
    // The event PDF is fetched by event id under the company's events path, not under the
    // document's path.
    server.reply("GET", "/api/ovrin-pradelso/companies/7/nfe/events/41/pdf", pdf);
    FiscalDocumentEvent chosen;
    chosen.id = 41;
    chosen.typeLabel = QStringLiteral("Carta de correcao");
    chosen.hasPdf = true;
    ui.eventAnswer = EventActionRequest{chosen, EventAction::print};
    runTask(state->handleDocumentAction(DocumentAction::events, row()));

    ASSERT_EQ(ui.eventLists.size(), 1);
    EXPECT_EQ(ui.eventLists[0].size(), 1);
    EXPECT_EQ(server.requestsTo("GET", "/api/ovrin-pradelso/companies/7/nfe/events/41/pdf").size(), 1u);
    // The viewer copy is named from the event id.
    EXPECT_EQ(fileBytes(viewerFile("evento_41.pdf")), QByteArray::fromStdString(kPdf));
    ASSERT_EQ(ui.pdfViews.size(), 1);
    EXPECT_EQ(ui.pdfViews[0].title, "Carta de correcao");
    EXPECT_TRUE(fakes.page.errors.isEmpty());
}

// The event is left with its default id. Printing it is refused with a notice, and viewing its XML
// shows the document's own XML instead; neither goes to an /events/ path.
TEST_F(NotesDocumentOperationsTest, EventWithoutIdCannotPrintAndShowsTheDocumentsXml) {
    server.reply("GET", kList + "/u1/xml", StandInReply::json(R"({"xml":"<nfeProc/>","filename":"n.xml"})"));
    FiscalDocumentEvent noId;
    noId.hasPdf = true;
    noId.hasXml = true;
    runTask(state->documentOperations().handleEventAction(row(), {noId, EventAction::print}));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].title, "Impressao indisponivel");
    EXPECT_EQ(ui.notices[0].message, "Este evento ainda nao possui PDF de impressao disponivel.");
    runTask(state->documentOperations().handleEventAction(row(), {noId, EventAction::viewXml}));
    ASSERT_EQ(ui.xmlViews.size(), 1);
    EXPECT_EQ(ui.xmlViews[0].text, "<nfeProc/>");
    for (const auto& request : server.requests())
        EXPECT_EQ(request.path.find("/events/"), std::string::npos) << request.path;
}

TEST_F(NotesDocumentOperationsTest, EventXmlOpensWithoutTheProtocolWarning) {
    server.reply("GET", "/api/ovrin-pradelso/companies/7/nfe/events/41/xml",
                 StandInReply::json(R"({"xml":"<procEventoNFe/>","filename":"evento.xml"})"));
    FiscalDocumentEvent event;
    event.id = 41;
    event.hasXml = true;
    FiscalDocumentRow unauthorized = row();
    unauthorized.protocol.clear();
    // The row's protocol is cleared, which flags a document XML view as unauthorized, but an
    // event's XML is shown without that flag.
    runTask(state->documentOperations().handleEventAction(unauthorized, {event, EventAction::viewXml}));
    ASSERT_EQ(ui.xmlViews.size(), 1);
    EXPECT_EQ(ui.xmlViews[0].title, "evento.xml");
    EXPECT_FALSE(ui.xmlViews[0].flag);
}

TEST_F(NotesDocumentOperationsTest, BatchPathsUseTheShownCompanyAndTheScreensDay) {
    FiscalDocumentRow undated = row();
    DocumentXmlPayload payload;
    payload.filename = QStringLiteral("n.xml");
    EXPECT_EQ(DownloadNames::companyFolderName(state->company()), "Loja");
    // The row has no issue date, so the day given here decides the year and the "06 - Junho" month
    // folder, and the company folder comes from the company name.
    EXPECT_EQ(DownloadNames::xmlBatchRelativePath(state->company(), undated, payload, QDate(2025, 6, 10)),
              "Loja/2025/06 - Junho/n.xml");
}

// The recovery dialog took digits only, so the key of an issuer whose CNPJ holds letters was
// refused though the grid shows it and the rest of the program keeps its letters.
TEST(DocumentOperationInputsTest, RecoveryKeyIsEmptyOrFortyFourLettersAndDigits) {
    // The one refusal text that every refused case must return.
    const QString refused =
        "A chave precisa ter 44 caracteres (letras e digitos) ou ficar em branco para tentar usar a "
        "mensagem de erro.";
    const QString digits = "35250612345678000190650010000045221482133055";
    const QString letters = "26250612ABC34501DE35650010000008011000000057";
    // A row with sent = nullopt expects a refusal, and an empty QString expects an empty key to be
    // sent.
    const struct {
        const char* name;
        QString typed;
        // The cases show the rule: blanks and punctuation are removed, letters are upper-cased,
        // and exactly 44 of A-Z and 0-9 must remain. For example, "NFe" + 44 digits leaves 47 and
        // is refused, and the 43 characters plus "Ç" leave 43 because "Ç" is removed.
        std::optional<QString> sent;  // none: refused
    } cases[] = {
        {"44 digits", digits, digits},
        {"letters upper-case", letters, letters},
        {"letters lower-case are sent upper-cased", letters.toLower(), letters},
        {"letters only", QString(44, QLatin1Char('x')), QString(44, QLatin1Char('X'))},
        {"43 characters", letters.left(43), std::nullopt},
        {"45 characters", letters + "7", std::nullopt},
        {"blanks are no part of it", " 2625 0612 ABC3 4501 DE35 6500 1000 0008 0110 0000 0057 ", letters},
        {"punctuation is no part of it", "26.250.612/ABC3-4501.DE35.6500.1000.0008.0110.0000.0057", letters},
        {"43 characters and a blank", letters.left(43) + " ", std::nullopt},
        {"43 characters and punctuation", letters.left(43) + ".", std::nullopt},
        {"letters outside A to Z count as punctuation", letters.left(43) + "Ç", std::nullopt},
        {"an Id with its NFe prefix is no key", "NFe" + digits, std::nullopt},
        {"empty: the server reads the rejection", "", QString()},
        {"blanks only", "   ", QString()},
    };
    for (const auto& c : cases) {
        const auto key = DocumentOperationInputs::recoveryAccessKey(c.typed);
        // A refusal is turned into text carrying its error, so a single comparison covers both
        // outcomes and shows which one occurred.
        const QString got = key ? *key : "<refused> " + key.error();
        EXPECT_EQ(got.toStdString(), (c.sent ? *c.sent : "<refused> " + refused).toStdString()) << c.name;
    }
}

TEST(DocumentOperationInputsTest, ChecksOfTheDialogs) {
    using namespace DocumentOperationInputs;
    // As in the dialog test, 14 characters after trimming fail the minimum of 15, whatever blanks
    // surround them.
    EXPECT_EQ(reason("  12345678901234  ", 15).error(),
              "Informe uma justificativa com pelo menos 15 caracteres.");
    EXPECT_EQ(reason(" 123456789012345 ", 15).value(), "123456789012345");
    EXPECT_EQ(confirmInvalidation("", kPresetConfirmReason).value().protocol, "");
    // Both fields are trimmed: " 123 " gives protocol "123", and " 1234567890 " gives a reason of
    // exactly 10 characters, which meets the minimum of 10.
    EXPECT_EQ(confirmInvalidation(" 123 ", " 1234567890 ").value().reason, "1234567890");
    EXPECT_EQ(confirmInvalidation("12-3", kPresetConfirmReason).error(),
              "Informe apenas numeros no protocolo.");
    // A blank inside the protocol is refused, unlike the access key, where blanks are stripped.
    EXPECT_EQ(confirmInvalidation("12 3", kPresetConfirmReason).error(),
              "Informe apenas numeros no protocolo.");
    EXPECT_EQ(confirmInvalidation("", "curta").error(),
              "Informe uma justificativa com pelo menos 10 caracteres.");
    // An XML of only blanks counts as none.
    EXPECT_EQ(externalXml("  ", "Emitida em outro sistema").error(), "Selecione ou cole o XML original.");
    EXPECT_EQ(externalXml("<a/>", "curta").error(),
              "Informe uma justificativa com pelo menos 10 caracteres.");
    // The XML is trimmed before it is returned, and " Emitida fora " trims to 12 characters,
    // enough for the reason.
    EXPECT_EQ(externalXml(" <a/> ", " Emitida fora ").value().xml, "<a/>");
}

}  // namespace
