// The bulk XML save against the stand-in server: the package saved as loose files or one
// ZIP, the per-document fallback, the whole filter, hostile packages and cancelling. Files go
// into a temporary data folder; the dialogs are a recording script.
#include <zip.h>
#include <algorithm>
#include <functional>

#ifdef __linux__
#include <sys/resource.h>
#endif

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "platform/http/url_encoding.h"
#include "platform/windows_file_names.h"
#include "platform/zip/zip_archive.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "real_nfe_samples.h"
#include "recording_notes_ui.h"
#include "run_task.h"
#include "screens/notes_screen/batch_fiscal_progress.h"
#include "screens/notes_screen/bulk_save/xml_batch_output.h"
#include "screens/notes_screen/bulk_save/xml_batch_save_run.h"
#include "screens/notes_screen/notes_screen_state.h"
#include "stand_in_server.h"

namespace {

using namespace std::chrono_literals;

// Paths the test server answers: the issued documents' list, its XML package endpoint, and the NCM
// review query that loading starts by itself.
const std::string kIssued = "/api/ovrin-pradelso/companies/7/nfe/documents";
const std::string kPackage = kIssued + "/xml-zip";
const std::string kNcm = "/api/ovrin-pradelso/companies/7/tax-review/products";
// The layout the save builds is the company's document and name, then year and month folders taken
// from the rows' issue date. kMonth is the relative folder that every saved XML lands in here.
const QString kCompanyFolder = QStringLiteral("12345678000195 - Comercio Exemplo");
const QString kMonth = kCompanyFolder + QStringLiteral("/2025/03 - Marco/");
// Two XML payloads compared byte for byte after the save, to show the bytes are written exactly as
// the package held them.
const QByteArray kLatin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NFe>S\xe3o Jos\xe9</NFe>";
const QByteArray kWithBom = "\xef\xbb\xbf<?xml version=\"1.0\"?><NFe>a\xc3\xa7\xc3\xba\x63\x61r</NFe>";

// A ZIP written straight through libzip, so that names our writer refuses can be served.
QByteArray rawZip(const QList<std::pair<QString, QByteArray>>& entries) {
    // The archive is built in a temporary folder and read back whole. If libzip cannot open it an
    // empty array comes back, which the save then meets as a package that is not a ZIP.
    QTemporaryDir folder;
    const QByteArray path = QDir(folder.path()).filePath(QStringLiteral("p.zip")).toUtf8();
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    for (const auto& [name, bytes] : entries) {
        // With the last argument 0, libzip does not take ownership of the buffer and reads it only
        // at zip_close. The bytes therefore must stay alive until then, which they do because they
        // belong to the caller's list.
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the manifest JSON by hand. Only the filename has its backslashes doubled, so names such
// as "nfe\\20117.xml" remain valid JSON. The uid and error go in as given, and the error key
// appears only when it is non-empty.
QByteArray manifest(const QList<std::tuple<QString, QString, QString>>& items) {
    QByteArray json = "{\"items\":[";
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto& [uid, filename, error] = items.at(i);
        QString item = QStringLiteral("{\"uid\":\"%1\",\"filename\":\"%2\"")
                           .arg(uid, QString(filename).replace("\\", "\\\\"));
        if (!error.isEmpty())
            item += QStringLiteral(",\"error\":\"%1\"").arg(error);
        // A comma is put before every item but the first.
        json += (i ? "," : "") + item.toUtf8() + "}";
    }
    return json + "]}";
}

// Wraps raw bytes as a reply with the ZIP content type, as opposed to the JSON error replies used
// for failed packages.
StandInReply zipReply(QByteArray bytes) {
    StandInReply reply;
    reply.body = bytes.toStdString();
    reply.contentType = "application/zip";
    return reply;
}

QByteArray sampleXml() {
    return realSampleBytes(QStringLiteral("bfr__nfe_mei.xml"));
}

// A file that cannot be read gives "<missing>", so a comparison with the expected bytes fails
// visibly instead of matching an empty array.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Lists every file below the folder, hidden ones too, so leftover spool or part files would show.
// Paths are relative to the folder and sorted, so comparisons do not depend on directory order.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// One row of the list reply. hasXml sets has_xml, which decides whether a marked row is asked for
// its XML, and the number follows the series in series_number.
std::string listItem(const QString& uid, bool hasXml, const QString& number) {
    return QStringLiteral(R"({"uid":"%1","issue_date":"2025-03-15T10:00:00-03:00","model":"NF-e",)"
                          R"("series_number":"1/%2","type":"Venda","has_xml":%3,"status":"Autorizada"})")
        .arg(uid, number, hasXml ? "true" : "false")
        .toStdString();
}

// Scripts every prompt of the bulk save and records what it was asked, so tests can check
// questions, overlay changes and option dialogs afterwards.
class RecordingUi : public RecordingBulkSaveUi {
public:
    QStringList questions;
    // The answer given to every question; tests set it false to decline the whole-filter prompt.
    bool answer = true;
    // Each show (true) and hide (false) of the preparing overlay, in the order they came.
    QList<bool> overlay;
    QList<std::pair<XmlBatchSaveOptions, QString>> optionDialogs;
    // By default the options dialog is accepted with the initial options unchanged. Tests replace
    // it to pick a format, a folder or remember.
    std::function<std::optional<XmlBatchSaveOptions>(XmlBatchSaveOptions)> chooseOptions =
        [](XmlBatchSaveOptions o) { return std::optional<XmlBatchSaveOptions>(o); };
    std::function<void(BatchFiscalProgress*)> watchProgress;
    // Called on each overlay change, after the change has been recorded.
    std::function<void(bool)> onOverlay;

    QCoro::Task<bool> askQuestion(QString message, QString title, QString confirm) override {
        questions << title + "|" + message + "|" + confirm;
        co_return answer;
    }
    void setPreparingOverlay(bool shown) override {
        overlay << shown;
        if (onOverlay)
            onOverlay(shown);
    }
    QCoro::Task<std::optional<XmlBatchSaveOptions>> askXmlBatchSaveOptions(XmlBatchSaveOptions initial,
                                                                           QString folder) override {
        optionDialogs.append({initial, folder});
        co_return chooseOptions(initial);
    }
    // The progress object goes to watchProgress before the run starts, so a test's connection
    // misses no change signal. The run itself then goes on without a dialog.
    QCoro::Task<void> runBatchProgress(BatchFiscalProgress* progress, std::function<void()> start) override {
        if (watchProgress)
            watchProgress(progress);
        co_await runBatchProgressWithoutDialog(progress, std::move(start));
    }
};

class XmlBatchSaveTest : public ::testing::Test {
protected:
    void SetUp() override { make(false); }
    // Rebuilds the state, with received selecting the received documents' list. Settings live in
    // the hash, and opening a folder records the path. The day and the data folder are fixed, so
    // folder and ZIP names are predictable.
    void make(bool received) {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        NotesScreenServices services;
        services.writeSetting = [this](QString key, QString value) -> QCoro::Task<Result<void>> {
            settings[key] = value;
            co_return Result<void>{};
        };
        services.readSetting = [this](QString key) -> QCoro::Task<Result<std::optional<QString>>> {
            std::optional<QString> value;
            if (settings.contains(key))
                value = settings.value(key);
            co_return value;
        };
        // Returning nullopt reports that the folder opened; an error string instead makes the save
        // warn after its summary.
        services.openFolder = [this](const QString& path) -> std::optional<QString> {
            opened << path;
            return std::nullopt;
        };
        services.today = [] { return QDate(2025, 6, 10); };
        services.dataDirectory = [this] { return data.path(); };
        PradelsoCompany company;
        company.id = 7;
        company.name = companyName;
        company.document = QStringLiteral("12345678000195");
        state = std::make_unique<NotesScreenState>(client, company, received, fakes.page, flowsWith(ui),
                                                   std::move(services));
    }
    // Loads the rows and marks the given uids.
    void load(const std::vector<std::string>& items, const QStringList& marked, qint64 total = -1) {
        // total_available defaults to the number of items, so a negative total means the list is
        // complete.
        std::string body = R"({"ok":true,"items":[)";
        for (size_t i = 0; i < items.size(); ++i)
            body += (i ? "," : "") + items[i];
        body += "],\"total_available\":" + std::to_string(total < 0 ? qint64(items.size()) : total) + "}";
        server.reply("GET", kIssued, StandInReply::json(body));
        runTask(state->loadDocuments());
        // The NCM attention query the issued list starts on its own: let it pass first.
        waitUntil([this] { return !server.requestsTo("GET", kNcm).empty(); });
        waitUntil([this] { return !state->fields().loadingNcmAttention; });
        // Rows are toggled as they appear in the loaded list, so only uids present in the reply
        // get marked.
        for (const FiscalDocumentRow& row : state->fields().documents()) {
            if (marked.contains(row.uid))
                state->toggle(row);
        }
        // The loading requests are forgotten here, so later counts and order checks see only the
        // save's own requests.
        server.clearRequests();
    }
    // The state's interfaces with the bulk save's own fake.
    NotesFlowUis flowsWith(NotesBulkSaveUi& bulkSave) {
        NotesFlowUis flows = fakes.flows();
        flows.bulkSave = &bulkSave;
        return flows;
    }
    // Three marked rows, the third without XML, so only the first two are asked for.
    void loadThree() {
        load({listItem("10231", true, "10231"), listItem("20117", true, "20117"),
              listItem("30000", false, "30000")},
             {"10231", "20117", "30000"});
    }
    // The manifest names the second entry with a backslash while the entry itself uses a slash. A
    // save that still finds it shows that backslashes are read as separators.
    QByteArray twoXmlPackage() const {
        return rawZip(
            {{"nfe/10231.xml", kLatin1},
             {"nfe/20117.xml", kWithBom},
             {"manifest.json", manifest({{"10231", "nfe/10231.xml", ""}, {"20117", "nfe\\20117.xml", ""}})}});
    }
    // The automatic destination is a downloads folder inside the data folder.
    QString downloads() const { return QDir(data.path()).filePath("downloads"); }
    QString monthFile(const QString& name) const { return QDir(downloads()).filePath(kMonth + name); }

    QString companyName = QStringLiteral("Comercio Exemplo");
    StandInServer server;
    // This initial URL is replaced by the test server's address in make.
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir data;
    NotesFakeUis fakes;
    RecordingUi ui;
    QHash<QString, QString> settings;
    QStringList opened;
    std::unique_ptr<NotesScreenState> state;
};

// Default options are offered along with the downloads folder. The package is asked for once, with
// the list filter plus the document_ids of the two rows that have XML, the comma encoded as %2C.
TEST_F(XmlBatchSaveTest, MarkedRowsWithXmlAreSavedLooseByteForByte) {
    loadThree();
    server.reply("GET", kPackage, zipReply(twoXmlPackage()));
    runTask(state->bulkSave().saveSelectedXmls());

    ASSERT_EQ(ui.optionDialogs.size(), 1);
    EXPECT_EQ(ui.optionDialogs[0].first, XmlBatchSaveOptions{});
    EXPECT_EQ(ui.optionDialogs[0].second, downloads());
    const auto requests = server.requestsTo("GET", kPackage);
    ASSERT_EQ(requests.size(), 1u);
    const std::string filter = encodeQuery(state->filter().queryItems()).toStdString();
    EXPECT_EQ(requests[0].query, filter + "&document_ids=10231%2C20117");
    // limit=1000 is the filter's last item, so document_ids is appended right after it.
    EXPECT_NE(filter.find("limit=1000"), std::string::npos);
    EXPECT_EQ(filter.rfind("limit=1000"), filter.size() - std::string("limit=1000").size());

    EXPECT_EQ(fileBytes(monthFile("10231.xml")), kLatin1);
    EXPECT_EQ(fileBytes(monthFile("20117.xml")), kWithBom);
    // Only the two XMLs exist below downloads; no spool or part file stays behind.
    EXPECT_EQ(filesUnder(downloads()), QStringList({kMonth + "10231.xml", kMonth + "20117.xml"}));
    // For loose files, the folder reported and opened is the company folder, written with native
    // separators.
    const QString folder = QDir::toNativeSeparators(QDir(downloads()).filePath(kCompanyFolder));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].kind, NotesNoticeKind::Success);
    EXPECT_EQ(ui.notices[0].title, "XMLs salvos");
    EXPECT_EQ(ui.notices[0].message, "2 XML(s) salvo(s).\n0 ignorado(s) sem XML.\n0 falha(s).\n\n" + folder);
    EXPECT_EQ(opened, QStringList{folder});
    // Remember is on by default, so the options are stored under this key, in the fixed key order.
    EXPECT_EQ(settings.value("notes_xml_batch_save_options"),
              R"({"destination":"automatic","format":"loose","folder_path":"","remember":true})");
}

