/*
 * Tests PradelsoUpdateService: reading manifests from an ordered list of addresses, comparing
 * versions with the running one, downloading the installer through several candidate addresses
 * with SHA-256 checks, reporting progress, stall limits, installer naming and starting the
 * installer. A rig provides a local server whose replies are set per method and path, a downloads
 * folder, and records of launches and revealed folders in place of real processes. Each task is
 * run to completion with runTask. Errors are checked by full message, which lists each tried
 * address with its reason, one per line.
 */
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "run_task.h"
#include "update_test_support.h"

namespace {

class UpdateServiceTest : public ::testing::Test {
protected:
    UpdateServiceRig rig;

    // Hex text makes a failed comparison print readably; a file that will not open gives an empty
    // string.
    QString readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : QString();
    }
};

// The full happy path: check finds a newer manifest, the download matches byte for byte with
// rising progress, and both launch modes record the expected switches.
TEST_F(UpdateServiceTest, FindsNewerVersionDownloadsExactBytesAndStartsTheInstaller) {
    const std::string bytes = installerBytes(300 * 1024 + 17);
    // The notes are published with surrounding spaces and read back trimmed as "Correcoes".
    rig.server.reply("GET", "/versionpradelso.json",
                     StandInReply::json(manifestJson(
                         "0.1.12", "118", rig.url("/files/setup-0.1.12.exe").toStdString(), sha256Hex(bytes),
                         R"("channel":"estavel","notes":" Correcoes ","published_at":"2025-03-07")")));
    rig.server.reply("GET", "/files/setup-0.1.12.exe", binaryReply(bytes));
    PradelsoUpdateService service(rig.options());

    // The outer result fails only on error; the inner optional is empty when nothing newer exists,
    // so both layers are asserted.
    const auto checked = runTask(service.check());
    ASSERT_TRUE(checked.has_value());
    ASSERT_TRUE(checked->has_value());
    const PradelsoUpdateInfo info = **checked;
    EXPECT_EQ(info.versionLabel(), "0.1.12+118");
    EXPECT_EQ(info.channel, "estavel");
    EXPECT_EQ(info.notes, "Correcoes");
    EXPECT_EQ(info.publishedAt, "2025-03-07");
    EXPECT_EQ(info.manifestUrl, rig.url("/versionpradelso.json"));
    EXPECT_FALSE(info.mandatory);

    // Each callback gets the bytes received so far and the announced total, if any.
    std::vector<std::pair<qint64, std::optional<qint64>>> progress;
    const auto file =
        runTask(service.downloadInstaller(info, [&](qint64 received, std::optional<qint64> total) {
            progress.push_back({received, total});
        }));
    ASSERT_TRUE(file.has_value()) << file.error().message.toStdString();
    EXPECT_EQ(QFileInfo(*file).fileName(), "ovrinpradelso-0.1.12+118.exe");
    // The file is named after the version label and lands directly in the downloads folder.
    EXPECT_EQ(QFileInfo(*file).absolutePath(), QFileInfo(rig.downloads()).absoluteFilePath());
    QFile written(*file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == QByteArray::fromStdString(bytes));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, static_cast<qint64>(bytes.size()));
    // Every callback saw the content length as total, and the received count strictly increased
    // between calls.
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].second, std::optional<qint64>(bytes.size()));
        if (i > 0) {
            EXPECT_GT(progress[i].first, progress[i - 1].first);
        }
    }
#ifdef Q_OS_UNIX
    // On Unix the downloads folder grants nothing to group or others.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(QFileInfo(rig.downloads()).permissions() & others);
#endif

    // The update traffic carries nothing of the application's API identity.
    for (const RecordedRequest& request : rig.server.requests()) {
        EXPECT_FALSE(request.hasHeader("Authorization"));
        EXPECT_FALSE(request.hasHeader("X-Ovrin-Pradelso-Version"));
    }

    // false launches with /SILENT and true with /VERYSILENT; the three switches after it are the
    // same in both.
    ASSERT_TRUE(runTask(service.startDownloadedInstaller(*file, false)).has_value());
    ASSERT_TRUE(runTask(service.startDownloadedInstaller(*file, true)).has_value());
    ASSERT_EQ(rig.launches->size(), 2u);
    EXPECT_EQ(rig.launches->at(0).program, *file);
    EXPECT_EQ(rig.launches->at(0).arguments.join(' '),
              "/SILENT /NORESTART /CLOSEAPPLICATIONS /RESTARTAPPLICATIONS");
    EXPECT_EQ(rig.launches->at(1).arguments.join(' '),
              "/VERYSILENT /NORESTART /CLOSEAPPLICATIONS /RESTARTAPPLICATIONS");
}

