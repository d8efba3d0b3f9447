// The legacy fiscal report run against the stand-in server: what it asks, in which order, how
// it falls back to one document at a time, what it keeps and what it shows.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "generated_nfe.h"
#include "legacy_state_fixture.h"
#include "platform/zip/zip_archive.h"
#include "sample_routes.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_data.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_pdf.h"
#include "screens/legacy_systems_screen/report/legacy_report_loading.h"

using namespace legacy_test;

namespace {

// Runs the legacy fiscal report from the page state against a local recording server and checks
// the requests it sends, its fallbacks, the issues it stores, its progress dialogs and the PDF it
// writes. Each test scripts the replies first. listings() answers the document list, zips()
// answers the ZIP download and individualXml() answers the single-document fetch. Replies pick
// NF-e or NFC-e content by the source_type in the request body, so one route serves both sources.
// The page is then built with ready(), generateLegacyReport is awaited with runTask or detached
// with QCoro::connect, and the test reads the recorded requests, ReportUi's records, reportData
// and the xml_analysis_issues table.
const std::string kLegacy7 = "/api/ovrin-pradelso/companies/7/legacy-systems";
// The three routes below share the kLegacy7 prefix, and its length is later used to strip that
// prefix from recorded paths.
const std::string kDocuments = kLegacy7 + "/documents";
const std::string kZip = kLegacy7 + "/documents/xml-zip";
const std::string kXml = kLegacy7 + "/documents/xml";

// The progress dialogs as the run drives them.
class ReportUi : public ScriptedLegacyUi {
public:
    // One entry per showProgress call; a full run over both sources expects three identical
    // titles.
    QStringList titles;
    // Messages from both showProgress and updateProgress, in arrival order. Tests search it for
    // one step, or compare its size before and after the page goes to prove nothing arrived later.
    QStringList progress;
    // Counts closeProgress calls; a complete run expects one per opened dialog.
    int closed = 0;
    void showProgress(QString title, LegacyTransferProgress step) override {
        titles << title;
        progress << step.message;
    }
    void updateProgress(LegacyTransferProgress step) override { progress << step.message; }
    QCoro::Task<void> closeProgress() override {
        ++closed;
        co_return;
    }
};

// QString::arg replaces the lowest-numbered remaining placeholders, so the chained calls fill id,
// date and model, then the number, then has_xml and status. protocol and access_key are always
// empty, which is why a failure example reads "sem protocolo".
QString row(const QString& id, const QString& model, int number, bool hasXml,
            const QString& status = "Autorizada", const QString& date = "05/02/2025") {
    return QStringLiteral(R"({"id":"%1","issue_date":"%2","model":"%3","series":"1","number":%4,)"
                          R"("has_xml":%5,"status":"%6","protocol":"","access_key":""})")
        .arg(id, date, model)
        .arg(number)
        .arg(hasXml ? "true" : "false", status);
}

// Joins the rows into the server's success envelope; no rows gives an empty items array, which the
// report treats as nothing found.
std::string listing(const QStringList& rows) {
    return QStringLiteral(R"({"ok":true,"items":[%1]})").arg(rows.join(u',')).toStdString();
}

// A ZIP as the server packs it: the XML files, and a manifest when given.
struct ZipFile {
    // May carry a folder prefix, as the manifest's filename must name the entry exactly.
    QString name;
    QByteArray content;
};
// EXPECT rather than ASSERT is used because gtest ASSERT macros only work in functions returning
// void. The archive is read back before the QTemporaryDir is destroyed at return. The manifest is
// written first under the fixed name manifest.json, and passing nullopt gives a ZIP of bare XML
// entries.
std::string zipOf(const QList<ZipFile>& files, const std::optional<QByteArray>& manifest) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.zip");
    Result<ZipWriter> writer = ZipWriter::create(path);
    EXPECT_TRUE(writer);
    if (manifest) {
        EXPECT_TRUE(writer->addBytes("manifest.json", *manifest));
    }
    for (const ZipFile& file : files) {
        EXPECT_TRUE(writer->addBytes(file.name, file.content));
    }
    EXPECT_TRUE(writer->commit());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

// Ids and filenames go into the JSON unescaped, so a caller wanting a backslash in a filename must
// pass it already escaped.
QByteArray manifestOf(const QList<std::pair<QString, QString>>& items) {
    QStringList objects;
    for (const auto& [id, name] : items)
        objects << QStringLiteral(R"({"document_id":"%1","filename":"%2"})").arg(id, name);
    return QStringLiteral(R"({"items":[%1]})").arg(objects.join(u',')).toUtf8();
}

// The zip content type marks the body as the archive rather than a JSON reply; an empty string
// still yields such a reply.
StandInReply zipReply(std::string bytes) {
    StandInReply reply;
    reply.body = std::move(bytes);
    reply.contentType = "application/zip";
    return reply;
}

// A plain substring search, so it relies on the client writing compact JSON with no space after
// the colon. Callers treat every other source as NF-e.
bool isSource(const RecordedRequest& request, const char* source) {
    return request.body.find(std::string("\"source_type\":\"") + source + "\"") != std::string::npos;
}

// A valid XML of exactly `size` bytes (a comment pads it).
QByteArray xmlOfSize(qint64 size) {
    // The padding count is computed after "<!--" is appended, so base length plus 4, plus size
    // minus that minus 3, plus the 3 bytes of "-->" comes to exactly size. For 3145728 the result
    // is exactly 3 MiB whatever the base XML's length.
    QByteArray xml = generatedNfe(1).toUtf8();
    const QByteArray open = "<!--", close = "-->";
    xml.append(open);
    xml.append(QByteArray(size - xml.size() - close.size(), 'x'));
    xml.append(close);
    return xml;
}

class LegacyReportRunTest : public LegacyStateTest {
protected:
    // The company 7 auth route answers two legacy companies, 301 and 302, and the saved login's
    // legacy user 41 matches the user it returns.
    void SetUp() override {
        LegacyStateTest::SetUp();
        server.reply(
            "POST", kAuth7,
            StandInReply::json(R"({"ok":true,"legacy_user":{"id":"41"},"companies":[)"
                               R"({"legacy_id":301,"document":"11222333000181","name":"Mercado Bom Preco"},)"
                               R"({"legacy_id":302,"document":"07526557000100","name":"Atacadao"}]})"));
        insertRow("contab@x.com", "s3nha", "2025-01-01T10:00:00", 41);
        downloads = folder.path() + "/dados/downloads";
    }
    // The page is destroyed before the base fixture tears down the database and server it still
    // uses.
    void TearDown() override {
        page.reset();
        LegacyStateTest::TearDown();
    }
    // The page with its login and companies loaded.
    LegacySystemsScreenState& ready(bool withLogin = true,
                                    std::optional<PradelsoCompany> workspace = company(7)) {
        // Saved accounts are deleted before the page exists, so it starts with no login at all.
        if (!withLogin) {
            EXPECT_TRUE(runTask(db()->execute("DELETE FROM legacy_tolvar_accounts")));
        }
        // The date lambda captures this, so a test that changes today before calling ready() sets
        // the page's period.
        LegacySystemsServices services =
            LegacySystemsServices::withDatabase(database, &protector, [this] { return today; });
        services.downloadBasePath = downloads;
        page = std::make_unique<LegacySystemsScreenState>(client, std::move(workspace), true, uisOf(reportUi),
                                                          services);
        page->start();
        // Without a login, only account loading is awaited, since no companies will ever arrive.
        EXPECT_TRUE(waitUntil([&] { return !page->loadingAccounts(); }));
        if (withLogin) {
            EXPECT_TRUE(waitUntil([&] { return !page->companies().isEmpty() && !page->busy(); }));
        }
        return *page;
    }
    // Both sources: the NF-e rows and the NFC-e rows.
    void listings(const QStringList& nfe, const QStringList& nfce) {
        // Both bodies are built once and captured by value, so the handler stays valid after the
        // lists go out of scope.
        const std::string a = listing(nfe), b = listing(nfce);
        server.replyWith("POST", kDocuments, [a, b](const RecordedRequest& request) {
            return StandInReply::json(isSource(request, "tolvar_nfce") ? b : a);
        });
    }
    void zips(std::string nfe, std::string nfce) {
        server.replyWith("POST", kZip, [nfe, nfce](const RecordedRequest& request) {
            return zipReply(isSource(request, "tolvar_nfce") ? nfce : nfe);
        });
    }
    // Every document fetched alone answers this XML, or fails for the ids listed.
    void individualXml(const QString& xml, QStringList failing = {}) {
        // Backslashes are doubled before quotes are escaped; the other order would double the
        // backslashes added for the quotes.
        QString escaped = xml;
        escaped.replace('\\', "\\\\").replace('"', "\\\"");
        const std::string body =
            QStringLiteral(R"({"data":{"xml":"%1","filename":"a.xml"}})").arg(escaped).toStdString();
        // A listed id is matched against the document_id in the body and answered 404. Its message
        // is what shows up later in the aggregated warning.
        server.replyWith("POST", kXml, [body, failing](const RecordedRequest& request) {
            for (const QString& id : failing) {
                if (request.bodyText().contains("\"document_id\":\"" + id + "\""))
                    return StandInReply::json(R"({"ok":false,"message":"XML nao encontrado."})", 404);
            }
            return StandInReply::json(body);
        });
    }
    QString expectedPdf() const {
        // The file name joins legacy company 301 with the page's own period bounds, so it stays
        // the same even when the request sends empty dates.
        return QDir(downloads).absoluteFilePath("relatorio_legado_301_2025-02-01_2025-02-28.pdf");
    }

