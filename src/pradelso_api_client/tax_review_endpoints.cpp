// Tax review of a client company's products: product list with catalogs, NCM lookup,
// review marks, bulk changes, rules, audit and review sessions.
#include <memory>

#include "models/json_conversions.h"
#include "platform/text_rules.h"
#include "pradelso_api_client/pradelso_api_client.h"

namespace {

// Nests every tax review endpoint under the company's own path. For example, the product list
// becomes the company path followed by "/tax-review/products".
QString taxReviewPath(qint64 companyId, const QString& path) {
    return PradelsoApiClient::companyPath(companyId) + QStringLiteral("/tax-review") + path;
}

// Copies the ids into a JSON array in the given order. Duplicates and non-positive ids pass
// through unchanged, and an empty list gives an empty array.
JsonNode productIdList(const QList<qint64>& productIds) {
    JsonNode list = JsonNode::array();
    for (const qint64 id : productIds)
        list.append(id);
    return list;
}

}  // namespace

QCoro::Task<Result<TaxReviewResult>> PradelsoApiClient::taxReviewProducts(qint64 companyId,
                                                                          QueryItems query) {
    // Thousands of products with their catalogs: decoded and made into records on a worker.
    auto decoded = std::make_shared<TaxReviewResult>();
    // Arguments made beforehand: GCC 12 mishandles temporaries inside a co_await expression.
    std::function<void(const JsonValue&)> toRecords = [decoded](const JsonValue& payload) {
        *decoded = TaxReviewResult::fromJson(payload);
    };
    // A GET with no body (nullopt). The conversion callback is handed to the request, and this
    // task reports only success or the error.
    QCoro::Task<Result<void>> reading = requestJsonOnWorker(
        QByteArrayLiteral("GET"), taxReviewPath(companyId, QStringLiteral("/products")), std::move(query),
        std::nullopt, QStringLiteral("Nao foi possivel conferir a tributacao dos produtos."),
        std::move(toRecords));
    Result<void> read = co_await std::move(reading);
    if (!read)
        co_return fail(read.error());
    // The decoded result is read only after the request reports success. On failure it is dropped
    // untouched.
    TaxReviewResult result = std::move(*decoded);
    co_return result;
}

QCoro::Task<Result<TaxReviewNcmInfo>> PradelsoApiClient::taxReviewNcmLookup(QString ncmCode,
                                                                            qint64 companyId) {
    // The code is trimmed before it is sent as "code". The record is built from the reply's "ncm"
    // member through asMap.
    QueryItems query{{QStringLiteral("code"), trimText(ncmCode)}};
    auto payload = co_await getJson(taxReviewPath(companyId, QStringLiteral("/ncm")), std::move(query),
                                    QStringLiteral("Nao foi possivel validar o NCM informado."));
    if (!payload)
        co_return fail(payload.error());
    co_return TaxReviewNcmInfo::fromJson(asMap((*payload)["ncm"]));
}

QCoro::Task<Result<QString>> PradelsoApiClient::markTaxReviewProductsReviewed(qint64 companyId,
                                                                              QList<qint64> productIds) {
    // Sends the product ids with an always-empty notes string. The returned text comes from
    // messageOr with "Produtos revisados." as its fallback.
    JsonNode body = JsonNode::object({
        {QStringLiteral("product_ids"), productIdList(productIds)},
        {QStringLiteral("notes"), ""},
    });
    auto payload =
        co_await postJson(taxReviewPath(companyId, QStringLiteral("/product-review")), std::move(body),
                          QStringLiteral("Nao foi possivel marcar produtos como revisados."));
    if (!payload)
        co_return fail(payload.error());
    co_return messageOr(*payload, QStringLiteral("Produtos revisados."));
}

QCoro::Task<Result<QString>> PradelsoApiClient::updateTaxReviewProducts(qint64 companyId, JsonNode fields,
                                                                        QList<qint64> productIds,
                                                                        QString reason) {
    // fields is forwarded exactly as the caller built it. Only the reason is trimmed.
    JsonNode body = JsonNode::object({
        {QStringLiteral("product_ids"), productIdList(productIds)},
        {QStringLiteral("fields"), std::move(fields)},
        {QStringLiteral("reason"), trimText(reason)},
    });
    auto payload =
        co_await postJson(taxReviewPath(companyId, QStringLiteral("/bulk-update")), std::move(body),
                          QStringLiteral("Nao foi possivel aplicar a alteracao em lote."));
    if (!payload)
        co_return fail(payload.error());
    co_return messageOr(*payload, QStringLiteral("Alteracao em lote aplicada."));
}

QCoro::Task<Result<QString>> PradelsoApiClient::saveTaxReviewRule(qint64 companyId, JsonNode rule) {
    // The rule object is posted unchanged. postForMessage does the request, the error text and the
    // fallback success message in one call.
    co_return co_await postForMessage(taxReviewPath(companyId, QStringLiteral("/rules")), std::move(rule),
                                      QStringLiteral("Nao foi possivel salvar a regra tributaria."),
                                      QStringLiteral("Regra tributaria salva."));
}

QCoro::Task<Result<QList<TaxReviewAuditEntry>>> PradelsoApiClient::taxReviewAudit(
    qint64 companyId, std::optional<qint64> productId) {
    QueryItems query;
    // The product filter is added only when an id is present and positive. Otherwise the audit
    // covers the whole company.
    if (productId && *productId > 0)
        query.append({QStringLiteral("product_id"), QString::number(*productId)});
    auto payload = co_await getJson(taxReviewPath(companyId, QStringLiteral("/audit")), std::move(query),
                                    QStringLiteral("Nao foi possivel carregar a auditoria tributaria."));
    if (!payload)
        co_return fail(payload.error());
    co_return asRecordList<TaxReviewAuditEntry>((*payload)["items"]);
}

QCoro::Task<Result<std::optional<TaxReviewSession>>> PradelsoApiClient::createTaxReviewSession(
    qint64 companyId, QString name) {
    // The session name is trimmed.
    JsonNode body = JsonNode::object({{QStringLiteral("name"), trimText(name)}});
    auto payload = co_await postJson(taxReviewPath(companyId, QStringLiteral("/reviews")), std::move(body),
                                     QStringLiteral("Nao foi possivel iniciar a conferencia tributaria."));
    if (!payload)
        co_return fail(payload.error());
    const JsonValue session = (*payload)["session"];
    // A reply without a "session" object counts as success with no session, not as a failure.
    if (!session.isObject())
        co_return std::optional<TaxReviewSession>();
    co_return std::optional<TaxReviewSession>(TaxReviewSession::fromJson(session));
}

QCoro::Task<Result<QString>> PradelsoApiClient::markTaxReviewSessionProducts(bool checked, qint64 companyId,
                                                                             QList<qint64> productIds,
                                                                             qint64 sessionId) {
    // The same checked flag is sent for every listed id.
    JsonNode body = JsonNode::object({
        {QStringLiteral("product_ids"), productIdList(productIds)},
        {QStringLiteral("checked"), checked},
    });
    // The session id is part of the path. For example, session 7 posts to the company path plus
    // "/tax-review/reviews/7/mark".
    const QString path = taxReviewPath(
        companyId, QStringLiteral("/reviews/") + QString::number(sessionId) + QStringLiteral("/mark"));
    co_return co_await postForMessage(path, std::move(body),
                                      QStringLiteral("Nao foi possivel marcar a conferencia dos produtos."),
                                      QStringLiteral("Conferencia atualizada."));
}
