// The suggestions board: list, detail, publish, like and comment.
#include "models/json_conversions.h"
#include "platform/text_rules.h"
#include "pradelso_api_client/pradelso_api_client.h"

namespace {

// Builds endpoint paths under "/suggestions". With no argument it gives the bare collection path,
// which both listing and publishing use. Otherwise it appends the sub-path as given (for example
// "/show" or "/like"), so a sub-path must start with a slash.
QString suggestionsPath(const QString& path = {}) {
    return QStringLiteral("/suggestions") + path;
}

// Reads the "suggestion" member of a reply. When that member is missing or is not a JSON object,
// the result is nullopt rather than an error. A successful request can therefore still hand the
// caller no record.
std::optional<PradelsoSuggestion> suggestionOrNone(const JsonValue& payload) {
    const JsonValue suggestion = payload["suggestion"];
    if (!suggestion.isObject())
        return std::nullopt;
    return PradelsoSuggestion::fromJson(suggestion);
}

// Encodes each upload as an object with its file name, MIME type and Base64 contents. Base64
// output is plain ASCII, so the Latin-1 conversion keeps it exact. An empty list gives an empty
// array, so the "attachments" key is still sent.
JsonNode attachmentList(const QList<SuggestionAttachmentUpload>& attachments) {
    JsonNode list = JsonNode::array();
    for (const SuggestionAttachmentUpload& attachment : attachments) {
        list.append(JsonNode::object({
            {QStringLiteral("file_name"), attachment.fileName},
            {QStringLiteral("mime_type"), attachment.mimeType},
            {QStringLiteral("base64"), QString::fromLatin1(attachment.bytes.toBase64())},
        }));
    }
    return list;
}

}  // namespace

// A blank or whitespace-only search is left out of the query entirely. Status always goes out and
// falls back to "all" when blank, and order is fixed to newest. For example, search "  " with
// status "" sends only status=all and order=newest.
QCoro::Task<Result<QList<PradelsoSuggestion>>> PradelsoApiClient::suggestions(QString search,
                                                                              QString status) {
    QueryItems query;
    const QString searchText = trimText(search);
    if (!searchText.isEmpty())
        query.append({QStringLiteral("search"), searchText});
    const QString statusText = trimText(status);
    query.append({QStringLiteral("status"), statusText.isEmpty() ? QStringLiteral("all") : statusText});
    query.append({QStringLiteral("order"), QStringLiteral("newest")});
    auto payload = co_await getJson(suggestionsPath(), std::move(query),
                                    QStringLiteral("Nao foi possivel listar sugestoes."));
    if (!payload)
        co_return fail(payload.error());
    // Records are read from the reply's "items" member.
    co_return asRecordList<PradelsoSuggestion>((*payload)["items"]);
}

QCoro::Task<Result<PradelsoSuggestionDetail>> PradelsoApiClient::suggestionDetail(qint64 suggestionId) {
    // The id travels as a query parameter to "/suggestions/show". The whole payload, not a nested
    // member, is converted into the detail record.
    QueryItems query{{QStringLiteral("id"), QString::number(suggestionId)}};
    auto payload = co_await getJson(suggestionsPath(QStringLiteral("/show")), std::move(query),
                                    QStringLiteral("Nao foi possivel abrir a sugestao."));
    if (!payload)
        co_return fail(payload.error());
    co_return PradelsoSuggestionDetail::fromJson(*payload);
}

QCoro::Task<Result<std::optional<PradelsoSuggestion>>> PradelsoApiClient::createSuggestion(
    NewSuggestion suggestion) {
    JsonNode body = JsonNode::object();
    // company_id is sent only when present and positive, so zero or negative ids are left out.
    // Every text field below is trimmed and sent even when it ends up empty.
    if (suggestion.companyId && *suggestion.companyId > 0) {
        body.insert(QStringLiteral("company_id"), *suggestion.companyId);
    }
    body.insert(QStringLiteral("title"), trimText(suggestion.title));
    body.insert(QStringLiteral("description"), trimText(suggestion.description));
    body.insert(QStringLiteral("accounting_document"), trimText(suggestion.accountingDocument));
    body.insert(QStringLiteral("accounting_name"), trimText(suggestion.accountingName));
    body.insert(QStringLiteral("contact_email"), trimText(suggestion.contactEmail));
    body.insert(QStringLiteral("contact_whatsapp"), trimText(suggestion.contactWhatsapp));
    body.insert(QStringLiteral("attachments"), attachmentList(suggestion.attachments));
    auto payload = co_await postJson(suggestionsPath(), std::move(body),
                                     QStringLiteral("Nao foi possivel publicar a sugestao."));
    if (!payload)
        co_return fail(payload.error());
    // A successful publish whose reply lacks a suggestion object yields nullopt inside a
    // successful Result.
    co_return suggestionOrNone(*payload);
}

QCoro::Task<Result<std::optional<PradelsoSuggestion>>> PradelsoApiClient::likeSuggestion(
    qint64 suggestionId) {
    // The reply's suggestion object, when there is one, is returned. Otherwise the result is
    // nullopt, as with publishing.
    JsonNode body = JsonNode::object({{QStringLiteral("suggestion_id"), suggestionId}});
    auto payload = co_await postJson(suggestionsPath(QStringLiteral("/like")), std::move(body),
                                     QStringLiteral("Nao foi possivel curtir a sugestao."));
    if (!payload)
        co_return fail(payload.error());
    co_return suggestionOrNone(*payload);
}

// Note the parameter order: the text comes before the suggestion id. The text is trimmed, the
// reply body is ignored and only failure is reported.
QCoro::Task<Result<void>> PradelsoApiClient::commentSuggestion(QString body, qint64 suggestionId) {
    JsonNode request = JsonNode::object({
        {QStringLiteral("suggestion_id"), suggestionId},
        {QStringLiteral("body"), trimText(body)},
    });
    auto payload = co_await postJson(suggestionsPath(QStringLiteral("/comment")), std::move(request),
                                     QStringLiteral("Nao foi possivel comentar a sugestao."));
    if (!payload)
        co_return fail(payload.error());
    co_return Result<void>{};
}

QCoro::Task<Result<void>> PradelsoApiClient::deleteSuggestionComment(qint64 eventId) {
    // Comments are removed by their event id, not by the suggestion id. Success carries no data.
    JsonNode body = JsonNode::object({{QStringLiteral("event_id"), eventId}});
    auto payload = co_await postJson(suggestionsPath(QStringLiteral("/delete-comment")), std::move(body),
                                     QStringLiteral("Nao foi possivel remover o comentario."));
    if (!payload)
        co_return fail(payload.error());
    co_return Result<void>{};
}
