#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "platform/zip/zip_archive.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "sample_routes.h"
#include "stand_in_server.h"

namespace {

// The sample data that scripts/run serves must read as real replies.
TEST(StandInFixtures, SampleLoginAndCompaniesAreServed) {
    StandInServer server;
    server.serveFixtures(OVRIN_TEST_FIXTURES);
    addSampleRoutes(server, OVRIN_TEST_FIXTURES);
    PradelsoApiClient client;
    // Later calls pass no URL, so they rely on the base URL this login keeps.
    const auto login = runTask(client.login(server.baseUrl(), "contador@exemplo.com.br", "pradelso123"));
    ASSERT_TRUE(login) << login.error().message.toStdString();
    EXPECT_TRUE(login->user.canUsePradelsoApp());
    EXPECT_GE(login->companies.size(), 1);

    const auto companies = runTask(client.companies());
    ASSERT_TRUE(companies);
    // The company list must agree with the one carried by the login reply.
    EXPECT_EQ(companies->size(), login->companies.size());

    // The heartbeat stays online against the sample server.
    JsonNode pulse = JsonNode::object({{"station_uuid", "s"}});
    const auto answered = runTask(client.monitorPulse(pulse));
    ASSERT_TRUE(answered) << answered.error().message.toStdString();
}

TEST(StandInFixtures, OnlyTheSampleLoginGetsIn) {
    StandInServer server;
    server.serveFixtures(OVRIN_TEST_FIXTURES);
    addSampleRoutes(server, OVRIN_TEST_FIXTURES);
    PradelsoApiClient client;
    // The sample identifier with another password must fail with the server's message, not with a
    // transport error.
    const auto refused = runTask(client.login(server.baseUrl(), kSampleIdentifier, "outra"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Usuario ou senha invalidos.");
}

// Every feature built so far can be tried against the sample server: none of these may
// answer "Rota nao encontrada no servidor de testes.".
TEST(StandInFixtures, EveryBuiltFeatureHasItsReplies) {
    StandInServer server;
    server.serveFixtures(OVRIN_TEST_FIXTURES);
    addSampleRoutes(server, OVRIN_TEST_FIXTURES);
    PradelsoApiClient client;
    ASSERT_TRUE(runTask(client.login(server.baseUrl(), kSampleIdentifier, kSamplePassword)));

    // Registration is given the base URL explicitly, as login is.
    const auto registered = runTask(client.registerPradelso(
        server.baseUrl(), "12345678909", "ana@exemplo.com.br", "Ana", "segredo1", "segredo1", "81999990000"));
    ASSERT_TRUE(registered) << registered.error().message.toStdString();
    EXPECT_TRUE(registered->startsWith("Cadastro criado"));

    // One document for each state, written both with and without punctuation, so the sample routes
    // must accept both forms.
    const struct {
        const char* document;
        const char* status;
    } documents[] = {{"11.222.333/0001-81", "already_linked"},
                     {"11444777000161", "needs_access"},
                     {"45.723.174/0001-10", "available"}};
    for (const auto& c : documents) {
        const auto checked = runTask(client.checkCompanyDocument(c.document));
        ASSERT_TRUE(checked) << c.document;
        EXPECT_EQ(asText((*checked)["status"]), c.status) << c.document;
    }

    JsonNode company = JsonNode::object({{"legal_name", "Loja Nova Ltda"},
                                         {"trade_name", "Loja Nova"},
                                         {"document", "45723174000110"},
                                         {"city", "Recife"},
                                         {"state", "PE"}});
    const auto created = runTask(client.createCompany(std::move(company)));
    ASSERT_TRUE(created) << created.error().message.toStdString();
    // The new company gets an id from 100 on, which keeps it apart from the sample ids.
    EXPECT_GE(created->id, 100);
    EXPECT_EQ(created->name, "Loja Nova");
    // What the user changes is in the next reply.
    const auto listed = runTask(client.companies());
    ASSERT_TRUE(listed);
    EXPECT_TRUE(std::any_of(listed->begin(), listed->end(), [&](const PradelsoCompany& c) {
        return c.id == created->id && c.name == "Loja Nova";
    }));
    // The document just registered now reports already_linked instead of available.
    const auto again = runTask(client.checkCompanyDocument("45.723.174/0001-10"));
    ASSERT_TRUE(again);
    EXPECT_EQ(asText((*again)["status"]), "already_linked");

    const auto asked = runTask(client.requestCompanyAccess("11444777000161", "Sou o contador"));
    ASSERT_TRUE(asked) << asked.error().message.toStdString();
    EXPECT_EQ(asText((*asked)["status"]), "pending");
    // An unknown company is a good reply whose status offers the registration.
    const auto unknown = runTask(client.requestCompanyAccess("00000000000191", ""));
    ASSERT_TRUE(unknown) << unknown.error().message.toStdString();
    EXPECT_EQ(asText((*unknown)["status"]), "company_not_found");
    // The company created above can now be asked for.
    const auto registeredNow = runTask(client.requestCompanyAccess("45723174000110", ""));
    ASSERT_TRUE(registeredNow);
    EXPECT_EQ(asText((*registeredNow)["status"]), "pending");

    // Company 12 gains a certificate, which the following company list must reflect; a different
    // password then fails with the server's message.
    const auto updated = runTask(client.updateCompanyCertificate(12, "empresa.pfx", "senha", "senha", "PFX"));
    ASSERT_TRUE(updated) << updated.error().message.toStdString();
    EXPECT_EQ(updated->id, 12);
    EXPECT_EQ(updated->name, "Padaria Pao Quente ME");
    EXPECT_TRUE(updated->hasCertificate);
    const auto withCertificate = runTask(client.companies());
    ASSERT_TRUE(withCertificate);
    EXPECT_TRUE(std::any_of(withCertificate->begin(), withCertificate->end(),
                            [](const PradelsoCompany& c) { return c.id == 12 && c.hasCertificate; }));
    const auto wrong = runTask(client.updateCompanyCertificate(12, "empresa.pfx", "errada", "errada", "PFX"));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message, "Senha do certificado incorreta.");

    // Each suggestion opens its own detail, not always the first one.
    for (const qint64 id : {42, 40}) {
        const auto detail = runTask(client.suggestionDetail(id));
        ASSERT_TRUE(detail) << id;
        EXPECT_EQ(detail->suggestion.id, id);
    }
    // An unknown id fails instead of falling back to another suggestion.
    EXPECT_FALSE(runTask(client.suggestionDetail(999)));
}

// The program listens on the port it is given and prints its address.
TEST(StandInProgram, ListensOnTheGivenPort) {
    QTcpServer probe;
    // Port 0 lets the system pick a free port; the probe is closed so that the program can bind it
    // in turn.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();

    QProcess program;
    program.start(QStringLiteral(OVRIN_STAND_IN_PROGRAM), {QStringLiteral("--port"), QString::number(port)});
    ASSERT_TRUE(program.waitForStarted());
    // Waits up to ten seconds for the first output; on a timeout, the program's error output is
    // shown.
    ASSERT_TRUE(program.waitForReadyRead(10000)) << program.readAllStandardError().toStdString();
    // The first line of output is the base URL.
    EXPECT_EQ(QString::fromUtf8(program.readLine()).trimmed(),
              QStringLiteral("http://127.0.0.1:%1").arg(port));
    PradelsoApiClient client;
    EXPECT_TRUE(runTask(
        client.login(QStringLiteral("http://127.0.0.1:%1").arg(port), kSampleIdentifier, kSamplePassword)));

    // Terminates the program and waits up to five seconds so that it does not outlive the test.
    program.terminate();
    program.waitForFinished(5000);
}

// A 50,000-row list is tens of megabytes: brotli would take minutes, so large text goes out
// gzip-compressed when the client takes it and as it is otherwise.
TEST(StandInServerCompression, LargeTextIsGzippedOrSentAsItIsNeverBrotli) {
    StandInServer server;
    // 10 + 200,000 + 2 = 200,012 bytes, above the 32 KiB threshold; the small body is 11 bytes,
    // below it.
    const std::string large = "{\"items\":[" + std::string(200000, ' ') + "]}";
    server.reply("GET", "/large", StandInReply::json(large));
    server.reply("GET", "/small", StandInReply::json("{\"ok\":true}"));
    QNetworkAccessManager network;
    // Returns the raw Content-Encoding header and the body exactly as they were received.
    const auto fetch = [&](const char* path, const QByteArray& accept) {
        QNetworkRequest request(QUrl(server.baseUrl() + QLatin1String(path)));
        if (!accept.isEmpty())
            request.setRawHeader("Accept-Encoding", accept);  // set by hand: Qt leaves the body as sent
        QNetworkReply* reply = network.get(request);
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        const std::pair<QByteArray, QByteArray> answer{reply->rawHeader("Content-Encoding"),
                                                       reply->readAll()};
        reply->deleteLater();
        return answer;
    };
    // A list offering gzip gets gzip, even when br has the higher q; "br" alone and "gzip;q=0" get
    // the plain body; the small body is never compressed.
    const struct {
        const char* path;
        QByteArray accept;
        QByteArray encoding;
    } cases[] = {
        {"/large", "gzip, deflate, br", "gzip"},
        {"/large", "br;q=1.0, gzip;q=0.5", "gzip"},
        {"/large", "br", ""},
        {"/large", "gzip;q=0", ""},
        {"/small", "gzip, deflate, br", ""},
    };
    for (const auto& c : cases) {
        const auto [encoding, body] = fetch(c.path, c.accept);
        EXPECT_EQ(encoding, c.encoding) << c.path << " " << c.accept.toStdString();
        // Uncompressed replies must arrive whole, at 200,012 or 11 bytes, while gzip must shrink
        // the mostly blank body below a twentieth, that is under 10,000 bytes.
        if (c.encoding.isEmpty())
            EXPECT_EQ(body.size(), c.path == std::string("/large") ? qsizetype(large.size()) : 11);
        else
            EXPECT_LT(body.size(), qsizetype(large.size() / 20));
    }
    // Qt's own handling (it offers gzip and inflates) hands the same text over.
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(server.baseUrl() + "/large")));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->readAll().toStdString(), large);
    reply->deleteLater();
}

