/*
 * Tests how suggestion records are read from server JSON through the lenient conversions. A
 * suggestion's scalar fields and its free-form requester map are checked first, then the defaults
 * for missing, null and wrong-typed values. The detail record is checked last, with its nested
 * suggestion, its events and its attachments. The read helper parses the text, turns it into an
 * object with asMap and hands it to the record's fromJson.
 */
#include "models/suggestion_records.h"

#include <gtest/gtest.h>

#include "models/json_conversions.h"

namespace {

template <typename Record>
Record read(const char* json) {
    auto parsed = JsonValue::parse(QByteArray(json));
    EXPECT_TRUE(parsed.has_value()) << json;
    // If parsing fails the failure is reported and the record is built from an empty object, so
    // each field shows its default.
    return Record::fromJson(asMap(parsed.value_or(JsonValue())));
}

TEST(PradelsoSuggestion, ReadsItsFields) {
    // The id is given as text, counts mix numbers and text, and viewer_liked is "sim". Together
    // they check the id and count conversions, that the title is trimmed while the description
    // keeps its inner newline, and the boolean words.
    const auto s = read<PradelsoSuggestion>(
        R"({"id":"42","title":" Exportar em planilha ","description":"Linha 1\n- item","status_label":"Em analise",)"
        R"("created_at":"2025-05-09 14:22:10","like_count":7,"comment_count":"2","viewer_liked":"sim",)"
        R"("requester_visible":true,"requester":{"user_name":" Marina ","contact_whatsapp":81991234567,)"
        R"("company_name":null," accounting_name":"Boa Vista","contact_email":["x"]}})");
    EXPECT_EQ(s.id, 42);
    EXPECT_EQ(s.title, "Exportar em planilha");
    EXPECT_EQ(s.description, "Linha 1\n- item");
    EXPECT_EQ(s.statusLabel, "Em analise");
    EXPECT_EQ(s.createdAt, "2025-05-09 14:22:10");
    EXPECT_EQ(s.likeCount, 7);
    EXPECT_EQ(s.commentCount, 2);
    EXPECT_TRUE(s.viewerLiked);
    EXPECT_TRUE(s.requesterVisible);
    // The requester keeps every key in the order sent. Its values become trimmed text: the phone
    // number sent as a number becomes its digits, and null becomes empty.
    EXPECT_EQ(s.requester.keys(), (QList<QString>{"user_name", "contact_whatsapp", "company_name",
                                                  " accounting_name", "contact_email"}));
    EXPECT_EQ(s.requester.value("user_name"), "Marina");
    EXPECT_EQ(s.requester.value("contact_whatsapp"), "81991234567");
    EXPECT_EQ(s.requester.value("company_name"), "");
    EXPECT_EQ(s.requester.value(" accounting_name"), "Boa Vista");  // keys stay as sent
}

TEST(PradelsoSuggestion, DefaultsForMissingNullAndWrongTypes) {
    const auto empty = read<PradelsoSuggestion>("{}");
    EXPECT_EQ(empty.id, 0);
    // statusLabel takes "Aberta" only when the key is absent or null; an empty string is kept as
    // empty.
    EXPECT_EQ(empty.statusLabel, "Aberta");
    EXPECT_FALSE(empty.viewerLiked);
    EXPECT_TRUE(empty.requester.isEmpty());
    EXPECT_EQ(read<PradelsoSuggestion>(R"({"status_label":null})").statusLabel, "Aberta");
    EXPECT_EQ(read<PradelsoSuggestion>(R"({"status_label":""})").statusLabel, "");

    // A requester sent as a list gives an empty map. "7.0" is not whole-number text, so likeCount
    // is 0, and 1.0 is not a true value, so viewerLiked is false.
    const auto wrong = read<PradelsoSuggestion>(
        R"({"requester":["Marina"],"like_count":"7.0","viewer_liked":1.0,"title":null})");
    EXPECT_TRUE(wrong.requester.isEmpty());
    EXPECT_EQ(wrong.likeCount, 0);
    EXPECT_FALSE(wrong.viewerLiked);
    EXPECT_EQ(wrong.title, "");
}

TEST(PradelsoSuggestionDetail, ReadsEventsAndAttachmentsInOrder) {
    // Events are kept in the order sent, including a non-object element. can_delete "1" reads true
    // and reads false when missing. An attachment without a url gets an empty url.
    const auto detail = read<PradelsoSuggestionDetail>(
        R"({"suggestion":{"id":42},"events":[)"
        R"({"id":301,"type":"comment","type_label":"Comentario","body":" Tambem precisamos ","created_at":"2025-05-10",)"
        R"("user_label":"Joao","can_delete":"1"},{"id":"302","type":"status"},7],)"
        R"("attachments":[{"file_name":"planilha.png","url":"/uploads/42/planilha.png"},{"file_name":"b.jpg"}]})");
    EXPECT_EQ(detail.suggestion.id, 42);
    ASSERT_EQ(detail.events.size(), 3);
    const PradelsoSuggestionEvent& first = detail.events[0];
    EXPECT_EQ(first.id, 301);
    EXPECT_EQ(first.type, "comment");
    EXPECT_EQ(first.typeLabel, "Comentario");
    EXPECT_EQ(first.body, "Tambem precisamos");
    EXPECT_EQ(first.createdAt, "2025-05-10");
    EXPECT_EQ(first.userLabel, "Joao");
    EXPECT_TRUE(first.canDelete);
    EXPECT_EQ(detail.events[1].id, 302);
    EXPECT_FALSE(detail.events[1].canDelete);
    EXPECT_EQ(detail.events[2].id, 0);  // a non-object event is kept as defaults
    ASSERT_EQ(detail.attachments.size(), 2);
    EXPECT_EQ(detail.attachments[0].fileName, "planilha.png");
    EXPECT_EQ(detail.attachments[0].url, "/uploads/42/planilha.png");
    EXPECT_EQ(detail.attachments[1].url, "");
}

TEST(PradelsoSuggestionDetail, WithoutSuggestionHoldsDefaults) {
    // A suggestion sent as text, events sent as an object and null attachments all fall back to an
    // empty record and empty lists, the same as an empty object.
    for (const char* json : {"{}", R"({"suggestion":"42","events":{"id":1},"attachments":null})"}) {
        const auto detail = read<PradelsoSuggestionDetail>(json);
        EXPECT_EQ(detail.suggestion.id, 0) << json;
        EXPECT_EQ(detail.suggestion.statusLabel, "Aberta") << json;
        EXPECT_TRUE(detail.events.isEmpty()) << json;
        EXPECT_TRUE(detail.attachments.isEmpty()) << json;
    }
}

}  // namespace
