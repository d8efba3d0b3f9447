// Viewing and saving one document's XML and DANFE against the stand-in server, with the
// files written into a temporary data folder and the dialogs recorded by a script.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/notes_screen/notes_screen_state.h"
#include "stand_in_server.h"

namespace {

// Issued-document list of company 7. Each document's XML and DANFE paths are this path plus
// "/<uid>/xml" or "/<uid>/danfe". SetUp answers the list itself with an empty page, so
// loadDocuments succeeds without adding rows.
const std::string kList = "/api/ovrin-pradelso/companies/7/nfe/documents";
// Every row carries this access key, and it appears verbatim in the expected file names. Changing
// it moves every expected download and viewer path.
const QString kKey = QStringLiteral("35250612345678000190650010000001231000001234");
// A minimal PDF body. The written files are compared with it byte for byte.
const std::string kPdf = "%PDF-1.4\n1 0 obj <<>> endobj\n%%EOF\n";

// Stands in for the screen's dialogs without widgets. Each notice, error, XML view and PDF view is
// appended to a list the tests inspect. Questions answer no and pickers return nothing, so no test
// waits on input. runDocumentAction hands the row back to the state, so handleDocumentAction takes
// the same route it takes on screen.
class RecordingUi : public NotesScreenUi {
public:
    struct Notice {
        NotesNoticeKind kind;
        QString message;
        QString title;
    };
    struct Viewer {
        QString title;
        QString text;  // the XML, or the PDF path
        // For XML views this holds the unauthorized argument. PDF views always record false.
        bool flag = false;
        // Set only for PDF views: the HTML page that frames the PDF.
        QUrl pageUrl;
    };
    QList<Notice> notices;
    QStringList errors;
    QList<Viewer> xmlViews;
    QList<Viewer> pdfViews;
    // Set by SetUp right after the state is built. runDocumentAction dereferences it, so it must
    // be set before any action runs.
    NotesScreenState* state = nullptr;

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override {
        notices.append({kind, message, title});
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    QCoro::Task<bool> askShowWholePeriod(QString, QString) override { co_return false; }
    QCoro::Task<std::optional<NotesMonth>> pickMonth(NotesMonth, QList<int>) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QDate>> pickDate(QDate, QDate, QDate) override { co_return std::nullopt; }
    // Only single-document actions are offered, since runDocumentAction below can carry out only
    // those.
    bool offersDocumentAction(DocumentAction action) const override {
        return NotesScreenState::isSingleDocumentAction(action);
    }
    // The batch list and the flag are ignored. Only the one row reaches runSingleDocumentAction.
    QCoro::Task<Result<void>> runDocumentAction(DocumentAction action, FiscalDocumentRow row,
                                                QList<FiscalDocumentRow>, bool) override {
        co_return co_await state->runSingleDocumentAction(action, std::move(row));
    }
    QCoro::Task<void> showXmlDocument(QString title, QString xml, bool unauthorized) override {
        xmlViews.append({title, xml, unauthorized, {}});
        co_return;
    }
    QCoro::Task<void> showPdfViewer(QString title, QUrl pageUrl, QString pdfPath) override {
        pdfViews.append({title, pdfPath, false, pageUrl});
        co_return;
    }
};

// An unreadable or absent file yields "<missing>" rather than an empty array. That way a file that
// was never written cannot equal an empty expected body, and the failure shows a readable value.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class NotesDocumentOperationsTest : public ::testing::Test {
protected:
    // Points the client at the local server and builds the state with services that store no
    // settings. Today is fixed at 2025-06-10, and every file goes under the temporary folder,
    // inside its downloads/ and visualizadores/ subfolders.
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
        server.reply("GET", kList, StandInReply::json(R"({"ok":true,"items":[],"total_available":0})"));
        NotesScreenServices services;
        services.writeSetting = [](QString, QString) -> QCoro::Task<Result<void>> {
            co_return Result<void>{};
        };
        services.today = [] { return QDate(2025, 6, 10); };
        // Captures this. data is declared before state, so the folder outlives the state that
        // writes into it.
        services.dataDirectory = [this] { return data.path(); };
        PradelsoCompany company;
        company.id = 7;
        company.name = QStringLiteral("Loja");
        // ui is held by reference. Members are destroyed in reverse order, so state goes before ui
        // and data.
        state = std::make_unique<NotesScreenState>(client, company, false, ui, std::move(services));
        ui.state = state.get();
    }
    // The defaults give a row with XML, DANFE and a non-blank protocol, for which every
    // single-document action goes ahead. Each test changes one field to reach another branch.
    static FiscalDocumentRow row(QString uid = QStringLiteral("u1")) {
        FiscalDocumentRow r;
        r.uid = std::move(uid);
        r.seriesNumber = QStringLiteral("1/123");
        r.model = QStringLiteral("NFC-e");
        r.accessKey = kKey;
        r.hasXml = true;
        r.hasDanfe = true;
        // A blank protocol is what makes the XML viewer's unauthorized flag true (see
        // ViewXmlUsesTheCacheUntilTheNextQuery).
        r.protocol = QStringLiteral("135250000000001");
        return r;
    }
    // Answers the DANFE path of one uid with a PDF content type.
    // ServerFailureIsShownAndNothingIsWritten passes a body that is not a PDF.
    void replyPdf(const std::string& uid, const std::string& body = kPdf) {
        StandInReply reply;
        reply.body = body;
        reply.contentType = "application/pdf";
        server.reply("GET", kList + "/" + uid + "/danfe", reply);
    }
    // Built with forward slashes. Tests that compare a notice's text convert the path with
    // toNativeSeparators first, because the notice quotes the native form.
    QString downloads(const QString& name) const { return QDir(data.path()).filePath("downloads/" + name); }
    QString viewerFile(const QString& name) const {
        return QDir(data.path()).filePath("visualizadores/" + name);
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir data;
    RecordingUi ui;
    std::unique_ptr<NotesScreenState> state;
};

// The server's file name "nota:1.xml" is saved as "nota_1.xml", with the colon replaced. The
// expected bytes are the UTF-8 of the XML, accented letter included.
TEST_F(NotesDocumentOperationsTest, DownloadXmlWritesTheServersSafeName) {
    server.reply("GET", kList + "/u1/xml",
                 StandInReply::json(R"({"xml":"<NFe>á</NFe>","filename":"nota:1.xml"})"));
    runTask(state->handleDocumentAction(DocumentAction::downloadXml, row()));

    // Exactly one request: the download does not fetch the XML twice.
    EXPECT_EQ(server.requestsTo("GET", kList + "/u1/xml").size(), 1u);
    const QString path = QDir::toNativeSeparators(downloads("nota_1.xml"));
    EXPECT_EQ(fileBytes(path), QString("<NFe>á</NFe>").toUtf8());
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].kind, NotesNoticeKind::Success);
    EXPECT_EQ(ui.notices[0].message, "Arquivo salvo em:\n" + path);
    EXPECT_EQ(ui.notices[0].title, "XML baixado");
    EXPECT_TRUE(ui.errors.isEmpty());
}

