// "Ver XML" and "Ver DANFE" of the legacy page against the stand-in server, with a saved login
// in a real database file and the viewer files in a temporary data folder.
#include <QDir>
#include <QFile>

#include "legacy_state_fixture.h"

using namespace legacy_test;

namespace {

const std::string kLegacy7 = "/api/ovrin-pradelso/companies/7/legacy-systems";
const QString kKey = QStringLiteral("26250111222333000181550010000033101000033100");

// A NF-e row with an access key, a protocol and an XML; each test changes one field of it to reach
// the other cases.
LegacyNoteRow documentRow(const QString& model = QStringLiteral("NF-e")) {
    LegacyNoteRow row;
    row.id = QStringLiteral("d1");
    row.model = model;
    row.series = QStringLiteral("1");
    row.number = 3310;
    row.accessKey = kKey;
    row.protocol = QStringLiteral("126250000000001");
    row.hasXml = true;
    row.status = QStringLiteral("Autorizada");
    return row;
}

class LegacyViewersTest : public LegacyStateTest {
protected:
    // This saved user and password are what each viewer request sends as legacy_user and
    // legacy_password.
    void SetUp() override {
        LegacyStateTest::SetUp();
        insertRow("contab@x.com", "s3nha", "2025-01-01T10:00:00", 41);
    }
    LegacySystemsScreenState& ready() {
        auto& page = make();
        page.xml().setViewerDataDirectory(folder.path() + "/dados");
        return page;
    }
};

}  // namespace

// The request body carries the saved login and then the row id, in this key order. The dialog
// takes its file name from the server reply and finds the single det item in the XML.
TEST_F(LegacyViewersTest, ViewXmlSendsTheLoginAndShowsTheDialog) {
    auto& page = ready();
    server.reply(
        "POST", kLegacy7 + "/documents/xml",
        StandInReply::json(
            R"({"data":{"xml":"<NFe><infNFe Id=\"NFe26250111\"><det><prod><vProd>1</vProd></prod></det></infNFe></NFe>","filename":"nota-3310.xml"}})"));
    LegacyNoteRow row = documentRow();
    runTask(page.xml().viewLegacyXml(row));
    const auto requests = server.requestsTo("POST", kLegacy7 + "/documents/xml");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bodyText(),
              R"({"legacy_user":"contab@x.com","legacy_password":"s3nha","document_id":"d1"})");
    ASSERT_EQ(ui.xmlDialogs.size(), 1u);
    EXPECT_EQ(ui.xmlDialogs[0].filename(), "nota-3310.xml");
    EXPECT_FALSE(ui.xmlDialogs[0].unauthorized());
    EXPECT_EQ(ui.xmlDialogs[0].items().size(), 1u);

    // Without a protocol the dialog carries the warning.
    row.protocol = QStringLiteral("  ");
    // A protocol made only of blanks counts as missing.
    runTask(page.xml().viewLegacyXml(row));
    ASSERT_EQ(ui.xmlDialogs.size(), 2u);
    EXPECT_TRUE(ui.xmlDialogs[1].unauthorized());
}

// A missing row and a row without XML each give a titled message. A server failure shows the
// server's message as an error, opens no dialog and does not fall back to the DANFE endpoint.
TEST_F(LegacyViewersTest, ViewXmlRefusesWithoutRowOrXmlAndShowsServerFailures) {
    auto& page = ready();
    runTask(page.xml().viewLegacyXml());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, "Selecione uma nota do sistema antigo para visualizar o XML.");
    EXPECT_EQ(ui.messages[0].title, "Ver XML");

    LegacyNoteRow row = documentRow();
    row.hasXml = false;
    runTask(page.xml().viewLegacyXml(row));
    EXPECT_EQ(ui.messages.last().text, "Esta nota do sistema antigo ainda nao possui XML disponivel.");
    EXPECT_EQ(ui.messages.last().title, "XML indisponivel");

    server.reply("POST", kLegacy7 + "/documents/xml",
                 StandInReply::json(R"({"message":"Nota nao encontrada."})", 404));
    runTask(page.xml().viewLegacyXml(documentRow()));
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors[0].contains("Nota nao encontrada.")) << qPrintable(ui.errors[0]);
    EXPECT_TRUE(ui.xmlDialogs.empty());
    EXPECT_TRUE(server.requestsTo("POST", kLegacy7 + "/documents/danfe").empty());
}

