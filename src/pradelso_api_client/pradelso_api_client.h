#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "models/fiscal_records.h"
#include "models/sped_records.h"
#include "platform/app_error.h"
#include "platform/http/download_file.h"
#include "platform/http/http_client.h"
#include "platform/http/url_encoding.h"
#include "platform/json/json_node.h"
#include "platform/json/json_value.h"

#include "models/suggestion_records.h"
#include "models/tax_review_records.h"

// Byte counts of a streamed download; total is empty while the server announced none.
using DownloadProgress = std::function<void(qint64 received, std::optional<qint64> total)>;

// A ZIP package downloaded whole into a file of the client's download folder. The file is
// removed when the last reference goes; open it with ZipReader::openFile, passing the package
// as the holder.
using DownloadedPackage = std::shared_ptr<const DownloadFile>;

// How ZIP packages are downloaded: to a file, however large, without a limit on the whole
// exchange (only the free disk space bounds their size).
struct PackageDownloadSettings {
    // Where the files go; empty: defaultPackageFolder().
    QString folder;
    // The server builds the whole ZIP before it answers.
    int firstByteTimeoutMs = 10 * 60'000;
    // Once bytes flow, this long without one fails the download.
    int stallTimeoutMs = 60'000;
};

struct ApiRequestOptions {
    bool authenticated = true;
    // Limit for the whole exchange, so that a drip can't hold it (0: the client's 5 minutes).
    int timeoutMs = 0;
};

// The only client of the maker's server: JSON under "/api/ovrin-pradelso" of the server
// address. One instance lives for the whole process; every screen holds a reference.
// Every operation runs on the user-interface thread and fails with an AppError whose
// message is the final text for the user. No operation retries or logs. Destroying the
// client answers every operation still waiting with the cancellation error.
class PradelsoApiClient {
public:
    static constexpr const char* kApiPrefix = "/api/ovrin-pradelso";

    // The limits apply to every request (tests shorten them).
    explicit PradelsoApiClient(QString defaultServerUrl = {}, HttpLimits limits = {});
    PradelsoApiClient(const PradelsoApiClient&) = delete;
    PradelsoApiClient& operator=(const PradelsoApiClient&) = delete;