// A chunked reply without a length leaves the total empty on every callback; build 0 also drops
// the "+build" part from the file name.
TEST_F(UpdateServiceTest, ProgressHasNoTotalWhenTheServerAnnouncesNoLength) {
    const std::string bytes = installerBytes(5000);
    StandInReply chunked = binaryReply({});
    // Split into a 2000-byte and a 3000-byte chunk, which are sent without an announced length.
    chunked.chunks = {bytes.substr(0, 2000), bytes.substr(2000)};
    rig.server.reply("GET", "/setup.exe", chunked);
    PradelsoUpdateService service(rig.options());
    PradelsoUpdateInfo info{"0.1.12",
                            0,
                            "",
                            rig.url("/versionpradelso.json"),
                            rig.url("/setup.exe"),
                            QString::fromStdString(sha256Hex(bytes)),
                            false,
                            "",
                            ""};

    std::vector<std::optional<qint64>> totals;
    const auto file = runTask(service.downloadInstaller(
        info, [&](qint64, std::optional<qint64> total) { totals.push_back(total); }));
    ASSERT_TRUE(file.has_value()) << file.error().message.toStdString();
    EXPECT_EQ(QFileInfo(*file).fileName(), "ovrinpradelso-0.1.12.exe");
    ASSERT_FALSE(totals.empty());
    for (const auto& total : totals)
        EXPECT_FALSE(total.has_value());
}

// One manifest case, named for the test's name suffix.
struct ManifestCase {
    const char* name;
    std::string json;     // "@" stands for the stand-in's address
    std::string failure;  // empty: the manifest is accepted
};

class ManifestReadingTest : public UpdateServiceTest, public ::testing::WithParamInterface<ManifestCase> {};

// 64 hex characters, the length a well-formed digest needs.
const std::string kSha(64, 'a');

TEST_P(ManifestReadingTest, AcceptsOrRefusesTheManifest) {
    std::string json = GetParam().json;
    // Replaces every "@" with the server's base address before serving the text.
    for (size_t at = json.find('@'); at != std::string::npos; at = json.find('@'))
        json.replace(at, 1, rig.server.baseUrl().toStdString());
    rig.server.reply("GET", "/updates/versionpradelso.json", StandInReply::json(json));
    const QString manifest = rig.url("/updates/versionpradelso.json");
    // The manifest list holds only this address, so a manual check below reports just that one.
    PradelsoUpdateService service(rig.options({manifest}));

    const auto result = runTask(service.fetchManifest(manifest));
    if (GetParam().failure.empty()) {
        EXPECT_TRUE(result.has_value()) << result.error().message.toStdString();
    } else {
        ASSERT_FALSE(result.has_value());
        // updateFailureDescription puts "Bad state: " before the manifest's own reason.
        EXPECT_EQ(updateFailureDescription(result.error()).toStdString(), "Bad state: " + GetParam().failure);
        // A manual check reports the address with the same description.
        const auto checked = runTask(service.check(true));
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().message.toStdString(), "Nao foi possivel consultar atualizacoes.\n" +
                                                             manifest.toStdString() +
                                                             ": Bad state: " + GetParam().failure);
    }
}