// make(true) switches to received documents, whose list and package live under the dfe path rather
// than the issued one.
TEST_F(XmlBatchSaveTest, ReceivedDocumentsUseTheDfePackageAndAChosenFolderIsNotOpened) {
    make(true);
    const std::string dfe = "/api/ovrin-pradelso/companies/7/dfe/documents";
    server.reply("GET", dfe,
                 StandInReply::json("{\"ok\":true,\"items\":[" + listItem("10231", true, "10231") +
                                    "],\"total_available\":1}"));
    runTask(state->loadDocuments());
    state->toggle(state->fields().documents().first());
    server.reply(
        "GET", dfe + "/xml-zip",
        zipReply(rawZip({{"a.xml", kLatin1}, {"manifest.json", manifest({{"10231", "a.xml", ""}})}})));
    QTemporaryDir chosen;
    // A chosen folder with remember off. The save keeps the same company/year/month layout inside
    // the chosen folder.
    ui.chooseOptions = [&](XmlBatchSaveOptions o) {
        o.destination = XmlBatchDestination::chooseFolder;
        o.folderPath = chosen.path();
        o.remember = false;
        return std::optional<XmlBatchSaveOptions>(o);
    };
    runTask(state->bulkSave().saveSelectedXmls());
    EXPECT_EQ(server.requestsTo("GET", dfe + "/xml-zip").size(), 1u);
    EXPECT_EQ(fileBytes(QDir(chosen.path()).filePath(kMonth + "a.xml")), kLatin1);
    // A chosen folder is not opened afterwards, unlike the automatic downloads folder in the first
    // test.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(settings.contains("notes_xml_batch_save_options"));  // "remember" cleared
}

// When the received package fails, the per-document fallback asks the issued documents' XML
// endpoint. The payload's filename then names the file.
TEST_F(XmlBatchSaveTest, ReceivedDocumentsFallBackToTheIssuedXmlEndpoint) {
    make(true);
    const std::string dfe = "/api/ovrin-pradelso/companies/7/dfe/documents";
    server.reply("GET", dfe,
                 StandInReply::json("{\"ok\":true,\"items\":[" + listItem("10231", true, "10231") +
                                    "],\"total_available\":1}"));
    runTask(state->loadDocuments());
    state->toggle(state->fields().documents().first());
    server.reply("GET", dfe + "/xml-zip", StandInReply::json(R"({"ok":false,"message":"Fora"})", 500));
    server.reply("GET", kIssued + "/10231/xml",
                 StandInReply::json(R"({"xml":"<NFe>d</NFe>","filename":"d.xml"})"));
    runTask(state->bulkSave().saveSelectedXmls());
    EXPECT_EQ(server.requestsTo("GET", kIssued + "/10231/xml").size(), 1u);
    EXPECT_EQ(fileBytes(monthFile("d.xml")), QByteArray("<NFe>d</NFe>"));
}

// A second state is built with its own services, whose openFolder fails with a launcher message;
// this company has no name or document set.
TEST_F(XmlBatchSaveTest, AFolderThatCannotBeOpenedIsReportedAfterTheSummary) {
    loadThree();
    server.reply("GET", kPackage, zipReply(twoXmlPackage()));
    NotesScreenServices services;
    services.today = [] { return QDate(2025, 6, 10); };
    services.dataDirectory = [this] { return data.path(); };
    auto asked = std::make_shared<QString>();
    services.openFolder = [asked](const QString& folder) {
        *asked = folder;
        return std::optional<QString>("execv: No such file or directory");
    };
    PradelsoCompany company;
    company.id = 7;
    // The same UI script is shared, so its notices collect this state's messages too.
    NotesScreenState other(client, company, false, fakes.page, flowsWith(ui), std::move(services));
    server.reply("GET", kIssued,
                 StandInReply::json("{\"ok\":true,\"items\":[" + listItem("10231", true, "10231") +
                                    "],\"total_available\":1}"));
    runTask(other.loadDocuments());
    other.toggle(other.fields().documents().first());
    runTask(other.bulkSave().saveSelectedXmls());
    // The save's summary comes first, and the warning about the folder second.
    ASSERT_EQ(ui.notices.size(), 2);
    EXPECT_EQ(ui.notices[0].title, "XMLs salvos");
    EXPECT_EQ(ui.notices[1].kind, NotesNoticeKind::Warning);
    EXPECT_EQ(ui.notices[1].title, "Abrir pasta");
    // In the system's words and with the folder's place, never the launcher's own error.
    ASSERT_FALSE(asked->isEmpty());
    EXPECT_EQ(ui.notices[1].message,
              "Os XMLs foram salvos, mas nao consegui abrir a pasta automaticamente.\n\n"
              "Nenhum programa deste computador conseguiu abrir a pasta. Ela esta em:\n" +
                  QDir::toNativeSeparators(*asked));
}

// Two entries whose names differ only in letter case clash inside the ZIP. The second document's
// name takes "-" and its uid before the extension.
TEST_F(XmlBatchSaveTest, CompactTwiceADayKeepsTheFirstZipAndNamesClashingEntriesApart) {
    load({listItem("10231", true, "10231"), listItem("20117", true, "20117")}, {"10231", "20117"});
    // Both documents name the same file: two entries all the same.
    server.reply("GET", kPackage,
                 zipReply(rawZip({{"x/NOTA.xml", kLatin1},
                                  {"y/nota.xml", kWithBom},
                                  {"manifest.json",
                                   manifest({{"10231", "x/NOTA.xml", ""}, {"20117", "y/nota.xml", ""}})}})));
    ui.chooseOptions = [](XmlBatchSaveOptions o) {
        o.format = XmlBatchFormat::compact;
        return std::optional<XmlBatchSaveOptions>(o);
    };
    runTask(state->bulkSave().saveSelectedXmls());
    // The ZIP is named from the company folder and the fixed day. A second run on the same day
    // takes " (2)" and leaves the first file's bytes as they were.
    const QString first = QDir(downloads()).filePath("XMLs-" + kCompanyFolder + "-2025-06-10.zip");
    const QByteArray firstBytes = fileBytes(first);
    ASSERT_NE(firstBytes, QByteArray("<missing>"));
    runTask(state->bulkSave().saveSelectedXmls());
    const QString second = QDir(downloads()).filePath("XMLs-" + kCompanyFolder + "-2025-06-10 (2).zip");
    EXPECT_EQ(fileBytes(first), firstBytes);
    ASSERT_EQ(ui.notices.size(), 2);
    EXPECT_TRUE(ui.notices[1].message.endsWith(QDir::toNativeSeparators(second)))
        << ui.notices[1].message.toStdString();
    // For a compact save, the folder opened is the downloads folder holding the ZIP, once for each
    // run.
    EXPECT_EQ(opened,
              QStringList({QDir::toNativeSeparators(downloads()), QDir::toNativeSeparators(downloads())}));

    auto reader = ZipReader::open(fileBytes(second));
    ASSERT_TRUE(reader);
    QStringList names;
    // Entry names inside the written ZIP use forward slashes only.
    for (const ZipEntry& entry : reader->entries()) {
        names << entry.name;
        EXPECT_FALSE(entry.name.contains('\\'));
    }
    EXPECT_EQ(names, QStringList({kMonth + "NOTA.xml", kMonth + "nota-20117.xml"}));
    EXPECT_EQ(*reader->readEntry(*reader->find(kMonth + "NOTA.xml")), kLatin1);
    EXPECT_EQ(*reader->readEntry(*reader->find(kMonth + "nota-20117.xml")), kWithBom);
}

// Loose files clash by case the same way: "N.XML" becomes "N-20117.XML", keeping its extension's
// case, while the first file keeps its own name and bytes.
TEST_F(XmlBatchSaveTest, LooseClashesNeverOverwriteWithinARun) {
    load({listItem("10231", true, "10231"), listItem("20117", true, "20117")}, {"10231", "20117"});
    server.reply("GET", kPackage,
                 zipReply(rawZip(
                     {{"a/n.xml", kLatin1},
                      {"b/N.XML", kWithBom},
                      {"manifest.json", manifest({{"10231", "a/n.xml", ""}, {"20117", "b/N.XML", ""}})}})));
    runTask(state->bulkSave().saveSelectedXmls());
    EXPECT_EQ(fileBytes(monthFile("n.xml")), kLatin1);
    EXPECT_EQ(fileBytes(monthFile("N-20117.XML")), kWithBom);
}