    ReportUi reportUi;
    // Held so TearDown and the page-closing tests can destroy it at a chosen moment.
    std::unique_ptr<LegacySystemsScreenState> page;
    QString downloads;
};

}  // namespace

TEST_F(LegacyReportRunTest, WithoutLoginWarnsAndOpensTheUsersDialog) {
    // No saved login, so the page prompts for one on start.
    auto& state = ready(false);
    // The page asks for a login by itself once.
    ASSERT_TRUE(waitUntil([&] { return reportUi.access.dialogs.size() == 1; }));
    reportUi.access.lastDialog()->cancel();
    ASSERT_TRUE(waitUntil([&] { return reportUi.access.openDialogs == 0; }));
    // Detached rather than awaited because the run blocks on the users dialog, which the test must
    // cancel itself.
    QCoro::connect(state.report().generateLegacyReport(), &state, [] {});
    ASSERT_TRUE(waitUntil([&] { return reportUi.access.dialogs.size() == 2; }));
    ASSERT_GE(reportUi.messages.size(), 1);
    EXPECT_EQ(reportUi.messages.last().text, "Configure um usuario antigo antes de gerar o relatorio.");
    EXPECT_EQ(reportUi.messages.last().title, "Relatorio legado");
    reportUi.access.lastDialog()->cancel();
    // The run stops before asking for any document list.
    EXPECT_TRUE(server.requestsTo("POST", kDocuments).empty());
}

