/*
 * Finds, downloads and starts published installers of the application. check() walks the manifest
 * addresses, extra ones first, and fetchManifest() reads each over HTTPS; only hosts in the
 * trusted list are accepted for the manifest, for redirect targets and for the installer address.
 * The first manifest whose version and build exceed the running ones is returned.
 * downloadInstaller() then tries the published download address and addresses derived from the
 * manifests in turn, streaming each answer into a file in a private folder and keeping it only
 * when its SHA-256 equals the published digest. startDownloadedInstaller() hands that file to the
 * configured launcher, and revealDownloadedInstaller() opens its folder.
 */
#include "update/pradelso_update_service/pradelso_update_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>

#include "platform/link_launcher.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "models/json_conversions.h"
#include "platform/app_version.h"
#include "platform/http/http_client.h"
#include "platform/installation_settings.h"
#include "platform/json/json_value.h"
#include "platform/network_failure_text.h"
#include "platform/text_rules.h"
#include "platform/windows_file_names.h"

namespace {

constexpr const char* kBuiltInUpdateHost = "atualizacoes.ovrinpradelso.com.br";
constexpr const char* kManifestFile = "/versionpradelso.json";

// Splits on commas, trims each piece and drops empty ones, so "a, ,b," gives [a, b] and an empty
// setting gives an empty list.
QStringList commaList(const QString& text) {
    QStringList items;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString item = trimText(piece);
        if (!item.isEmpty())
            items << item;
    }
    return items;
}

AppError refusal(QString message) {
    return AppError::server(std::move(message));
}

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

// Streams the file through the hash and returns the lowercase hex text of the digest, which
// downloadFromUrl() compares with the manifest's digest, itself lowered in fetchManifest().
Result<QByteArray> sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(AppError::storage(file.errorString(), path));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return fail(AppError::storage(file.errorString(), path));
    return hash.result().toHex();
}

}  // namespace

QString PradelsoUpdateInfo::versionLabel() const {
    // A build below 1 is left out: version 3.2.0 with build 0 reads "3.2.0", with build 5 reads
    // "3.2.0+5".
    return build < 1 ? version : version + QLatin1Char('+') + QString::number(build);
}

PradelsoUpdateSettings PradelsoUpdateSettings::fromInstallation() {
    const QString host = QString::fromLatin1(kBuiltInUpdateHost);
    PradelsoUpdateSettings settings;
    settings.extraManifestUrls =
        commaList(InstallationSettings::value(QStringLiteral("update_extra_manifest_urls")));
    settings.defaultManifestUrls = commaList(
        InstallationSettings::value(QStringLiteral("update_manifest_urls"),
                                    QStringLiteral("https://") + host + QLatin1String(kManifestFile)));
    settings.trustedHosts = commaList(InstallationSettings::value(QStringLiteral("update_trusted_hosts"),
                                                                  host + QStringLiteral(",www.") + host));
    return settings;
}

std::optional<QString> startDetachedProcess(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached())
        return std::nullopt;
    return process.errorString();
}

// Server and validation errors keep their printed form, network and timeout errors are reworded,
// and every other kind gives its plain message.
QString updateFailureDescription(const AppError& error) {
    switch (error.kind) {
        case AppError::Kind::Server:
        case AppError::Kind::Validation:
            return error.printed();
        case AppError::Kind::Network:
        case AppError::Kind::Timeout:
            // Qt's own texts are English.
            return networkFailureText(error);
        default:
            return error.message;
    }
}

PradelsoUpdateService::PradelsoUpdateService(PradelsoUpdateOptions options) : m_options(std::move(options)) {}

QStringList PradelsoUpdateService::manifestAddresses() const {
    QStringList addresses;
    // Extra addresses come before the default ones; trimming and the contains() check drop blanks
    // and repeats, so an address listed in both lists is asked only once.
    for (const QString& raw : m_options.settings.extraManifestUrls + m_options.settings.defaultManifestUrls) {
        const QString address = trimText(raw);
        if (!address.isEmpty() && !addresses.contains(address))
            addresses << address;
    }
    return addresses;
}

QCoro::Task<Result<std::optional<PradelsoUpdateInfo>>> PradelsoUpdateService::check(bool manual) const {
    const QStringList addresses = manifestAddresses();
    QStringList failures;
    for (const QString& address : addresses) {
        Result<PradelsoUpdateInfo> manifest = co_await fetchManifest(address);
        if (!manifest) {
            failures << QStringLiteral("%1: %2").arg(address, updateFailureDescription(manifest.error()));
            continue;
        }
        // A manifest that answers but is not newer stops nothing: the loop goes on to the next
        // address.
        if (isRemoteNewer(manifest->version, manifest->build))
            co_return std::optional(*manifest);
    }
    // Only a manual check reports failure, and only when every address failed; one manifest that
    // answered without a newer version, or an empty address list, gives an empty optional instead.
    if (manual && !addresses.isEmpty() && failures.size() == addresses.size()) {
        co_return fail(refusal(QStringLiteral("Nao foi possivel consultar atualizacoes.\n%1")
                                   .arg(failures.join(QLatin1Char('\n')))));
    }
    co_return std::optional<PradelsoUpdateInfo>();
}