// The package fails with 500. The fallback then fetches each document with XML one at a time; the
// first succeeds and the second fails with 404.
TEST_F(XmlBatchSaveTest, FailedPackageFetchesEachDocumentOneAtATime) {
    loadThree();
    server.reply("GET", kPackage, StandInReply::json(R"({"ok":false,"message":"Pacote fora do ar"})", 500));
    server.reply("GET", kIssued + "/10231/xml",
                 StandInReply::json(R"({"xml":"<NFe>1</NFe>","filename":"a.xml"})"));
    StandInReply second = StandInReply::json(R"({"ok":false,"message":"Sem XML"})", 404);
    server.reply("GET", kIssued + "/20117/xml", second);
    QString firstDetail;
    ui.watchProgress = [&](BatchFiscalProgress* progress) {
        // The first row's detail is captured while its status is still waiting. That is where the
        // package's error is shown, before the row's own fetch begins.
        QObject::connect(progress, &BatchFiscalProgress::changed, progress, [&, progress] {
            if (firstDetail.isEmpty() && progress->status(0) == QLatin1String("Aguardando") &&
                !progress->detail(0).isEmpty())
                firstDetail = progress->detail(0);
        });
    };
    runTask(state->bulkSave().saveSelectedXmls());
    EXPECT_EQ(firstDetail, "ZIP indisponivel: Pacote fora do ar");
    std::vector<std::string> order;
    for (const RecordedRequest& request : server.requests())
        order.push_back(request.path);
    // The package request comes first, and the two per-document requests follow in row order.
    EXPECT_EQ(order, (std::vector<std::string>{kPackage, kIssued + "/10231/xml", kIssued + "/20117/xml"}));
    EXPECT_EQ(fileBytes(monthFile("a.xml")), QByteArray("<NFe>1</NFe>"));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].title, "Salvar XMLs - avisos");
    // One save and one failure give the warnings title, with both counts at the start of the
    // message.
    EXPECT_TRUE(ui.notices[0].message.startsWith("1 XML(s) salvo(s).\n0 ignorado(s) sem XML.\n1 falha(s)."));
}

// The compact save's fallback writes each XML into the ZIP's spool as it arrives, keeping in
// memory no more than the spool's buffer of a megabyte: by the time the second document is
// asked for, the first one's bytes (larger than that buffer even deflated) are on disk.
TEST_F(XmlBatchSaveTest, ACompactSaveWithoutItsPackageWritesEachXmlAsItArrives) {
    loadThree();
    server.reply("GET", kPackage, StandInReply::json(R"({"ok":false,"message":"Pacote fora do ar"})", 500));
    // Two MiB of seeded random words, base64 encoded, make the first XML larger than the spool
    // buffer even after deflate. The fixed seed keeps the run repeatable.
    QByteArray noise(2 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(17).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const QByteArray first = sampleXml() + "<!-- " + noise.toBase64() + " -->";
    server.reply("GET", kIssued + "/10231/xml",
                 StandInReply::json(
                     QJsonDocument(QJsonObject{{"xml", QString::fromUtf8(first)}, {"filename", "a.xml"}})
                         .toJson(QJsonDocument::Compact)
                         .toStdString()));
    qint64 spooledBeforeTheSecond = -1;
    // This handler runs when the second document is asked for and sums the sizes of the spool
    // files in downloads at that moment. A positive sum shows the first XML was already on disk.
    server.replyWith("GET", kIssued + "/20117/xml", [&](const RecordedRequest&) {
        spooledBeforeTheSecond = 0;
        QDirIterator it(downloads(), {"*.spool"}, QDir::Files | QDir::Hidden);
        while (it.hasNext())
            spooledBeforeTheSecond += QFileInfo(it.next()).size();
        return StandInReply::json(R"({"xml":"<NFe>2</NFe>","filename":"b.xml"})");
    });
    ui.chooseOptions = [](XmlBatchSaveOptions o) {
        o.format = XmlBatchFormat::compact;
        return std::optional<XmlBatchSaveOptions>(o);
    };
    runTask(state->bulkSave().saveSelectedXmls());
    EXPECT_GT(spooledBeforeTheSecond, 0);
    const auto written =
        ZipReader::open(fileBytes(QDir(downloads()).filePath("XMLs-" + kCompanyFolder + "-2025-06-10.zip")));
    ASSERT_TRUE(written);
    ASSERT_EQ(written->entries().size(), 2);
    EXPECT_EQ(written->readEntry(*written->find(kMonth + "a.xml")).value(), first);
    EXPECT_EQ(written->readEntry(*written->find(kMonth + "b.xml")).value(), QByteArray("<NFe>2</NFe>"));
    // After the run only the finished ZIP remains in downloads; the spool is gone.
    EXPECT_EQ(filesUnder(downloads()), QStringList{"XMLs-" + kCompanyFolder + "-2025-06-10.zip"});
}

// 450 marked rows with short ids split into packages of 200, 200 and 50.
TEST_F(XmlBatchSaveTest, LargeSelectionsAskInChunksOfTwoHundred) {
    std::vector<std::string> items;
    QStringList uids;
    for (int i = 0; i < 450; ++i) {
        const QString uid = QStringLiteral("d%1").arg(i);
        items.push_back(listItem(uid, true, QString::number(i)));
        uids << uid;
    }
    load(items, uids);
    // Each chunk's package holds exactly the ids it was asked for.
    server.replyWith("GET", kPackage, [](const RecordedRequest& request) {
        // The ids are read back from the decoded query, so each reply holds exactly the documents
        // its request named.
        const QString ids = QUrlQuery(QString::fromStdString(request.query))
                                .queryItemValue("document_ids", QUrl::FullyDecoded);
        QList<std::pair<QString, QByteArray>> entries;
        QList<std::tuple<QString, QString, QString>> listed;
        for (const QString& uid : ids.split(',')) {
            entries.append({uid + ".xml", "<NFe>" + uid.toUtf8() + "</NFe>"});
            listed.append({uid, uid + ".xml", ""});
        }
        entries.append({"manifest.json", manifest(listed)});
        return zipReply(rawZip(entries));
    });
    runTask(state->bulkSave().saveSelectedXmls());
    const auto requests = server.requestsTo("GET", kPackage);
    ASSERT_EQ(requests.size(), 3u);
    const int sizes[] = {200, 200, 50};
    for (int i = 0; i < 3; ++i) {
        const QString ids = QUrlQuery(QString::fromStdString(requests[size_t(i)].query))
                                .queryItemValue("document_ids", QUrl::FullyDecoded);
        EXPECT_EQ(ids.split(',').size(), sizes[i]);
    }
    // Each of the 450 documents was saved once, under its own name.
    EXPECT_EQ(filesUnder(downloads()).size(), 450);
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].title, "XMLs salvos");
}