// Every sample document is its own: an access key with a valid check digit that its XML
// carries, with the number of the row.
TEST(StandInSampleOffice, EachDocumentHasItsOwnKeyAndXml) {
    StandInServer server;
    addSampleRoutes(server, OVRIN_TEST_FIXTURES);
    PradelsoApiClient client;
    ASSERT_TRUE(runTask(client.login(server.baseUrl(), kSampleIdentifier, kSamplePassword)));
    // Weights 2 to 9 run leftwards from the 43rd digit and then repeat. A remainder of 0 or 1
    // gives 0; any other gives 11 minus the remainder. For example, a weighted sum of 100 leaves
    // 1, so the digit is 0, and 101 leaves 2, giving 9.
    const auto checkDigit = [](const QString& first43) {
        int sum = 0;
        int weight = 2;
        for (int i = 42; i >= 0; --i) {
            sum += (first43.at(i).unicode() - '0') * weight;
            weight = weight == 9 ? 2 : weight + 1;
        }
        return sum % 11 < 2 ? 0 : 11 - sum % 11;
    };
    for (const qint64 company : {7, 12}) {
        // The limit of 1000 must cover every row, since totalAvailable has to equal the number of
        // rows returned.
        const auto list = runTask(client.fiscalDocuments(company, {{"limit", "1000"}}));
        ASSERT_TRUE(list) << list.error().message.toStdString();
        ASSERT_GE(list->items.size(), 15);
        EXPECT_EQ(list->totalAvailable, list->items.size());
        std::set<QString> keys;
        for (const FiscalDocumentRow& row : list->items) {
            // Rows without an access key are skipped.
            if (row.accessKey.isEmpty())
                continue;
            ASSERT_EQ(row.accessKey.size(), 44) << row.uid.toStdString();
            EXPECT_EQ(row.accessKey.right(1).toInt(), checkDigit(row.accessKey.left(43)))
                << row.uid.toStdString();
            // insert returns false for a key already seen in this company, which catches any
            // repeat.
            EXPECT_TRUE(keys.insert(row.accessKey).second) << row.uid.toStdString();
            if (!row.hasXml)
                continue;
            const auto xml = runTask(client.fiscalDocumentXml(company, row.uid));
            ASSERT_TRUE(xml) << row.uid.toStdString();
            if (row.sourceType == DocumentSource::PurchaseXmlEntry && !xml->xml.contains("</nfeProc>"))
                continue;  // the entry whose import was cut off
            // The XML must carry the key in its Id attribute after "NFe", the row's number in nNF,
            // and one det element per item.
            EXPECT_TRUE(xml->xml.contains("Id=\"NFe" + row.accessKey + "\"")) << row.uid.toStdString();
            EXPECT_TRUE(xml->xml.contains(QStringLiteral("<nNF>%1</nNF>").arg(row.number)))
                << row.uid.toStdString();
            EXPECT_EQ(xml->xml.count("<det nItem="), row.itemCount) << row.uid.toStdString();
        }
    }
}

