/*
 * Reads remote commands from pulse answers and builds the JSON bodies sent back about them. The
 * message and the link are each looked up under several alternative keys. A link is taken from the
 * payload first and otherwise from the first web address in the message text; either way it passes
 * through normalizeRemoteMessageLink, which keeps only http or https addresses that have a host.
 */
#include "monitor/pradelso_monitor_service/remote_commands.h"

#include <QRegularExpression>
#include <QUrl>

#include "models/json_conversions.h"
#include "platform/text_rules.h"

RemoteCommand RemoteCommand::fromJson(const JsonValue& json) {
    RemoteCommand command;
    command.id = asInt(json["id"]);
    command.type = asText(json["type"]);
    command.payload = asMap(json["payload"]);
    return command;
}

QString remoteCommandMessage(const JsonValue& payload) {
    // None of the keys present gives an empty text, which runCommand answers with ok false without
    // showing a prompt.
    const JsonValue value = firstPresent(payload, {"mensagem", "m", "message"});
    return value.isMissing() ? QString() : asText(value);
}

QString remoteCommandLink(const JsonValue& payload, const QString& message) {
    const JsonValue value = firstPresent(payload, {"link", "url", "u"});
    const QString link = value.isMissing() ? QString() : normalizeRemoteMessageLink(asText(value));
    // A payload link that normalization rejects also falls back to the first address in the text.
    return link.isEmpty() ? firstRemoteMessageLink(message) : link;
}

QString firstRemoteMessageLink(const QString& text) {
    // Unicode white space ends a link too: a no-break space is no part of an address.
    static const QRegularExpression link(
        QStringLiteral("(?:https?://|www\\.)[^\\s<>\"']+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = link.match(text);
    return match.hasMatch() ? normalizeRemoteMessageLink(match.captured(0)) : QString();
}

QString normalizeRemoteMessageLink(const QString& raw) {
    QString text = trimText(raw);
    while (!text.isEmpty() && QStringLiteral(".,);>]").contains(text.back()))
        text.chop(1);
    if (text.isEmpty())
        return {};
    if (text.toLower().startsWith(QLatin1String("www.")))
        text.prepend(QStringLiteral("https://"));
    // Tolerant: characters such as "|", "{" or "^" are percent-encoded rather than refused.
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    // Any other scheme is refused, as is an address with an empty host.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        trimText(url.host()).isEmpty()) {
        return {};
    }
    // Returned in its fully encoded form, which is what reaches the server and the prompt.
    return url.toString(QUrl::FullyEncoded);
}

JsonNode remoteCommandResultBody(const QString& stationUuid, qint64 commandId, bool ok,
                                 const QString& message, const std::optional<JsonNode>& result) {
    JsonNode body = JsonNode::object({
        {QStringLiteral("station_uuid"), stationUuid},
        {QStringLiteral("command_id"), commandId},
        {QStringLiteral("ok"), ok},
        {QStringLiteral("message"), message},
    });
    // The "result" key is added only when an answer exists.
    if (result)
        body.insert(QStringLiteral("result"), *result);
    return body;
}

JsonNode remoteMessageAnswer(const QString& message, const QString& link, const QString& reply,
                             const QString& answeredAt) {
    // Keys go in this order: mensagem_enviada, then link only when one was found, then the trimmed
    // reply, the time and the module.
    JsonNode answer = JsonNode::object({{QStringLiteral("mensagem_enviada"), message}});
    if (!link.isEmpty())
        answer.insert(QStringLiteral("link"), link);
    answer.insert(QStringLiteral("resposta"), trimText(reply));
    answer.insert(QStringLiteral("respondido_em"), answeredAt);
    answer.insert(QStringLiteral("modulo"), "pradelso");
    return answer;
}