// Long ids fill a package's query up to 4 KB, never past it and never past 200 ids.
TEST(XmlBatchPackageChunks, CutByTheEncodedQueryLengthWithinTwoHundred) {
    // The filters hold non-ASCII letters and "&", which grow once encoded. Chunk sizes follow the
    // encoded length, not the character count.
    const QueryItems filters{{"date_from", "2025-03-01"},
                             {"date_to", "2025-03-31"},
                             {"q", "p\u00e3o & caf\u00e9"},
                             {"limit", "1000"}};
    // Builds rows with only a uid set, since the uid is the only field these cases fill.
    const auto rows = [](int count, const std::function<QString(int)>& uid) {
        QList<FiscalDocumentRow> out;
        for (int i = 0; i < count; ++i) {
            FiscalDocumentRow row;
            row.uid = uid(i);
            out.append(row);
        }
        return out;
    };
    // Each uuid is 36 characters long: a fixed prefix plus the index padded to twelve digits.
    const auto uuid = [](int i) {
        return QStringLiteral("3f2a9c1e-7b4d-4e8a-9c2f-%1").arg(i, 12, 10, QLatin1Char('0'));
    };
    struct Case {
        const char* name;
        QList<FiscalDocumentRow> documents;
        QList<int> sizes;
    };
    // For uuids, 102 ids take 102×36 + 101×3 = 3975 bytes, and with 93 more that makes 4068; a
    // 103rd adds 39 and reaches 4107, past 4096. For the encoded ids, 108 take 108×34 + 107×3 =
    // 3993, which with 93 makes 4086; a 109th gives 4123.
    const Case cases[] = {
        {"short ids: 200 at most",
         rows(450, [](int i) { return QStringLiteral("d%1").arg(i); }),
         {200, 200, 50}},
        // 36 characters and "%2C" each: 102 fit beside the 93 bytes of the filters and the key.
        {"uuids", rows(250, uuid), {102, 102, 46}},
        // Every "/" is three bytes once encoded and the c with cedilla six: 34 bytes an id.
        {"encoded ids",
         rows(120, [](int i) { return QStringLiteral("nf/\u00e7/%1").arg(i, 20, 10, QLatin1Char('0')); }),
         {108, 12}},
        {"one id past the limit goes alone",
         rows(3, [](int i) { return i == 1 ? QString(5000, 'k') : QStringLiteral("a%1").arg(i); }),
         {1, 1, 1}},
        {"nothing selected", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // packageChunks returns lists of indexes into the documents, not uids.
        const QList<QList<int>> chunks = XmlBatchSaveRun::packageChunks(filters, c.documents);
        QList<int> order;
        for (const QList<int>& chunk : chunks) {
            order += chunk;
            EXPECT_LE(chunk.size(), 200);
            QStringList ids;
            for (const int i : chunk)
                ids << c.documents.at(i).uid;
            QueryItems query = filters;
            query.append({"document_ids", ids.join(',')});
            // A single id may pass the limit by itself, so only chunks of two or more are held to
            // 4096 bytes.
            if (chunk.size() > 1) {
                EXPECT_LE(encodeQuery(query).size(), 4096);
            }
            // A chunk ends only where the next id would not fit.
            if (&chunk != &chunks.back() && chunk.size() < 200) {
                // Adding the next document's uid must push the encoded query past 4096.
                query.last().second += "," + c.documents.at(chunk.last() + 1).uid;
                EXPECT_GT(encodeQuery(query).size(), 4096);
            }
        }
        QList<int> all;
        for (int i = 0; i < c.documents.size(); ++i)
            all << i;
        // Joined together, the chunks must give every index exactly once, in order.
        EXPECT_EQ(order, all) << "every document once, in order";
        // The empty selection expects no sizes, so only non-empty size lists are compared.
        if (!c.sizes.isEmpty()) {
            QList<int> sizes;
            for (const QList<int>& chunk : chunks)
                sizes << int(chunk.size());
            EXPECT_EQ(sizes, c.sizes);
        }
    }
}

// 250 rows make chunks of 200 and 50, but every reply holds all 250 documents.
TEST_F(XmlBatchSaveTest, AChunkSavesOnlyItsOwnDocumentsWhateverThePackageHolds) {
    std::vector<std::string> items;
    QStringList uids;
    QList<std::pair<QString, QByteArray>> entries;
    QList<std::tuple<QString, QString, QString>> listed;
    for (int i = 0; i < 250; ++i) {
        const QString uid = QStringLiteral("d%1").arg(i);
        items.push_back(listItem(uid, true, QString::number(i)));
        uids << uid;
        entries.append({uid + ".xml", "<NFe/>"});
        listed.append({uid, uid + ".xml", ""});
    }
    entries.append({"manifest.json", manifest(listed)});
    load(items, uids);
    // A server that ignores "document_ids" sends every document with each chunk.
    server.reply("GET", kPackage, zipReply(rawZip(entries)));
    runTask(state->bulkSave().saveSelectedXmls());
    EXPECT_EQ(server.requestsTo("GET", kPackage).size(), 2u);
    // 250 files, not 450: each chunk saves only its own documents and passes over the rest of the
    // package.
    EXPECT_EQ(filesUnder(downloads()).size(), 250);
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(ui.notices[0].message.startsWith("250 XML(s) salvo(s).\n0 ignorado(s) sem XML.\n0 falha(s)."))
        << ui.notices[0].message.toStdString();
}

#ifdef __linux__
// Counts the entries of /proc/self/fd, which lists the descriptors the process holds open; this
// works on Linux only.
int openDescriptors() {
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// A compact save of many chunks holds few files open at once: each chunk's package goes once
// it is unpacked. It used to hold two per chunk until the ZIP was written, so that past the
// process's limit the later chunks fell back to one request per document.
TEST_F(XmlBatchSaveTest, ACompactSaveOfManyChunksHoldsFewFilesOpen) {
    // Each id is over 2100 characters, so two cannot share a 4096-byte query. The 80 documents
    // therefore make 80 packages.
    constexpr int kDocuments = 80;
    std::vector<std::string> items;
    QStringList uids;
    for (int i = 0; i < kDocuments; ++i) {
        // Ids this long go one to a package.
        const QString uid = QStringLiteral("d%1-").arg(i) + QString(2100, QLatin1Char('x'));
        items.push_back(listItem(uid, true, QString::number(1000 + i)));
        uids << uid;
    }
    load(items, uids);
    server.replyWith("GET", kPackage, [](const RecordedRequest& request) {
        const QString ids = QUrlQuery(QString::fromStdString(request.query))
                                .queryItemValue("document_ids", QUrl::FullyDecoded);
        QList<std::pair<QString, QByteArray>> entries;
        QList<std::tuple<QString, QString, QString>> listed;
        for (const QString& uid : ids.split(',')) {
            // Entry names keep only the part before the first dash, so a row whose id starts "d3-"
            // is saved as "d3.xml".
            const QString name = uid.section('-', 0, 0) + ".xml";
            entries.append({name, "<NFe>" + name.toUtf8() + "</NFe>"});
            listed.append({uid, name, ""});
        }
        entries.append({"manifest.json", manifest(listed)});
        return zipReply(rawZip(entries));
    });
    ui.chooseOptions = [](XmlBatchSaveOptions o) {
        o.format = XmlBatchFormat::compact;
        return std::optional<XmlBatchSaveOptions>(o);
    };
    rlimit previous{};
    // The current limit is kept so it can be put back after the run.
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &previous), 0);
    // A new descriptor takes the lowest free number: this many more may be open at once, far
    // fewer than two per chunk.
    constexpr int kHeadroom = 32;
    static_assert(kHeadroom < 2 * kDocuments);
    rlimit lowered = previous;
    // The soft limit becomes what is open now plus the headroom. The save can then hold at most 32
    // more descriptors at any moment.
    lowered.rlim_cur = rlim_t(openDescriptors() + kHeadroom);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    runTask(state->bulkSave().saveSelectedXmls());
    // The limit is restored before any assertion, so a failing check cannot leave the process with
    // the lowered limit.
    setrlimit(RLIMIT_NOFILE, &previous);

    EXPECT_EQ(server.requestsTo("GET", kPackage).size(), size_t(kDocuments));
    // Only the 80 package requests are expected. Running short of descriptors would show up as
    // extra per-document requests.
    EXPECT_EQ(server.requests().size(), size_t(kDocuments)) << "a document was fetched on its own";
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].title, "XMLs salvos") << ui.notices[0].message.toStdString();
    const auto written =
        ZipReader::open(fileBytes(QDir(downloads()).filePath("XMLs-" + kCompanyFolder + "-2025-06-10.zip")));
    ASSERT_TRUE(written);
    ASSERT_EQ(written->entries().size(), kDocuments);
    for (int i = 0; i < kDocuments; ++i) {
        const QString name = QStringLiteral("d%1.xml").arg(i);
        EXPECT_EQ(written->readEntry(*written->find(kMonth + name)).value(),
                  "<NFe>" + name.toUtf8() + "</NFe>");
    }
}
#endif

// No row is marked, so the save offers the whole filter. The requery reports 60000 available but
// returns only two rows, and the package then fails.
TEST_F(XmlBatchSaveTest, WholeFilterAsksRequeriesAndWarnsOfTheCap) {
    load({listItem("10231", true, "10231")}, {});
    server.reply("GET", kIssued,
                 StandInReply::json("{\"ok\":true,\"items\":[" + listItem("10231", true, "10231") + "," +
                                    listItem("30000", false, "30000") + "],\"total_available\":60000}"));
    server.reply("GET", kPackage, StandInReply::json(R"({"ok":false,"message":"Falhou no servidor"})", 500));
    runTask(state->bulkSave().saveSelectedXmls());

    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_EQ(
        ui.questions[0],
        "Salvar XMLs|Nenhuma nota esta marcada. Deseja baixar todos os XMLs do filtro atual?|Baixar tudo");
    // The preparing overlay is shown for the requery and hidden once it is done.
    EXPECT_EQ(ui.overlay, QList<bool>({true, false}));
    const auto lists = server.requestsTo("GET", kIssued);
    ASSERT_EQ(lists.size(), 1u);
    // The whole-filter requery and its package both ask with limit=50000. The package names no
    // document_ids, since it takes the filter as it stands.
    EXPECT_NE(lists[0].query.find("limit=50000"), std::string::npos);
    const auto packages = server.requestsTo("GET", kPackage);
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].query.find("document_ids"), std::string::npos);
    EXPECT_NE(packages[0].query.find("limit=50000"), std::string::npos);
    // The package failed: the document is asked for on its own (and is missing there too).
    EXPECT_EQ(server.requestsTo("GET", kIssued + "/10231/xml").size(), 1u);

    ASSERT_EQ(ui.notices.size(), 2);
    EXPECT_EQ(ui.notices[0].title, "Salvar XMLs");
    // This first notice comes before the save and counts the rows returned against the total
    // available.
    EXPECT_EQ(ui.notices[0].message, "Serao salvos os XMLs das primeiras 2 notas de 60000 do filtro.");
    EXPECT_EQ(ui.notices[1].title, "Salvar XMLs - avisos");
    EXPECT_TRUE(ui.notices[1].message.startsWith("0 XML(s) salvo(s).\n0 ignorado(s) sem XML.\n1 falha(s)."));
    // The summary comes after the save and tells what was done.
    EXPECT_TRUE(ui.notices[1].message.endsWith(
        "\nForam considerados somente os XMLs das primeiras 2 notas de 60000 do filtro."))
        << ui.notices[1].message.toStdString();
    EXPECT_TRUE(opened.isEmpty());
}

// A whole-filter package that stops half-way: each document of the filter is then fetched
// on its own, and saved.
TEST_F(XmlBatchSaveTest, WholeFilterWhosePackageFailsIsFetchedDocumentByDocument) {
    // The package settings give a folder for package downloads and two limits in milliseconds.
    // With 400, the stall after 256 bytes ends the package long before its ten minutes are up.
    client.setPackageSettings({QDir(data.path()).filePath("pacotes"), 1500, 400});
    load({listItem("10231", true, "10231")}, {});
    server.reply("GET", kIssued,
                 StandInReply::json("{\"ok\":true,\"items\":[" + listItem("10231", true, "10231") + "," +
                                    listItem("20117", true, "20117") + "," +
                                    listItem("30000", false, "30000") + "],\"total_available\":3}"));
    // The package streams 64-byte pieces every 5 ms and then stalls after 256 bytes.
    server.reply(
        "GET", kPackage,
        StandInReply::slowPackage(
            twoXmlPackage().toStdString(),
            {.chunkBytes = 64, .pause = 5ms, .stallAfterBytes = 256, .stallFor = std::chrono::minutes(10)}));
    server.reply("GET", kIssued + "/10231/xml",
                 StandInReply::json(R"({"xml":"<NFe>1</NFe>","filename":"a.xml"})"));
    server.reply("GET", kIssued + "/20117/xml",
                 StandInReply::json(R"({"xml":"<NFe>2</NFe>","filename":"b.xml"})"));
    QStringList phases;
    BatchProgressFrame last;
    // Records each distinct summary in order and keeps the last frame for the final checks.
    ui.watchProgress = [&](BatchFiscalProgress* progress) {
        QObject::connect(progress, &BatchFiscalProgress::changed, progress, [&, progress] {
            last = progress->frame();
            const QString summary = last.summary;
            if (phases.isEmpty() || phases.last() != summary)
                phases << summary;
        });
    };
    runTask(state->bulkSave().saveSelectedXmls());
    // The finished dialog's figures agree, and tell what was done.
    EXPECT_EQ(last.summary, "2 salvo(s), 0 ignorado(s), 0 falha(s).");
    ASSERT_TRUE(last.panel);
    EXPECT_EQ(last.panel->heading, last.summary);
    EXPECT_EQ(last.panel->detail, "2 de 2 documento(s) processado(s).");

    std::vector<std::string> order;
    for (const RecordedRequest& request : server.requests())
        order.push_back(request.path);
    // The order is the list requery, the package, then each document with XML in row order. The
    // row without XML is not asked for.
    EXPECT_EQ(order,
              (std::vector<std::string>{kIssued, kPackage, kIssued + "/10231/xml", kIssued + "/20117/xml"}));
    // A stall is cleaned into the connection text.
    EXPECT_TRUE(std::any_of(phases.begin(), phases.end(), [](const QString& phase) {
        return phase.startsWith("ZIP indisponivel: O tempo de conexao com o Ovrin expirou");
    })) << phases.join(" | ").toStdString();
    EXPECT_EQ(fileBytes(monthFile("a.xml")), QByteArray("<NFe>1</NFe>"));
    EXPECT_EQ(fileBytes(monthFile("b.xml")), QByteArray("<NFe>2</NFe>"));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].title, "XMLs salvos");
    EXPECT_TRUE(ui.notices[0].message.startsWith("2 XML(s) salvo(s).\n0 ignorado(s) sem XML.\n0 falha(s)."))
        << ui.notices[0].message.toStdString();
    // The package download folder is left empty after the stalled package.
    EXPECT_TRUE(QDir(QDir(data.path()).filePath("pacotes")).isEmpty());
}