// The legacy system's notes: each number belongs to one note (the invalidated range too), and
// a package holds exactly the asked notes that have an XML, as its manifest lists them.
TEST(StandInSampleOffice, TheLegacyPackageHoldsWhatWasAskedOnceEach) {
    StandInServer server;
    addSampleRoutes(server, OVRIN_TEST_FIXTURES);
    PradelsoApiClient client;
    ASSERT_TRUE(runTask(client.login(server.baseUrl(), kSampleIdentifier, kSamplePassword)));
    const PradelsoApiClient::LegacyLogin login{kSampleLegacyUser, kSampleLegacyPassword};
    const auto listed = runTask(client.legacySystemDocuments(7, login, "tolvar_nfe", "301", {}, {}));
    ASSERT_TRUE(listed) << listed.error().message.toStdString();
    const JsonValue items = (*listed)["items"];
    std::map<qint64, QString> statusOf;
    QStringList withXml;
    for (int i = 0; i < items.size(); ++i) {
        const JsonValue item = items.at(i);
        const qint64 first = item["number"].integerValue();
        // A row without range_end covers only its own number; with it, the row covers every number
        // from number to range_end inclusive.
        const qint64 last = item["range_end"].isMissingOrNull() ? first : item["range_end"].integerValue();
        for (qint64 number = first; number <= last; ++number) {
            const QString status = item["status"].stringValue();
            // emplace fails when an earlier row already holds the number, and the message shows
            // both statuses.
            EXPECT_TRUE(statusOf.emplace(number, status).second)
                << number << " is " << statusOf[number].toStdString() << " and " << status.toStdString();
        }
        if (item["has_xml"].boolValue())
            withXml << item["id"].stringValue();
    }
    EXPECT_EQ(statusOf.at(3305), "inutilizada");
    ASSERT_TRUE(withXml.contains("L-3303"));

    // Asks for a single note, for two notes, and for L-3304, which belongs in the package only if
    // the list showed it with an XML.
    const QList<QStringList> asked = {{"L-3303"}, {"L-3303", withXml.last()}, {"L-3304"}};
    for (const QStringList& ids : asked) {
        const auto package = runTask(
            client.legacySystemDocumentsXmlZip(7, login, "tolvar_nfe", "301", {}, {}, false, {}, ids));
        ASSERT_TRUE(package) << package.error().message.toStdString();
        const auto zip = ZipReader::openFile((*package)->path());
        ASSERT_TRUE(zip);
        const auto manifestEntry = zip->find("manifest.json");
        ASSERT_TRUE(manifestEntry);
        const auto manifest = JsonValue::parse(*zip->readEntry(*manifestEntry));
        ASSERT_TRUE(manifest);
        QStringList listedIds;
        QStringList files;
        const JsonValue entries = (*manifest)["items"];
        for (int i = 0; i < entries.size(); ++i) {
            listedIds << entries.at(i)["document_id"].stringValue();
            files << entries.at(i)["filename"].stringValue();
            EXPECT_TRUE(zip->find(files.last())) << files.last().toStdString();
        }
        // The expected manifest keeps the asked order and drops the ids listed without an XML.
        QStringList expected;
        for (const QString& id : ids) {
            if (withXml.contains(id))
                expected << id;
        }
        EXPECT_EQ(listedIds, expected) << ids.join(',').toStdString();
        // The archive holds one file per manifest entry plus manifest.json itself.
        EXPECT_EQ(zip->entries().size(), files.size() + 1) << ids.join(',').toStdString();
    }
}

