/*
 * Reads the suggestions board's list rows, opened suggestions, their events and attachments from
 * the server's JSON. An opened suggestion reads its nested suggestion with the same reader as a
 * list row, and its events and attachments through asRecordList in the server's order.
 */
#include "models/suggestion_records.h"

#include "models/json_conversions.h"

PradelsoSuggestion PradelsoSuggestion::fromJson(const JsonValue& json) {
    PradelsoSuggestion s;
    s.id = asInt(json["id"]);
    s.title = asText(json["title"]);
    s.description = asText(json["description"]);
    // The fallback is the same "Aberta" as the field's default, so a reply without a status label
    // reads the same as a new record.
    s.statusLabel = asText(json["status_label"], QStringLiteral("Aberta"));
    s.createdAt = asText(json["created_at"]);
    s.likeCount = asInt(json["like_count"]);
    s.commentCount = asInt(json["comment_count"]);
    s.viewerLiked = asBool(json["viewer_liked"]);
    s.requesterVisible = asBool(json["requester_visible"]);
    // Keys are copied in the order they arrive, so the OrderedMap keeps the server's order; a key
    // sent twice keeps its first place and takes the later value.
    const JsonValue requester = asMap(json["requester"]);
    for (int i = 0; i < requester.size(); ++i)
        s.requester.insert(requester.keyAt(i), asText(requester.at(i)));
    return s;
}

PradelsoSuggestionEvent PradelsoSuggestionEvent::fromJson(const JsonValue& json) {
    PradelsoSuggestionEvent event;
    event.id = asInt(json["id"]);
    event.type = asText(json["type"]);
    event.typeLabel = asText(json["type_label"]);
    event.body = asText(json["body"]);
    event.createdAt = asText(json["created_at"]);
    event.userLabel = asText(json["user_label"]);
    event.canDelete = asBool(json["can_delete"]);
    return event;
}

PradelsoSuggestionAttachment PradelsoSuggestionAttachment::fromJson(const JsonValue& json) {
    PradelsoSuggestionAttachment attachment;
    attachment.fileName = asText(json["file_name"]);
    attachment.url = asText(json["url"]);
    return attachment;
}

PradelsoSuggestionDetail PradelsoSuggestionDetail::fromJson(const JsonValue& json) {
    PradelsoSuggestionDetail detail;
    // The suggestion is read from asMap of the nested object, with the same reader the board's
    // list rows use.
    detail.suggestion = PradelsoSuggestion::fromJson(asMap(json["suggestion"]));
    detail.events = asRecordList<PradelsoSuggestionEvent>(json["events"]);
    detail.attachments = asRecordList<PradelsoSuggestionAttachment>(json["attachments"]);
    return detail;
}