// The whole filter's panel says how the XMLs came: in the one ZIP, or, once the ZIP failed,
// one request per note (while they come and when they are all there).
TEST_F(XmlBatchSaveTest, TheWholeFiltersPanelSaysHowTheXmlsCame) {
    // The panel note is compared verbatim against this text.
    const QString inOneZip = "O download e feito em um unico ZIP; nao e uma requisicao por nota.";
    const struct {
        const char* name;
        StandInReply package;
        QStringList notes;  // as they followed one another
    } cases[] = {
        {"the package came", zipReply(twoXmlPackage()), {inOneZip}},
        {"the package failed",
         StandInReply::json(R"({"ok":false,"message":"Pacote fora do ar"})", 500),
         {inOneZip, "O ZIP falhou; os XMLs sao baixados com uma requisicao por nota.",
          "O ZIP falhou; os XMLs foram baixados com uma requisicao por nota."}},
    };
    server.reply("GET", kIssued + "/10231/xml",
                 StandInReply::json(R"({"xml":"<NFe>1</NFe>","filename":"a.xml"})"));
    server.reply("GET", kIssued + "/20117/xml",
                 StandInReply::json(R"({"xml":"<NFe>2</NFe>","filename":"b.xml"})"));
    // Downloads and notices are cleared for each case, so each starts from nothing. load marks no
    // row, so the whole filter is offered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(downloads()).removeRecursively();
        ui.notices.clear();
        load({listItem("10231", true, "10231")}, {});
        server.reply("GET", kIssued,
                     StandInReply::json("{\"ok\":true,\"items\":[" + listItem("10231", true, "10231") + "," +
                                        listItem("20117", true, "20117") + "],\"total_available\":2}"));
        server.reply("GET", kPackage, c.package);
        QStringList notes;
        // Records the panel note each time it changes, skipping repeats.
        ui.watchProgress = [&](BatchFiscalProgress* progress) {
            QObject::connect(progress, &BatchFiscalProgress::changed, progress, [&, progress] {
                const BatchProgressFrame frame = progress->frame();
                if (frame.panel && (notes.isEmpty() || notes.last() != frame.panel->note))
                    notes << frame.panel->note;
            });
        };
        runTask(state->bulkSave().saveSelectedXmls());
        EXPECT_EQ(notes, c.notes);
        ASSERT_EQ(ui.notices.size(), 1);
        EXPECT_EQ(ui.notices[0].title, "XMLs salvos") << ui.notices[0].message.toStdString();
    }
}

// Cancelled while the whole filter's package comes: nothing is then fetched on its own, and
// the package counts as the one failure.
TEST_F(XmlBatchSaveTest, WholeFilterCancelledDuringThePackageFetchesNothingAlone) {
    load({listItem("10231", true, "10231")}, {});
    server.reply("GET", kIssued,
                 StandInReply::json("{\"ok\":true,\"items\":[" + listItem("10231", true, "10231") + "," +
                                    listItem("20117", true, "20117") + "],\"total_available\":2}"));
    // The package is sent slowly, so the cancel can arrive while it is still coming in.
    server.reply("GET", kPackage,
                 StandInReply::slowPackage(twoXmlPackage().toStdString(), {.chunkBytes = 64, .pause = 10ms}));
    // Requests the cancel as soon as the summary shows the package being downloaded.
    ui.watchProgress = [](BatchFiscalProgress* progress) {
        QObject::connect(progress, &BatchFiscalProgress::changed, progress, [progress] {
            if (progress->frame().summary == "Baixando o ZIP do servidor...")
                progress->requestCancel();
        });
    };
    runTask(state->bulkSave().saveSelectedXmls());
    EXPECT_EQ(server.requestsTo("GET", kPackage).size(), 1u);
    EXPECT_TRUE(server.requestsTo("GET", kIssued + "/10231/xml").empty());
    EXPECT_TRUE(server.requestsTo("GET", kIssued + "/20117/xml").empty());
    // Nothing was written below downloads, not even a partial file.
    EXPECT_TRUE(filesUnder(downloads()).isEmpty());
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].title, "Salvar XMLs - avisos");
    EXPECT_TRUE(ui.notices[0].message.startsWith("0 XML(s) salvo(s).\n0 ignorado(s) sem XML.\n1 falha(s)."))
        << ui.notices[0].message.toStdString();
    EXPECT_TRUE(
        ui.notices[0].message.endsWith("\nOperacao cancelada antes de concluir todos os documentos."));
}

// The server builds the package for longer than the stall limit, then sends it for longer
// than other requests may take in all: the XMLs are saved whole, byte for byte. Other requests
// fail after 1.5 s without a byte and 4 s in all, a package after a minute without its first
// byte and 1.5 s between bytes; the package comes after 2 s, then in 100 pieces 30 ms apart.
TEST_F(XmlBatchSaveTest, ALatePackageThatTricklesInIsSavedWhole) {
    PradelsoApiClient impatient{"https://default.invalid", HttpLimits{1500, 4000, 64 * 1024 * 1024}};
    impatient.setBaseUrl(server.baseUrl());
    impatient.setToken("T");
    // The package limits here are a minute to the first byte and 1.5 s between bytes, so the
    // package's two-second start and its 30 ms pauses stay within them.
    impatient.setPackageSettings({QDir(data.path()).filePath("pacotes"), 60'000, 1500});
    NotesScreenServices services;
    services.today = [] { return QDate(2025, 6, 10); };
    services.dataDirectory = [this] { return data.path(); };
    services.openFolder = [](const QString&) { return std::optional<QString>(); };
    PradelsoCompany company;
    company.id = 7;
    company.name = QStringLiteral("Comercio Exemplo");
    company.document = QStringLiteral("12345678000195");
    // This state uses the impatient client, while the shared UI still records its notices.
    NotesScreenState patient(impatient, company, false, fakes.page, flowsWith(ui), std::move(services));
    server.reply("GET", kIssued,
                 StandInReply::json("{\"ok\":true,\"items\":[" + listItem("10231", true, "10231") + "," +
                                    listItem("20117", true, "20117") + "],\"total_available\":2}"));
    runTask(patient.loadDocuments());
    for (const FiscalDocumentRow& row : patient.fields().documents())
        patient.toggle(row);
    QByteArray first = sampleXml();
    // The second XML differs in its number, so a mix-up between the two files would show.
    QByteArray second = sampleXml().replace("<nNF>", "<nNF>9");
    const QByteArray package = rawZip(
        {{"nfe/10231.xml", first},
         {"nfe/20117.xml", second},
         {"manifest.json", manifest({{"10231", "nfe/10231.xml", ""}, {"20117", "nfe/20117.xml", ""}})}});
    // Rounding up keeps the package to at most 100 pieces. For example, a size of 950 bytes gives
    // 10-byte pieces and 95 pieces.
    const std::size_t piece = std::size_t(package.size()) / 100 + 1;
    server.reply("GET", kPackage,
                 StandInReply::slowPackage(package.toStdString(),
                                           {.firstByteAfter = 2000ms, .chunkBytes = piece, .pause = 30ms}));
    runTask(patient.bulkSave().saveSelectedXmls());
    // No per-document fallback was needed.
    EXPECT_TRUE(server.requestsTo("GET", kIssued + "/10231/xml").empty());
    EXPECT_EQ(fileBytes(monthFile("10231.xml")), first);
    EXPECT_EQ(fileBytes(monthFile("20117.xml")), second);
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].title, "XMLs salvos");
    EXPECT_TRUE(QDir(QDir(data.path()).filePath("pacotes")).isEmpty())
        << QDir(QDir(data.path()).filePath("pacotes"))
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
               .join(' ')
               .toStdString();
}

// A stored copy is never inflated: the compact save checks each entry as it copies it, and a
// damaged one fails instead of reaching the new ZIP as "Salva".
TEST_F(XmlBatchSaveTest, ACompactSaveFailsADamagedEntry) {
    loadThree();
    const QByteArray xml = sampleXml();
    QByteArray package = rawZip(
        {{"nfe/10231.xml", xml},
         {"nfe/20117.xml", xml},
         {"manifest.json", manifest({{"10231", "nfe/10231.xml", ""}, {"20117", "nfe/20117.xml", ""}})}});
    // The data of the second entry starts after its local header (30 bytes + name).
    const qsizetype header = package.indexOf("nfe/20117.xml");
    ASSERT_GT(header, 0);
    // The name "nfe/20117.xml" is 13 bytes long. The loop XORs forty bytes with 0x5a, starting 40
    // bytes past the end of that name.
    for (qsizetype at = header + 13 + 40; at < header + 13 + 80; ++at)
        package[at] = char(package[at] ^ 0x5a);
    server.reply("GET", kPackage, zipReply(package));
    ui.chooseOptions = [](XmlBatchSaveOptions o) {
        o.format = XmlBatchFormat::compact;
        return std::optional<XmlBatchSaveOptions>(o);
    };
    QStringList statuses;
    ui.watchProgress = [&](BatchFiscalProgress* progress) {
        // Statuses are read when the run finishes, so they reflect the final state of each row.
        QObject::connect(progress, &BatchFiscalProgress::finishedRun, progress, [&, progress] {
            statuses = {progress->status(0), progress->status(1)};
        });
    };
    runTask(state->bulkSave().saveSelectedXmls());
    // The intact first entry is saved, and the damaged second one fails.
    EXPECT_EQ(statuses, (QStringList{"Salva", "Falhou"}));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].title, "Salvar XMLs - avisos");
    EXPECT_TRUE(ui.notices[0].message.startsWith("1 XML(s) salvo(s).\n0 ignorado(s) sem XML.\n1 falha(s)."))
        << ui.notices[0].message.toStdString();
    const auto written =
        ZipReader::open(fileBytes(QDir(downloads()).filePath("XMLs-" + kCompanyFolder + "-2025-06-10.zip")));
    ASSERT_TRUE(written);
    ASSERT_EQ(written->entries().size(), 1);
    EXPECT_EQ(written->entries().first().name, kMonth + "10231.xml");
    // The written ZIP holds only the intact entry, its bytes unchanged.
    EXPECT_EQ(written->readEntry(written->entries().first()).value(), xml);
}

