#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "stand_in_server.h"
#include "test_certificate.h"
#include "update/pradelso_update_service/pradelso_update_service.h"

// A loopback HTTPS stand-in that this test program trusts, as the update host.
inline const TestCertificate& trustedTestCertificate() {
    // Declared before the certificate, so it is constructed first and destroyed last, and the
    // certificate's files stay on disk for as long as the certificate exists.
    static QTemporaryDir folder;
    // The lambda runs only on the first call, so the certificate is made and trusted once per
    // process and later calls return the same object.
    static const TestCertificate certificate = [] {
        TestCertificate made = TestCertificate::create(folder.path());
        made.trustForThisProcess();
        return made;
    }();
    return certificate;
}

struct RecordedLaunch {
    QString program;
    QStringList arguments;
};

// A service against the stand-in, with a fake launcher and a private download folder.
struct UpdateServiceRig {
    // Serves with the same certificate that trustedTestCertificate() made trusted for this
    // process.
    StandInServer server{trustedTestCertificate().tls()};
    QTemporaryDir folder;
    // Held by shared pointer so the launcher lambda copied into the options keeps appending to the
    // vector the test reads, even after the options are copied into a service.
    std::shared_ptr<std::vector<RecordedLaunch>> launches = std::make_shared<std::vector<RecordedLaunch>>();
    bool installersRunHere = true;  // as on Windows, unless a test says otherwise
    std::shared_ptr<QStringList> revealedFolders = std::make_shared<QStringList>();

    QString url(const QString& path) const { return server.baseUrl() + path; }
    QString downloads() const { return QDir(folder.path()).filePath(QStringLiteral("updates")); }

    PradelsoUpdateOptions options(QStringList manifests = {}) const {
        PradelsoUpdateOptions options;
        options.settings.defaultManifestUrls =
            manifests.isEmpty() ? QStringList{url(QStringLiteral("/versionpradelso.json"))} : manifests;
        options.settings.trustedHosts = {QStringLiteral("127.0.0.1")};
        options.downloadFolder = downloads();
        options.installersRunHere = installersRunHere;
        options.revealFolder = [revealed = revealedFolders](const QString& folder) {
            revealed->append(folder);
            // Records the folder and returns an empty optional without opening anything.
            return std::optional<QString>();
        };
        options.launcher = [launches = launches](const QString& program, const QStringList& arguments) {
            launches->push_back({program, arguments});
            return std::optional<QString>();
        };
        return options;
    }
};

inline std::string sha256Hex(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Bytes that no compression or text handling would leave untouched by accident.
inline std::string installerBytes(size_t size) {
    std::string bytes(size, '\0');
    // Byte i is (i*131 + i/7) mod 256. For example, i=0 gives a zero byte, i=1 gives 131, i=2
    // gives 6 and i=7 gives 918 mod 256 = 150.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return bytes;
}

inline StandInReply binaryReply(std::string bytes) {
    StandInReply reply;
    reply.body = std::move(bytes);
    reply.contentType = "application/octet-stream";
    return reply;
}

inline std::string manifestJson(const std::string& version, const std::string& build,
                                const std::string& download, const std::string& sha,
                                const std::string& extra = {}) {
    // Values go in unescaped. build is written without quotes so it lands as a JSON number, and
    // extra is raw member text added after a comma. For example, ("1.2", "", "u", "h") gives
    // {"version":"1.2","download_url":"u","sha256":"h"}.
    std::string json = "{\"version\":\"" + version + "\"";
    if (!build.empty())
        json += ",\"build\":" + build;
    json += ",\"download_url\":\"" + download + "\",\"sha256\":\"" + sha + "\"";
    if (!extra.empty())
        json += "," + extra;
    return json + "}";
}