TEST_F(LegacyReportRunTest, WithoutCompanyWarnsAndWithoutSelectionReportsTheFirst) {
    server.reply("POST", kAuth7,
                 StandInReply::json(R"({"ok":true,"legacy_user":{"id":"41"},"companies":[]})"));
    // The auth reply has no companies, so a login exists but nothing can be selected.
    auto& state = ready(false);
    insertRow("contab@x.com", "s3nha", "2025-01-01T10:00:00", 41);
    // The row is inserted after the page deleted the accounts, so this reload is what makes it the
    // selected account.
    runTask(state.loadSavedAccounts({false, false, {}}));
    ASSERT_TRUE(state.selectedAccount());
    runTask(state.report().generateLegacyReport());
    ASSERT_EQ(reportUi.messages.size(), 1);
    EXPECT_EQ(reportUi.messages[0].text,
              "Selecione uma empresa do sistema antigo antes de gerar o relatorio.");
    EXPECT_EQ(reportUi.messages[0].title, "Relatorio legado");
    EXPECT_TRUE(server.requestsTo("POST", kDocuments).empty());

    // Second case: companies come back with ids only and no selection, and the report still lists
    // the first company's documents.
    page.reset();
    server.reply("POST", kAuth7,
                 StandInReply::json(R"({"ok":true,"companies":[{"legacy_id":301},{"legacy_id":302}]})"));
    auto& second = ready();
    second.selectCompany(QString());
    listings({}, {});
    runTask(second.report().generateLegacyReport());
    const auto requests = server.requestsTo("POST", kDocuments);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].body.find(R"("legacy_company_document":"301")"), std::string::npos)
        << requests[0].body;
}