// A ZIP that cannot be written at the end takes back every "Salva": those rows fail with the
// reason, while a row that had failed on its own keeps its own reason.
TEST_F(XmlBatchSaveTest, ACompactZipThatCannotBeWrittenFailsTheRowsItHeld) {
    load({listItem("10231", true, "10231"), listItem("20117", true, "20117")}, {"10231", "20117"});
    // The manifest lists the second document with an error and no file, so that row fails on its
    // own.
    server.reply("GET", kPackage,
                 zipReply(rawZip({{"nfe/10231.xml", kLatin1},
                                  {"manifest.json", manifest({{"10231", "nfe/10231.xml", ""},
                                                              {"20117", "", "Rejeitado na SEFAZ"}})}})));
    ui.chooseOptions = [](XmlBatchSaveOptions o) {
        o.format = XmlBatchFormat::compact;
        return std::optional<XmlBatchSaveOptions>(o);
    };
    const QString zipPath = QDir(downloads()).filePath("XMLs-" + kCompanyFolder + "-2025-06-10.zip");
    QStringList rows;
    bool blocked = false;
    ui.watchProgress = [&](BatchFiscalProgress* progress) {
        // Once the first row is saved into the ZIP, a folder takes the name the archive is
        // written under before it is moved to its own.
        QObject::connect(progress, &BatchFiscalProgress::changed, progress, [&, progress] {
            if (progress->status(0) != "Salva" || blocked)
                return;
            // The archive is written as a single .part file in downloads. Replacing it with a
            // directory of the same name makes writing the final ZIP fail.
            const QStringList parts = QDir(downloads()).entryList({"*.part"}, QDir::Files | QDir::Hidden);
            if (parts.size() == 1 && QFile::remove(QDir(downloads()).filePath(parts[0])))
                blocked = QDir(downloads()).mkdir(parts[0]);
        });
        // At the end, each row's status and detail are recorded, followed by the succeeded/failed
        // counts.
        QObject::connect(progress, &BatchFiscalProgress::finishedRun, progress, [&, progress] {
            for (int i = 0; i < progress->documentCount(); ++i)
                rows << progress->status(i) + " - " + progress->detail(i);
            rows << QString("%1/%2").arg(progress->succeeded()).arg(progress->failed());
        });
    };
    runTask(state->bulkSave().saveSelectedXmls());
    ASSERT_TRUE(blocked);
    ASSERT_EQ(rows.size(), 3);
    const QString failed =
        "Falhou - Nao foi possivel gravar o ZIP " + QDir::toNativeSeparators(zipPath) + ".";
    EXPECT_TRUE(rows[0].startsWith(failed)) << rows[0].toStdString();
    // The second row keeps the manifest's error instead of the ZIP's, and no row counts as saved.
    EXPECT_EQ(rows.mid(1), (QStringList{"Falhou - Rejeitado na SEFAZ", "0/2"}));
    // Nothing is left at the ZIP's final name.
    EXPECT_FALSE(QFileInfo::exists(zipPath));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(ui.notices[0].message.startsWith("0 XML(s) salvo(s).\n0 ignorado(s) sem XML.\n2 falha(s)."))
        << ui.notices[0].message.toStdString();
}

// What appears at the ZIP's name while the save goes on (a file, a link to a file outside the
// folder, a link to nothing there) stays as it was and is not written through: the ZIP takes
// the next free name, which the summary names.
TEST_F(XmlBatchSaveTest, ACompactZipNeverReplacesWhatAppearsAtItsName) {
    // A folder outside downloads for the links to point into. The file nada.zip is not created
    // beforehand, so one link points at nothing.
    QTemporaryDir outside;
    const QString elsewhere = outside.filePath("alheio.zip");
    const QString nowhere = outside.filePath("nada.zip");
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::NewOnly));
        file.write("alheio");
    }
    const QString zipPath = QDir(downloads()).filePath("XMLs-" + kCompanyFolder + "-2025-06-10.zip");
    const QString second = QDir(downloads()).filePath("XMLs-" + kCompanyFolder + "-2025-06-10 (2).zip");
    const struct {
        const char* name;
        // Runs once, after the first row is saved, to place something at the ZIP's name.
        std::function<bool()> put;
    } cases[] = {
        {"a file",
         [&] {
             QFile file(zipPath);
             return file.open(QIODevice::NewOnly) && file.write("outro") == 5;
         }},
        {"a link to a file outside", [&] { return QFile::link(elsewhere, zipPath); }},
        {"a link to nothing outside", [&] { return QFile::link(nowhere, zipPath); }},
    };
    ui.chooseOptions = [](XmlBatchSaveOptions o) {
        o.format = XmlBatchFormat::compact;
        return std::optional<XmlBatchSaveOptions>(o);
    };
    // Each case starts from an empty downloads folder and fresh notices, and load marks the single
    // row again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(downloads()).removeRecursively();
        ui.notices.clear();
        load({listItem("10231", true, "10231")}, {"10231"});
        server.reply("GET", kPackage,
                     zipReply(rawZip({{"nfe/10231.xml", kLatin1},
                                      {"manifest.json", manifest({{"10231", "nfe/10231.xml", ""}})}})));
        bool put = false;
        ui.watchProgress = [&](BatchFiscalProgress* progress) {
            QObject::connect(progress, &BatchFiscalProgress::changed, progress, [&, progress] {
                if (progress->status(0) == "Salva" && !put)
                    put = c.put();
            });
        };
        runTask(state->bulkSave().saveSelectedXmls());
        ASSERT_TRUE(put);
        ASSERT_EQ(ui.notices.size(), 1);
        EXPECT_EQ(ui.notices[0].title, "XMLs salvos") << ui.notices[0].message.toStdString();
        EXPECT_TRUE(ui.notices[0].message.endsWith("\n" + QDir::toNativeSeparators(second)))
            << ui.notices[0].message.toStdString();
        const auto written = ZipReader::open(fileBytes(second));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->readEntry(*written->find(kMonth + "10231.xml")).value(), kLatin1);
        // The outside file keeps its bytes and nothing appears at the dangling link's target, so
        // no write went through a link.
        EXPECT_EQ(fileBytes(elsewhere), "alheio");
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        const QFileInfo there(zipPath);
        // The name still holds either the link or the planted file's bytes.
        EXPECT_TRUE(there.isSymLink() || fileBytes(zipPath) == "outro");
    }
}