    // The bearer token of the logged-in user; empty means none.
    const QString& token() const { return m_token; }
    void setToken(const QString& token) { m_token = token; }
    // The cleaned server address, without a trailing "/".
    const QString& baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString& baseUrl) { m_baseUrl = baseUrl; }
    const QString& defaultServerUrl() const { return m_defaultServerUrl; }
    const PackageDownloadSettings& packageSettings() const { return m_package; }
    void setPackageSettings(PackageDownloadSettings settings) { m_package = std::move(settings); }
    // "pacotes_em_download" in the data folder; what a crashed run left there is removed at
    // the next start (DownloadFile::removeLeftovers).
    static QString defaultPackageFolder();

    // Trimmed, every trailing "/" removed; empty gives the default server address.
    QString cleanBaseUrl(const QString& address) const;

    // --- Login, account and companies -------------------------------------------------
    QCoro::Task<Result<LoginResult>> login(QString serverAddress, QString identifier, QString password);
    QCoro::Task<Result<void>> logout();
    QCoro::Task<Result<QString>> registerPradelso(QString serverAddress, QString cpf, QString email,
                                                  QString name, QString password,
                                                  QString passwordConfirmation, QString whatsapp);
    QCoro::Task<Result<QList<PradelsoCompany>>> companies();
    // The caller's map is sent as given.
    QCoro::Task<Result<PradelsoCompany>> createCompany(JsonNode company);
    // Payload: the caller reads "status" and "message".
    QCoro::Task<Result<JsonValue>> checkCompanyDocument(QString document);
    QCoro::Task<Result<JsonValue>> requestCompanyAccess(QString document, QString message);
    QCoro::Task<Result<PradelsoCompany>> updateCompanyCertificate(qint64 companyId, QString certificateName,
                                                                  QString password,
                                                                  QString passwordConfirmation,
                                                                  QByteArray certificate);

    // --- Fiscal documents ------------------------------------------------------------
    // Lists: entries whose value is blank or exactly "all" are not sent; the rest go in
    // the caller's order.
    QCoro::Task<Result<FiscalDocumentResult>> fiscalDocuments(qint64 companyId, QueryItems query);
    QCoro::Task<Result<FiscalDocumentResult>> dfeDocuments(qint64 companyId, QueryItems query);
    QCoro::Task<Result<DocumentXmlPayload>> fiscalDocumentXml(qint64 companyId, QString uid);
    // The DANFE as PDF; a reply that is not a PDF fails with the server's text.
    QCoro::Task<Result<QByteArray>> fiscalDocumentDanfe(qint64 companyId, QString uid);
    QCoro::Task<Result<QList<FiscalDocumentEvent>>> fiscalDocumentEvents(qint64 companyId, QString uid);
    QCoro::Task<Result<DocumentXmlPayload>> fiscalEventXml(qint64 companyId, qint64 eventId);
    QCoro::Task<Result<QByteArray>> fiscalEventPdf(qint64 companyId, qint64 eventId);
    // ZIP packages, downloaded as requestPackage does. The filters are copied; non-empty ids
    // replace any "document_ids" of the filters, joined by ",".
    QCoro::Task<Result<DownloadedPackage>> fiscalDocumentsXmlZip(qint64 companyId, QueryItems filters,
                                                                 DownloadProgress progress,
                                                                 QList<QString> documentIds = {},
                                                                 std::shared_ptr<RequestStop> stop = {});
    QCoro::Task<Result<DownloadedPackage>> dfeDocumentsXmlZip(qint64 companyId, QList<QString> documentIds,
                                                              QueryItems filters, DownloadProgress progress);
    // Actions on one document: the server's "message", or the action's own success text.
    QCoro::Task<Result<QString>> invalidateFiscalDocument(qint64 companyId, QString uid, QString reason);
    QCoro::Task<Result<QString>> confirmFiscalDocumentInvalidated(qint64 companyId, QString uid,
                                                                  QString protocol, QString reason);
    QCoro::Task<Result<QString>> reprocessFiscalDocument(qint64 companyId, QString uid, bool newKey);
    QCoro::Task<Result<QString>> requestPdvFiscalNumber(qint64 companyId, QString uid);
    QCoro::Task<Result<QString>> deleteFiscalErrorAttempt(qint64 companyId, QString uid, QString reason);
    QCoro::Task<Result<QString>> importFiscalDocumentExternalXml(qint64 companyId, QString uid, QString xml,
                                                                 QString reason);
    QCoro::Task<Result<QString>> recoverFiscalDocumentXml(qint64 companyId, QString uid, QString accessKey);
    // Actions on a number range of one model, environment and series.
    QCoro::Task<Result<QString>> justifySequenceBreak(qint64 companyId, QString model, QString environment,
                                                      QString series, qint64 numberFrom, qint64 numberTo,
                                                      QString reason);
    QCoro::Task<Result<QString>> invalidateFiscalRange(qint64 companyId, QString model, QString environment,
                                                       QString series, qint64 numberFrom, qint64 numberTo,
                                                       QString reason);

    // --- SPED, SINTEGRA and the legacy system ----------------------------------------
    QCoro::Task<Result<SpedConfig>> spedConfig(qint64 companyId);
    // The maps go as given; the server is always asked to keep the settings.
    QCoro::Task<Result<SpedExportResult>> exportSpedOutOnly(qint64 companyId, QString dateFrom,
                                                            QString dateTo, QString source, JsonNode settings,
                                                            JsonNode accountant, JsonNode legacy);
    // With a legacy map the legacy path is used, whatever companyId holds; without one,
    // companyId must be given.
    QCoro::Task<Result<SpedExportResult>> exportSintegra(JsonNode filters, std::optional<qint64> companyId,
                                                         std::optional<JsonNode> legacy);
    QCoro::Task<Result<SpedConfig>> spedAccountantConfig();
    QCoro::Task<Result<SpedExportResult>> exportLegacySpedOutOnly(QString dateFrom, QString dateTo,
                                                                  JsonNode settings, JsonNode accountant,
                                                                  JsonNode legacy);

    // The legacy system: every call carries the legacy login (user trimmed, password as
    // typed). A company id of none or 0 leaves the company out of the path.
    struct LegacyLogin {
        QString user;
        QString password;
    };
    // Payload: "legacy_user" (with "id"), "companies", "message".
    QCoro::Task<Result<JsonValue>> validateLegacySystemAccess(std::optional<qint64> companyId,
                                                              LegacyLogin login, QString sourceType);
    // Payload: "items", "companies", "selected_company_document".
    QCoro::Task<Result<JsonValue>> legacySystemDocuments(std::optional<qint64> companyId, LegacyLogin login,
                                                         QString sourceType, QString legacyCompanyDocument,
                                                         QString dateFrom, QString dateTo);
    // Also accepts a bare XML body, named "documento_antigo.xml".
    QCoro::Task<Result<DocumentXmlPayload>> legacySystemDocumentXml(std::optional<qint64> companyId,
                                                                    LegacyLogin login, QString documentId);
    QCoro::Task<Result<QByteArray>> legacySystemDocumentDanfe(std::optional<qint64> companyId,
                                                              LegacyLogin login, QString documentId);
    // The ids travel in the body as a JSON list, also when empty. Downloaded as requestPackage
    // does.
    QCoro::Task<Result<DownloadedPackage>> legacySystemDocumentsXmlZip(
        std::optional<qint64> companyId, LegacyLogin login, QString sourceType, QString legacyCompanyDocument,
        QString dateFrom, QString dateTo, bool structured, DownloadProgress progress,
        QList<QString> documentIds = {});
    // Payload: "companies", "message".
    QCoro::Task<Result<JsonValue>> removeLegacySystemCompany(std::optional<qint64> companyId,
                                                             LegacyLogin login,
                                                             QString legacyCompanyDocument);
    // Payload: "message".
    QCoro::Task<Result<JsonValue>> createLegacySystemAccessRequest(std::optional<qint64> companyId,
                                                                   LegacyLogin login, QString companyDocument,
                                                                   QString message);
    // Payload: "status", "company_found", "can_request_access", "message", "company".
    QCoro::Task<Result<JsonValue>> checkLegacySystemAccessRequest(std::optional<qint64> companyId,
                                                                  LegacyLogin login, QString companyDocument);

    // --- Tax review and suggestions --------------------------------------------------
    // The caller's query is sent in its order (filters, then "limit").
    QCoro::Task<Result<TaxReviewResult>> taxReviewProducts(qint64 companyId, QueryItems query);
    QCoro::Task<Result<TaxReviewNcmInfo>> taxReviewNcmLookup(QString ncmCode, qint64 companyId);
    // The server's "message" or the default text of each operation.
    QCoro::Task<Result<QString>> markTaxReviewProductsReviewed(qint64 companyId, QList<qint64> productIds);
    // `fields` holds only the changed fields, sent as given.
    QCoro::Task<Result<QString>> updateTaxReviewProducts(qint64 companyId, JsonNode fields,
                                                         QList<qint64> productIds, QString reason);
    QCoro::Task<Result<QString>> saveTaxReviewRule(qint64 companyId, JsonNode rule);
    // The whole company's audit unless a product id above 0 is given.
    QCoro::Task<Result<QList<TaxReviewAuditEntry>>> taxReviewAudit(qint64 companyId,
                                                                   std::optional<qint64> productId);
    // No session when a good reply carries no "session" object.
    QCoro::Task<Result<std::optional<TaxReviewSession>>> createTaxReviewSession(qint64 companyId,
                                                                                QString name);
    QCoro::Task<Result<QString>> markTaxReviewSessionProducts(bool checked, qint64 companyId,
                                                              QList<qint64> productIds, qint64 sessionId);

    // A blank status asks for "all".
    QCoro::Task<Result<QList<PradelsoSuggestion>>> suggestions(QString search, QString status);
    QCoro::Task<Result<PradelsoSuggestionDetail>> suggestionDetail(qint64 suggestionId);
    // No suggestion when a good reply carries no "suggestion" object.
    QCoro::Task<Result<std::optional<PradelsoSuggestion>>> createSuggestion(NewSuggestion suggestion);
    QCoro::Task<Result<std::optional<PradelsoSuggestion>>> likeSuggestion(qint64 suggestionId);
    // The reply must still be a JSON object: an empty body fails.
    QCoro::Task<Result<void>> commentSuggestion(QString body, qint64 suggestionId);
    QCoro::Task<Result<void>> deleteSuggestionComment(qint64 eventId);

    // --- Heartbeat ---------------------------------------------------------------------
    // The pulse body is sent unchanged; the payload's "commands" is for the monitor.
    QCoro::Task<Result<JsonValue>> monitorPulse(JsonNode pulse, int timeoutMs = 0);
    // The reply is still decoded and judged, so it must be a JSON object.
    QCoro::Task<Result<void>> monitorCommandResult(JsonNode result, int timeoutMs = 0);

    // --- Transport shared by every operation -------------------------------------------
    // Reply body to payload: a JSON object, else the decode texts.
    static Result<JsonValue> decode(const HttpResponse& response);
    // The user's text composed from a failing payload.
    static QString payloadErrorMessage(const JsonValue& payload, const QString& fallback);
    // An HTML error page as one line of at most 240 characters (then "..."): tags and white
    // space become one blank, six entities their character. The body is decoded by its
    // Content-Type only as far as those characters need.
    static QString plainText(const QByteArray& body, const QByteArray& contentType);
    // "message" as the server wrote it when present and not null, else the default.
    static QString messageOr(const JsonValue& payload, const QString& defaultText);

    // Paths below the API prefix.
    static QString companyPath(qint64 companyId);
    static QString documentPath(qint64 companyId, const QString& uid);
    static QString legacySystemsPath(std::optional<qint64> companyId, QString path);

    QCoro::Task<Result<JsonValue>> getJson(QString path, QueryItems query, QString fallback,
                                           ApiRequestOptions options = {});
    QCoro::Task<Result<JsonValue>> postJson(QString path, JsonNode body, QString fallback,
                                            ApiRequestOptions options = {});
    // Posts and answers with the reply's "message", or the default when it has none.
    QCoro::Task<Result<QString>> postForMessage(QString path, JsonNode body, QString fallback,
                                                QString defaultText);
    // The whole body of a 2xx reply; a failing one is decoded for its error text. With an
    // expected signature ("%PDF-", "PK"), a 2xx body that does not start with it is
    // decoded the same way instead of being handed on as a file.
    static constexpr const char* kPdfSignature = "%PDF-";
    QCoro::Task<Result<QByteArray>> requestBytes(QByteArray method, QString path,
                                                 std::optional<JsonNode> body, QString fallback,
                                                 QByteArray expectedSignature = {});
    // A ZIP package into a file of the package folder, with progress after every chunk, at the
    // end, and once more after the reply passed. Limits: the package settings' first-byte wait,
    // then their stall limit; nothing else. A 2xx reply that is no ZIP ("PK"), or any other
    // status, is decoded for its error text as requestBytes does. A disk that fills up, or
    // whose free space is below an announced length, fails with the full-disk text. No file is
    // left behind by a failure, nor by a stop through `stop` (see RequestStop).
    QCoro::Task<Result<DownloadedPackage>> requestPackage(QByteArray method, QString path, QueryItems query,
                                                          std::optional<JsonNode> body, QString fallback,
                                                          DownloadProgress progress,
                                                          std::shared_ptr<RequestStop> stop = {});