TEST_F(LegacyReportRunTest, AsksBothSourcesInOrderAndWritesThePdfAndKeepsTheReport) {
    auto& state = ready();
    const QByteArray xml = generatedNfe(2).toUtf8();
    listings({row("n1", "NF-e", 10, true), row("n2", "NF-e", 13, true), row("n3", "NF-e", 11, false)},
             {row("c1", "NFC-e", 5, true, "Autorizada", "04/02/2025")});
    // n2's entry is broken XML. n1's manifest filename uses a backslash where the entry uses a
    // slash, and n1 still counts, as the totals below show.
    zips(zipOf({{"a/n1.xml", xml}, {"a/n2.xml", "<NFe><quebrado"}},
               manifestOf({{"n1", "a\\\\n1.xml"}, {"n2", "a/n2.xml"}})),
         zipOf({{"c1.xml", xml}}, manifestOf({{"c1", "c1.xml"}})));
    runTask(state.report().generateLegacyReport());

    EXPECT_TRUE(reportUi.errors.isEmpty()) << reportUi.errors.join('\n').toStdString();
    const auto requests = server.requests();
    std::vector<std::string> order;
    // Only document-route requests are kept and tagged by source, giving the call order: list then
    // ZIP for NF-e, then the same for NFC-e.
    for (const RecordedRequest& request : requests) {
        if (request.path.find("/documents") != std::string::npos)
            order.push_back(request.path.substr(kLegacy7.size()) +
                            (isSource(request, "tolvar_nfce") ? " nfce" : " nfe"));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"/documents nfe", "/documents/xml-zip nfe", "/documents nfce",
                                               "/documents/xml-zip nfce"}));
    const auto zipsAsked = server.requestsTo("POST", kZip);
    ASSERT_EQ(zipsAsked.size(), 2u);
    // Only the start of the body is matched: an unstructured ZIP request opening its document id
    // array.
    EXPECT_NE(zipsAsked[0].body.find(R"("structured":false,"document_ids":[])"), std::string::npos)
        << zipsAsked[0].body;
    EXPECT_NE(server.requestsTo("POST", kDocuments)[0].body.find(
                  R"("date_from":"2025-02-01","date_to":"2025-02-28")"),
              std::string::npos);
    // Every row with XML found its entry in a ZIP (n2's broken content included), so no single
    // fetch is made.
    EXPECT_TRUE(server.requestsTo("POST", kXml).empty());

    // Three dialogs are opened and each one is closed.
    EXPECT_EQ(reportUi.titles, QStringList(3, "Gerando relatorio legado"));
    EXPECT_EQ(reportUi.closed, 3);
    EXPECT_TRUE(reportUi.progress.contains("Analisando XMLs do sistema antigo"));
    EXPECT_TRUE(reportUi.progress.contains("Salvando PDF do relatorio"));

    ASSERT_TRUE(state.report().reportData());
    const LegacyReport::LegacyFiscalReportData& report = *state.report().reportData();
    EXPECT_EQ(QDir::fromNativeSeparators(report.pdfPath), expectedPdf());
    EXPECT_TRUE(QFileInfo(expectedPdf()).size() > 1000);
    // n1 and c1 parse; n2 and n3 do not count.
    EXPECT_EQ(report.totals.documentCount, 2);
    // Sorted by date text: the NFC-e of the 4th first.
    ASSERT_EQ(report.notes.size(), 2u);
    EXPECT_EQ(report.notes[0].row.id, "c1");
    // n2 does not parse, n3 has no XML: both are issues, kept with the legacy source.
    ASSERT_EQ(report.issues.size(), 2);
    EXPECT_FALSE(state.busy());
    // Issues are persisted under the legacy source label and read back in document order.
    const auto stored =
        runTask(db()->query("SELECT source, document_uid FROM xml_analysis_issues ORDER BY document_uid"));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2);
    EXPECT_EQ((*stored)[0].value("source").toString(), "sistema_antigo");
    EXPECT_EQ((*stored)[0].value("document_uid").toString(), "n2");
    EXPECT_EQ((*stored)[1].value("document_uid").toString(), "n3");

    // A reload of the list drops it.
    state.changeSource(LegacySource::Nfce);
    EXPECT_FALSE(state.report().reportData());
}