// Refused cases: a 63-character or non-hex digest, a blank version, no download, a plain-HTTP
// download and a download on another host; a JSON array fails before any field is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestReadingTest,
    ::testing::Values(
        ManifestCase{"Plain", manifestJson("0.1.12", "118", "@/a.exe", kSha), ""},
        ManifestCase{"ShortDigest", manifestJson("0.1.12", "118", "@/a.exe", std::string(63, 'a')),
                     "Manifesto sem versao, download ou SHA-256 valido."},
        ManifestCase{"NonHexDigest", manifestJson("0.1.12", "118", "@/a.exe", std::string(63, 'a') + "g"),
                     "Manifesto sem versao, download ou SHA-256 valido."},
        ManifestCase{"BlankVersion", manifestJson("  ", "118", "@/a.exe", kSha),
                     "Manifesto sem versao, download ou SHA-256 valido."},
        ManifestCase{"NoDownload", R"({"version":"0.1.12","sha256":")" + kSha + "\"}",
                     "Manifesto sem versao, download ou SHA-256 valido."},
        ManifestCase{"HttpDownload", manifestJson("0.1.12", "118", "http://127.0.0.1/a.exe", kSha),
                     "URL de instalador fora do dominio HTTPS autorizado da Ovrin."},
        ManifestCase{"OtherHostDownload", manifestJson("0.1.12", "118", "https://example.com/a.exe", kSha),
                     "URL de instalador fora do dominio HTTPS autorizado da Ovrin."},
        ManifestCase{"Array", "[1,2]", "Manifesto invalido."}),
    [](const auto& info) { return std::string(info.param.name); });

// Lenient reading: an empty build leaves only the version, a quoted build is read, an upper-case
// digest is lowered, an empty channel stays empty, and a missing channel becomes homologacao.
TEST_F(UpdateServiceTest, ReadsManifestFieldsLeniently) {
    struct Case {
        std::string json;
        QString label;
        QString sha;
        QString channel;
        bool mandatory;
        QString download;
    };
    const QString upper = QString(kSha.c_str()).toUpper();
    // force_update as a string and mandatory as 1 do not make an update mandatory, while required:
    // true does; a bare file name resolves into the manifest's own folder.
    const std::vector<Case> cases = {
        {manifestJson("0.1.12", "", "@/a.exe", kSha), "0.1.12", kSha.c_str(), "homologacao", false, "/a.exe"},
        {manifestJson("0.1.11", "\"118\"", "@/a.exe", upper.toStdString(), R"("channel":"")"), "0.1.11+118",
         kSha.c_str(), "", false, "/a.exe"},
        {manifestJson("0.1.12", "1", "@/a.exe", kSha, R"("force_update":"true","mandatory":1)"), "0.1.12+1",
         kSha.c_str(), "homologacao", false, "/a.exe"},
        {manifestJson("0.1.12", "1", "@/a.exe", kSha, R"("required":true)"), "0.1.12+1", kSha.c_str(),
         "homologacao", true, "/a.exe"},
        // A bare file name sits next to the manifest.
        {manifestJson("0.1.12", "1", "setup.exe", kSha), "0.1.12+1", kSha.c_str(), "homologacao", false,
         "/updates/setup.exe"},
    };
    const QString manifest = rig.url("/updates/versionpradelso.json");
    PradelsoUpdateService service(rig.options({manifest}));
    for (const Case& c : cases) {
        std::string json = c.json;
        for (size_t at = json.find('@'); at != std::string::npos; at = json.find('@'))
            json.replace(at, 1, rig.server.baseUrl().toStdString());
        rig.server.reply("GET", "/updates/versionpradelso.json", StandInReply::json(json));
        const auto info = runTask(service.fetchManifest(manifest));
        ASSERT_TRUE(info.has_value()) << json;
        EXPECT_EQ(info->versionLabel(), c.label) << json;
        EXPECT_EQ(info->sha256, c.sha) << json;
        EXPECT_EQ(info->channel, c.channel) << json;
        EXPECT_EQ(info->mandatory, c.mandatory) << json;
        EXPECT_EQ(info->downloadUrl, rig.url(c.download)) << json;
    }
}

// Compared with the running 0.1.11+117: the version decides first, and the build matters only when
// the versions are equal, so 0.1.10 with build 999 is still older.
TEST(UpdateVersionTest, ComparesWithTheRunningVersion) {
    struct Case {
        const char* version;
        qint64 build;
        bool newer;
    };
    // Malformed versions are covered too: a fourth part, missing parts, letters, spaces around
    // parts, and a leading minus.
    const Case cases[] = {
        {"0.1.11", 117, false},   {"0.1.11", 118, true}, {"0.1.12", 0, true},    {"0.1.10", 999, false},
        {"0.1.11.5", 117, false}, {"0.2", 0, true},      {"1.x", 0, true},       {" 0 . 1 . 11 ", 118, true},
        {"0.0x1.11", 118, true},  {"abc", 999, false},   {"-1.5.0", 999, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PradelsoUpdateService::isRemoteNewer(c.version, c.build), c.newer)
            << c.version << "+" << c.build;
    }
}

