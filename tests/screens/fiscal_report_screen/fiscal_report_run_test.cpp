// The report run against the stand-in server: listings, ZIP batches (late, trickling and
// stalled ones too), one-by-one XMLs, the issues of unreadable documents, the 5000 limit, a
// stalled document and a company change, over a real SQLite file and downloads folder in a
// temporary folder.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "fiscal_report/fiscal_report_text.h"
#include "fiscal_report/fiscal_xml_batch.h"
#include "fiscal_xml/xml_bytes.h"
#include "local_database/local_database.h"
#include "platform/zip/zip_archive.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "real_nfe_samples.h"
#include "run_task.h"
#include "screens/fiscal_report_screen/fiscal_report_screen_state.h"
#include "stand_in_server.h"

namespace {

using namespace std::chrono_literals;

// Listing path for company 42, the company that makeState always passes; each per-document read is
// this path plus "/" + uid + "/xml", as serve builds it.
const std::string kList = "/api/ovrin-pradelso/companies/42/nfe/documents";
// Batch path: the run asks it once per view, with the same query as that view's listing, as the
// first test checks request by request.
const std::string kZip = "/api/ovrin-pradelso/companies/42/nfe/documents/xml-zip";
// Query the default filter sends: with the clock fixed at 31 March 2025 the period comes out as
// that whole month. The limit of 5000 is the one whose overrun the limit test refuses.
const std::string kMarch = "environment=production&limit=5000&date_from=2025-03-01&date_to=2025-03-31";

// Only the id varies: the name "Loja <id>" is what the history row stores (the history test
// expects "Loja 42"), and company(43) is the other company used for a change during a run.
PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Loja %1").arg(id);
    c.document = QStringLiteral("12.345.678/0001-90");
    return c;
}

// The samples that read cleanly, in name order.
QList<QByteArray> readableSamples() {
    // Built once per process and shared by every test, so each sample is parsed only once. A
    // sample is kept when parseXmlMetrics accepts its UTF-8 text with a default row and its bytes
    // hold "<infNFe". The order follows realSampleNames.
    static const QList<QByteArray> samples = [] {
        QList<QByteArray> found;
        for (const QString& name : realSampleNames()) {
            const QByteArray bytes = realSampleBytes(name);
            if (FiscalReport::parseXmlMetrics(QString::fromUtf8(bytes), FiscalDocumentRow{}) &&
                bytes.contains("<infNFe"))
                found.append(bytes);
        }
        return found;
    }();
    return samples;
}

// One document as the test server publishes it. The listing uses uid, view, number, hasXml and
// total. The xml goes into that view's ZIP and into the one-by-one reply.
struct Doc {
    QString uid;
    QString view;  // "authorized" or "entries"
    int number = 0;
    bool hasXml = true;
    double total = 0;
    // An empty xml leaves the document out of the ZIP, but serve still answers its one-by-one
    // read, with the first readable sample.
    QByteArray xml;  // empty: not in the ZIP
};

// Listing JSON for one view; documents of the other view are skipped. total_available is added, as
// a string, only when given. The limit test uses "5001" and also leaves it empty.
std::string listingJson(const QList<Doc>& docs, const QString& view, const QString& totalAvailable = {}) {
    QStringList items;
    for (const Doc& doc : docs) {
        if (doc.view != view)
            continue;
        // The issue day is 10 + number % 10, so number 23 gives "2025-03-13" and every date falls
        // on days 10 to 19. The number is used twice, also as series "1/<number>". Entries are
        // tagged purchase_xml_entry and outgoing documents nfe.
        items.append(QStringLiteral(R"({"uid":"%1","issue_date":"2025-03-%2","model":"65","number":%3,)"
                                    R"("series_number":"1/%3","status_key":"authorized","source_type":"%4",)"
                                    R"("has_xml":%5,"total":%6,"environment":"production"})")
                         .arg(doc.uid)
                         .arg(10 + doc.number % 10)
                         .arg(doc.number)
                         .arg(view == QLatin1String("entries") ? QStringLiteral("purchase_xml_entry")
                                                               : QStringLiteral("nfe"))
                         .arg(doc.hasXml ? QStringLiteral("true") : QStringLiteral("false"))
                         .arg(doc.total));
    }
    // The object is left open here so that total_available can be added before the closing brace.
    QString body = QStringLiteral(R"({"items":[%1])").arg(items.join(QLatin1Char(',')));
    if (!totalAvailable.isEmpty())
        body += QStringLiteral(R"(,"total_available":"%1")").arg(totalAvailable);
    return (body + QLatin1Char('}')).toStdString();
}

// Writes the ZIP of one view to a new file in the temporary folder and returns its bytes as the
// reply body. EXPECT is used instead of ASSERT because the function returns a value, and ASSERT
// needs a void function.
std::string zipOf(const QList<Doc>& docs, const QString& view, const QTemporaryDir& folder,
                  bool withManifest = true) {
    // Static across every test of the process, so no two calls reuse a file name in the same
    // folder.
    static int counter = 0;
    const QString path = folder.filePath(QStringLiteral("batch%1.zip").arg(++counter));
    Result<ZipWriter> writer = ZipWriter::create(path);
    EXPECT_TRUE(writer);
    QStringList items;
    for (const Doc& doc : docs) {
        // Only documents of this view that carry bytes go in: an empty xml is how a test keeps a
        // document out of the batch.
        if (doc.view != view || doc.xml.isEmpty())
            continue;
        const QString name = QStringLiteral("xml/%1.xml").arg(doc.uid);
        EXPECT_TRUE(writer->addBytes(name, doc.xml));
        items.append(QStringLiteral(R"({"uid":"%1","filename":"%2"})").arg(doc.uid, name));
    }
    // Without the manifest the ZIP still holds every XML. The run then treats the batch as
    // unavailable and reads each document on its own, as the no-manifest test expects.
    if (withManifest) {
        EXPECT_TRUE(writer->addBytes(QStringLiteral("manifest.json"),
                                     QStringLiteral(R"({"items":[%1]})").arg(items.join(',')).toUtf8()));
    }
    EXPECT_TRUE(writer->commit());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is read back whole after commit, so the body is the finished archive.
    return file.readAll().toStdString();
}

// Only the content type marks the body as a ZIP. chunkedZip starts from this reply with an empty
// body.
StandInReply zipReply(std::string body) {
    StandInReply reply;
    reply.body = std::move(body);
    reply.contentType = "application/zip";
    return reply;
}

// The status_view item of a recorded query. The handlers use it to choose between the two views,
// and the tests use it to check which view a request asked for.
QString viewOf(const RecordedRequest& request) {
    return QUrlQuery(QString::fromStdString(request.query)).queryItemValue(QStringLiteral("status_view"));
}

// Records what the screen shows instead of showing it. Every call finishes at once. The questions
// (month, date, saved report) answer nullopt, as if the user had cancelled, and the PDF viewer
// does nothing.
class FakeUi : public FiscalReportScreenUi {
public:
    // Stored as "title: message", which is why expectations read like "Relatorio fiscal: ...".
    QCoro::Task<void> showInfo(QString message, QString title) override {
        infos.append(title + QStringLiteral(": ") + message);
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors.append(error.message);
        co_return;
    }
    QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth, QList<int>) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QDate>> pickDate(QDate, QDate, QDate) override { co_return std::nullopt; }
    QCoro::Task<std::optional<int>> chooseReport(QList<FiscalReport::SavedFiscalReport>) override {
        co_return std::nullopt;
    }
    QCoro::Task<void> showPdfViewer(QString, QString) override { co_return; }
    QCoro::Task<void> showWarning(QString message, QString title) override {
        warnings.append(title + QStringLiteral(": ") + message);
        co_return;
    }
    // One list per call. The unreadable-documents test expects exactly one call holding all four
    // issues.
    QCoro::Task<void> showXmlIssues(QList<XmlAnalysisIssue> issues) override {
        shownIssues.append(issues);
        co_return;
    }

    QStringList infos;
    QStringList errors;
    QStringList warnings;
    QList<QList<XmlAnalysisIssue>> shownIssues;
};