TEST_F(LegacyReportRunTest, AllPeriodSendsEmptyDatesAndNoRowsShowOnlyTheMessage) {
    auto& state = ready();
    state.changePeriod(PeriodChoice::All);
    // A single cancelled row without XML is enough for a report.
    listings({row("n1", "NF-e", 1, false, "Cancelada")}, {});
    runTask(state.report().generateLegacyReport());
    // A row without XML makes no ZIP call; it still is a row.
    EXPECT_TRUE(server.requestsTo("POST", kZip).empty());
    // Every source's list request sends empty bounds for the whole period.
    for (const RecordedRequest& request : server.requestsTo("POST", kDocuments)) {
        EXPECT_NE(request.body.find(R"("date_from":"","date_to":"")"), std::string::npos) << request.body;
    }
    ASSERT_TRUE(state.report().reportData());
    // The label names the whole period even though the file name keeps month bounds.
    EXPECT_TRUE(state.report().reportData()->filtersLabel.contains("Todo periodo"));
    // The file name keeps the page's bounds.
    EXPECT_TRUE(QFile::exists(expectedPdf()));

    // The old PDF is removed and the requests cleared, so the checks below cover only this empty
    // run.
    QFile::remove(expectedPdf());
    reportUi.messages.clear();
    server.clearRequests();
    listings({}, {});
    runTask(state.report().generateLegacyReport());
    ASSERT_EQ(reportUi.messages.size(), 1);
    EXPECT_EQ(reportUi.messages[0].text,
              "Nenhuma NF-e ou NFC-e do sistema antigo foi encontrada no periodo.");
    EXPECT_EQ(reportUi.messages[0].title, "Relatorio legado");
    // An empty result is reported as information, not as an error, and writes no file.
    EXPECT_EQ(reportUi.messages[0].kind, LegacyMessageKind::Information);
    EXPECT_TRUE(server.requestsTo("POST", kZip).empty());
    EXPECT_FALSE(QFile::exists(expectedPdf()));
    EXPECT_TRUE(reportUi.errors.isEmpty());
    EXPECT_FALSE(state.busy());
}

TEST_F(LegacyReportRunTest, ZipWithoutManifestFetchesEveryXmlAloneWithoutWarning) {
    auto& state = ready();
    const QByteArray xml = generatedNfe(1).toUtf8();
    listings({row("n1", "NF-e", 1, true), row("n2", "NF-e", 2, true), row("n3", "NF-e", 3, false)}, {});
    // No manifest, so the ZIP entries cannot be tied to rows.
    zips(zipOf({{"n1.xml", xml}, {"n2.xml", xml}}, std::nullopt), {});
    individualXml(QString::fromUtf8(xml));
    runTask(state.report().generateLegacyReport());
    // One fetch each for n1 and n2; n3 has no XML and is not asked for.
    EXPECT_EQ(server.requestsTo("POST", kXml).size(), 2u);
    ASSERT_TRUE(state.report().reportData());
    // A missing manifest is not a failure: no warning and no fallback message.
    EXPECT_TRUE(state.report().reportData()->warnings.isEmpty());
    EXPECT_EQ(state.report().reportData()->totals.documentCount, 2);
    EXPECT_FALSE(reportUi.progress.contains("ZIP de NF-e falhou. Lendo XML individual."));
}

TEST_F(LegacyReportRunTest, EntryOfThreeMebibytesIsReadAndOneByteMoreIsFetchedAlone) {
    auto& state = ready();
    listings({row("n1", "NF-e", 1, true), row("n2", "NF-e", 2, true)}, {});
    // 3145728 is 3 MiB exactly and is read from the ZIP; 3145729 is fetched alone.
    zips(zipOf({{"n1.xml", xmlOfSize(3145728)}, {"n2.xml", xmlOfSize(3145729)}},
               manifestOf({{"n1", "n1.xml"}, {"n2", "n2.xml"}})),
         {});
    individualXml(generatedNfe(1));
    runTask(state.report().generateLegacyReport());
    const auto alone = server.requestsTo("POST", kXml);
    ASSERT_EQ(alone.size(), 1u);
    // Only the oversized n2 is fetched alone.
    EXPECT_NE(alone[0].body.find(R"("document_id":"n2")"), std::string::npos);
    ASSERT_TRUE(state.report().reportData());
    EXPECT_EQ(state.report().reportData()->totals.documentCount, 2);
}