// Manifests are tried in order; a failing or not-newer one does not stop a later newer one, and
// failure is reported only when a manual check could read none.
TEST_F(UpdateServiceTest, TriesManifestsInOrderAndFailsOnlyAManualCheckWhereAllFailed) {
    const QString broken = rig.url("/broken.json");
    const QString current = rig.url("/current.json");
    const QString newer = rig.url("/newer.json");
    rig.server.reply("GET", "/broken.json", StandInReply::json("{}", 500));
    rig.server.reply("GET", "/current.json",
                     StandInReply::json(manifestJson("0.1.11", "117", "a.exe", kSha)));
    rig.server.reply("GET", "/newer.json", StandInReply::json(manifestJson("0.1.12", "1", "a.exe", kSha)));

    {
        PradelsoUpdateOptions options = rig.options({broken, current, newer});
        // The extra list holds a blank entry and a repeat of a default; manifestAddresses keeps
        // neither.
        options.settings.extraManifestUrls = {QStringLiteral("  "), broken};
        const PradelsoUpdateService service(options);
        EXPECT_EQ(service.manifestAddresses(), (QStringList{broken, current, newer}));
        const auto result = runTask(service.check(true));
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ((*result)->manifestUrl, newer);
    }
    {
        // Read but not newer: a silent none.
        const PradelsoUpdateService service(rig.options({broken, current}));
        const auto result = runTask(service.check(true));
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->has_value());
    }
    {
        // A plain-HTTP address is refused as untrusted before any connection is made.
        const QString untrusted = QStringLiteral("http://127.0.0.1:1/versionpradelso.json");
        const PradelsoUpdateService service(rig.options({broken, untrusted}));
        const auto manual = runTask(service.check(true));
        ASSERT_FALSE(manual.has_value());
        EXPECT_EQ(manual.error().message,
                  "Nao foi possivel consultar atualizacoes.\n" + broken + ": Bad state: HTTP 500\n" +
                      untrusted + ": Bad state: URL de manifesto fora do dominio HTTPS autorizado da Ovrin.");
        // The same failures give an automatic check an empty result rather than an error.
        const auto automatic = runTask(service.check(false));
        ASSERT_TRUE(automatic.has_value());
        EXPECT_FALSE(automatic->has_value());
    }
}

// A redirect to the same host is followed; one to another host name, or to plain HTTP, is refused
// before the target is asked.
TEST_F(UpdateServiceTest, ChecksEveryRedirectAgainstTheTrustedHosts) {
    const std::string sha = sha256Hex("x");
    rig.server.reply("GET", "/moved.json", StandInReply::redirect("/versionpradelso.json"));
    rig.server.reply("GET", "/versionpradelso.json",
                     StandInReply::json(manifestJson("0.1.12", "1", "a.exe", sha)));
    // The same server under the name localhost, so only the host check tells it apart from the
    // trusted address.
    const std::string elsewhere = "https://localhost:" + std::to_string(rig.server.port());
    rig.server.reply("GET", "/away.json", StandInReply::redirect(elsewhere + "/versionpradelso.json"));
    rig.server.reply(
        "GET", "/plain.json",
        StandInReply::redirect("http://127.0.0.1:" + std::to_string(rig.server.port()) + "/x.json"));
    PradelsoUpdateService service(rig.options());

    const auto followed = runTask(service.fetchManifest(rig.url("/moved.json")));
    ASSERT_TRUE(followed.has_value()) << followed.error().message.toStdString();

    for (const char* path : {"/away.json", "/plain.json"}) {
        rig.server.clearRequests();
        const auto refused = runTask(service.fetchManifest(rig.url(path)));
        ASSERT_FALSE(refused.has_value()) << path;
        EXPECT_EQ(updateFailureDescription(refused.error()),
                  "Bad state: URL de manifesto fora do dominio HTTPS autorizado da Ovrin.")
            << path;
        // Only the redirecting request reached the server.
        EXPECT_EQ(rig.server.requests().size(), 1u) << path;  // the target was never asked
    }

    // The installer's hops are checked the same way, candidate by candidate.
    rig.server.reply("GET", "/a.exe", StandInReply::redirect(elsewhere + "/a.exe"));
    // The installer redirect reuses the accepted manifest, pointing its download at an address
    // that redirects to localhost.
    PradelsoUpdateInfo info = *followed;
    info.downloadUrl = rig.url("/a.exe");
    info.manifestUrl = rig.url("/versionpradelso.json");
    rig.server.clearRequests();
    const auto download = runTask(service.downloadInstaller(info, {}));
    ASSERT_FALSE(download.has_value());
    EXPECT_TRUE(download.error().message.startsWith(
        "Falha ao baixar instalador.\n" + rig.url("/a.exe") +
        ": Bad state: URL de instalador fora do dominio HTTPS autorizado da Ovrin.\n"))
        << download.error().message.toStdString();
    // No installer candidate ever followed the redirect to localhost.
    for (const RecordedRequest& request : rig.server.requests())
        EXPECT_NE(request.header("Host"), "localhost");
}