// Members are built in declaration order: database takes folder.path(), so folder has to come
// before it. Each test gets a fresh SQLite file, a fresh downloads folder and a fixed clock.
class FiscalReportRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The program's own data folder is another one: the report goes to the page's.
        ASSERT_TRUE(programFolder.isValid());
        // Points the program's own data folder at a second temporary folder. The first test checks
        // that no downloads folder appears there, so the PDF really goes to the page's folder.
        // TearDown removes the variable so it does not leak into later tests.
        qputenv("OVRIN_PRADELSO_DATA_DIR", programFolder.path().toUtf8());
        // Every request of the default client goes to this test's server with token "T".
        client.setBaseUrl(server.baseUrl());
        client.setToken(QStringLiteral("T"));
    }
    void TearDown() override { qunsetenv("OVRIN_PRADELSO_DATA_DIR"); }

    // The clock lambda captures this and returns the member now, so the run sees the fixture's
    // fixed time. workers sets the services' worker count. over lets a test run with the impatient
    // client instead of the default one. loadSavedFilters is run to completion before returning,
    // so the default filter is in place before a test changes it.
    std::unique_ptr<FiscalReportScreenState> makeState(int workers = 2, PradelsoApiClient* over = nullptr) {
        FiscalReportServices services = FiscalReportServices::withDatabase(
            database, [this] { return now; }, folder.path());
        services.workers = workers;
        auto state = std::make_unique<FiscalReportScreenState>(over ? *over : client, company(42), ui,
                                                               std::move(services));
        runTask(state->loadSavedFilters());
        return state;
    }

    // Serves the listings and ZIPs of the documents.
    void serve(const QList<Doc>& docs, bool withManifest = true) {
        // Both listings are built once and captured by value, so the handler keeps them after
        // serve returns.
        const std::string authorized = listingJson(docs, QStringLiteral("authorized"));
        const std::string entries = listingJson(docs, QStringLiteral("entries"));
        // Any status_view other than "entries", an absent one included, gets the outgoing listing.
        server.replyWith("GET", kList, [authorized, entries](const RecordedRequest& request) {
            return StandInReply::json(viewOf(request) == QLatin1String("entries") ? entries : authorized);
        });
        // Both ZIPs are built up front, so every request of a view gets the same bytes.
        const StandInReply zipAuthorized =
            zipReply(zipOf(docs, QStringLiteral("authorized"), folder, withManifest));
        const StandInReply zipEntries =
            zipReply(zipOf(docs, QStringLiteral("entries"), folder, withManifest));
        server.replyWith("GET", kZip, [zipAuthorized, zipEntries](const RecordedRequest& request) {
            return viewOf(request) == QLatin1String("entries") ? zipEntries : zipAuthorized;
        });
        // Every document gets its own read route, even one whose listing says it has no XML.
        for (const Doc& doc : docs) {
            const std::string path = kList + "/" + doc.uid.toStdString() + "/xml";
            // A document kept out of the ZIP still gets a readable sample here, so a one-by-one
            // read of it succeeds.
            QString xml = QString::fromUtf8(doc.xml.isEmpty() ? readableSamples().at(0) : doc.xml);
            // JSON escaping of the XML text. Backslashes are doubled first: done after the quotes,
            // the backslash added before each quote would be doubled too, and `"` would turn into
            // `\\"`, ending the JSON string early.
            xml.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('"'), QStringLiteral("\\\""));
            xml.replace(QLatin1Char('\n'), QStringLiteral("\\n"))
                .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
            xml.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
            // The read reply is a JSON object with the whole XML text in its "xml" field.
            server.reply("GET", path,
                         StandInReply::json(QStringLiteral(R"({"xml":"%1"})").arg(xml).toStdString()));
        }
    }

    // n documents: most outgoing, every fifth a purchase entry, each with a readable sample.
    QList<Doc> documents(int n) {
        QList<Doc> docs;
        const QList<QByteArray> samples = readableSamples();
        for (int i = 0; i < n; ++i) {
            const bool entry = i % 5 == 4;
            // The uid is a prefix plus the index ("a0", "e4"), so "a1" is the second document, the
            // one the stalled-document test holds. The number is i + 1, the total is 10, and the
            // samples are used in turn.
            docs.append({QStringLiteral("%1%2").arg(entry ? "e" : "a").arg(i),
                         entry ? QStringLiteral("entries") : QStringLiteral("authorized"), i + 1, true, 10,
                         samples.at(i % samples.size())});
        }
        return docs;
    }

    // Returns -1 when the query fails or returns no row, so a failed count shows up in the
    // caller's EXPECT_EQ as -1 instead of a plausible number.
    qint64 count(const char* table) {
        auto handle = runTask(database.database());
        EXPECT_TRUE(handle);
        // The table name is pasted into the SQL text. Callers pass only fixed names.
        auto rows = runTask((*handle)->query(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(table)));
        EXPECT_TRUE(rows);
        return rows && !rows->isEmpty() ? rows->first().value(QStringLiteral("n")).toLongLong() : -1;
    }
    // The PDFs the run wrote into the page's downloads folder; an empty list means that no PDF was
    // written.
    QStringList downloads() const {
        return QDir(folder.filePath(QStringLiteral("downloads"))).entryList(QDir::Files);
    }

    StandInServer server;
    QTemporaryDir folder;
    QTemporaryDir programFolder;
    PradelsoApiClient client;
    // The SQLite file lives in the test's temporary folder, so the counts start at zero in every
    // test.
    LocalDatabase database{folder.path()};
    // The fixed time of every run: 31 March 2025, 14:05. It is why the default period is March and
    // its query is kMarch.
    QDateTime now{QDate(2025, 3, 31), QTime(14, 5)};
    FakeUi ui;
};

TEST_F(FiscalReportRunTest, ListsBothViewsThenTheirZipsAndWritesOneReport) {
    // The 40 documents take samples in turn, and at least three are needed for the notes and
    // totals to differ from one document to the next.
    ASSERT_GE(readableSamples().size(), 3);
    const QList<Doc> docs = documents(40);
    serve(docs);
    std::optional<FiscalReport::FiscalReportData> first;
    // The same documents are run with one worker and then with four; the second report has to
    // match the first note for note.
    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        server.clearRequests();
        auto state = makeState(workers);
        runTask(state->generatePdfReport());
        ASSERT_TRUE(ui.errors.isEmpty()) << qPrintable(ui.errors.join('\n'));
        const auto requests = server.requests();
        // Exactly four requests: the outgoing then the entries listing, then the ZIPs in the same
        // order. No per-document read is made, since every XML came in a ZIP.
        ASSERT_EQ(requests.size(), 4u);
        EXPECT_EQ(requests[0].path, kList);
        EXPECT_EQ(requests[0].query, kMarch + "&status_view=authorized");
        EXPECT_EQ(requests[1].path, kList);
        EXPECT_EQ(requests[1].query, kMarch + "&status_view=entries");
        EXPECT_EQ(requests[2].path, kZip);
        EXPECT_EQ(requests[2].query, kMarch + "&status_view=authorized");
        EXPECT_EQ(requests[3].path, kZip);
        EXPECT_EQ(requests[3].query, kMarch + "&status_view=entries");

        ASSERT_TRUE(state->lastPdf());
        // The status names the PDF by its path in native separators.
        EXPECT_EQ(state->status(), QStringLiteral("Relatorio gerado. Use Abrir PDF para visualizar: ") +
                                       QDir::toNativeSeparators(state->lastPdf()->path));
        EXPECT_TRUE(state->lastPdf()->path.startsWith(folder.filePath(QStringLiteral("downloads"))));
        EXPECT_TRUE(QFile::exists(state->lastPdf()->path));
        EXPECT_FALSE(QFileInfo::exists(programFolder.filePath(QStringLiteral("downloads"))));
        EXPECT_FALSE(state->busy());
        ASSERT_TRUE(state->report());
        EXPECT_EQ(state->report()->totals.documentCount, 40);
        // Compares uid order and totals with the one-worker report, so the worker count changes
        // neither the order nor the sums.
        if (first) {
            ASSERT_EQ(state->report()->notes.size(), first->notes.size());
            for (std::size_t i = 0; i < first->notes.size(); ++i)
                EXPECT_EQ(state->report()->notes[i].row.uid, first->notes[i].row.uid);
            EXPECT_EQ(state->report()->totals.invoiceTotal, first->totals.invoiceTotal);
            EXPECT_EQ(state->report()->totals.icmsCredit, first->totals.icmsCredit);
            EXPECT_EQ(state->report()->totals.icmsDebit, first->totals.icmsDebit);
        }
        first = state->report();
    }
    // Each of the two runs stored one history row, and the clean samples left no issue rows.
    EXPECT_EQ(count("fiscal_reports"), 2);
    EXPECT_EQ(count("xml_analysis_issues"), 0);
}

