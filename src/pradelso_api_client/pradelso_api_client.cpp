/*
 * Sets up the HTTP client and the fallback server address. It cleans addresses typed by the user
 * and builds the paths below the API prefix that the endpoint files pass to getJson, postJson and
 * the other transport calls.
 */
#include "pradelso_api_client/pradelso_api_client.h"

#include "platform/installation_settings.h"
#include "platform/text_rules.h"

PradelsoApiClient::PradelsoApiClient(QString defaultServerUrl, HttpLimits limits)
    : m_http(limits),
      m_defaultServerUrl(defaultServerUrl.isEmpty() ? InstallationSettings::defaultServerUrl()
                                                    : std::move(defaultServerUrl)) {}

QString PradelsoApiClient::cleanBaseUrl(const QString& address) const {
    QString cleaned = trimText(address);
    while (cleaned.endsWith(QLatin1Char('/')))
        cleaned.chop(1);
    return cleaned.isEmpty() ? m_defaultServerUrl : cleaned;
}

QString PradelsoApiClient::companyPath(qint64 companyId) {
    return QStringLiteral("/companies/") + QString::number(companyId);
}

QString PradelsoApiClient::documentPath(qint64 companyId, const QString& uid) {
    return companyPath(companyId) + QStringLiteral("/nfe/documents/") +
           QString::fromLatin1(encodeUriComponent(uid));
}

QString PradelsoApiClient::legacySystemsPath(std::optional<qint64> companyId, QString path) {
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    // A missing or non-positive id drops the company. (0, "auth") gives "/legacy-systems/auth",
    // while (7, "/auth") gives "/companies/7/legacy-systems/auth".
    if (!companyId || *companyId <= 0)
        return QStringLiteral("/legacy-systems") + path;
    return companyPath(*companyId) + QStringLiteral("/legacy-systems") + path;
}
