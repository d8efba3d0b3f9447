#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "platform/app_error.h"

class JsonValue;

// One available update, as read from a manifest.
struct PradelsoUpdateInfo {
    QString version;   // trimmed, never empty
    qint64 build = 0;  // 0 when the manifest gives none
    QString channel;
    QString manifestUrl;  // as it was requested
    QString downloadUrl;  // absolute, resolved and found trusted
    QString sha256;       // 64 lower-case hexadecimal digits
    bool mandatory = false;
    QString notes;
    QString publishedAt;  // as published, never parsed

    // "0.1.12+118", or the bare version when the build is below 1.
    QString versionLabel() const;
};

// Where the manifests are and which hosts may serve them and the installer. Installation
// settings, comma-separated: "update_extra_manifest_urls" (tried first, empty by default),
// "update_manifest_urls" and "update_trusted_hosts".
struct PradelsoUpdateSettings {
    QStringList extraManifestUrls;
    QStringList defaultManifestUrls;
    QStringList trustedHosts;

    static PradelsoUpdateSettings fromInstallation();
};

// Starts a program detached, with its arguments as a list (never through a shell). Gives
// none when it started, else the reason.
using InstallerLauncher =
    std::function<std::optional<QString>(const QString& program, const QStringList& arguments)>;
std::optional<QString> startDetachedProcess(const QString& program, const QStringList& arguments);

// The installer is a Windows program: elsewhere it is downloaded and verified, then shown in
// its folder instead of started.
#ifdef _WIN32
inline constexpr bool kInstallersRunHere = true;
#else
inline constexpr bool kInstallersRunHere = false;
#endif

// Bytes written so far and the announced length (none when unknown or below 1).
using InstallerProgress = std::function<void(qint64 received, std::optional<qint64> total)>;

struct PradelsoUpdateOptions {
    PradelsoUpdateSettings settings = PradelsoUpdateSettings::fromInstallation();
    InstallerLauncher launcher = startDetachedProcess;
    bool installersRunHere = kInstallersRunHere;
    // Opens a folder in the desktop's file manager (none when it opened, else the reason);
    // none: the desktop's opener.
    std::function<std::optional<QString>(const QString& folder)> revealFolder;
    // Per-user private folder for installers; empty: "updates" in the user's cache folder.
    QString downloadFolder;
    int manifestTimeoutMs = 8000;
    int installerResponseTimeoutMs = 20000;
    // A body that sends nothing for this long fails, so a stalled transfer cannot hold the
    // progress dialog (which has no buttons) forever.
    int installerStallTimeoutMs = 60000;
};

// Reads the update manifests, downloads and proves the installer, and starts it. Makes its
// own requests: no application headers and no token. Holds no state of its own.
class PradelsoUpdateService {
public:
    explicit PradelsoUpdateService(PradelsoUpdateOptions options = {});

    // The first manifest describing a newer version, or none. Fails only for a manual check
    // when every manifest address failed.
    QCoro::Task<Result<std::optional<PradelsoUpdateInfo>>> check(bool manual = false) const;
    // Newer than the running version and build.
    static bool isRemoteNewer(const QString& version, qint64 build);
    // The installer file, proven against the published digest.
    QCoro::Task<Result<QString>> downloadInstaller(PradelsoUpdateInfo info,
                                                   InstallerProgress onProgress) const;
    // Completes once the installer process has started; never waits for it.
    QCoro::Task<Result<void>> startDownloadedInstaller(QString file, bool mandatory) const;
    // False where the installer cannot run: the downloaded file is revealed instead.
    bool installersRunHere() const { return m_options.installersRunHere; }
    // Opens the folder that holds the verified installer. Gives none when the file manager
    // started, else the reason.
    std::optional<QString> revealDownloadedInstaller(const QString& file) const;

    QCoro::Task<Result<PradelsoUpdateInfo>> fetchManifest(QString address) const;
    QStringList manifestAddresses() const;
    QStringList installerDownloadCandidates(const PradelsoUpdateInfo& info) const;
    std::optional<AppError> validateTrustedUrl(const QString& address, const QString& what) const;
    QString downloadFolder() const;

    static std::array<qint64, 3> parseVersion(const QString& text);
    static QString resolveUrl(const QString& base, const QString& reference);
    static bool isSha256(const QString& text);
    // "ovrinpradelso-<label>.exe", the label made safe by safeFilename ("versao" when nothing
    // is left).
    static QString installerFileName(const PradelsoUpdateInfo& info);

private:
    QCoro::Task<Result<QString>> downloadFromUrl(PradelsoUpdateInfo info, QString address,
                                                 InstallerProgress onProgress) const;
    Result<QString> preparedDownloadFolder() const;

    PradelsoUpdateOptions m_options;
};

// How a failure of the update reads in the failure lines and the dialogs: our own refusals
// in their printed form ("Bad state: " and the message), transport and file failures as
// they are.
QString updateFailureDescription(const AppError& error);