// The history row is the run's: its company, the file it wrote and the filter it ran with.
TEST_F(FiscalReportRunTest, EachRunStoresItsHistoryRowWithTheFilterItRanWith) {
    serve(documents(3));
    auto state = makeState();
    runTask(state->generatePdfReport());
    ASSERT_TRUE(ui.errors.isEmpty()) << qPrintable(ui.errors.join('\n'));
    ASSERT_TRUE(state->lastPdf());
    // Copied before the second run replaces lastPdf.
    const GeneratedFiscalPdf march = *state->lastPdf();
    state->changePeriod(PeriodChoice::All);
    runTask(state->generatePdfReport());
    ASSERT_TRUE(ui.errors.isEmpty()) << qPrintable(ui.errors.join('\n'));

    auto handle = runTask(database.database());
    ASSERT_TRUE(handle);
    // length(pdf) is the size of the stored blob, compared below with the bytes the run kept for
    // its PDF.
    auto rows = runTask((*handle)->query(QStringLiteral(
        "SELECT company_id, company_name, filename, date_from, date_to, document_count, warning_count, "
        "length(pdf) AS size FROM fiscal_reports ORDER BY id")));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    const SqlRow& first = rows->at(0);
    EXPECT_EQ(first.value("company_id").toLongLong(), 42);
    EXPECT_EQ(first.value("company_name").toString(), "Loja 42");
    EXPECT_EQ(first.value("filename").toString(), QFileInfo(march.path).fileName());
    EXPECT_EQ(first.value("date_from").toString(), "2025-03-01");
    EXPECT_EQ(first.value("date_to").toString(), "2025-03-31");
    EXPECT_EQ(first.value("document_count").toLongLong(), 3);
    EXPECT_EQ(first.value("warning_count").toLongLong(), 0);
    EXPECT_EQ(first.value("size").toLongLong(), march.bytes.size());
    // The All period stores empty dates rather than any range.
    EXPECT_EQ(rows->at(1).value("date_from").toString(), "");
    EXPECT_EQ(rows->at(1).value("date_to").toString(), "");
}

// A history row that cannot be stored after the PDF was written: the run fails, and its
// message says where the PDF is, so that the file is not left on the disk unnamed.
TEST_F(FiscalReportRunTest, AHistoryThatCannotBeStoredNamesThePdfWritten) {
    serve(documents(3));
    auto state = makeState();
    auto handle = runTask(database.database());
    ASSERT_TRUE(handle);
    // The trigger aborts every insert into fiscal_reports, so the PDF is written but its history
    // row cannot be stored.
    ASSERT_TRUE(runTask(
        (*handle)->execute(QStringLiteral("CREATE TRIGGER refuse_reports BEFORE INSERT ON fiscal_reports "
                                          "BEGIN SELECT RAISE(ABORT, 'cheio'); END"))));
    runTask(state->generatePdfReport());
    // The PDF is still on disk, as the only file in downloads.
    ASSERT_EQ(downloads().size(), 1);
    const QString pdf =
        QDir::toNativeSeparators(folder.filePath(QStringLiteral("downloads/") + downloads()[0]));
    ASSERT_EQ(ui.errors.size(), 1);
    // The one error ends with the path of the written PDF in native separators, so the user can
    // find the file.
    EXPECT_TRUE(
        ui.errors[0].endsWith("\n\nO PDF do relatorio foi salvo, sem entrar no historico, em:\n" + pdf))
        << ui.errors[0].toStdString();
    EXPECT_EQ(state->status(), "Falha ao gerar relatorio fiscal.");
    // The run counts as failed: no PDF is offered and no row was stored.
    EXPECT_FALSE(state->lastPdf());
    EXPECT_EQ(count("fiscal_reports"), 0);
}

TEST_F(FiscalReportRunTest, PeriodAllAndSearchAllSendNeitherDatesNorSearch) {
    serve(documents(3));
    auto state = makeState();
    state->changePeriod(PeriodChoice::All);
    // " all ", with spaces around it, still counts as searching everything: the query below
    // carries no search item.
    state->setSearchText(QStringLiteral(" all "));
    runTask(state->generatePdfReport());
    const auto listings = server.requestsTo("GET", kList);
    ASSERT_EQ(listings.size(), 2u);
    // With the All period the query carries no dates, only environment, limit and view.
    EXPECT_EQ(listings[0].query, "environment=production&limit=5000&status_view=authorized");
    EXPECT_TRUE(state->lastPdf());
}

TEST_F(FiscalReportRunTest, WithoutManifestEveryDocumentIsFetchedAndTheFallbackIsTold) {
    const QList<Doc> docs = documents(6);
    // withManifest false: both ZIPs arrive without manifest.json.
    serve(docs, false);
    auto state = makeState();
    runTask(state->generatePdfReport());
    ASSERT_TRUE(ui.errors.isEmpty()) << qPrintable(ui.errors.join('\n'));
    // Each document is read once on its own, outgoing and entries alike.
    for (const Doc& doc : docs)
        EXPECT_EQ(server.requestsTo("GET", kList + "/" + doc.uid.toStdString() + "/xml").size(), 1u);
    EXPECT_EQ(state->status(),
              "Relatorio gerado. Use Abrir PDF para visualizar. XML em lote indisponivel; usado "
              "fallback individual.");
    // One warning, whose title and first sentence tell the batch failed and whose text holds the
    // reason, the missing manifest.
    ASSERT_EQ(ui.warnings.size(), 1);
    EXPECT_TRUE(ui.warnings[0].startsWith("XML em lote: O servidor nao entregou o pacote ZIP de XMLs."));
    EXPECT_TRUE(ui.warnings[0].contains("O ZIP de XMLs nao trouxe o manifest.json."));
    // The fallback run still writes its report and its history row.
    EXPECT_EQ(count("fiscal_reports"), 1);
}

TEST_F(FiscalReportRunTest, UnreadableDocumentsAreAllTriedAndTheReportIsRefused) {
    // An earlier report stays on screen.
    const QList<Doc> good = documents(5);
    serve(good);
    auto state = makeState();
    runTask(state->generatePdfReport());
    ASSERT_TRUE(state->report());
    // Taken after the good run, to show below that the refused run leaves the earlier report in
    // place.
    const quint64 version = state->reportVersion();
    const QStringList filesBefore = downloads();

    QList<Doc> docs = documents(100);
    // Indices 10, 50 and 90 are not entries (i % 5 == 0), so the cut-short documents are a10, a50
    // and a90.
    for (int i : {10, 50, 90})
        docs[i].xml = "<nfeProc><NFe><infNFe";  // cut short
    // Index 99 is already the entry e99. Here it keeps that uid but gets number 100, hasXml false
    // and no bytes, so the API reports that it has no XML.
    docs[99] = {QStringLiteral("e99"), QStringLiteral("entries"), 100, false, 25, {}};
    serve(docs);
    server.clearRequests();
    // The second run reuses the state, so the earlier report is what the refusal must leave alone.
    runTask(state->generatePdfReport());

    ASSERT_EQ(ui.shownIssues.size(), 1);
    const QList<XmlAnalysisIssue>& issues = ui.shownIssues[0];
    // Four issues: the three cut-short texts and the document without XML.
    ASSERT_EQ(issues.size(), 4);
    // Report order: by issue date, then number.
    QStringList uids;
    for (const XmlAnalysisIssue& issue : issues)
        uids.append(issue.documentUid);
    // e99 has number 100 and so day 10 + 100 % 10 = 10. a10, a50 and a90 have numbers 11, 51 and
    // 91, all on day 11. By date then number the order is e99, a10, a50, a90.
    EXPECT_EQ(uids, (QStringList{"e99", "a10", "a50", "a90"}));
    // Nothing was read for e99, so no normalized attempt is made and the API's message is the
    // error.
    EXPECT_FALSE(issues[0].normalizedAttempt);
    EXPECT_EQ(issues[0].errorMessage, "A API informou que nao existe XML disponivel.");
    // A cut-short text gets a normalized attempt and keeps a snippet of the raw bytes.
    EXPECT_TRUE(issues[1].normalizedAttempt);
    EXPECT_FALSE(issues[1].rawSnippet.isEmpty());
    // All four issues are stored, though no report was made.
    EXPECT_EQ(count("xml_analysis_issues"), 4);
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_EQ(ui.errors[0],
              "4 XML(s) do filtro apresentaram problema de leitura. O relatorio nao foi gerado para "
              "nao ficar incompleto.");
    EXPECT_EQ(state->status(), "Falha ao gerar relatorio fiscal.");
    EXPECT_FALSE(state->lastPdf());
    // The refused run neither replaces the earlier report nor writes a file. Only the first run's
    // history row exists.
    EXPECT_EQ(state->reportVersion(), version);
    EXPECT_EQ(downloads(), filesBefore);
    EXPECT_EQ(count("fiscal_reports"), 1);
    EXPECT_FALSE(state->busy());
}