// A manifest of a period of 50,000 documents with long names is larger than one XML may be:
// it has a limit of its own, and a manifest of 40 MiB is read and its XMLs used.
TEST_F(LegacyReportRunTest, AManifestOfFortyMebibytesIsUsed) {
    auto& state = ready();
    listings({row("n1", "NF-e", 1, true), row("n2", "NF-e", 2, true)}, {});
    QStringList objects{QStringLiteral(R"({"document_id":"n1","filename":"n1.xml"})"),
                        QStringLiteral(R"({"document_id":"n2","filename":"n2.xml"})")};
    const QString longName = QString(760, u'x');
    qint64 size = 0;
    // Long-named entries are added until the running estimate passes 40 MiB, counting one extra
    // for each joining comma. The text is ASCII, so characters equal UTF-8 bytes.
    for (int i = 0; size < qint64(40) * 1024 * 1024; ++i) {
        objects << QStringLiteral(R"({"document_id":"outro-%1","filename":"pasta/%2-%1.xml"})")
                       .arg(i)
                       .arg(longName);
        size += objects.last().size() + 1;
    }
    const QByteArray manifest = QStringLiteral(R"({"items":[%1]})").arg(objects.join(u',')).toUtf8();
    // Checks the encoded manifest itself, not the estimate.
    ASSERT_GE(manifest.size(), qint64(40) * 1024 * 1024);
    const QByteArray xml = generatedNfe(1).toUtf8();
    zips(zipOf({{"n1.xml", xml}, {"n2.xml", xml}}, manifest), {});
    individualXml(QString::fromUtf8(xml));
    runTask(state.report().generateLegacyReport());
    // The manifest was accepted, so both XMLs come from the ZIP and the single-fetch route, though
    // scripted, is never used.
    EXPECT_TRUE(server.requestsTo("POST", kXml).empty());
    EXPECT_FALSE(reportUi.progress.contains("ZIP de NF-e falhou. Lendo XML individual."));
    ASSERT_TRUE(state.report().reportData());
    EXPECT_EQ(state.report().reportData()->totals.documentCount, 2);
}

TEST_F(LegacyReportRunTest, FailingZipFallsBackAndFailuresBecomeOneWarning) {
    auto& state = ready();
    QStringList rows;
    for (int i = 1; i <= 6; ++i)
        rows << row(QStringLiteral("n%1").arg(i), "NF-e", i, true);
    listings(rows, {});
    // A 500 reply to every ZIP request forces the one-by-one path.
    server.reply("POST", kZip, StandInReply::json(R"({"ok":false,"message":"Falhou."})", 500));
    individualXml(generatedNfe(1), {"n1", "n2", "n3", "n4", "n5"});
    runTask(state.report().generateLegacyReport());
    EXPECT_TRUE(reportUi.progress.contains("ZIP de NF-e falhou. Lendo XML individual."));
    // One fetch for each of the six rows, five of which fail.
    EXPECT_EQ(server.requestsTo("POST", kXml).size(), 6u);
    EXPECT_TRUE(reportUi.errors.isEmpty());
    ASSERT_TRUE(state.report().reportData());
    const QStringList& warnings = state.report().reportData()->warnings;
    // The five failures collapse into one warning rather than one per document.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("5 XML(s) de NF-e nao foram carregados individualmente. Exemplos: "))
        << warnings[0].toStdString();
    // Two separators mean three examples are listed, not all five.
    EXPECT_EQ(warnings[0].count(" | "), 2);
    EXPECT_TRUE(warnings[0].contains("NF-e 1/1 (Autorizada, sem protocolo): XML nao encontrado."))
        << warnings[0].toStdString();
    // The five documents without XML are issues too, and the report is made.
    EXPECT_EQ(state.report().reportData()->issues.size(), 5);
    // Failures do not stop the report; the PDF is still written.
    EXPECT_TRUE(QFile::exists(expectedPdf()));
}

TEST_F(LegacyReportRunTest, FailingListShowsItsErrorAndWritesNothing) {
    auto& state = ready();
    // The list request is refused with 401, and its server message heads the error shown.
    server.reply("POST", kDocuments,
                 StandInReply::json(R"({"ok":false,"message":"Login antigo recusado."})", 401));
    runTask(state.report().generateLegacyReport());
    ASSERT_EQ(reportUi.errors.size(), 1);
    EXPECT_TRUE(reportUi.errors[0].startsWith("Login antigo recusado.")) << reportUi.errors[0].toStdString();
    // Passes when the downloads folder is absent or empty.
    EXPECT_FALSE(QDir(downloads).exists() && !QDir(downloads).isEmpty());
    EXPECT_FALSE(state.report().reportData());
    EXPECT_FALSE(state.busy());
}