// The exact bytes, and only them: a folder at the name a framing page once took stops nothing.
TEST_F(LegacyViewersTest, ViewDanfeWritesTheExactBytesAlone) {
    // The PDF body holds a NUL byte and high bytes, so any text handling of the reply would change
    // what gets written. The folder made beforehand in visualizadores is not a file, so the file
    // listing there must hold only the PDF, named after the access key.
    auto& page = ready();
    const QString viewers = folder.path() + "/dados/visualizadores";
    ASSERT_TRUE(QDir().mkpath(viewers + "/visualizador_pdf_legado.html"));
    // The explicit length keeps the embedded NUL, which would otherwise end the literal early.
    std::string pdf("%PDF-1.4\n\x00\xff\x80 binario\n%%EOF", 27);
    StandInReply reply;
    reply.body = pdf;
    reply.contentType = "application/pdf";
    server.reply("POST", kLegacy7 + "/documents/danfe", reply);
    runTask(page.xml().viewLegacyDanfe(documentRow()));

    const auto requests = server.requestsTo("POST", kLegacy7 + "/documents/danfe");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bodyText(),
              R"({"legacy_user":"contab@x.com","legacy_password":"s3nha","document_id":"d1"})");
    ASSERT_EQ(ui.pdfViews.size(), 1);
    EXPECT_EQ(QFileInfo(ui.pdfViews[0].pdfPath).absoluteFilePath(),
              QFileInfo(viewers + "/DANFE-legado-" + kKey + ".pdf").absoluteFilePath());
    EXPECT_EQ(ui.pdfViews[0].title, "DANFE oficial NF-e 1/3310");
    QFile written(ui.pdfViews[0].pdfPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray(pdf.data(), static_cast<qsizetype>(pdf.size())));
    EXPECT_EQ(QDir(viewers).entryList(QDir::Files | QDir::Hidden),
              QStringList{"DANFE-legado-" + kKey + ".pdf"});
    EXPECT_TRUE(ui.errors.isEmpty());
}

// A model written "nfc-e" in lower case still gives the DANFCE file prefix. With no access key,
// the file is named by series and number joined by a blank, and the title keeps the model as
// given.
TEST_F(LegacyViewersTest, DanfceWithoutKeyIsNamedBySeriesAndNumber) {
    auto& page = ready();
    StandInReply reply;
    reply.body = "%PDF-1.4 nfce";
    reply.contentType = "application/pdf";
    server.reply("POST", kLegacy7 + "/documents/danfe", reply);
    LegacyNoteRow row = documentRow(QStringLiteral("nfc-e"));
    row.accessKey.clear();
    row.number = 123;
    runTask(page.xml().viewLegacyDanfe(row));
    ASSERT_EQ(ui.pdfViews.size(), 1);
    EXPECT_EQ(QFileInfo(ui.pdfViews[0].pdfPath).fileName(), "DANFCE-legado-1 123.pdf");
    EXPECT_EQ(ui.pdfViews[0].title, "DANFE oficial nfc-e 1/123");
}

// With a plain file at the data folder's path the PDF cannot be written, so one error is shown and
// no view opens.
TEST_F(LegacyViewersTest, DanfeRefusalsAndAFailedWriteAreShown) {
    auto& page = ready();
    runTask(page.xml().viewLegacyDanfe());
    EXPECT_EQ(ui.messages.last().text, "Selecione uma nota do sistema antigo para visualizar a DANFE.");
    EXPECT_EQ(ui.messages.last().title, "Ver DANFE");
    LegacyNoteRow row = documentRow();
    row.hasXml = false;
    runTask(page.xml().viewLegacyDanfe(row));
    EXPECT_EQ(ui.messages.last().text,
              "Esta nota do sistema antigo ainda nao possui XML autorizado para gerar DANFE oficial.");
    EXPECT_EQ(ui.messages.last().title, "DANFE indisponivel");
    EXPECT_TRUE(server.requestsTo("POST", kLegacy7 + "/documents/danfe").empty());

    // The data folder is a file: nothing can be written there.
    QFile blocker(folder.path() + "/bloqueio");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    page.xml().setViewerDataDirectory(blocker.fileName());
    StandInReply reply;
    reply.body = "%PDF";
    reply.contentType = "application/pdf";
    server.reply("POST", kLegacy7 + "/documents/danfe", reply);
    runTask(page.xml().viewLegacyDanfe(documentRow()));
    EXPECT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.pdfViews.isEmpty());
}