TEST_F(FiscalReportRunTest, AListingCutAtTheLimitIsRefusedBeforeAnyZip) {
    struct Case {
        QString totalAvailable;
        int rows;
    };
    // A listing of exactly 5000 rows is refused both when total_available says 5001 and when no
    // total is given, so a full page counts as cut off.
    for (const Case& c : {Case{"5001", 5000}, Case{"", 5000}}) {
        SCOPED_TRACE(c.totalAvailable.toStdString());
        QList<Doc> docs;
        for (int i = 0; i < c.rows; ++i)
            docs.append({QStringLiteral("a%1").arg(i), QStringLiteral("authorized"), i + 1, true, 1, {}});
        // This reply replaces serve's handler for every query of the listing path.
        server.reply("GET", kList, StandInReply::json(listingJson(docs, "authorized", c.totalAvailable)));
        server.clearRequests();
        ui.errors.clear();
        auto state = makeState();
        runTask(state->generatePdfReport());
        // The refusal comes before any ZIP is asked for.
        EXPECT_TRUE(server.requestsTo("GET", kZip).empty());
        ASSERT_EQ(ui.errors.size(), 1);
        EXPECT_EQ(ui.errors[0],
                  "O filtro passa de 5000 notas de saidas. O relatorio nao foi gerado para nao ficar "
                  "incompleto. Reduza o periodo.");
        EXPECT_EQ(state->status(), "Falha ao gerar relatorio fiscal.");
        EXPECT_FALSE(state->busy());
    }
    // Neither case stored a history row or wrote a file.
    EXPECT_EQ(count("fiscal_reports"), 0);
    EXPECT_TRUE(downloads().isEmpty());
}