TEST_F(LegacyReportRunTest, UnwritableFolderShowsTheErrorAndKeepsNoReport) {
    // A regular file is created where a parent folder is needed, so the downloads folder cannot be
    // made. The path is reassigned before ready() so the services use it.
    downloads = folder.path() + "/blocked/downloads";
    QFile blocker(folder.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto& state = ready();
    // A row without XML skips the ZIP and goes straight to writing the PDF, where creating the
    // folder fails.
    listings({row("n1", "NF-e", 1, false)}, {});
    runTask(state.report().generateLegacyReport());
    ASSERT_EQ(reportUi.errors.size(), 1);
    EXPECT_EQ(reportUi.errors[0], "Nao foi possivel criar a pasta de downloads.");
    EXPECT_FALSE(state.report().reportData());
    EXPECT_FALSE(state.busy());
}

TEST_F(LegacyReportRunTest, PageClosedDuringTheRunDropsItsResult) {
    auto& state = ready();
    listings({row("n1", "NF-e", 1, true)}, {});
    // The ZIP fails so the run reaches the one-by-one fallback.
    server.reply("POST", kZip, StandInReply::json(R"({"ok":false})", 500));
    individualXml(generatedNfe(1));
    QCoro::connect(state.report().generateLegacyReport(), &state, [] {});
    ASSERT_TRUE(
        waitUntil([&] { return reportUi.progress.contains("ZIP de NF-e falhou. Lendo XML individual."); }));
    page.reset();
    // Gives any pending work time to finish; none of it may fetch, report an error or write the
    // PDF.
    spinFor(std::chrono::milliseconds(1200));
    EXPECT_TRUE(reportUi.errors.isEmpty());
    EXPECT_TRUE(server.requestsTo("POST", kXml).empty());
    EXPECT_FALSE(QFile::exists(expectedPdf()));
}

// The page may go while a worker reads the ZIP and reports: nothing of it is reached after.
TEST_F(LegacyReportRunTest, PageClosedWhileTheZipIsReadReceivesNothing) {
    auto& state = ready();
    QStringList rows;
    QList<ZipFile> files;
    QList<std::pair<QString, QString>> items;
    const QByteArray xml = generatedNfe(1).toUtf8();
    // 3000 identical entries make reading the ZIP take long enough to close the page while the
    // worker runs.
    for (int i = 1; i <= 3000; ++i) {
        const QString id = QStringLiteral("n%1").arg(i);
        rows << row(id, "NF-e", i, true);
        files << ZipFile{id + ".xml", xml};
        items << std::pair{id, id + ".xml"};
    }
    listings(rows, {});
    zips(zipOf(files, manifestOf(items)), {});
    QCoro::connect(state.report().generateLegacyReport(), &state, [] {});
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& step : reportUi.progress) {
            if (step.startsWith("Lendo XMLs do ZIP"))
                return true;
        }
        return false;
    }));
    page.reset();
    // The number of messages at the moment of closing, which must not grow afterwards.
    const qsizetype shown = reportUi.progress.size();
    spinFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(reportUi.progress.size(), shown);
    EXPECT_TRUE(reportUi.errors.isEmpty());
    EXPECT_FALSE(QFile::exists(expectedPdf()));
}

// Without a workspace company every legacy company has the id 0: its document keeps its
// issues apart from another's with the same document ids.
TEST_F(LegacyReportRunTest, IssuesOfTheLegacyOnlyWorkspaceAreKeptUnderTheirLegacyCompany) {
    // With no workspace company the page uses legacy routes without the company prefix.
    const std::string legacy = "/api/ovrin-pradelso/legacy-systems";
    server.reply(
        "POST", kAuth,
        StandInReply::json(R"({"ok":true,"companies":[)"
                           R"({"legacy_id":301,"document":"11222333000181","name":"Mercado Bom Preco"},)"
                           R"({"legacy_id":302,"document":"07526557000100","name":"Atacadao"}]})"));
    // One row without XML per run, so each run stores exactly one issue for n1.
    const std::string nfe = listing({row("n1", "NF-e", 10, false)}), nfce = listing({});
    server.replyWith("POST", legacy + "/documents", [nfe, nfce](const RecordedRequest& request) {
        return StandInReply::json(isSource(request, "tolvar_nfce") ? nfce : nfe);
    });
    auto& state = ready(true, std::nullopt);
    // The first run takes legacy company 301 by default and the second run, after selecting it,
    // takes 302.
    runTask(state.report().generateLegacyReport());
    state.selectCompany("302");
    runTask(state.report().generateLegacyReport());
    EXPECT_TRUE(reportUi.errors.isEmpty()) << reportUi.errors.join('\n').toStdString();

    const auto stored = runTask(db()->query(
        "SELECT company_id, company_name, company_document, source, document_uid FROM xml_analysis_issues "
        "ORDER BY company_document"));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2);
    // Ordered like the query: by company document, which holds the legacy id.
    const struct { QString name, document; } expected[] = {{"Mercado Bom Preco", "301"}, {"Atacadao", "302"}};
    for (int i = 0; i < 2; ++i) {
        const SqlRow& issue = (*stored)[i];
        // Both rows share company id 0 and document uid n1, and stay apart only by name and
        // document.
        EXPECT_EQ(issue.value("company_id").toLongLong(), 0);
        EXPECT_EQ(issue.value("company_name").toString(), expected[i].name);
        EXPECT_EQ(issue.value("company_document").toString(), expected[i].document);
        EXPECT_EQ(issue.value("source").toString(), "sistema_antigo");
        EXPECT_EQ(issue.value("document_uid").toString(), "n1");
    }
}

