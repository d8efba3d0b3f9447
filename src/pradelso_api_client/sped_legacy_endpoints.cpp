// SPED and SINTEGRA files built by the server, and the documents of the older accountant
// module reached through the server.
#include <memory>

#include "models/json_conversions.h"
#include "platform/text_rules.h"
#include "pradelso_api_client/pradelso_api_client.h"

namespace {

// The legacy login opens every legacy body; the user is trimmed, the password never is.
JsonNode legacyBody(const PradelsoApiClient::LegacyLogin& login) {
    // Builds a fresh object on each call, so every request adds its own fields without sharing a
    // body with another.
    JsonNode body = JsonNode::object();
    body.insert(QStringLiteral("legacy_user"), trimText(login.user));
    body.insert(QStringLiteral("legacy_password"), login.password);
    return body;
}

// As legacyBody, with "source_type" in front.
JsonNode legacyBodyWithSource(const PradelsoApiClient::LegacyLogin& login, const QString& sourceType) {
    // The source type is trimmed just as the user is, and the password again goes untouched.
    JsonNode body = JsonNode::object({{QStringLiteral("source_type"), trimText(sourceType)}});
    body.insert(QStringLiteral("legacy_user"), trimText(login.user));
    body.insert(QStringLiteral("legacy_password"), login.password);
    return body;
}

// Returns a copy of the value under key, or a default-constructed JsonNode when the filters lack
// that key. Either way the SINTEGRA body always carries date_from and date_to.
JsonNode filterValue(const JsonNode& filters, const QString& key) {
    const JsonNode* value = filters.find(key);
    return value ? *value : JsonNode();
}

}  // namespace

// Uses an empty query. A failed request passes its AppError on unchanged, and a good payload is
// turned into a SpedConfig.
QCoro::Task<Result<SpedConfig>> PradelsoApiClient::spedConfig(qint64 companyId) {
    auto payload = co_await getJson(companyPath(companyId) + QStringLiteral("/sped/config"), {},
                                    QStringLiteral("Nao foi possivel carregar a configuracao SPED."));
    if (!payload)
        co_return fail(payload.error());
    co_return SpedConfig::fromJson(*payload);
}

QCoro::Task<Result<SpedExportResult>> PradelsoApiClient::exportSpedOutOnly(qint64 companyId, QString dateFrom,
                                                                           QString dateTo, QString source,
                                                                           JsonNode settings,
                                                                           JsonNode accountant,
                                                                           JsonNode legacy) {
    // The dates and the source go as given, untrimmed. The three maps are then moved in unchanged.
    JsonNode body = JsonNode::object({
        {QStringLiteral("date_from"), dateFrom},
        {QStringLiteral("date_to"), dateTo},
        {QStringLiteral("source"), source},
    });
    body.insert(QStringLiteral("settings"), std::move(settings));
    body.insert(QStringLiteral("accountant"), std::move(accountant));
    body.insert(QStringLiteral("legacy"), std::move(legacy));
    body.insert(QStringLiteral("save_config"), true);
    auto payload = co_await postJson(companyPath(companyId) + QStringLiteral("/sped/export"), std::move(body),
                                     QStringLiteral("Nao foi possivel gerar o SPED de saidas."));
    if (!payload)
        co_return fail(payload.error());
    // Calls fromJson without a file name, unlike the SINTEGRA export, which passes "sintegra.txt".
    co_return SpedExportResult::fromJson(*payload);
}

QCoro::Task<Result<SpedExportResult>> PradelsoApiClient::exportSintegra(JsonNode filters,
                                                                        std::optional<qint64> companyId,
                                                                        std::optional<JsonNode> legacy) {
    // One text serves both as the validation error below and as postJson's fallback.
    const QString fallback = QStringLiteral("Nao foi possivel gerar o SINTEGRA.");
    // Every caller gives one of the two; without either there is no address to post to.
    if (!legacy && !companyId)
        co_return fail(AppError::validation(fallback));
    // Example: companyId 5 without a legacy map posts to "/companies/5/sintegra/export". With a
    // legacy map, no company ever appears in the path.
    const QString path = legacy ? QStringLiteral("/legacy-systems/sintegra/export")
                                : companyPath(*companyId) + QStringLiteral("/sintegra/export");
    // The dates must be copied out before filters is moved into the body, otherwise they would be
    // read from a moved-from node. The body therefore holds the whole filters map and also both
    // dates at its top level.
    JsonNode dateFrom = filterValue(filters, QStringLiteral("date_from"));
    JsonNode dateTo = filterValue(filters, QStringLiteral("date_to"));
    JsonNode body = JsonNode::object();
    body.insert(QStringLiteral("filters"), std::move(filters));
    body.insert(QStringLiteral("date_from"), std::move(dateFrom));
    body.insert(QStringLiteral("date_to"), std::move(dateTo));
    // Without a legacy map the body has no "legacy" key at all.
    if (legacy)
        body.insert(QStringLiteral("legacy"), std::move(*legacy));
    auto payload = co_await postJson(path, std::move(body), fallback);
    if (!payload)
        co_return fail(payload.error());
    co_return SpedExportResult::fromJson(*payload, QStringLiteral("sintegra.txt"));
}