private:
    Result<HttpRequest> prepare(QByteArray method, const QString& path, const QueryItems& query,
                                const std::optional<JsonNode>& body, ApiRequestOptions options) const;
    // Good: status 200-299 and "ok" is not the boolean false.
    static Result<JsonValue> judgeJson(const HttpResponse& response, const QString& fallback);
    static Result<JsonValue> judgePayload(int status, JsonValue payload, const QString& fallback);
    static Result<void> judgeBinary(const HttpResponse& response, const QString& fallback,
                                    const QByteArray& expectedSignature);
    // A document list: the reply is decoded, judged and turned into records on a worker
    // thread (a 50,000-row reply takes a few hundred milliseconds), then handed back here.
    QCoro::Task<Result<FiscalDocumentResult>> getDocumentList(QString path, QueryItems query,
                                                              QString fallback, bool issued);
    // A reply that may be long (a list of tens of thousands of rows): read chunk by chunk,
    // then decoded and judged on a worker, where `read` also runs with the good payload to
    // turn it into records; the reply is freed there too. The decode or judge error, if any.
    QCoro::Task<Result<void>> requestJsonOnWorker(QByteArray method, QString path, QueryItems query,
                                                  std::optional<JsonNode> body, QString fallback,
                                                  std::function<void(const JsonValue&)> read);

    HttpClient m_http;
    PackageDownloadSettings m_package;
    QString m_token;
    QString m_baseUrl;
    QString m_defaultServerUrl;
};
