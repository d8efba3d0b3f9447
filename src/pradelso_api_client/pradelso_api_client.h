#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "platform/app_error.h"
#include "platform/http/http_client.h"
#include "platform/http/url_encoding.h"
#include "platform/json/json_node.h"
#include "platform/json/json_value.h"

#include "models/suggestion_records.h"
#include "models/tax_review_records.h"

// Byte counts of a streamed download; total is empty while the server announced none.
using DownloadProgress = std::function<void(qint64 received, std::optional<qint64> total)>;

struct ApiRequestOptions {
    bool authenticated = true;
    int timeoutMs = 0;  // 0: wait as long as the transport allows
};

// The only client of the maker's server: JSON under "/api/ovrin-pradelso" of the server
// address. One instance lives for the whole process; every screen holds a reference.
// Every operation runs on the user-interface thread and fails with an AppError whose
// message is the final text for the user. No operation retries or logs.
class PradelsoApiClient {
public:
    static constexpr const char* kApiPrefix = "/api/ovrin-pradelso";

    explicit PradelsoApiClient(QString defaultServerUrl = {});
    PradelsoApiClient(const PradelsoApiClient&) = delete;
    PradelsoApiClient& operator=(const PradelsoApiClient&) = delete;

    // The bearer token of the logged-in user; empty means none.
    const QString& token() const { return m_token; }
    void setToken(const QString& token) { m_token = token; }
    // The cleaned server address, without a trailing "/".
    const QString& baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString& baseUrl) { m_baseUrl = baseUrl; }
    const QString& defaultServerUrl() const { return m_defaultServerUrl; }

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

    // --- SPED, SINTEGRA and the legacy system ----------------------------------------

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
    // An HTML error page reduced to at most 240 characters (then "...").
    static QString plainText(const QString& html);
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
    // The whole body of a 2xx reply; a failing one is decoded for its error text.
    QCoro::Task<Result<QByteArray>> requestBytes(QByteArray method, QString path, std::optional<JsonNode> body,
                                                 QString fallback);
    // As requestBytes, read chunk by chunk with progress after every chunk, at the end,
    // and once more after the reply passed.
    QCoro::Task<Result<QByteArray>> requestStreamed(QByteArray method, QString path, QueryItems query,
                                                    std::optional<JsonNode> body, QString fallback,
                                                    DownloadProgress progress);

private:
    Result<HttpRequest> prepare(QByteArray method, const QString& path, const QueryItems& query,
                                const std::optional<JsonNode>& body, ApiRequestOptions options) const;
    // Good: status 200-299 and "ok" is not the boolean false.
    static Result<JsonValue> judgeJson(const HttpResponse& response, const QString& fallback);
    static Result<void> judgeBinary(const HttpResponse& response, const QString& fallback);

    HttpClient m_http;
    QString m_token;
    QString m_baseUrl;
    QString m_defaultServerUrl;
};