// The suggestions and their events are dated from the start day, as the rest of the sample.
TEST(StandInSampleOffice, SuggestionsAreDatedFromTheStartDay) {
    StandInServer server;
    addSampleRoutes(server, OVRIN_TEST_FIXTURES);
    PradelsoApiClient client;
    ASSERT_TRUE(runTask(client.login(server.baseUrl(), kSampleIdentifier, kSamplePassword)));
    const auto list = runTask(client.suggestions({}, {}));
    ASSERT_TRUE(list) << list.error().message.toStdString();
    ASSERT_GE(list->size(), 2);
    // Dates are checked against the real current date, so the sample must be dated relative to the
    // day the test runs.
    const QDate today = QDate::currentDate();
    QDate newest;
    const auto check = [&](const QString& createdAt) {
        const QDateTime at = QDateTime::fromString(createdAt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // ASSERT inside the lambda ends only that call, while the failure is still recorded.
        ASSERT_TRUE(at.isValid()) << createdAt.toStdString();
        // Each date falls strictly between 30 days ago and today.
        EXPECT_LT(at.date(), today) << createdAt.toStdString();
        EXPECT_GT(at.date(), today.addDays(-30)) << createdAt.toStdString();
        newest = std::max(newest, at.date());
    };
    for (const PradelsoSuggestion& suggestion : *list) {
        check(suggestion.createdAt);
        const auto detail = runTask(client.suggestionDetail(suggestion.id));
        ASSERT_TRUE(detail);
        for (const PradelsoSuggestionEvent& event : detail->events)
            check(event.createdAt);
    }
    // The newest date among all suggestions and their events must be exactly yesterday.
    EXPECT_EQ(newest, today.addDays(-1));
}

// The gallery pictures a screen while its query waits: a reply whose request matches leaves
// late, whoever made it; any other leaves at once.
TEST(StandInServerDelay, OnlyMatchingRequestsAreHeld) {
    StandInServer server;
    server.serveFixtures(OVRIN_TEST_FIXTURES);
    // Only a query containing q=mercado is held five seconds; the padaria query below is not.
    server.delayWhen(
        [](const RecordedRequest& request) { return request.query.find("q=mercado") != std::string::npos; },
        std::chrono::seconds(5));
    PradelsoApiClient client;
    client.setBaseUrl(server.baseUrl());
    const QString path = QStringLiteral("/companies/1/nfe/documents");
    QElapsedTimer clock;
    clock.start();
    QObject context;
    std::optional<qint64> heldFor;
    // Started without waiting, so both requests are in flight at once; the callback stores how
    // long this one took.
    QCoro::connect(client.getJson(path, {{QStringLiteral("q"), QStringLiteral("mercado")}}, "F"), &context,
                   [&](const Result<JsonValue>& answer) {
                       EXPECT_TRUE(answer);
                       heldFor = clock.elapsed();
                   });
    // This request must finish while the held one still waits, so heldFor has to be empty
    // afterwards.
    const auto other = runTask(client.getJson(path, {{QStringLiteral("q"), QStringLiteral("padaria")}}, "F"));
    ASSERT_TRUE(other);
    EXPECT_FALSE(heldFor) << "the matching reply came first";
    ASSERT_TRUE(waitUntil([&] { return heldFor.has_value(); }));
    // The held reply came no earlier than the full five seconds.
    EXPECT_GE(*heldFor, 5000);
}

TEST(StandInFixtures, UnknownRoutesAnswerNotFound) {
    // No script or router is set, so only the fixture folder could answer, and no file matches
    // this path.
    StandInServer server;
    server.serveFixtures(OVRIN_TEST_FIXTURES);
    PradelsoApiClient client;
    client.setBaseUrl(server.baseUrl());
    const auto result = runTask(client.getJson("/no/such/route", {}, "F"));
    ASSERT_FALSE(result);
    // The client turns the 404 body into an error that carries its message.
    EXPECT_EQ(result.error().message, "Rota nao encontrada no servidor de testes.");
}

}  // namespace