// For a purchase XML entry, the name is built from the row and the server's "servidor.xml" is
// ignored. The series "1/55" becomes "1-55" between the prefix and the key.
TEST_F(NotesDocumentOperationsTest, PurchaseEntryNeverUsesTheServersName) {
    server.reply("GET", kList + "/u1/xml",
                 StandInReply::json(R"({"xml":"<NFe/>","filename":"servidor.xml"})"));
    FiscalDocumentRow entry = row();
    entry.sourceType = QStringLiteral("purchase_xml_entry");
    entry.model = QStringLiteral("55");
    entry.seriesNumber = QStringLiteral("1/55");
    runTask(state->downloadXml(entry));
    EXPECT_EQ(fileBytes(downloads("Entrada-NFE-1-55-" + kKey + ".xml")), "<NFe/>");
}

TEST_F(NotesDocumentOperationsTest, DownloadDanfeWritesTheDocumentsName) {
    replyPdf("u1");
    runTask(state->handleDocumentAction(DocumentAction::downloadDanfe, row()));
    // The model "NFC-e" appears as "NFCE" and the series "1/123" as "1-123", followed by the key.
    const QString path = QDir::toNativeSeparators(downloads("DANFE-NFCE-1-123-" + kKey + ".pdf"));
    EXPECT_EQ(fileBytes(path), QByteArray::fromStdString(kPdf));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].message, "Arquivo salvo em:\n" + path);
    EXPECT_EQ(ui.notices[0].title, "DANFE baixada");
}

