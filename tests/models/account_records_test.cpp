/*
 * Checks that PradelsoCompany::fromJson reads each field leniently: it converts between text and
 * numbers, trims texts, and falls back to defaults for missing, null or wrongly typed values. The
 * company helper parses a JSON literal, flags a parse failure, and still builds a record, so each
 * test reaches its expectations. It also checks that canUsePradelsoApp accepts only three
 * profiles.
 */
#include "models/account_records.h"

#include <gtest/gtest.h>

#include "models/json_conversions.h"

namespace {

// On a parse failure the test is marked failed, but a record is still read from a default
// JsonValue.
PradelsoCompany company(const char* json) {
    auto parsed = JsonValue::parse(QByteArray(json));
    EXPECT_TRUE(parsed.has_value()) << json;
    return PradelsoCompany::fromJson(asMap(parsed.value_or(JsonValue())));
}

TEST(PradelsoCompany, ReadsEveryFieldLeniently) {
    // id arrives as text and name as a number; document and has_certificate are padded with
    // spaces.
    const PradelsoCompany c = company(
        R"({"id":"42","name":123,"document":" 11.222.333/0001-81 ","city":"Recife","state":"PE",)"
        R"("access_level":"gestor","has_certificate":" SIM ","certificate_valid_until":"2026-01-31"})");
    EXPECT_EQ(c.id, 42);
    EXPECT_EQ(c.name, "123");
    EXPECT_EQ(c.document, "11.222.333/0001-81");
    EXPECT_EQ(c.accessLevel, "gestor");
    EXPECT_TRUE(c.hasCertificate);
    EXPECT_EQ(c.certificateValidUntil, "2026-01-31");
}

TEST(PradelsoCompany, DefaultsForMissingNullAndWrongTypes) {
    const PradelsoCompany empty = company("{}");
    EXPECT_EQ(empty.id, 0);
    EXPECT_EQ(empty.accessLevel, "pradelso");
    EXPECT_FALSE(empty.hasCertificate);

    // A null keeps the default, and the number 1.0 does not count as a true flag.
    const PradelsoCompany nulls = company(R"({"id":null,"access_level":null,"has_certificate":1.0})");
    EXPECT_EQ(nulls.accessLevel, "pradelso");
    EXPECT_FALSE(nulls.hasCertificate);

    // A blank access level trims to empty and does not take the "pradelso" default that missing
    // and null give; a list id and an object name fall back to defaults.
    const PradelsoCompany blank = company(R"({"access_level":"  ","id":[1],"name":{"a":1}})");
    EXPECT_EQ(blank.accessLevel, "");
    EXPECT_EQ(blank.id, 0);

    // A list where an object belongs reads as a record of defaults.
    EXPECT_EQ(company("[1,2]").accessLevel, "pradelso");
}

TEST(PradelsoUser, OnlyThreeProfilesMayUseTheApplication) {
    const struct {
        const char* profile;
        bool allowed;
    } cases[] = {
        {"pradelso", true}, {"Company_Admin", true}, {"GLOBAL_MANAGER", true}, {"admin", false},
        {"", false},        {"gestor", false},
    };
    for (const auto& c : cases) {
        // Each profile goes on an otherwise default user, so the profile alone decides the result.
        PradelsoUser user;
        user.profile = c.profile;
        EXPECT_EQ(user.canUsePradelsoApp(), c.allowed) << c.profile;
    }
}

}  // namespace