// The path has no company part, and the reply is read into the same SpedConfig type that
// spedConfig uses.
QCoro::Task<Result<SpedConfig>> PradelsoApiClient::spedAccountantConfig() {
    auto payload = co_await getJson(QStringLiteral("/sped/accountant"), {},
                                    QStringLiteral("Nao foi possivel carregar o cadastro do contabilista."));
    if (!payload)
        co_return fail(payload.error());
    co_return SpedConfig::fromJson(*payload);
}

QCoro::Task<Result<SpedExportResult>> PradelsoApiClient::exportLegacySpedOutOnly(
    QString dateFrom, QString dateTo, JsonNode settings, JsonNode accountant, JsonNode legacy) {
    // Unlike exportSpedOutOnly, this body has no "source" and no "save_config" field. The three
    // maps go in as given.
    JsonNode body = JsonNode::object({
        {QStringLiteral("date_from"), dateFrom},
        {QStringLiteral("date_to"), dateTo},
    });
    body.insert(QStringLiteral("settings"), std::move(settings));
    body.insert(QStringLiteral("accountant"), std::move(accountant));
    body.insert(QStringLiteral("legacy"), std::move(legacy));
    auto payload =
        co_await postJson(QStringLiteral("/legacy-systems/sped/export"), std::move(body),
                          QStringLiteral("Nao foi possivel gerar o SPED de saidas do modulo antigo."));
    if (!payload)
        co_return fail(payload.error());
    co_return SpedExportResult::fromJson(*payload);
}

// Posts to "/auth" below the legacy path chosen by legacySystemsPath. The payload is returned
// whole, and a failure carries this text as its fallback.
QCoro::Task<Result<JsonValue>> PradelsoApiClient::validateLegacySystemAccess(std::optional<qint64> companyId,
                                                                             LegacyLogin login,
                                                                             QString sourceType) {
    JsonNode body = legacyBodyWithSource(login, sourceType);
    co_return co_await postJson(legacySystemsPath(companyId, QStringLiteral("/auth")), std::move(body),
                                QStringLiteral("Nao foi possivel validar o acesso ao sistema antigo."));
}

QCoro::Task<Result<JsonValue>> PradelsoApiClient::legacySystemDocuments(std::optional<qint64> companyId,
                                                                        LegacyLogin login, QString sourceType,
                                                                        QString legacyCompanyDocument,
                                                                        QString dateFrom, QString dateTo) {
    JsonNode body = legacyBodyWithSource(login, sourceType);
    // The company document is trimmed, while the dates are sent exactly as given.
    body.insert(QStringLiteral("legacy_company_document"), trimText(legacyCompanyDocument));
    body.insert(QStringLiteral("date_from"), dateFrom);
    body.insert(QStringLiteral("date_to"), dateTo);
    // The list may hold tens of thousands of documents: decoded on a worker.
    auto decoded = std::make_shared<JsonValue>();
    // Arguments made beforehand: GCC 12 mishandles temporaries inside a co_await expression.
    std::function<void(const JsonValue&)> keep = [decoded](const JsonValue& payload) { *decoded = payload; };
    // The keep lambda runs on the worker and writes into decoded. Shared ownership keeps that
    // target valid while the worker writes, and the copy it holds is what this coroutine returns.
    QCoro::Task<Result<void>> reading = requestJsonOnWorker(
        QByteArrayLiteral("POST"), legacySystemsPath(companyId, QStringLiteral("/documents")), QueryItems{},
        std::move(body), QStringLiteral("Nao foi possivel consultar as notas do sistema antigo."),
        std::move(keep));
    // Only a successful read means keep ran with the judged payload. On failure, decoded is still
    // an empty JsonValue and is never returned.
    Result<void> read = co_await std::move(reading);
    if (!read)
        co_return fail(read.error());
    co_return *decoded;
}