// With both flags off, each of the four operations warns and sends nothing. The notices arrive in
// call order. The download and view messages differ only in their closing verb, which is why the
// first and fourth are checked.
TEST_F(NotesDocumentOperationsTest, MissingXmlOrDanfeWarnsWithoutARequest) {
    FiscalDocumentRow bare = row();
    bare.hasXml = false;
    bare.hasDanfe = false;
    runTask(state->downloadXml(bare));
    runTask(state->viewXml(bare));
    runTask(state->downloadDanfe(bare));
    runTask(state->viewDanfe(bare));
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

// Viewing writes into visualizadores/ rather than downloads/. The second row has no key and the
// series "2/9 <&>", so its file is "DANFE-NFCE-2-9.pdf", with the odd characters and the key part
// dropped. The first PDF is still present after the second view.
TEST_F(NotesDocumentOperationsTest, ViewDanfeWritesThePdfAndItsPageAndKeepsEarlierPdfs) {
    replyPdf("u1");
    replyPdf("u2", "%PDF-1.7 second");
    runTask(state->handleDocumentAction(DocumentAction::viewDanfe, row()));
    FiscalDocumentRow second = row("u2");
    second.seriesNumber = QStringLiteral("2/9 <&>");
    second.accessKey.clear();
    runTask(state->viewDanfe(second));

    const QString first = viewerFile("DANFE-NFCE-1-123-" + kKey + ".pdf");
    EXPECT_EQ(fileBytes(first), QByteArray::fromStdString(kPdf));
    EXPECT_EQ(fileBytes(viewerFile("DANFE-NFCE-2-9.pdf")), "%PDF-1.7 second");
    ASSERT_EQ(ui.pdfViews.size(), 2);
    EXPECT_EQ(ui.pdfViews[0].title, "DANFE 1/123");
    // Both sides go through cleanPath, so only the location is compared, not how the path is
    // spelled.
    EXPECT_EQ(QDir::cleanPath(ui.pdfViews[0].text), QDir::cleanPath(first));
    // Both views share one page file, rewritten for each view. Its title is HTML-escaped, with
    // even the slash written as &#47;.
    EXPECT_EQ(ui.pdfViews[1].pageUrl.toLocalFile(), viewerFile("visualizador_pdf.html"));
    const QString page = QString::fromUtf8(fileBytes(viewerFile("visualizador_pdf.html")));
    EXPECT_TRUE(page.contains("<title>DANFE 2&#47;9 &lt;&amp;&gt;</title>")) << page.toStdString();
    EXPECT_TRUE(page.contains("iframe { width: 100%; height: calc(100% - 38px); border: 0; }"));
    EXPECT_TRUE(ui.errors.isEmpty());
}

// A protocol of two spaces counts as blank, so the first view is flagged unauthorized. The second
// view of the same uid comes from the cache, with no request.
TEST_F(NotesDocumentOperationsTest, ViewXmlUsesTheCacheUntilTheNextQuery) {
    server.reply("GET", kList + "/u1/xml", StandInReply::json(R"({"xml":"<NFe/>","filename":"n.xml"})"));
    FiscalDocumentRow unauthorized = row();
    unauthorized.protocol = QStringLiteral("  ");
    runTask(state->handleDocumentAction(DocumentAction::viewXml, unauthorized));
    runTask(state->viewXml(row()));
    EXPECT_EQ(server.requestsTo("GET", kList + "/u1/xml").size(), 1u);
    ASSERT_EQ(ui.xmlViews.size(), 2);
    // The viewer's title is the file name the server sent.
    EXPECT_EQ(ui.xmlViews[0].title, "n.xml");
    EXPECT_EQ(ui.xmlViews[0].text, "<NFe/>");
    EXPECT_TRUE(ui.xmlViews[0].flag);
    EXPECT_FALSE(ui.xmlViews[1].flag);

    // A new query empties the cache, so the next view asks the server again.
    runTask(state->loadDocuments());
    runTask(state->viewXml(row()));
    EXPECT_EQ(server.requestsTo("GET", kList + "/u1/xml").size(), 2u);
}

// Two failures: the XML answers 500 with JSON, and the DANFE comes back as a body that is not a
// PDF under a PDF content type. Each reaches showError once, no success notice is shown, and
// neither folder is created.
TEST_F(NotesDocumentOperationsTest, ServerFailureIsShownAndNothingIsWritten) {
    server.reply("GET", kList + "/u1/xml", StandInReply::json(R"({"ok":false,"message":"Falhou."})", 500));
    replyPdf("u1", "nao e pdf");
    runTask(state->handleDocumentAction(DocumentAction::downloadXml, row()));
    runTask(state->handleDocumentAction(DocumentAction::viewDanfe, row()));
    EXPECT_EQ(ui.errors.size(), 2);
    EXPECT_TRUE(ui.notices.isEmpty());
    EXPECT_TRUE(ui.pdfViews.isEmpty());
    EXPECT_FALSE(QDir(data.path()).exists("downloads"));
    EXPECT_FALSE(QDir(data.path()).exists("visualizadores"));
}

}  // namespace