QCoro::Task<Result<PradelsoUpdateInfo>> PradelsoUpdateService::fetchManifest(QString address) const {
    // The address is checked before any request is made, and redirectCheck gives each redirect
    // target the same host check.
    if (auto untrusted = validateTrustedUrl(address, QStringLiteral("manifesto")))
        co_return fail(*untrusted);

    HttpClient client;
    HttpRequest request;
    request.url = QUrl(address);
    request.totalTimeoutMs = m_options.manifestTimeoutMs;
    request.redirectCheck = [this](const QUrl& target) {
        return validateTrustedUrl(target.toString(), QStringLiteral("manifesto"));
    };
    Result<HttpResponse> response = co_await client.send(std::move(request));
    if (!response)
        co_return fail(response.error());
    if (!isSuccess(response->status))
        co_return fail(refusal(QStringLiteral("HTTP %1").arg(response->status)));

    const std::optional<JsonValue> parsed = JsonValue::parse(response->body);
    // A body that is not JSON is a parse error, while JSON that is not an object is a server
    // refusal; updateFailureDescription() words the two kinds differently.
    if (!parsed) {
        co_return fail(AppError::parse(QStringLiteral("O manifesto nao e um JSON UTF-8 valido.")));
    }
    if (!parsed->isObject())
        co_return fail(refusal(QStringLiteral("Manifesto invalido.")));
    const JsonValue& manifest = *parsed;

    PradelsoUpdateInfo info;
    info.version = asText(manifest["version"]);
    info.build = asInt(manifest["build"]);
    QString download = asText(manifest["download_url"]);
    // The digest is lowered before the check, so an upper-case published digest still passes
    // isSha256() and later matches the lowercase hex of the file.
    info.sha256 = asText(manifest["sha256"]).toLower();
    if (info.version.isEmpty() || download.isEmpty() || !isSha256(info.sha256)) {
        co_return fail(refusal(QStringLiteral("Manifesto sem versao, download ou SHA-256 valido.")));
    }
    download = resolveUrl(address, download);
    if (auto untrusted = validateTrustedUrl(download, QStringLiteral("instalador")))
        co_return fail(*untrusted);
    info.downloadUrl = download;
    info.channel = asText(manifest["channel"], QStringLiteral("homologacao"));
    // Any of the three keys set to JSON true marks the update mandatory; a string such as "true"
    // or a false value leaves the flag unchanged.
    for (const char* key : {"force_update", "mandatory", "required"}) {
        const JsonValue flag = manifest[key];
        if (flag.isBool() && flag.boolValue())
            info.mandatory = true;
    }
    info.notes = asText(manifest["notes"]);
    info.publishedAt = asText(manifest["published_at"]);
    info.manifestUrl = address;
    co_return info;
}

// Reads up to three dot-separated numbers; a missing or non-numeric part counts as 0, so "2.5" is
// {2,5,0}, "2.x.1" is {2,0,1}, and any fourth part is ignored.
std::array<qint64, 3> PradelsoUpdateService::parseVersion(const QString& text) {
    std::array<qint64, 3> parts{0, 0, 0};
    const QStringList pieces = text.split(QLatin1Char('.'));
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        qint64 value = 0;
        parts[static_cast<size_t>(i)] = parseWholeNumber(pieces[i], &value) ? value : 0;
    }
    return parts;
}

// Decides at the first differing part of major, minor and patch; the build decides only when all
// three are equal. Remote 2.5.0 build 3 against local 2.5.0 build 2 is newer, while 2.4.9 build 99
// against 2.5.0 is not.
bool PradelsoUpdateService::isRemoteNewer(const QString& version, qint64 build) {
    const auto remote = parseVersion(version);
    const auto local = parseVersion(QString::fromLatin1(kAppVersion));
    for (size_t i = 0; i < 3; ++i) {
        if (remote[i] != local[i])
            return remote[i] > local[i];
    }
    return build > kAppBuild;
}

QString PradelsoUpdateService::resolveUrl(const QString& base, const QString& reference) {
    const QUrl url(reference);
    // A reference with its own scheme is kept as written; anything else, such as "/x.exe" or
    // "x.exe", is resolved against the base.
    if (url.isValid() && !url.scheme().isEmpty())
        return reference;
    return QUrl(base).resolved(url).toString();
}

