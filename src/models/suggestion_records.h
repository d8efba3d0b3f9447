#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "models/ordered_map.h"
#include "platform/json/json_value.h"

// The suggestions board's records, read leniently from the server's JSON.

// One suggestion as the board lists it.
struct PradelsoSuggestion {
    qint64 id = 0;
    QString title;
    QString description;  // in the board's line markup
    QString statusLabel = QStringLiteral("Aberta");
    QString createdAt;
    qint64 likeCount = 0;
    qint64 commentCount = 0;
    bool viewerLiked = false;
    bool requesterVisible = false;
    // Keys as sent (accounting_name, user_name, contact_email, ...); values trimmed, null -> "".
    OrderedMap<QString> requester;

    static PradelsoSuggestion fromJson(const JsonValue& json);
};

// A comment or a status change.
struct PradelsoSuggestionEvent {
    qint64 id = 0;  // what deleting a comment sends
    QString type;
    QString typeLabel;
    QString body;
    QString createdAt;
    QString userLabel;
    bool canDelete = false;

    static PradelsoSuggestionEvent fromJson(const JsonValue& json);
};

// An image attached to a suggestion.
struct PradelsoSuggestionAttachment {
    QString fileName;
    QString url;  // may be relative to the server address

    static PradelsoSuggestionAttachment fromJson(const JsonValue& json);
};

// An opened suggestion.
struct PradelsoSuggestionDetail {
    PradelsoSuggestion suggestion;
    QList<PradelsoSuggestionEvent> events;  // the server's order
    QList<PradelsoSuggestionAttachment> attachments;

    static PradelsoSuggestionDetail fromJson(const JsonValue& json);
};

// An image attached to a new suggestion; sent as its bytes in standard Base64.
struct SuggestionAttachmentUpload {
    QString fileName;
    QString mimeType;
    QByteArray bytes;
};

// What the suggestions board publishes, in the order it is sent. A company id of 0 or
// none sends no company.
struct NewSuggestion {
    std::optional<qint64> companyId;
    QString title;
    QString description;  // in the board's line markup
    QString accountingDocument;
    QString accountingName;
    QString contactEmail;
    QString contactWhatsapp;
    QList<SuggestionAttachmentUpload> attachments;
};