// Limits shortened from minutes: every request fails after 1.5 s without a byte and 4 s in
// all; a package waits a minute for its first byte, then 1.5 s between bytes. The replies
// that should pass them come far inside them, those that should not are held for minutes.
class ImpatientReportRun : public FiscalReportRunTest {
protected:
    void SetUp() override {
        FiscalReportRunTest::SetUp();
        impatient.setBaseUrl(server.baseUrl());
        impatient.setToken(QStringLiteral("T"));
        // Packages are written under "pacotes" in the test's folder, so the tests can check that
        // no file is left there. 60'000 and 1500 are the first-byte and between-byte waits in
        // milliseconds.
        impatient.setPackageSettings({packages(), 60'000, 1500});
    }
    QString packages() const { return folder.filePath(QStringLiteral("pacotes")); }
    // Hidden files count too, so a partly written package file would also show up as left behind.
    QStringList leftPackages() const { return QDir(packages()).entryList(QDir::Files | QDir::Hidden); }
    // Requests whose path ends in "/xml", that is the per-document reads.
    std::size_t documentReads() const {
        std::size_t reads = 0;
        for (const RecordedRequest& request : server.requests())
            reads += request.path.ends_with("/xml");
        return reads;
    }
    // The outgoing package paced as a server that builds it first sends it.
    void paceOutgoingPackage(const QList<Doc>& docs, StandInReply::Pacing pacing) {
        // Only the outgoing package is paced; the entries package is served whole at once.
        const std::string authorized = zipOf(docs, QStringLiteral("authorized"), folder);
        const StandInReply entries = zipReply(zipOf(docs, QStringLiteral("entries"), folder));
        const StandInReply paced = StandInReply::slowPackage(authorized, pacing);
        server.replyWith("GET", kZip, [paced, entries](const RecordedRequest& request) {
            return viewOf(request) == QLatin1String("entries") ? entries : paced;
        });
    }

    // Built with an empty base URL, which SetUp replaces. Its limits are 1.5 s without a byte, 4 s
    // in all, and a body of at most 256 MiB.
    PradelsoApiClient impatient{QString(), HttpLimits{1500, 4000, qint64(256) * 1024 * 1024}};
};

// The server builds the package for longer than the stall limit, then sends it for longer
// than other requests may take in all (100 pauses of 30 ms after 2 s): it is read whole and
// the report made from it.
TEST_F(ImpatientReportRun, ALatePackageThatTricklesInIsReadWhole) {
    const QList<Doc> docs = documents(20);
    serve(docs);
    // A ZIP of the same documents, built only to measure the package size the pacing is cut by.
    const std::size_t size = zipOf(docs, QStringLiteral("authorized"), folder).size();
    // size / 100 + 1 bytes per chunk gives at most 100 chunks: a 25,000-byte package goes out as
    // 100 chunks of 251 bytes, 30 ms apart, after 2 s of silence. That beats both the 1.5 s wait
    // and the 4 s total of ordinary requests.
    paceOutgoingPackage(docs, {.firstByteAfter = 2000ms, .chunkBytes = size / 100 + 1, .pause = 30ms});
    auto state = makeState(2, &impatient);
    QElapsedTimer clock;
    clock.start();
    runTask(state->generatePdfReport());
    ASSERT_TRUE(ui.errors.isEmpty()) << qPrintable(ui.errors.join('\n'));
    // Above 4000 ms, so the package clearly took longer than an ordinary request is allowed, and
    // was still read whole.
    EXPECT_GT(clock.elapsed(), 4000);
    // No document was read on its own: both packages held every XML.
    EXPECT_EQ(documentReads(), 0u);  // every XML came from the packages
    EXPECT_TRUE(ui.warnings.isEmpty()) << qPrintable(ui.warnings.join('\n'));
    ASSERT_TRUE(state->report());
    EXPECT_EQ(state->report()->totals.documentCount, 20);
    ASSERT_TRUE(state->lastPdf());
    EXPECT_EQ(state->status(), QStringLiteral("Relatorio gerado. Use Abrir PDF para visualizar: ") +
                                   QDir::toNativeSeparators(state->lastPdf()->path));
    // The package file is gone once the run ends.
    EXPECT_TRUE(leftPackages().isEmpty());
}

// A package that stops half-way is a failed batch, not the end of the run: the warning of a
// failed batch, and its documents read one by one.
TEST_F(ImpatientReportRun, AStalledPackageIsReadDocumentByDocument) {
    const QList<Doc> docs = documents(10);
    serve(docs);
    // Sends 1 KB every 5 ms, then stops after 4 KB for ten minutes. The 1.5 s between-byte wait
    // ends it long before that.
    paceOutgoingPackage(
        docs,
        {.chunkBytes = 1024, .pause = 5ms, .stallAfterBytes = 4096, .stallFor = std::chrono::minutes(10)});
    auto state = makeState(2, &impatient);
    runTask(state->generatePdfReport());
    ASSERT_TRUE(ui.errors.isEmpty()) << qPrintable(ui.errors.join('\n'));
    // Only the outgoing documents are read one by one; the entries came from their own, unpaced
    // ZIP.
    for (const Doc& doc : docs) {
        EXPECT_EQ(server.requestsTo("GET", kList + "/" + doc.uid.toStdString() + "/xml").size(),
                  doc.view == QLatin1String("authorized") ? 1u : 0u)
            << doc.uid.toStdString();
    }
    ASSERT_TRUE(state->report());
    EXPECT_EQ(state->report()->totals.documentCount, 10);
    EXPECT_EQ(state->status(),
              "Relatorio gerado. Use Abrir PDF para visualizar. XML em lote indisponivel; usado "
              "fallback individual.");
    // One warning: the failed-batch text followed by the timeout message of the outgoing package.
    EXPECT_EQ(ui.warnings,
              QStringList{"XML em lote: O servidor nao entregou o pacote ZIP de XMLs. O relatorio foi gerado "
                          "usando a leitura individual dos XMLs disponiveis.\n\nPacote de XMLs de saidas nao "
                          "foi baixado em lote. O app usou leitura individual quando necessario. O tempo de "
                          "conexao com o Ovrin expirou ao consultar o modulo antigo. Verifique a internet e "
                          "tente novamente. Se acontecer em varios clientes, confira se o patch da API foi "
                          "publicado e se o servidor consegue acessar o banco PRADELSO_DB."});
    // The run ends with a report and one history row, and the broken package leaves no file
    // behind.
    EXPECT_EQ(count("fiscal_reports"), 1);
    EXPECT_TRUE(leftPackages().isEmpty());
}

// Read one by one, the first document whose server stops sending ends the run: the others
// would each wait out the stall limit in turn.
TEST_F(ImpatientReportRun, TheFirstStalledDocumentEndsTheRun) {
    QList<Doc> docs = documents(6);
    serve(docs);
    // A 503 for both ZIPs, so every document has to be read one by one.
    server.reply("GET", kZip, StandInReply::json(R"({"ok":false,"message":"Pacote indisponivel."})", 503));
    StandInReply stalled = StandInReply::json(R"({"xml":"<x/>"})");
    // a1's read is held ten minutes, far beyond the client's 1.5 s first-byte limit.
    stalled.delay = std::chrono::minutes(10);
    server.reply("GET", kList + "/a1/xml", stalled);
    auto state = makeState(2, &impatient);
    QElapsedTimer clock;
    clock.start();
    runTask(state->generatePdfReport());
    // The run ends at the client's limit, well under 30 s, not at the ten-minute reply.
    EXPECT_LT(clock.elapsed(), 30'000);  // at the stall limit, not at the held reply
    std::vector<std::string> reads;
    for (const RecordedRequest& request : server.requests()) {
        if (request.path.ends_with("/xml"))
            reads.push_back(request.path);
    }
    // Only a0 and a1 were asked for: after the stalled a1 no other document read is made.
    EXPECT_EQ(reads, (std::vector<std::string>{kList + "/a0/xml", kList + "/a1/xml"}));
    EXPECT_EQ(state->status(), "Falha ao gerar relatorio fiscal.");
    // The timeout is the run's only error. No issue list is shown for it, nothing is stored and no
    // report stays on screen.
    EXPECT_EQ(ui.errors, QStringList{"O servidor nao respondeu a tempo."});
    EXPECT_TRUE(ui.shownIssues.isEmpty());
    EXPECT_FALSE(state->busy());
    EXPECT_FALSE(state->report());
    EXPECT_EQ(count("fiscal_reports"), 0);
    EXPECT_EQ(count("xml_analysis_issues"), 0);
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(FiscalReportRunTest, ACompanyChangeDuringTheDocumentsStopsTheRun) {
    QList<Doc> docs = documents(4);
    // Both ZIPs then hold only a manifest with no items, so all four documents are read one by
    // one.
    for (Doc& doc : docs)
        doc.xml.clear();  // every document fetched one by one
    serve(docs);
    StandInReply slow = StandInReply::json(R"({"xml":"<x/>"})");
    // Keeps a0's read open for 300 ms, so the company change lands while it is under way.
    slow.delay = std::chrono::milliseconds(300);
    server.reply("GET", kList + "/a0/xml", slow);
    auto state = makeState();
    // Started but not awaited: the task runs on while the test waits for the a0 read to reach the
    // server.
    auto run = state->generatePdfReport();
    waitUntil([&] { return !server.requestsTo("GET", kList + "/a0/xml").empty(); }, std::chrono::seconds(10));
    // Changing company during that read.
    state->setCompany(company(43));
    // The task is then run to its end.
    runTask(std::move(run));
    const auto requests = server.requests();
    // a0's read is the last request: no other document was asked for after the change.
    EXPECT_EQ(requests.back().path, kList + "/a0/xml");
    EXPECT_FALSE(state->busy());
    // The run stops without any error, issue list, history row, issue row or PDF.
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_TRUE(ui.shownIssues.isEmpty());
    EXPECT_EQ(count("fiscal_reports"), 0);
    EXPECT_EQ(count("xml_analysis_issues"), 0);
    EXPECT_TRUE(downloads().isEmpty());
}

// The server builds a package for up to ten minutes before its first byte: a company change,
// or the page closing, ends that wait at once, frees "Gerar relatorio" and leaves no file.
TEST_F(FiscalReportRunTest, ACompanyChangeOrTheCloseEndsAPackageStillBeingBuilt) {
    const QList<Doc> docs = documents(5);
    serve(docs);
    const std::string zip = zipOf(docs, QStringLiteral("authorized"), folder);
    // The first byte comes after nine minutes: the test only ever sees the wait.
    server.reply("GET", kZip, StandInReply::slowPackage(zip, {.firstByteAfter = std::chrono::minutes(9)}));
    const QString packages = folder.filePath(QStringLiteral("pacotes"));
    // The default client gets a package folder, a ten-minute first-byte wait and a one-minute gap,
    // so the nine-minute wait is within its limits and only the change or the close can end it.
    client.setPackageSettings({packages, 10 * 60'000, 60'000});
    const auto packageFiles = [&] { return QDir(packages).entryList(QDir::Files | QDir::Hidden); };
    const struct {
        const char* name;
        bool closeThePage;
    } cases[] = {{"another company", false}, {"the page closed", true}};
    for (const auto& c : cases) {
        server.clearRequests();
        auto state = makeState();
        bool ended = false;
        // Flags when the run task finishes, without blocking on it.
        QCoro::connect(state->generatePdfReport(), state.get(), [&ended] { ended = true; });
        // Waits until the ZIP was asked for and its package file exists, so the change or the
        // close happens during the wait.
        ASSERT_TRUE(waitUntil([&] {
            return !server.requestsTo("GET", kZip).empty() && !packageFiles().isEmpty();
        })) << c.name;
        // While the run waits, "Gerar relatorio" stays disabled.
        EXPECT_FALSE(state->canGenerate());
        if (c.closeThePage) {
            // Closes the page and then destroys the state while its run is still pending.
            state->close();
            state.reset();
        } else {
            state->setCompany(company(43));
            // After a company change the task itself finishes and the screen is ready again, with
            // the ready status.
            ASSERT_TRUE(waitUntil([&] { return ended; })) << c.name;
            EXPECT_TRUE(state->canGenerate());
            EXPECT_EQ(state->status(), "Pronto para gerar o relatorio fiscal.");
        }
        // In both cases the package file is removed.
        EXPECT_TRUE(waitUntil([&] { return packageFiles().isEmpty(); })) << c.name;
        // The ZIP was asked for once: the run does not retry it after the change or the close.
        EXPECT_EQ(server.requestsTo("GET", kZip).size(), 1u) << c.name;
        EXPECT_TRUE(ui.errors.isEmpty()) << qPrintable(ui.errors.join('\n'));
        EXPECT_EQ(count("fiscal_reports"), 0);
    }
}

TEST_F(FiscalReportRunTest, EachDirectionAsksOnlyItsViewsAndNoDocumentsClearTheReport) {
    serve(documents(10));
    auto state = makeState();
    runTask(state->generatePdfReport());
    ASSERT_TRUE(state->report());
    const struct {
        DirectionFilter direction;
        const char* view;
    } cases[] = {{DirectionFilter::Entries, "entries"}, {DirectionFilter::Outgoing, "authorized"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        server.clearRequests();
        state->setDirection(c.direction);
        runTask(state->generatePdfReport());
        // Two requests, a listing and a ZIP, both for the chosen direction's view.
        ASSERT_EQ(server.requests().size(), 2u);
        for (const RecordedRequest& request : server.requests())
            EXPECT_EQ(viewOf(request), QString::fromLatin1(c.view));
        EXPECT_TRUE(state->lastPdf());
    }

    server.reply("GET", kList,
                 StandInReply::json(R"({"items":[{"uid":"x","status_key":"cancelled","has_xml":true}]})"));
    server.clearRequests();
    runTask(state->generatePdfReport());
    // With nothing to read, no ZIP is asked for. The earlier report is cleared and the user gets
    // an info message, not an error.
    EXPECT_TRUE(server.requestsTo("GET", kZip).empty());
    EXPECT_FALSE(state->report());
    EXPECT_FALSE(state->lastPdf());
    EXPECT_EQ(state->status(), "Nenhuma nota autorizada ou entrada encontrada no filtro.");
    EXPECT_EQ(ui.infos,
              QStringList{"Relatorio fiscal: Nenhuma nota autorizada ou entrada encontrada no filtro."});
    EXPECT_FALSE(state->busy());
}

// What the status line and the progress bar went through during a run, one entry per change.
struct RunLog {
    struct Entry {
        QString status;
        double progress;
    };
    QList<Entry> entries;

    // Adds an entry only when the status or the progress differs from the last entry, so signals
    // that change neither add nothing. The state is the connection's context, and the RunLog has
    // to outlive the run.
    void watch(FiscalReportScreenState& state) {
        QObject::connect(&state, &FiscalReportScreenState::changed, &state, [this, &state] {
            if (entries.isEmpty() || entries.last().status != state.status() ||
                entries.last().progress != state.progress())
                entries.append({state.status(), state.progress()});
        });
    }
    // The statuses shown while package bytes arrive or a received package is being finished.
    static bool isDownload(const QString& status) {
        return status.startsWith(QStringLiteral("Baixando ZIP de XMLs ")) ||
               status.startsWith(QStringLiteral("Finalizando pacote recebido - "));
    }
    // The statuses in order, repeats in a row told once, the download ones left out.
    QStringList phases() const {
        QStringList out;
        for (const Entry& entry : entries) {
            if (!isDownload(entry.status) && (out.isEmpty() || out.last() != entry.status))
                out.append(entry.status);
        }
        return out;
    }
    // The progress of the first entry with this status.
    std::optional<double> progressAt(const QString& status) const {
        for (const Entry& entry : entries) {
            if (entry.status == status)
                return entry.progress;
        }
        return std::nullopt;
    }
};

// Splits the body into pieces of size / 3 + 1 bytes, 5 ms apart: 10 bytes go out as 4, 4 and 2.
// The test below reads such a reply as one with no size announced.
StandInReply chunkedZip(const std::string& body) {
    StandInReply reply = zipReply({});
    const std::size_t third = body.size() / 3 + 1;
    for (std::size_t at = 0; at < body.size(); at += third)
        reply.chunks.push_back(body.substr(at, third));
    reply.chunkPause = std::chrono::milliseconds(5);
    return reply;
}

// G4 without a size announced, G5 and the reading of the documents, as their texts and
// progress are written: the ZIPs fill the first 35 % (half for each of the two), each ZIP's
// reading tells its first, last and every 25th item, the documents their first, last and
// every 15th.
TEST_F(FiscalReportRunTest, ARunTellsItsPhasesAndProgressAsWritten) {
    // i % 5 == 4 makes 8 of the 40 documents entries, leaving 32 outgoing.
    const QList<Doc> docs = documents(40);  // 32 outgoing, 8 entries
    serve(docs);
    const std::string outgoing = zipOf(docs, QStringLiteral("authorized"), folder);
    const std::string entries = zipOf(docs, QStringLiteral("entries"), folder);
    // Captures the two bodies by reference; they outlive the run, which ends within this scope.
    server.replyWith("GET", kZip, [&](const RecordedRequest& request) {
        return chunkedZip(viewOf(request) == QLatin1String("entries") ? entries : outgoing);
    });
    auto state = makeState();
    RunLog log;
    log.watch(*state);
    runTask(state->generatePdfReport());
    ASSERT_TRUE(ui.errors.isEmpty()) << qPrintable(ui.errors.join('\n'));
    ASSERT_TRUE(state->report());
    ASSERT_EQ(state->report()->notes.size(), 40u);
    // The series number of the i-th note in report order, which the local-processing statuses
    // name.
    const auto label = [&](int i) { return state->report()->notes[std::size_t(i)].row.seriesNumber; };

    // Every 25th ZIP item after the first gives 1 and 26, plus the last, 32; the entries ZIP gives
    // 1 and 8. Every 15th document gives 1, 16 and 31, plus the last, 40.
    const QStringList expected{
        "Buscando notas autorizadas do periodo...",
        "Baixando XMLs em lote...",
        "Descompactando ZIP de XMLs de saidas...",
        "Lendo XMLs do ZIP 1/32 - saidas",
        "Lendo XMLs do ZIP 26/32 - saidas",
        "Lendo XMLs do ZIP 32/32 - saidas",
        "Descompactando ZIP de XMLs de entradas...",
        "Lendo XMLs do ZIP 1/8 - entradas",
        "Lendo XMLs do ZIP 8/8 - entradas",
        "XMLs baixados em lote: 40. Processando local...",
        "Processando XML local 1/40 - " + label(0),
        "Processando XML local 16/40 - " + label(15),
        "Processando XML local 31/40 - " + label(30),
        "Processando XML local 40/40 - " + label(39),
        "Relatorio gerado. Use Abrir PDF para visualizar: " +
            QDir::toNativeSeparators(state->lastPdf()->path),
    };
    EXPECT_EQ(log.phases(), expected);

    const struct {
        QString status;
        double progress;
    } progress[] = {
        {"Buscando notas autorizadas do periodo...", 0},
        {"Lendo XMLs do ZIP 1/32 - saidas", (0 + 1.0 / 32) / 2 * 0.35},
        {"Lendo XMLs do ZIP 26/32 - saidas", (0 + 26.0 / 32) / 2 * 0.35},
        {"Lendo XMLs do ZIP 32/32 - saidas", (0 + 32.0 / 32) / 2 * 0.35},
        {"Lendo XMLs do ZIP 1/8 - entradas", (1 + 1.0 / 8) / 2 * 0.35},
        {"Lendo XMLs do ZIP 8/8 - entradas", (1 + 8.0 / 8) / 2 * 0.35},
        {"Processando XML local 1/40 - " + label(0), 1.0 / 40},
        {"Processando XML local 16/40 - " + label(15), 16.0 / 40},
        {"Processando XML local 31/40 - " + label(30), 31.0 / 40},
        {"Processando XML local 40/40 - " + label(39), 1.0},
    };
    for (const auto& p : progress) {
        const std::optional<double> shown = log.progressAt(p.status);
        ASSERT_TRUE(shown) << qPrintable(p.status);
        EXPECT_NEAR(*shown, p.progress, 1e-9) << qPrintable(p.status);
    }

    // The downloads: no size announced, so the bar stays at the view's start until the whole
    // package is in, which completes it with its size on both sides.
    int view = 0;
    QStringList finals;
    for (const RunLog::Entry& entry : log.entries) {
        if (entry.status.startsWith(QStringLiteral("Descompactando ZIP de XMLs de saidas")))
            view = 1;
        if (!RunLog::isDownload(entry.status))
            continue;
        const QString words = view == 0 ? QStringLiteral("de saidas") : QStringLiteral("de entradas");
        if (entry.status.startsWith(QStringLiteral("Finalizando"))) {
            finals << entry.status;
            // A finishing status completes its view's share: 0.175 for outgoing, 0.35 for entries.
            EXPECT_NEAR(entry.progress, (view + 1.0) / 2 * 0.35, 1e-9);
        } else {
            const QString head = "Baixando ZIP de XMLs " + words + " - ";
            EXPECT_TRUE(entry.status.startsWith(head)) << qPrintable(entry.status);
            // No " de " after the view's words: with no size announced, only the bytes received
            // are shown.
            EXPECT_EQ(entry.status.indexOf(" de ", head.size()), -1)
                << "no total: " << qPrintable(entry.status);
            // While bytes arrive the bar stays at the view's start: 0 for outgoing, 0.175 for
            // entries.
            EXPECT_NEAR(entry.progress, view / 2.0 * 0.35, 1e-9);
        }
    }
    const QString outgoingSize = FiscalReport::bytesLabel(qint64(outgoing.size()));
    const QString entriesSize = FiscalReport::bytesLabel(qint64(entries.size()));
    // A finishing status may sit in more than one entry, so only its distinct texts are compared.
    finals.removeDuplicates();
    EXPECT_EQ(finals, (QStringList{"Finalizando pacote recebido - " + outgoingSize + " de " + outgoingSize,
                                   "Finalizando pacote recebido - " + entriesSize + " de " + entriesSize}));
}

// G4 with the package's size announced: "Baixando ZIP de XMLs de saidas - <received> de
// <total>", the bar filled by the share received, then the full package.
TEST_F(FiscalReportRunTest, AnnouncedSizeIsToldWithWhatHasArrived) {
    QList<Doc> docs = documents(10);
    serve(docs);
    // A package of some 600 KB: a filler the manifest does not name.
    const QString path = folder.filePath(QStringLiteral("large.zip"));
    {
        Result<ZipWriter> writer = ZipWriter::create(path);
        ASSERT_TRUE(writer);
        // 600 KB of bytes from a generator seeded with 7, the same on every run. Random bytes
        // barely compress, so the ZIP stays about that large and arrives over many reads.
        QByteArray filler(600 * 1024, Qt::Uninitialized);
        QRandomGenerator random(7);
        for (char& byte : filler)
            byte = char(random.generate() & 0xff);
        ASSERT_TRUE(writer->addBytes(QStringLiteral("filler.bin"), filler));
        QStringList items;
        for (const Doc& doc : docs) {
            if (doc.view != QLatin1String("authorized"))
                continue;
            const QString name = QStringLiteral("xml/%1.xml").arg(doc.uid);
            ASSERT_TRUE(writer->addBytes(name, doc.xml));
            items.append(QStringLiteral(R"({"uid":"%1","filename":"%2"})").arg(doc.uid, name));
        }
        ASSERT_TRUE(writer->addBytes(QStringLiteral("manifest.json"),
                                     QStringLiteral(R"({"items":[%1]})").arg(items.join(',')).toUtf8()));
        ASSERT_TRUE(writer->commit());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string body = file.readAll().toStdString();
    // Sent in one piece with its size, unlike chunkedZip, so the size is announced.
    server.reply("GET", kZip, zipReply(body));
    auto state = makeState();
    // Outgoing only: a single package, which fills the whole first 35 %.
    state->setDirection(DirectionFilter::Outgoing);
    RunLog log;
    log.watch(*state);
    runTask(state->generatePdfReport());
    ASSERT_TRUE(ui.errors.isEmpty()) << qPrintable(ui.errors.join('\n'));

    const QString total = FiscalReport::bytesLabel(qint64(body.size()));
    double last = 0;
    QList<RunLog::Entry> downloads;
    for (const RunLog::Entry& entry : log.entries) {
        if (RunLog::isDownload(entry.status))
            downloads.append(entry);
    }
    ASSERT_FALSE(downloads.isEmpty());
    for (const RunLog::Entry& entry : downloads) {
        // Every download status names the total, and the bar never moves back or passes 0.35.
        EXPECT_TRUE(entry.status.endsWith(" de " + total)) << qPrintable(entry.status);
        EXPECT_GE(entry.progress, last);
        EXPECT_LE(entry.progress, 0.35);
        last = entry.progress;
        if (entry.status.startsWith(QStringLiteral("Baixando"))) {
            EXPECT_TRUE(entry.status.startsWith("Baixando ZIP de XMLs de saidas - "))
                << qPrintable(entry.status);
        }
    }
    // The last download status shows the whole package received, and the bar ends at 0.35.
    EXPECT_EQ(downloads.last().status, "Finalizando pacote recebido - " + total + " de " + total);
    EXPECT_NEAR(downloads.last().progress, 0.35, 1e-9);
}

TEST(DecodeXmlZip, ManifestValuesAreTextKeysAndBadEntriesCountAsMissing) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("b.zip"));
    Result<ZipWriter> writer = ZipWriter::create(path);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->addBytes(QStringLiteral("7.xml"), "<a/>"));
    ASSERT_TRUE(writer->addBytes(QStringLiteral("big.xml"), QByteArray(4096, 'x')));
    // The manifest mixes a numeric uid, a null uid, an entry over the size limit, a path that
    // climbs out of the archive, an empty filename and a bare number.
    ASSERT_TRUE(writer->addBytes(QStringLiteral("manifest.json"),
                                 R"({"items":[{"uid":7,"filename":"7.xml"},{"uid":null,"filename":"7.xml"},)"
                                 R"({"uid":"b","filename":"big.xml"},{"uid":"c","filename":"../7.xml"},)"
                                 R"({"uid":"d","filename":""},3]})"));
    ASSERT_TRUE(writer->commit());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // 1024 bytes is the per-entry size limit here, which the 4096-byte big.xml exceeds.
    Result<FiscalReport::XmlZipBatch> batch = FiscalReport::decodeXmlZip(file.readAll(), 1024);
    ASSERT_TRUE(batch);
    // Only uid 7 and "b" are kept: the null uid, "../7.xml", the empty filename and the bare
    // number are dropped.
    EXPECT_EQ(batch->entries.size(), 2);
    FiscalReport::XmlBatchMap map;
    map.add(*batch);
    // The numeric uid 7 is looked up by the text "7".
    EXPECT_EQ(map.text(QStringLiteral("7")), QStringLiteral("<a/>"));
    EXPECT_TRUE(map.contains(QStringLiteral("b")));
    // "b" is known, but its text is not given, since it is over the size limit.
    EXPECT_FALSE(map.text(QStringLiteral("b")));  // above the size limit
    EXPECT_FALSE(map.contains(QStringLiteral("c")));

    const struct {
        QByteArray manifest;
        const char* error;
    } broken[] = {
        {"[]", "O manifest do ZIP de XMLs esta invalido."},
        {R"({"items":{}})", "O manifest do ZIP de XMLs esta invalido."},
        {"", "O manifest do ZIP de XMLs esta invalido."},
    };
    int n = 0;
    for (const auto& c : broken) {
        const QString other = folder.filePath(QStringLiteral("m%1.zip").arg(++n));
        Result<ZipWriter> w = ZipWriter::create(other);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->addBytes(QStringLiteral("manifest.json"), c.manifest));
        ASSERT_TRUE(w->commit());
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Decoded with the default size limit.
        Result<FiscalReport::XmlZipBatch> decoded = FiscalReport::decodeXmlZip(f.readAll());
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().message, c.error);
    }
}

// Every sample, in every form the batch may hold it, gives from its bytes exactly what its
// decoded text gives: the same figures, or the same reading error.
TEST(ParseXmlMetricsOfBytes, GivesWhatTheDecodedTextGives) {
    QList<QByteArray> forms;
    for (const QString& name : realSampleNames())
        forms.append(realSampleBytes(name));
    const QByteArray first = readableSamples().first();
    // The same sample with a UTF-8 byte-order mark in front.
    forms.append("\xEF\xBB\xBF" + first);  // byte-order mark
    // Accented characters written as Latin-1 bytes, which are not valid UTF-8.
    forms.append(QString::fromUtf8(first)
                     .replace(QStringLiteral("</xProd>"),  // Latin-1, not UTF-8
                              QStringLiteral(" a\u00E7\u00E3o</xProd>"))
                     .toLatin1());
    forms.append(QByteArray(first).replace("</xProd>", " P&G</xProd>"));  // repaired
    forms.append("junk before " + first + " junk after");                 // repaired
    // Unreadable even after repair, so both paths must return the same error.
    forms.append("<a>AT & T<b></a>");                                     // unreadable even repaired
    forms.append("");

    FiscalDocumentRow entry;
    entry.sourceType = DocumentSource::PurchaseXmlEntry;
    for (qsizetype i = 0; i < forms.size(); ++i) {
        // Odd forms are read as purchase entries and even ones with a default row, so both kinds
        // of row are covered.
        const FiscalDocumentRow row = i % 2 ? entry : FiscalDocumentRow{};
        // The text path decodes the bytes first. The bytes path must match it form by form: both
        // succeed or both fail, with the same message or the same figures.
        const auto fromText = FiscalReport::parseXmlMetrics(FiscalXml::decodeXmlBytes(forms[i]), row);
        const auto fromBytes = FiscalReport::parseXmlMetricsOfBytes(forms[i], row);
        ASSERT_EQ(bool(fromText), bool(fromBytes)) << i;
        if (!fromText) {
            EXPECT_EQ(fromBytes.error().message, fromText.error().message) << i;
            continue;
        }
        EXPECT_EQ(fromBytes->productsTotal, fromText->productsTotal) << i;
        EXPECT_EQ(fromBytes->invoiceTotal, fromText->invoiceTotal) << i;
        EXPECT_EQ(fromBytes->icmsCredit, fromText->icmsCredit) << i;
        EXPECT_EQ(fromBytes->icmsDebit, fromText->icmsDebit) << i;
        EXPECT_EQ(fromBytes->ibsTotal, fromText->ibsTotal) << i;
        EXPECT_EQ(fromBytes->cbsTotal, fromText->cbsTotal) << i;
        EXPECT_EQ(fromBytes->isTotal, fromText->isTotal) << i;
        EXPECT_EQ(fromBytes->itemCount, fromText->itemCount) << i;
        ASSERT_EQ(fromBytes->productGroups.size(), fromText->productGroups.size()) << i;
        for (std::size_t k = 0; k < fromText->productGroups.size(); ++k) {
            EXPECT_EQ(fromBytes->productGroups[k].description, fromText->productGroups[k].description) << i;
            EXPECT_EQ(fromBytes->productGroups[k].ruleLabel, fromText->productGroups[k].ruleLabel) << i;
        }
    }
}

// The outgoing and the entries ZIPs may both hold a document: the later one's entry is read,
// and the document counts once.
TEST(XmlBatchMap, LaterBatchTakesAUidBothHold) {
    QTemporaryDir folder;
    const auto batchOf = [&](const QString& name, const QByteArray& manifest, const QByteArray& xml) {
        const QString path = folder.filePath(name);
        Result<ZipWriter> writer = ZipWriter::create(path);
        EXPECT_TRUE(writer);
        EXPECT_TRUE(writer->addBytes(QStringLiteral("x.xml"), xml));
        EXPECT_TRUE(writer->addBytes(QStringLiteral("manifest.json"), manifest));
        EXPECT_TRUE(writer->commit());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        Result<FiscalReport::XmlZipBatch> batch = FiscalReport::decodeXmlZip(file.readAll());
        EXPECT_TRUE(batch);
        return std::move(*batch);
    };
    FiscalReport::XmlBatchMap map;
    // Both batches name x.xml for two uids, and uid 2 is in both.
    map.add(batchOf(QStringLiteral("saidas.zip"),
                    R"({"items":[{"uid":"1","filename":"x.xml"},{"uid":"2","filename":"x.xml"}]})",
                    "<saida/>"));
    map.add(batchOf(QStringLiteral("entradas.zip"),
                    R"({"items":[{"uid":"2","filename":"x.xml"},{"uid":"3","filename":"x.xml"}]})",
                    "<entrada/>"));
    // Three distinct uids: the shared one counts once.
    EXPECT_EQ(map.size(), 3);
    EXPECT_EQ(map.text(QStringLiteral("1")), QStringLiteral("<saida/>"));
    // uid 2 reads the entries batch, the one added last.
    EXPECT_EQ(map.text(QStringLiteral("2")), QStringLiteral("<entrada/>"));
    EXPECT_EQ(map.text(QStringLiteral("3")), QStringLiteral("<entrada/>"));
    EXPECT_FALSE(map.contains(QStringLiteral("4")));
    // An unknown uid is neither contained nor given a text.
    EXPECT_FALSE(map.text(QStringLiteral("4")));
}

// Keeps the folder of the written ZIP together with the decoded map and the rows it was built for.
struct BatchFixture {
    QTemporaryDir folder;
    FiscalReport::XmlBatchMap batch;
    std::vector<FiscalDocumentRow> rows;
};

// 80 rows: readable samples, with an unreadable text, a blank one, one the ZIP lacks and one
// without XML among them.
std::unique_ptr<BatchFixture> mixedBatch() {
    auto fixture = std::make_unique<BatchFixture>();
    const QString path = fixture->folder.filePath(QStringLiteral("lote.zip"));
    Result<ZipWriter> writer = ZipWriter::create(path);
    EXPECT_TRUE(writer);
    QStringList items;
    const QList<QByteArray> samples = readableSamples();
    for (int i = 0; i < 80; ++i) {
        FiscalDocumentRow row;
        row.uid = QString::number(500 + i);
        row.hasXml = i != 11;
        // Every third row, starting at 0, is a purchase entry; the rest are of type Other.
        row.sourceType = i % 3 ? DocumentSource::Other : DocumentSource::PurchaseXmlEntry;
        fixture->rows.push_back(row);
        if (i == 13)
            continue;  // missing from the ZIP
        const QByteArray xml = i == 7   ? QByteArray("<nfeProc><a></nfeProc>")
                               : i == 9 ? QByteArray(" \r\n ")
                                        : samples[i % samples.size()];
        const QString name = QStringLiteral("%1.xml").arg(row.uid);
        EXPECT_TRUE(writer->addBytes(name, xml));
        // The uid is written as a JSON number, without quotes, so the map's numeric keys are
        // exercised.
        items.append(QStringLiteral(R"({"uid":%1,"filename":"%2"})").arg(row.uid, name));
    }
    EXPECT_TRUE(writer->addBytes(QStringLiteral("manifest.json"),
                                 QStringLiteral(R"({"items":[%1]})").arg(items.join(',')).toUtf8()));
    EXPECT_TRUE(writer->commit());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    Result<FiscalReport::XmlZipBatch> decoded = FiscalReport::decodeXmlZip(file.readAll());
    EXPECT_TRUE(decoded);
    fixture->batch.add(std::move(*decoded));
    return fixture;
}

TEST(ReadBatchDocuments, GivesTheSameReadsInRowOrderOnAnyNumberOfThreads) {
    const auto fixture = mixedBatch();
    std::vector<std::vector<FiscalReport::BatchDocumentRead>> runs;
    // The same rows are read on pools of 1, 2 and 4 threads.
    for (const int threads : {1, 2, 4}) {
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        runs.push_back(FiscalReport::readBatchDocuments(fixture->batch, fixture->rows, &pool));
    }
    const auto& reads = runs.front();
    ASSERT_EQ(reads.size(), fixture->rows.size());
    // Whitespace-only text counts as not found, like the row without XML and the row the ZIP
    // lacks.
    EXPECT_FALSE(reads[9].found());   // blank
    EXPECT_FALSE(reads[11].found());  // no XML
    EXPECT_FALSE(reads[13].found());  // not in the ZIP
    ASSERT_TRUE(reads[7].found());
    // Row 7 is found, but its figures are an error; its text is kept as it was in the ZIP.
    EXPECT_FALSE(*reads[7].metrics);
    EXPECT_EQ(reads[7].text, QStringLiteral("<nfeProc><a></nfeProc>"));
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (i == 7 || i == 9 || i == 11 || i == 13)
            continue;
        ASSERT_TRUE(reads[i].found() && *reads[i].metrics) << i;
        // The expected figures come from parsing the same sample with the same row, directly.
        const auto expected = FiscalReport::parseXmlMetrics(
            QString::fromUtf8(readableSamples()[qsizetype(i) % readableSamples().size()]), fixture->rows[i]);
        EXPECT_EQ((*reads[i].metrics)->invoiceTotal, expected->invoiceTotal) << i;
        EXPECT_EQ((*reads[i].metrics)->icmsCredit, expected->icmsCredit) << i;
        EXPECT_EQ((*reads[i].metrics)->icmsDebit, expected->icmsDebit) << i;
    }
    // Every run matches the first, read by read in row order, whatever the number of threads.
    for (const auto& other : runs) {
        for (std::size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(other[i].found(), reads[i].found()) << i;
            EXPECT_EQ(other[i].found() && *other[i].metrics, reads[i].found() && *reads[i].metrics) << i;
            EXPECT_EQ(other[i].text, reads[i].text) << i;
            if (other[i].found() && *other[i].metrics && reads[i].found() && *reads[i].metrics) {
                EXPECT_EQ((*other[i].metrics)->icmsDebit, (*reads[i].metrics)->icmsDebit) << i;
            }
        }
    }
}

// With every thread of the pool taken by other work, the calling thread reads everything on
// its own instead of waiting for a free one.
TEST(ReadBatchDocuments, FinishesWhileThePoolIsBusy) {
    const auto fixture = mixedBatch();
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    QSemaphore release;
    QSemaphore started;
    for (int k = 0; k < 2; ++k) {
        // Each of the two tasks holds a pool thread until released, so no thread of the pool is
        // free.
        pool.start([&] {
            started.release();
            release.acquire();
        });
    }
    // Waits until both tasks are running before reading, so the pool is surely full when the read
    // starts.
    started.acquire(2);
    const auto reads = FiscalReport::readBatchDocuments(fixture->batch, fixture->rows, &pool);
    // Released only after the read returned, which shows the read finished without any pool
    // thread.
    release.release(2);
    pool.waitForDone();
    ASSERT_EQ(reads.size(), fixture->rows.size());
    // The first and last rows are readable samples, so the read got through every row.
    EXPECT_TRUE(reads[0].found() && *reads[0].metrics);
    EXPECT_TRUE(reads[79].found() && *reads[79].metrics);
}

}  // namespace
