#pragma once

#include <QString>
#include <optional>

#include "platform/json/json_node.h"
#include "platform/json/json_value.h"

// A command from the server's answer to a pulse.
struct RemoteCommand {
    qint64 id = 0;
    QString type;
    JsonValue payload;  // always an object

    static RemoteCommand fromJson(const JsonValue& json);
    // Commands without a positive id or without a kind are ignored, without a result.
    bool isActionable() const { return id > 0 && !type.isEmpty(); }
};

inline constexpr const char* kRemoteMessageCommand = "mensagem_pdv";

// The message of a "mensagem_pdv" payload: "mensagem", else "m", else "message".
QString remoteCommandMessage(const JsonValue& payload);
// The link of a payload: the first present of "link", "url", "u", normalised; when that
// gives nothing, the first link in the message text.
QString remoteCommandLink(const JsonValue& payload, const QString& message);
// The leftmost link (http://, https:// or www.) of a text, normalised; empty when none.
QString firstRemoteMessageLink(const QString& text);
// An http or https address with a host, trailing punctuation removed and "https://" put
// before a bare "www."; empty for anything else.
QString normalizeRemoteMessageLink(const QString& text);

// The body of a command result, keys in the server's order; `result` only on success.
JsonNode remoteCommandResultBody(const QString& stationUuid, qint64 commandId, bool ok,
                                 const QString& message, const std::optional<JsonNode>& result);
// The answer object of an answered message; "link" only when there is one.
JsonNode remoteMessageAnswer(const QString& message, const QString& link, const QString& reply,
                             const QString& answeredAt);