// Loose files of earlier runs are never replaced by another document's XML: a payload without a
// name takes the document's own download name, and a name on disk that holds another
// document's key takes "-" and the uid. A document saved again replaces its own file.
TEST_F(XmlBatchSaveTest, LooseRunsNeverReplaceAnotherDocumentsFile) {
    // Builds each document's access key from its uid, zero-padded to fifteen digits after a fixed
    // prefix.
    const auto key = [](const QString& uid) {
        return QStringLiteral("35250312345678000195550010000%1").arg(uid.toInt(), 15, 10, QLatin1Char('0'));
    };
    // Adds access_key to the list row by dropping the closing brace and appending the field.
    const auto item = [&](const QString& uid) {
        std::string row = listItem(uid, true, uid);
        row.pop_back();
        return row + ",\"access_key\":\"" + key(uid).toStdString() + "\"}";
    };
    // The XML carries the key in the infNFe Id along with a run marker, so a file's owner and its
    // run can both be read from its bytes.
    const auto xmlOf = [&](const QString& uid, const QString& run) {
        return QStringLiteral("<NFe><infNFe Id=\"NFe%1\"><x>%2</x></infNFe></NFe>").arg(key(uid), run);
    };
    const struct {
        const char* name;
        QString filename;  // none: the payload has no "filename"
        QStringList files;
    } cases[] = {
        {"without a name",
         {},
         {kMonth + "NFE-1-10231-" + key("10231") + ".xml", kMonth + "NFE-1-20117-" + key("20117") + ".xml"}},
        {"with the same name", "nota.xml", {kMonth + "nota-20117.xml", kMonth + "nota.xml"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(downloads()).removeRecursively();
        load({item("10231"), item("20117")}, {});
        // The packages fail; each document comes on its own.
        server.reply("GET", kPackage, StandInReply::json(R"({"ok":false,"message":"Fora"})", 500));
        // Three runs, one document each: the first document, the second, then the first again, all
        // saving into the same folder.
        const std::pair<QString, QString> runs[] = {{"10231", "1"}, {"20117", "2"}, {"10231", "3"}};
        for (const auto& [uid, run] : runs) {
            QString body =
                QStringLiteral(R"({"xml":"%1")").arg(QString(xmlOf(uid, run)).replace("\"", "\\\""));
            if (!c.filename.isEmpty())
                body += QStringLiteral(R"(,"filename":"%1")").arg(c.filename);
            server.reply("GET", kIssued + "/" + uid.toStdString() + "/xml",
                         StandInReply::json((body + "}").toStdString()));
            // Marks only this run's document, saves, then unmarks whatever is still marked, so the
            // next run starts clean.
            for (const FiscalDocumentRow& row : state->fields().documents()) {
                if (row.uid == uid)
                    state->toggle(row);
            }
            runTask(state->bulkSave().saveSelectedXmls());
            for (const FiscalDocumentRow& row : state->fields().documents()) {
                if (state->fields().selectedUids.contains(row.uid))
                    state->toggle(row);
            }
        }
        // With a shared name, 20117 finds nota.xml owned by 10231 and takes nota-20117.xml. The
        // third run finds its own key in nota.xml and replaces that file. Sorted, nota-20117.xml
        // comes first.
        EXPECT_EQ(filesUnder(downloads()), c.files);
        // The first document's own file holds its latest XML; the second's is untouched.
        EXPECT_EQ(fileBytes(QDir(downloads()).filePath(c.files.value(c.filename.isEmpty() ? 0 : 1))),
                  xmlOf("10231", "3").toUtf8());
        EXPECT_EQ(fileBytes(QDir(downloads()).filePath(c.files.value(c.filename.isEmpty() ? 1 : 0))),
                  xmlOf("20117", "2").toUtf8());
    }
}

// A loose save checks every name it takes against the disk, the tagged one too: a file of
// another document is kept, also one that names this document (a returned NF-e's refNFe); a
// file whose own key is this document's (letters of its issuer's CNPJ and all) is written
// over, so that saving a document again keeps one file.
TEST_F(XmlBatchSaveTest, ANameOnDiskIsReusedOnlyByItsOwnDocument) {
    // The own key contains letters, so the owner check cannot assume a key made of digits.
    const QString own = QStringLiteral("26250612ABC34501DE35650010000008011000000057");
    const QString other = QStringLiteral("35250312345678000195550010000000091000000091");
    const auto xmlOf = [](const QString& key) {
        return QStringLiteral("<NFe><infNFe Id=\"NFe%1\"/></NFe>").arg(key).toUtf8();
    };
    // Another document's authorised file that names the own key inside refNFe; this must not count
    // as the row's own file.
    const QByteArray returnOfOwn =
        QStringLiteral(
            "<nfeProc><NFe><infNFe Id=\"NFe%1\"><ide><NFref><refNFe>%2</refNFe></NFref></ide>"
            "</infNFe></NFe><protNFe><infProt><chNFe>%1</chNFe></infProt></protNFe></nfeProc>")
            .arg(other, own)
            .toUtf8();
    const QByteArray ownAuthorised =
        QStringLiteral(
            "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe%1\"/></NFe>"
            "<protNFe><infProt><chNFe>%1</chNFe></infProt></protNFe></nfeProc>")
            .arg(own)
            .toUtf8();
    // The row's uid is 5, so the tagged name is "nota-5.xml". When that name also belongs to
    // another document, a further "-2" is added.
    const struct {
        const char* name;
        QList<std::pair<QString, QByteArray>> onDisk;
        QString expected;
    } cases[] = {
        {"nothing there", {}, "nota.xml"},
        {"its own file", {{"nota.xml", xmlOf(own)}}, "nota.xml"},
        {"another's file", {{"nota.xml", xmlOf(other)}}, "nota-5.xml"},
        {"a file without a key", {{"nota.xml", "<x/>"}}, "nota-5.xml"},
        {"its own authorised file", {{"nota.xml", ownAuthorised}}, "nota.xml"},
        {"another's file that returns this document", {{"nota.xml", returnOfOwn}}, "nota-5.xml"},
        {"a text that only holds its key", {{"nota.xml", "NFe" + own.toLatin1()}}, "nota-5.xml"},
        {"another's file under the tagged name too",
         {{"nota.xml", xmlOf(other)}, {"nota-5.xml", xmlOf(other)}},
         "nota-5-2.xml"},
        {"its own file under the tagged name",
         {{"nota.xml", xmlOf(other)}, {"nota-5.xml", xmlOf(own)}},
         "nota-5.xml"},
    };
    FiscalDocumentRow row;
    row.uid = "5";
    row.accessKey = own;
    DocumentXmlPayload payload;
    payload.filename = "nota.xml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        for (const auto& [name, bytes] : c.onDisk) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::NewOnly));
            file.write(bytes);
        }
        // The output is built directly: loose format into the temporary folder, naming each
        // document by its payload's filename.
        XmlBatchOutput output(
            XmlBatchFormat::loose, folder.path(), {},
            [](const FiscalDocumentRow&, const DocumentXmlPayload& p) { return p.filename; });
        ASSERT_TRUE(output.open());
        // claimRelativePath picks the name by reading whatever file is already there, and
        // saveBytes then writes to that name.
        const QString path = output.claimRelativePath(row, payload);
        EXPECT_EQ(path, c.expected);
        ASSERT_TRUE(output.saveBytes(path, xmlOf(own) + "novo"));
        // Every file other than the chosen one keeps its bytes.
        for (const auto& [name, bytes] : c.onDisk) {
            if (name != c.expected) {
                EXPECT_EQ(fileBytes(folder.filePath(name)), bytes) << name.toStdString();
            }
        }
    }
}

// A long company name and long server file names, in either format: every document is saved
// under names the disk takes, and each keeps its own.
TEST_F(XmlBatchSaveTest, LongNamesAreCutAndEveryDocumentIsSaved) {
    // 300 two-byte characters make a company name of 600 UTF-8 bytes. make then rebuilds the state
    // with that name.
    companyName = QString(300, u'\u00E3');
    make(false);
    // Two names that differ only past the cut.
    const QString first = QString(400, u'n') + QStringLiteral("1.xml");
    const QString second = QString(400, u'n') + QStringLiteral("2.xml");
    // Each format runs from an empty downloads folder with fresh notices.
    for (const XmlBatchFormat format : {XmlBatchFormat::loose, XmlBatchFormat::compact}) {
        SCOPED_TRACE(static_cast<int>(format));
        QDir(downloads()).removeRecursively();
        load({listItem("10231", true, "10231"), listItem("20117", true, "20117")}, {"10231", "20117"});
        server.reply(
            "GET", kPackage,
            zipReply(rawZip({{first, kLatin1},
                             {second, kWithBom},
                             {"manifest.json", manifest({{"10231", first, ""}, {"20117", second, ""}})}})));
        ui.chooseOptions = [format](XmlBatchSaveOptions o) {
            o.format = format;
            return std::optional<XmlBatchSaveOptions>(o);
        };
        ui.notices.clear();
        runTask(state->bulkSave().saveSelectedXmls());
        ASSERT_EQ(ui.notices.size(), 1);
        EXPECT_TRUE(
            ui.notices[0].message.startsWith("2 XML(s) salvo(s).\n0 ignorado(s) sem XML.\n0 falha(s)."))
            << ui.notices[0].message.toStdString();
        QStringList paths = filesUnder(downloads());
        if (format == XmlBatchFormat::compact) {
            ASSERT_EQ(paths.size(), 1);
            // The ZIP's own name is cut to kMaxNameBytes while keeping its day suffix and
            // extension.
            EXPECT_LE(paths[0].toUtf8().size(), kMaxNameBytes);
            EXPECT_TRUE(paths[0].endsWith("-2025-06-10.zip")) << paths[0].toStdString();
            auto reader = ZipReader::open(fileBytes(QDir(downloads()).filePath(paths[0])));
            ASSERT_TRUE(reader);
            paths.clear();
            for (const ZipEntry& entry : reader->entries())
                paths << entry.name;
        }
        // After the cut the two documents still get different names. Each path component stays
        // within the byte limit and keeps the company folder's start and the .xml extension.
        ASSERT_EQ(paths.size(), 2);
        EXPECT_NE(paths[0], paths[1]);
        for (const QString& path : paths) {
            for (const QString& part : path.split(u'/'))
                EXPECT_LE(part.toUtf8().size(), kMaxNameBytes) << part.toStdString();
            EXPECT_TRUE(path.startsWith("12345678000195 - \u00E3")) << path.toStdString();
            EXPECT_TRUE(path.endsWith(".xml")) << path.toStdString();
        }
    }
}

// Declining the whole-filter question stops before any request is made or the options dialog is
// shown.
TEST_F(XmlBatchSaveTest, WholeFilterCancelledQuestionOrFailedQueryStopsEarly) {
    load({listItem("10231", true, "10231")}, {});
    ui.answer = false;
    runTask(state->bulkSave().saveSelectedXmls());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(ui.optionDialogs.isEmpty());

    ui.answer = true;
    // A failing requery hides the overlay again, sets the status message, reports the server's
    // message as an error, and does not open the options dialog.
    server.reply("GET", kIssued, StandInReply::json(R"({"ok":false,"message":"Consulta falhou"})", 500));
    runTask(state->bulkSave().saveSelectedXmls());
    EXPECT_EQ(ui.overlay, QList<bool>({true, false}));
    EXPECT_EQ(state->fields().statusMessage, "Falha ao preparar todos os XMLs.");
    EXPECT_EQ(ui.errors, QStringList{"Consulta falhou"});
    EXPECT_TRUE(ui.optionDialogs.isEmpty());
}

// The page may go, or show another company, while the preparing overlay is painted: the
// whole filter is then asked for by nobody.
TEST_F(XmlBatchSaveTest, WholeFilterGoneWhileTheOverlayIsPaintedAsksNothing) {
    // Each case runs on a freshly made state, loaded with no row marked.
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "page destroyed" : "company changed");
        make(false);
        load({listItem("10231", true, "10231")}, {});
        ui.overlay.clear();
        ui.onOverlay = [this, closed](bool shown) {
            if (!shown)
                return;
            // Queued with a zero delay, so the change runs from the event loop after the overlay
            // is shown rather than inside this callback.
            QTimer::singleShot(0, [this, closed] {
                if (closed) {
                    state.reset();
                    return;
                }
                PradelsoCompany other;
                other.id = 8;
                state->setCompany(other);
            });
        };
        runTask(state->bulkSave().saveSelectedXmls());
        ui.onOverlay = {};
        EXPECT_TRUE(server.requestsTo("GET", kIssued).empty());
        // With the state destroyed no hide follows, so only the show is recorded.
        EXPECT_EQ(ui.overlay, closed ? QList<bool>({true}) : QList<bool>({true, false}));
    }
}

// The only marked row has no XML, so a warning appears and no request is sent.
TEST_F(XmlBatchSaveTest, MarkedRowsWithoutXmlWarnAndSendNothing) {
    load({listItem("30000", false, "30000")}, {"30000"});
    runTask(state->bulkSave().saveSelectedXmls());
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].message, "As notas marcadas nao possuem XML completo para salvar.");
    EXPECT_TRUE(server.requests().empty());
}