// The published address serves 4095 bytes, which fail the digest and are deleted; the next
// candidate serves the right 4096 bytes.
TEST_F(UpdateServiceTest, WrongDigestDeletesTheFileAndTriesTheNextCandidate) {
    const std::string good = installerBytes(4096);
    const std::string bad = installerBytes(4095);
    rig.server.reply("GET", "/releases/setup.exe", binaryReply(bad));
    rig.server.reply("GET", "/setup.exe", binaryReply(good));
    PradelsoUpdateService service(rig.options());
    PradelsoUpdateInfo info{"0.1.12",
                            118,
                            "",
                            rig.url("/versionpradelso.json"),
                            rig.url("/releases/setup.exe"),
                            QString::fromStdString(sha256Hex(good)),
                            true,
                            "",
                            ""};
    // Candidates: the published address, then the file name next to the manifest, then the file
    // name under one more fixed folder.
    EXPECT_EQ(service.installerDownloadCandidates(info),
              (QStringList{rig.url("/releases/setup.exe"), rig.url("/setup.exe"),
                           rig.url("/ovrin-pradelso/setup.exe")}));

    const auto file = runTask(service.downloadInstaller(info, {}));
    ASSERT_TRUE(file.has_value()) << file.error().message.toStdString();
    EXPECT_EQ(readFile(*file), QString::fromLatin1(QByteArray::fromStdString(good).toHex()));

    // All wrong: every address with its reason, and no file left to start.
    rig.server.reply("GET", "/setup.exe", StandInReply::html("<p>nao</p>", 404));
    QFile::remove(*file);
    const auto failed = runTask(service.downloadInstaller(info, {}));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message,
              "Falha ao baixar instalador.\n" + rig.url("/releases/setup.exe") +
                  ": Bad state: O instalador baixado nao confere com o SHA-256 publicado.\n" +
                  rig.url("/setup.exe") + ": Bad state: HTTP 404\n" + rig.url("/ovrin-pradelso/setup.exe") +
                  ": Bad state: HTTP 404");
    EXPECT_TRUE(QDir(rig.downloads()).entryList(QDir::Files).isEmpty());
}