TEST_F(LegacyReportRunTest, SampleFixturesMakeAReportOfBothSources) {
    // Routes and data come from the sample fixtures instead of the scripted replies.
    addSampleRoutes(server, OVRIN_TEST_FIXTURES);
    // The sample data is of this month, for the sample legacy login.
    today = QDate::currentDate();
    ASSERT_TRUE(runTask(db()->execute("DELETE FROM legacy_tolvar_accounts")));
    insertRow(kSampleLegacyUser, kSampleLegacyPassword, "2025-01-01T10:00:00", 88);
    auto& state = ready();
    runTask(state.report().generateLegacyReport());
    EXPECT_TRUE(reportUi.errors.isEmpty()) << reportUi.errors.join('\n').toStdString();
    ASSERT_TRUE(state.report().reportData());
    const LegacyReport::LegacyFiscalReportData& report = *state.report().reportData();
    // Five NFC-e and four NF-e, all from the ZIP; the NFC-e without XML is an issue and the
    // invalidated range only counts in the numbering.
    EXPECT_EQ(report.totals.documentCount, 9);
    ASSERT_EQ(report.issues.size(), 1);
    EXPECT_EQ(report.issues[0].documentUid, "C-7711");
    EXPECT_TRUE(server.requestsTo("POST", kXml).empty());
    // The last day is the first of next month minus one day; for a 30-day month that gives the
    // 30th.
    const QDate first(today.year(), today.month(), 1);
    EXPECT_TRUE(QFile::exists(QDir(downloads).absoluteFilePath(
        QStringLiteral("relatorio_legado_301_%1_%2.pdf")
            .arg(first.toString(Qt::ISODate), first.addMonths(1).addDays(-1).toString(Qt::ISODate)))));
}

// 200 entries: the ZIP is inflated and the XMLs parsed on several threads.
TEST_F(LegacyReportRunTest, ManyDocumentsAreReadInParallelAndKeptInRowOrder) {
    auto& state = ready();
    QStringList rows;
    QList<ZipFile> files;
    QList<std::pair<QString, QString>> items;
    const QByteArray xml = generatedNfe(2).toUtf8();
    // Rows and entries are built in descending number order, and entry n45 is broken XML.
    for (int i = 200; i >= 1; --i) {
        const QString id = QStringLiteral("n%1").arg(i);
        rows << row(id, "NF-e", i, true);
        files << ZipFile{id + ".xml", i == 45 ? QByteArray("<NFe>") : xml};
        items << std::pair{id, id + ".xml"};
    }
    listings(rows, {});
    zips(zipOf(files, manifestOf(items)), {});
    runTask(state.report().generateLegacyReport());
    ASSERT_TRUE(state.report().reportData());
    const LegacyReport::LegacyFiscalReportData& report = *state.report().reportData();
    // 200 rows minus the broken n45.
    ASSERT_EQ(report.notes.size(), 199u);
    for (size_t i = 0; i < report.notes.size(); ++i)
        EXPECT_EQ(report.notes[i].row.number, static_cast<qint64>(i < 44 ? i + 1 : i + 2));
    ASSERT_EQ(report.issues.size(), 1);
    EXPECT_EQ(report.issues[0].documentUid, "n45");
    // 398 is twice the 199 notes parsed.
    EXPECT_EQ(report.totals.itemCount, 398);
}