bool PradelsoUpdateService::isSha256(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{64}$"));
    return pattern.match(text).hasMatch();
}

std::optional<AppError> PradelsoUpdateService::validateTrustedUrl(const QString& address,
                                                                  const QString& what) const {
    // StrictMode turns malformed addresses into invalid ones; the scheme must be https, and the
    // lowercased host must equal a trusted entry, trimmed and lowercased, exactly, so an unlisted
    // subdomain is refused.
    const QUrl url(address, QUrl::StrictMode);
    const QString host = url.host().toLower();
    bool trusted = url.isValid() && url.scheme().toLower() == QLatin1String("https") && !host.isEmpty();
    if (trusted) {
        trusted = std::any_of(m_options.settings.trustedHosts.begin(), m_options.settings.trustedHosts.end(),
                              [&](const QString& allowed) { return trimText(allowed).toLower() == host; });
    }
    if (trusted)
        return std::nullopt;
    return AppError::validation(
        QStringLiteral("URL de %1 fora do dominio HTTPS autorizado da Ovrin.").arg(what));
}

QStringList PradelsoUpdateService::installerDownloadCandidates(const PradelsoUpdateInfo& info) const {
    QStringList candidates;
    auto add = [&candidates](const QString& raw) {
        const QString address = trimText(raw);
        if (!address.isEmpty() && !candidates.contains(address))
            candidates << address;
    };
    add(info.downloadUrl);

    QString fileName;
    const QUrl download(info.downloadUrl);
    if (download.isValid()) {
        const QStringList segments =
            download.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!segments.isEmpty())
            fileName = segments.last();
    }
    if (fileName.isEmpty())
        fileName = QStringLiteral("ovrinpradelso") + info.version + QStringLiteral(".exe");

    auto addFromManifest = [&](const QString& manifest) {
        const QUrl base(manifest);
        if (!base.isValid() || base.scheme().isEmpty())
            return;
        for (const QString& reference :
             {fileName, QLatin1Char('/') + fileName, QStringLiteral("/ovrin-pradelso/") + fileName}) {
            QUrl relative;
            relative.setPath(reference);  // a decoded name, encoded again when resolved
            add(base.resolved(relative).toString());
        }
    };
    // The manifest that offered the update comes before the configured defaults; add() keeps
    // first-seen order and drops repeats, so the published address stays first.
    addFromManifest(info.manifestUrl);
    for (const QString& manifest : m_options.settings.defaultManifestUrls)
        addFromManifest(manifest);
    return candidates;
}

// The name depends only on the version label, so every candidate address of one update writes the
// same path, and each attempt removes the file of the one before.
QString PradelsoUpdateService::installerFileName(const PradelsoUpdateInfo& info) {
    // A published version never leaves the download folder nor makes an invalid name.
    return fitNameBytes(QStringLiteral("ovrinpradelso-") +
                            safeFilename(info.versionLabel(), QStringLiteral("versao")) +
                            QStringLiteral(".exe"),
                        4);
}

QString PradelsoUpdateService::downloadFolder() const {
    if (!m_options.downloadFolder.isEmpty())
        return m_options.downloadFolder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("ovrin-pradelso/updates"));
}

// The installer must not sit where another user could replace it between the digest check
// and the start: the folder is the user's own, and on Unix readable by nobody else.
Result<QString> PradelsoUpdateService::preparedDownloadFolder() const {
    const QString folder = QDir::cleanPath(downloadFolder());
    if (!QDir().mkpath(folder)) {
        return fail(AppError::storage(QStringLiteral("Nao foi possivel criar a pasta %1.").arg(folder)));
    }
#ifdef Q_OS_UNIX
    struct stat info {};
    const QByteArray native = QFile::encodeName(folder);
    // lstat() does not follow symbolic links, so a link in place of the folder fails S_ISDIR; the
    // folder must also belong to the effective user before chmod 0700 removes every other user's
    // access.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        ::chmod(native.constData(), 0700) != 0) {
        return fail(
            AppError::storage(QStringLiteral("A pasta %1 nao e uma pasta privada do usuario.").arg(folder)));
    }
#endif
    return folder;
}

QCoro::Task<Result<QString>> PradelsoUpdateService::downloadInstaller(PradelsoUpdateInfo info,
                                                                      InstallerProgress onProgress) const {
    QStringList failures;
    // Candidates are tried in order and the first verified file is returned; each failure is kept
    // so that the final error lists every address with its reason.
    for (const QString& address : installerDownloadCandidates(info)) {
        Result<QString> file = co_await downloadFromUrl(info, address, onProgress);
        if (file)
            co_return *file;
        failures << QStringLiteral("%1: %2").arg(address, updateFailureDescription(file.error()));
    }
    co_return fail(
        refusal(QStringLiteral("Falha ao baixar instalador.\n%1").arg(failures.join(QLatin1Char('\n')))));
}