// Each case builds its own state, UI and data folder under a temporary root, so any file written
// anywhere under the root is visible.
TEST_F(XmlBatchSaveTest, HostilePackagesGiveClearTextsAndStayInsideTheFolder) {
    struct Case {
        const char* name;
        QByteArray package;
        QString firstStatus;
        QString firstDetail;
        int saved;
    };
    // A climbing name is cut to its last part inside the month folder. A name of only dots gives
    // way to the document's download name. A missing entry, an item error or an unlisted uid fails
    // the row with its own text.
    const Case cases[] = {
        {"not a zip", QByteArray("PK this is not a zip"), "Falhou", "", 0},
        {"no manifest", rawZip({{"a.xml", kLatin1}}), "Falhou", "", 0},
        {"manifest not a list", rawZip({{"manifest.json", R"({"items":{"uid":"10231"}})"}}), "Falhou", "", 0},
        {"climbing name",
         rawZip(
             {{"../../fora.xml", kLatin1}, {"manifest.json", manifest({{"10231", "../../fora.xml", ""}})}}),
         "Salva", kMonth + "fora.xml", 1},
        {"dots only", rawZip({{"..", kLatin1}, {"manifest.json", manifest({{"10231", "..", ""}})}}), "Salva",
         kMonth + "NFE-1-10231.xml", 1},
        {"missing entry", rawZip({{"manifest.json", manifest({{"10231", "nada.xml", ""}})}}), "Falhou",
         "XML nao veio no pacote ZIP.", 0},
        {"item error", rawZip({{"manifest.json", manifest({{"10231", "", "Rejeitado na SEFAZ"}})}}), "Falhou",
         "Rejeitado na SEFAZ", 0},
        {"not returned", rawZip({{"manifest.json", manifest({{"99999", "x.xml", ""}})}}), "Falhou",
         "Documento nao retornou no ZIP.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString dataFolder = QDir(root.path()).filePath("dados");
        NotesScreenServices services;
        services.today = [] { return QDate(2025, 6, 10); };
        services.dataDirectory = [dataFolder] { return dataFolder; };
        services.openFolder = [](const QString&) { return std::optional<QString>(); };
        PradelsoCompany company;
        company.id = 7;
        company.name = companyName;
        company.document = QStringLiteral("12345678000195");
        RecordingUi caseUi;
        NotesScreenState caseState(client, company, false, fakes.page, flowsWith(caseUi),
                                   std::move(services));
        server.reply("GET", kIssued,
                     StandInReply::json("{\"ok\":true,\"items\":[" + listItem("10231", true, "10231") +
                                        "],\"total_available\":1}"));
        runTask(caseState.loadDocuments());
        caseState.toggle(caseState.fields().documents().first());
        server.reply("GET", kPackage, zipReply(c.package));
        // A failed package falls back to the document's own XML, which fails too here.
        server.reply("GET", kIssued + "/10231/xml",
                     StandInReply::json(R"({"ok":false,"message":"Indisponivel"})", 404));
        QString detail0;
        QString status0;
        caseUi.watchProgress = [&](BatchFiscalProgress* progress) {
            QObject::connect(progress, &BatchFiscalProgress::finishedRun, progress, [&, progress] {
                status0 = progress->status(0);
                detail0 = progress->detail(0);
            });
        };
        runTask(caseState.bulkSave().saveSelectedXmls());
        EXPECT_EQ(status0, c.firstStatus);
        if (!c.firstDetail.isEmpty()) {
            EXPECT_EQ(detail0, c.firstDetail);
        }
        // Files are counted under the root rather than downloads, so anything written outside the
        // data folder would be caught.
        const QStringList files = filesUnder(root.path());
        EXPECT_EQ(files.size(), c.saved) << files.join(", ").toStdString();
        for (const QString& file : files)
            EXPECT_TRUE(file.startsWith("dados/downloads/")) << file.toStdString();
    }
}

// Package-level problems come back as outcome.packageError with a readable message;
// unpackXmlPackage is called directly here.
TEST_F(XmlBatchSaveTest, PackageProblemsNameTheirCauseOnTheFirstRow) {
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("PK\x03\x04 not really"), "O pacote recebido nao e um arquivo ZIP valido."},
        {rawZip({{"a.xml", kLatin1}}), "O ZIP de XMLs nao trouxe o manifest.json."},
        {rawZip({{"manifest.json", R"({"items":{}})"}}), "O manifest do ZIP de XMLs esta invalido."},
        {rawZip({{"manifest.json", R"([1,2])"}}), "O manifest do ZIP de XMLs esta invalido."},
    };
    for (const auto& [package, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        XmlBatchEventQueue events;
        std::atomic<bool> cancel{false};
        XmlBatchOutput output(
            XmlBatchFormat::loose, data.path(), {},
            [](const FiscalDocumentRow&, const DocumentXmlPayload& p) { return p.filename; });
        const XmlPackageOutcome outcome =
            unpackXmlPackage(ZipReader::open(package), {}, {}, output, cancel, events);
        ASSERT_TRUE(outcome.packageError);
        EXPECT_EQ(outcome.packageError->message, text);
    }
}

// Manifest items that are a string or a number are skipped, and a numeric uid matches the row's
// text uid. The name callback prefixes "x/", so the file lands in that subfolder.
TEST_F(XmlBatchSaveTest, ManifestItemsThatAreNotObjectsAreSkippedAndNumericUidsMatch) {
    XmlBatchEventQueue events;
    std::atomic<bool> cancel{false};
    FiscalDocumentRow row;
    row.uid = "10231";
    XmlBatchOutput output(
        XmlBatchFormat::loose, data.path(), {},
        [](const FiscalDocumentRow&, const DocumentXmlPayload& p) { return "x/" + p.filename; });
    ASSERT_TRUE(output.open());
    const XmlPackageOutcome outcome = unpackXmlPackage(
        ZipReader::open(
            rawZip({{"a.xml", kLatin1},
                    {"manifest.json", R"({"items":["a.xml",7,{"uid":10231,"filename":"a.xml"}]})"}})),
        {{"10231", 0}}, {row}, output, cancel, events);
    EXPECT_FALSE(outcome.packageError);
    EXPECT_EQ(outcome.returnedUids, QSet<QString>{"10231"});
    const std::vector<XmlBatchEvent> seen = events.take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "1/1 - a.xml");  // only objects count as items
    EXPECT_EQ(seen[1].kind, XmlBatchEvent::Kind::Saved);
    EXPECT_EQ(fileBytes(QDir(data.path()).filePath("x/a.xml")), kLatin1);
}

// With cancel already set, unpacking stops before the first item, leaving no events and no files.
TEST_F(XmlBatchSaveTest, CancelBeforeItemsSavesNothingFurther) {
    XmlBatchEventQueue events;
    std::atomic<bool> cancel{true};
    FiscalDocumentRow row;
    row.uid = "u";
    XmlBatchOutput output(XmlBatchFormat::loose, data.path(), {},
                          [](const FiscalDocumentRow&, const DocumentXmlPayload& p) { return p.filename; });
    ASSERT_TRUE(output.open());
    const XmlPackageOutcome outcome = unpackXmlPackage(
        ZipReader::open(rawZip({{"a.xml", kLatin1}, {"manifest.json", manifest({{"u", "a.xml", ""}})}})),
        {{"u", 0}}, {row}, output, cancel, events);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(events.take().empty());
    EXPECT_TRUE(filesUnder(data.path()).isEmpty());
}

// The progress counts processed rows. Cancelling at 200 lets the first package finish, and the
// second request may already be under way, so at most two packages are asked for.
TEST_F(XmlBatchSaveTest, CancelDuringTheRunKeepsWhatWasSaved) {
    std::vector<std::string> items;
    QStringList uids;
    for (int i = 0; i < 450; ++i) {
        const QString uid = QStringLiteral("d%1").arg(i);
        items.push_back(listItem(uid, true, QString::number(i)));
        uids << uid;
    }
    load(items, uids);
    server.replyWith("GET", kPackage, [](const RecordedRequest& request) {
        const QString ids = QUrlQuery(QString::fromStdString(request.query))
                                .queryItemValue("document_ids", QUrl::FullyDecoded);
        QList<std::pair<QString, QByteArray>> entries;
        QList<std::tuple<QString, QString, QString>> listed;
        for (const QString& uid : ids.split(',')) {
            entries.append({uid + ".xml", "<NFe/>"});
            listed.append({uid, uid + ".xml", ""});
        }
        entries.append({"manifest.json", manifest(listed)});
        return zipReply(rawZip(entries));
    });
    // "Cancelar apos atual" once the first package is saved.
    ui.watchProgress = [](BatchFiscalProgress* progress) {
        QObject::connect(progress, &BatchFiscalProgress::changed, progress, [progress] {
            if (progress->processed() >= 200)
                progress->requestCancel();
        });
    };
    runTask(state->bulkSave().saveSelectedXmls());
    EXPECT_LE(server.requestsTo("GET", kPackage).size(), 2u);
    const int saved = int(filesUnder(downloads()).size());
    EXPECT_GE(saved, 200);
    EXPECT_LT(saved, 450);
    // Cancelling does not start per-document fetches.
    EXPECT_TRUE(server.requestsTo("GET", kIssued + "/d0/xml").empty());
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].title, "XMLs salvos");
    EXPECT_TRUE(ui.notices[0].message.startsWith(QString::number(saved) +
                                                 " XML(s) salvo(s).\n0 ignorado(s) sem XML.\n0 falha(s)."));
    EXPECT_TRUE(
        ui.notices[0].message.endsWith("\nOperacao cancelada antes de concluir todos os documentos."));
}

// A file sits where the downloads folder should be, so the output cannot open its folder and the
// run stops before asking for the package.
TEST_F(XmlBatchSaveTest, AnUnwritableFolderEndsTheRunWithOneFailure) {
    loadThree();
    QFile blocker(QDir(data.path()).filePath("downloads"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    server.reply("GET", kPackage, zipReply(twoXmlPackage()));
    runTask(state->bulkSave().saveSelectedXmls());
    EXPECT_TRUE(server.requestsTo("GET", kPackage).empty());
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].title, "Salvar XMLs - avisos");
    EXPECT_TRUE(ui.notices[0].message.startsWith("0 XML(s) salvo(s).\n0 ignorado(s) sem XML.\n1 falha(s)."));
    EXPECT_TRUE(opened.isEmpty());
}

}  // namespace