// An empty body fails as empty; a reply that pauses between chunks fails on the stall limit.
TEST_F(UpdateServiceTest, EmptyAndStalledDownloadsFail) {
    rig.server.reply("GET", "/empty.exe", binaryReply({}));
    StandInReply stalled = binaryReply({});
    stalled.chunks = {"abc", "def"};
    stalled.chunkPause = std::chrono::minutes(10);  // far past the short limit below
    rig.server.reply("GET", "/stalled.exe", stalled);
    // The manifest list is a string that is not an address; these downloads go to the address in
    // the info directly.
    PradelsoUpdateOptions options = rig.options({QStringLiteral("not an address")});
    PradelsoUpdateService service(options);

    PradelsoUpdateInfo info{"0.1.12", 1, "", "", rig.url("/empty.exe"), QString(kSha.c_str()), false, "", ""};
    auto result = runTask(service.downloadInstaller(info, {}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Falha ao baixar instalador.\n" + rig.url("/empty.exe") +
                                          ": Bad state: Instalador baixado ficou vazio.");

    // Only the stalled download gets the short stall limit: a busy machine may take longer
    // than that to hand over the empty one.
    options.installerStallTimeoutMs = 300;
    PradelsoUpdateService impatient(options);
    info.downloadUrl = rig.url("/stalled.exe");
    result = runTask(impatient.downloadInstaller(info, {}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Falha ao baixar instalador.\n" + rig.url("/stalled.exe") +
                                          ": O servidor nao respondeu a tempo.");
}

// Separators and drive colons become "_", runs of forbidden characters collapse to one "_" (so
// "<>|" gives one), double spaces collapse, a trailing dot is dropped, and a label of only dots
// becomes "versao".
TEST_F(UpdateServiceTest, InstallerNameNeverLeavesTheDownloadFolder) {
    struct Case {
        const char* version;
        qint64 build;
        const char* name;
    };
    // The label passes the one rule of file names (safeFilename): no separator or drive is left.
    const Case cases[] = {
        {"0.1.12", 118, "ovrinpradelso-0.1.12+118.exe"}, {"../../evil", 0, "ovrinpradelso-.._.._evil.exe"},
        {"..\\x:y", 2, "ovrinpradelso-.._x_y+2.exe"},    {"1.0  beta.", 0, "ovrinpradelso-1.0 beta.exe"},
        {"..", 0, "ovrinpradelso-versao.exe"},           {"2.0<>|", 0, "ovrinpradelso-2.0_.exe"},
    };
    // Build 0 leaves "+0" out of the name, while other builds append "+build".
    for (const Case& c : cases) {
        PradelsoUpdateInfo info;
        info.version = c.version;
        info.build = c.build;
        EXPECT_EQ(PradelsoUpdateService::installerFileName(info).toStdString(), c.name) << c.version;
    }

    // An installer with a hostile label still downloads into the downloads folder.
    const std::string bytes = installerBytes(100);
    rig.server.reply("GET", "/evil.exe", binaryReply(bytes));
    PradelsoUpdateService service(rig.options());
    PradelsoUpdateInfo info{
        "../../evil", 0,  "", "", rig.url("/evil.exe"), QString::fromStdString(sha256Hex(bytes)),
        false,        "", ""};
    const auto file = runTask(service.downloadInstaller(info, {}));
    ASSERT_TRUE(file.has_value()) << file.error().message.toStdString();
    EXPECT_EQ(QFileInfo(*file).absolutePath(), QFileInfo(rig.downloads()).absoluteFilePath());
}

// A missing installer path fails with that path in the message, and nothing is launched.
TEST_F(UpdateServiceTest, MissingInstallerIsNotStarted) {
    PradelsoUpdateService service(rig.options());
    const QString path = QDir(rig.folder.path()).filePath("gone.exe");
    const auto result = runTask(service.startDownloadedInstaller(path, true));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(updateFailureDescription(result.error()),
              "Bad state: Instalador nao encontrado em " + path + ".");
    EXPECT_TRUE(rig.launches->empty());
}

// Both variables are split on commas, trimmed, and stripped of blank entries; extra manifest
// addresses stay empty.
TEST(UpdateSettingsTest, ReadsCommaSeparatedInstallationSettings) {
    qputenv("OVRIN_PRADELSO_UPDATE_MANIFEST_URLS", " https://a.example/m.json, ,https://b.example/m.json ");
    qputenv("OVRIN_PRADELSO_UPDATE_TRUSTED_HOSTS", "a.example");
    PradelsoUpdateSettings settings = PradelsoUpdateSettings::fromInstallation();
    EXPECT_EQ(settings.defaultManifestUrls,
              (QStringList{"https://a.example/m.json", "https://b.example/m.json"}));
    EXPECT_EQ(settings.trustedHosts, QStringList{"a.example"});
    EXPECT_TRUE(settings.extraManifestUrls.isEmpty());
    // The variables are removed again so later reads, including other tests in the process, see
    // the built-in settings.
    qunsetenv("OVRIN_PRADELSO_UPDATE_MANIFEST_URLS");
    qunsetenv("OVRIN_PRADELSO_UPDATE_TRUSTED_HOSTS");

    settings = PradelsoUpdateSettings::fromInstallation();
    ASSERT_EQ(settings.defaultManifestUrls.size(), 1);
    const QUrl manifest(settings.defaultManifestUrls.first());
    EXPECT_EQ(manifest.scheme(), "https");
    EXPECT_EQ(manifest.path(), "/versionpradelso.json");
    EXPECT_EQ(settings.trustedHosts, (QStringList{manifest.host(), "www." + manifest.host()}));
}

}  // namespace