QCoro::Task<Result<QString>> PradelsoUpdateService::downloadFromUrl(PradelsoUpdateInfo info, QString address,
                                                                    InstallerProgress onProgress) const {
    if (auto untrusted = validateTrustedUrl(address, QStringLiteral("instalador")))
        co_return fail(*untrusted);
    Result<QString> folder = preparedDownloadFolder();
    if (!folder)
        co_return fail(folder.error());
    const QString path = QDir(*folder).filePath(installerFileName(info));

    // The file is made fresh, exclusively, when the first byte of a good answer arrives.
    auto file = std::make_shared<QFile>(path);
    ChunkSink sink = [file, path, onProgress](const QByteArray& chunk, qint64 received,
                                              std::optional<qint64> total) -> std::optional<AppError> {
        if (!file->isOpen()) {
            // The file is opened only when the first chunk arrives; an older file of the same name
            // is removed first, and NewOnly makes the open fail if a file reappears in between.
            if (QFile::exists(path) && !QFile::remove(path))
                return AppError::storage(file->errorString(), path);
            if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                return AppError::storage(file->errorString(), path);
            }
        }
        if (file->write(chunk) != chunk.size())
            return AppError::storage(file->errorString(), path);
        // A total below 1 is passed as unknown, so the callback receives either a positive total
        // or none.
        if (onProgress)
            onProgress(received, total && *total >= 1 ? total : std::nullopt);
        return std::nullopt;
    };

    HttpClient client;
    HttpRequest request;
    request.url = QUrl(address);
    request.responseTimeoutMs = m_options.installerResponseTimeoutMs;
    request.stallTimeoutMs = m_options.installerStallTimeoutMs;
    request.redirectCheck = [this](const QUrl& target) {
        return validateTrustedUrl(target.toString(), QStringLiteral("instalador"));
    };
    Result<HttpResponse> response = co_await client.sendToSink(std::move(request), sink);
    // isOpen() is read before close() to learn whether any chunk arrived; closing first leaves the
    // file closed on every return path below.
    const bool opened = file->isOpen();
    file->close();
    if (!response)
        co_return fail(response.error());
    if (!isSuccess(response->status))
        co_return fail(refusal(QStringLiteral("HTTP %1").arg(response->status)));

    // An empty answer must not leave an older file of this name to be taken for it.
    if (!opened && QFile::exists(path))
        QFile::remove(path);
    if (!QFileInfo::exists(path) || QFileInfo(path).size() == 0) {
        co_return fail(refusal(QStringLiteral("Instalador baixado ficou vazio.")));
    }
    Result<QByteArray> digest = sha256OfFile(path);
    if (!digest)
        co_return fail(digest.error());
    // A mismatching file is deleted so that it cannot be started later; the comparison relies on
    // both digests being lowercase hex.
    if (QString::fromLatin1(*digest) != info.sha256) {
        QFile::remove(path);
        co_return fail(refusal(QStringLiteral("O instalador baixado nao confere com o SHA-256 publicado.")));
    }
    co_return QFileInfo(path).absoluteFilePath();
}

QCoro::Task<Result<void>> PradelsoUpdateService::startDownloadedInstaller(QString file,
                                                                          bool mandatory) const {
    const QString path = QFileInfo(file).absoluteFilePath();
    if (!QFileInfo::exists(path)) {
        co_return fail(refusal(QStringLiteral("Instalador nao encontrado em %1.").arg(path)));
    }
    // Mandatory updates run with /VERYSILENT, others with /SILENT; the other switches ask the
    // installer not to restart the machine and to close and reopen the running application.
    const QStringList arguments{mandatory ? QStringLiteral("/VERYSILENT") : QStringLiteral("/SILENT"),
                                QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS"),
                                QStringLiteral("/RESTARTAPPLICATIONS")};
    // The launcher returns nothing on success or an error text, which is reported as a storage
    // error carrying the installer path.
    if (std::optional<QString> failure = m_options.launcher(path, arguments)) {
        co_return fail(AppError::storage(*failure, path));
    }
    co_return Result<void>();
}

std::optional<QString> PradelsoUpdateService::revealDownloadedInstaller(const QString& file) const {
    const QString folder = QFileInfo(file).absolutePath();
    // A configured revealFolder replaces openFolder(); either way the result is an error text or
    // nothing.
    if (m_options.revealFolder)
        return m_options.revealFolder(folder);
    return openFolder(folder);
}