QCoro::Task<Result<DocumentXmlPayload>> PradelsoApiClient::legacySystemDocumentXml(
    std::optional<qint64> companyId, LegacyLogin login, QString documentId) {
    JsonNode body = legacyBody(login);
    body.insert(QStringLiteral("document_id"), documentId);
    // Built with prepare and sent by hand rather than through postJson, because a reply that is
    // not JSON must still be inspected before it counts as an error. The default options ask for
    // an authenticated request.
    auto request =
        prepare("POST", legacySystemsPath(companyId, QStringLiteral("/documents/xml")), {}, body, {});
    if (!request)
        co_return fail(request.error());
    auto response = co_await m_http.send(std::move(*request));
    if (!response)
        co_return fail(response.error());

    // Order matters here. A reply that decodes to a JSON object goes on to judgePayload, and only
    // a body that fails to decode is tested as raw XML.
    auto decoded = decode(*response);
    if (!decoded) {
        // The older module may answer with the XML file itself.
        const QString text = trimText(QString::fromUtf8(response->body));
        // Example: status 200 with body "  <nfeProc>..." trims to a text starting with '<' and
        // comes back as the XML. Status 500 with the same body, or status 200 with plain text,
        // fails with decode's error.
        const bool good = response->status >= 200 && response->status <= 299;
        if (good && text.startsWith(QLatin1Char('<'))) {
            co_return DocumentXmlPayload{text, QStringLiteral("documento_antigo.xml")};
        }
        co_return fail(decoded.error());
    }
    // A decoded object is still judged against the status before any of its fields are read.
    auto payload = judgePayload(response->status, std::move(*decoded),
                                QStringLiteral("Nao foi possivel carregar o XML do sistema antigo."));
    if (!payload)
        co_return fail(payload.error());
    // The XML fields may sit under "data" or at the top level. A "data" that is an object is read;
    // anything else makes the whole payload the source.
    const JsonValue data = (*payload)["data"];
    co_return DocumentXmlPayload::fromJson(data.isObject() ? data : *payload);
}

QCoro::Task<Result<QByteArray>> PradelsoApiClient::legacySystemDocumentDanfe(std::optional<qint64> companyId,
                                                                             LegacyLogin login,
                                                                             QString documentId) {
    JsonNode body = legacyBody(login);
    body.insert(QStringLiteral("document_id"), documentId);
    // With kPdfSignature, a 2xx body that does not start with "%PDF-" is decoded for its error
    // text instead of being returned as the file.
    co_return co_await requestBytes(
        "POST", legacySystemsPath(companyId, QStringLiteral("/documents/danfe")), std::move(body),
        QStringLiteral("Nao foi possivel gerar a DANFE oficial do sistema antigo."), kPdfSignature);
}

QCoro::Task<Result<DownloadedPackage>> PradelsoApiClient::legacySystemDocumentsXmlZip(
    std::optional<qint64> companyId, LegacyLogin login, QString sourceType, QString legacyCompanyDocument,
    QString dateFrom, QString dateTo, bool structured, DownloadProgress progress,
    QList<QString> documentIds) {
    // Ids keep the caller's order, and duplicates are not removed.
    JsonNode ids = JsonNode::array();
    for (const QString& id : documentIds)
        ids.append(id);
    JsonNode body = legacyBodyWithSource(login, sourceType);
    body.insert(QStringLiteral("legacy_company_document"), trimText(legacyCompanyDocument));
    body.insert(QStringLiteral("date_from"), dateFrom);
    body.insert(QStringLiteral("date_to"), dateTo);
    body.insert(QStringLiteral("structured"), structured);
    body.insert(QStringLiteral("document_ids"), std::move(ids));
    // The query is empty because everything travels in the body. No RequestStop is passed, so the
    // caller cannot stop this download through one.
    co_return co_await requestPackage(
        "POST", legacySystemsPath(companyId, QStringLiteral("/documents/xml-zip")), {}, std::move(body),
        QStringLiteral("Nao foi possivel baixar o pacote de XMLs antigos."), std::move(progress));
}

QCoro::Task<Result<JsonValue>> PradelsoApiClient::removeLegacySystemCompany(std::optional<qint64> companyId,
                                                                            LegacyLogin login,
                                                                            QString legacyCompanyDocument) {
    // The body is the login plus the trimmed company document. The reply payload is returned
    // whole.
    JsonNode body = legacyBody(login);
    body.insert(QStringLiteral("legacy_company_document"), trimText(legacyCompanyDocument));
    co_return co_await postJson(legacySystemsPath(companyId, QStringLiteral("/companies/remove")),
                                std::move(body),
                                QStringLiteral("Nao foi possivel remover a empresa do usuario antigo."));
}

QCoro::Task<Result<JsonValue>> PradelsoApiClient::createLegacySystemAccessRequest(
    std::optional<qint64> companyId, LegacyLogin login, QString companyDocument, QString message) {
    JsonNode body = legacyBody(login);
    body.insert(QStringLiteral("company_document"), trimText(companyDocument));
    // Both the document and the message are trimmed before they are sent.
    body.insert(QStringLiteral("message"), trimText(message));
    co_return co_await postJson(legacySystemsPath(companyId, QStringLiteral("/access-requests")),
                                std::move(body),
                                QStringLiteral("Nao foi possivel enviar a solicitacao de acesso."));
}

QCoro::Task<Result<JsonValue>> PradelsoApiClient::checkLegacySystemAccessRequest(
    std::optional<qint64> companyId, LegacyLogin login, QString companyDocument) {
    // The body has the same shape as in removeLegacySystemCompany, but the document goes under
    // "company_document" and is posted to the check path.
    JsonNode body = legacyBody(login);
    body.insert(QStringLiteral("company_document"), trimText(companyDocument));
    co_return co_await postJson(legacySystemsPath(companyId, QStringLiteral("/access-requests/check")),
                                std::move(body),
                                QStringLiteral("Nao foi possivel validar o CPF/CNPJ no sistema antigo."));
}
