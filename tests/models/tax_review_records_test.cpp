/*
 * Tests the tax review records read from server JSON: products, tax and reform profiles (the
 * rules), the full review result, NCM info and audit entries. KeyTable gives every mapped key a
 * distinct value and checks that each one lands in its own field, which catches a swapped or
 * misspelt key. Targeted cases then cover ids, the NCM status, rule types, regimes, the active and
 * monophase flags, and defaults for missing, null or wrong-typed values. Every record is read the
 * same way: parse, asMap, then fromJson.
 */
#include "models/tax_review_records.h"

#include <gtest/gtest.h>

#include "models/json_conversions.h"
#include "platform/json/json_node.h"

namespace {

JsonValue parse(const QByteArray& json) {
    auto parsed = JsonValue::parse(json);
    EXPECT_TRUE(parsed.has_value()) << json.toStdString();
    // asMap means a non-object or failed parse gives an empty object, so fromJson always receives
    // an object.
    return asMap(parsed.value_or(JsonValue()));
}

template <typename Record>
Record read(const char* json) {
    return Record::fromJson(parse(QByteArray(json)));
}

// Every key of a record, each with its own value, so that a key read into the wrong
// field or under a misspelt name shows up.
template <typename Record>
struct KeyTable {
    // Each entry pairs a JSON key with a pointer to the QString member it should fill.
    std::vector<std::pair<const char*, QString Record::*>> texts;
    // Decimal keys are matched to their values by position in this list.
    std::vector<std::pair<const char*, double Record::*>> decimals;
    std::vector<std::pair<const char*, bool Record::*>> flags;  // sent as the opposite of the default

    // Each text is sent padded with spaces, so the check also proves that it was trimmed. The
    // decimal values 0.25, 1.25 and so on are distinct and not whole, so reading one into the
    // wrong field or as an integer shows up. The object is serialised and read back so it takes
    // the same path as server text.
    Record readAll() const {
        JsonNode json = JsonNode::object();
        for (const auto& [key, field] : texts)
            json.insert(key, QStringLiteral(" v:%1 ").arg(key));
        for (size_t i = 0; i < decimals.size(); ++i)
            json.insert(decimals[i].first, double(i) + 0.25);
        // A default-constructed record supplies each flag's default, and its opposite is sent, so
        // a key that is never read cannot pass the check.
        const Record defaults;
        for (const auto& [key, field] : flags)
            json.insert(key, !(defaults.*field));
        return Record::fromJson(parse(json.toJson()));
    }

    // Texts must equal "v:" plus the key with the padding gone, decimals must equal their
    // positional value, and flags must differ from their defaults.
    void expectEachKeyRead(const Record& record) const {
        for (const auto& [key, field] : texts)
            EXPECT_EQ(record.*field, QStringLiteral("v:%1").arg(key)) << key;
        for (size_t i = 0; i < decimals.size(); ++i) {
            EXPECT_DOUBLE_EQ(record.*(decimals[i].second), double(i) + 0.25) << decimals[i].first;
        }
        const Record defaults;
        for (const auto& [key, field] : flags)
            EXPECT_NE(record.*field, defaults.*field) << key;
    }
};

TEST(TaxReviewProduct, ReadsEveryKey) {
    using P = TaxReviewProduct;
    const KeyTable<P> table{
        {{"sku", &P::sku},
         {"barcode", &P::barcode},
         {"name", &P::name},
         {"ncm_code", &P::ncmCode},
         {"ncm_description", &P::ncmDescription},
         {"ncm_replacement_code", &P::ncmReplacementCode},
         {"ncm_valid_to", &P::ncmValidTo},
         {"benefit_code", &P::benefitCode},
         {"cest_code", &P::cestCode},
         {"tax_profile_name", &P::taxProfileName},
         {"icms_code", &P::icmsCode},
         {"pis_cst", &P::pisCst},
         {"cofins_cst", &P::cofinsCst},
         {"cfop_inside_state", &P::cfopInsideState},
         {"cfop_outside_state", &P::cfopOutsideState},
         {"cfop_consumer_final", &P::cfopConsumerFinal},
         {"tax_reform_profile_name", &P::taxReformProfileName},
         {"ibs_cbs_cst", &P::ibsCbsCst},
         {"ibs_cbs_class_trib", &P::ibsCbsClassTrib},
         {"is_cst", &P::isCst},
         {"is_class_trib", &P::isClassTrib},
         {"icms_deson_reason", &P::icmsDesonReason},
         {"reform_status", &P::reformStatus},
         {"accounting_reviewed_at", &P::accountingReviewedAt},
         {"accounting_reviewed_by", &P::accountingReviewedBy}},
        {{"icms_rate", &P::icmsRate},
         {"pis_rate", &P::pisRate},
         {"cofins_rate", &P::cofinsRate},
         {"ibs_uf_rate", &P::ibsUfRate},
         {"ibs_mun_rate", &P::ibsMunRate},
         {"cbs_rate", &P::cbsRate},
         {"is_rate", &P::isRate},
         {"icms_deson_rate", &P::icmsDesonRate}},
        {{"requires_benefit_code", &P::requiresBenefitCode},
         {"review_checked", &P::reviewChecked},
         {"accounting_reviewed", &P::accountingReviewed},
         {"is_active", &P::isActive}},
    };
    table.expectEachKeyRead(table.readAll());

    // An id given as text reads 101, and the decimal 12.9 truncates to 12. In alerts, entries are
    // trimmed, the empty one is dropped and the number 3 becomes "3".
    const P product = read<P>(R"({"id":"101","tax_profile_id":12.9,"alerts":[" NCM vencido ","",3]})");
    EXPECT_EQ(product.id, 101);
    EXPECT_EQ(product.taxProfileId, 12);
    EXPECT_EQ(product.alerts, (QList<QString>{"NCM vencido", "3"}));
    EXPECT_TRUE(product.hasAlert());
}

// The status is read once into its value; a code this build does not know keeps the server's
// text, trimmed like every text, so a screen can still show and group by it.
TEST(TaxReviewProduct, ReadsTheNcmStatusCode) {
    // Missing and null give Unknown with the text "unknown". Blank text is not treated as missing:
    // it gives Other with empty text. A differently cased code such as "Valid" gives Other and
    // keeps its spelling.
    const struct {
        const char* json;
        NcmStatus status;
        const char* text;
    } cases[] = {
        {R"({"ncm_status":"valid"})", NcmStatus::Valid, "valid"},
        {R"({"ncm_status":"invalid"})", NcmStatus::Invalid, "invalid"},
        {R"({"ncm_status":"expired"})", NcmStatus::Expired, "expired"},
        {R"({"ncm_status":" replaced "})", NcmStatus::Replaced, "replaced"},
        {R"({"ncm_status":"empty"})", NcmStatus::Empty, "empty"},
        {R"({"ncm_status":"unknown"})", NcmStatus::Unknown, "unknown"},
        {"{}", NcmStatus::Unknown, "unknown"},
        {R"({"ncm_status":null})", NcmStatus::Unknown, "unknown"},
        {R"({"ncm_status":"suspended"})", NcmStatus::Other, "suspended"},
        {R"({"ncm_status":"Valid"})", NcmStatus::Other, "Valid"},
        {R"({"ncm_status":"  "})", NcmStatus::Other, ""},
    };
    for (const auto& c : cases) {
        const auto product = read<TaxReviewProduct>(c.json);
        EXPECT_EQ(product.ncmStatus, c.status) << c.json;
        EXPECT_EQ(product.ncmStatusText(), c.text) << c.json;
    }
}

TEST(TaxReviewProduct, DefaultsForMissingNullAndWrongTypes) {
    // A product is active by default, and its NCM status defaults to Unknown.
    const auto empty = read<TaxReviewProduct>("{}");
    EXPECT_EQ(empty.id, 0);
    EXPECT_EQ(empty.ncmStatus, NcmStatus::Unknown);
    EXPECT_TRUE(empty.isActive);
    EXPECT_FALSE(empty.hasAlert());

    // A list id gives 0, and a rate with a thousands dot gives 0 while "1,65" gives 1.65. Alerts
    // sent as text give no alerts, and 2 and 1.0 are not true values for the flags.
    const auto wrong = read<TaxReviewProduct>(
        R"({"id":[1],"name":{"a":1},"icms_rate":"1.234,56","pis_rate":"1,65","alerts":"NCM vencido",)"
        R"("review_checked":2,"accounting_reviewed":1.0})");
    EXPECT_EQ(wrong.id, 0);
    EXPECT_DOUBLE_EQ(wrong.icmsRate, 0);
    EXPECT_DOUBLE_EQ(wrong.pisRate, 1.65);
    EXPECT_TRUE(wrong.alerts.isEmpty());
    EXPECT_FALSE(wrong.reviewChecked);
    EXPECT_FALSE(wrong.accountingReviewed);

    // Since blank alerts are dropped, a list of only blanks counts as no alert.
    EXPECT_FALSE(read<TaxReviewProduct>(R"({"alerts":[" ",""]})").hasAlert());
}

// Missing or null leaves the record active. Any other value follows the boolean rules, so empty
// text and "false" make it inactive. Products and profiles share this rule.
TEST(TaxReviewProductAndProfile, ActiveUnlessSaidOtherwise) {
    const struct {
        const char* json;
        bool active;
    } cases[] = {
        {"{}", true},
        {R"({"is_active":null})", true},
        {R"({"is_active":true})", true},
        {R"({"is_active":"sim"})", true},
        {R"({"is_active":false})", false},
        {R"({"is_active":"0"})", false},
        {R"({"is_active":"false"})", false},
        {R"({"is_active":"nao"})", false},
        {R"({"is_active":""})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read<TaxReviewProduct>(c.json).isActive, c.active) << c.json;
        EXPECT_EQ(read<TaxReviewProfile>(c.json).isActive, c.active) << c.json;
    }
}

TEST(TaxReviewProfile, ReadsEveryKey) {
    using P = TaxReviewProfile;
    const KeyTable<P> table{
        {{"name", &P::name},
         {"tax_context", &P::taxContext},
         {"icms_mode", &P::icmsMode},
         {"icms_code", &P::icmsCode},
         {"pis_cst", &P::pisCst},
         {"cofins_cst", &P::cofinsCst},
         {"ipi_cst", &P::ipiCst},
         {"cfop_inside_state", &P::cfopInsideState},
         {"cfop_outside_state", &P::cfopOutsideState},
         {"cfop_consumer_final", &P::cfopConsumerFinal},
         {"cfop_export", &P::cfopExport},
         {"transfer_icms_code", &P::transferIcmsCode},
         {"transfer_cfop_inside_state", &P::transferCfopInsideState},
         {"transfer_cfop_outside_state", &P::transferCfopOutsideState},
         {"ibs_cbs_cst", &P::ibsCbsCst},
         {"ibs_cbs_class_trib", &P::ibsCbsClassTrib},
         {"is_cst", &P::isCst},
         {"is_class_trib", &P::isClassTrib},
         {"notes", &P::notes}},
        {{"icms_rate", &P::icmsRate},
         {"icms_base_reduction_rate", &P::icmsBaseReductionRate},
         {"icms_st_rate", &P::icmsStRate},
         {"fcp_rate", &P::fcpRate},
         {"fcp_st_rate", &P::fcpStRate},
         {"fcp_st_ret_base", &P::fcpStRetBase},
         {"fcp_st_ret_rate", &P::fcpStRetRate},
         {"fcp_st_ret_amount", &P::fcpStRetAmount},
         {"ad_rem_icms_rate", &P::adRemIcmsRate},
         {"ad_rem_icms_reten_rate", &P::adRemIcmsRetenRate},
         {"ad_rem_icms_ret_rate", &P::adRemIcmsRetRate},
         {"pis_rate", &P::pisRate},
         {"cofins_rate", &P::cofinsRate},
         {"ipi_rate", &P::ipiRate},
         {"ibs_uf_rate", &P::ibsUfRate},
         {"ibs_mun_rate", &P::ibsMunRate},
         {"cbs_rate", &P::cbsRate},
         {"ibs_reduction_rate", &P::ibsReductionRate},
         {"cbs_reduction_rate", &P::cbsReductionRate},
         {"is_rate", &P::isRate}},
        {{"has_icms_st", &P::hasIcmsSt},
         {"allows_icms_credit", &P::allowsIcmsCredit},
         {"requires_benefit_code", &P::requiresBenefitCode},
         {"monophase", &P::monophase},
         {"is_active", &P::isActive}},
    };
    table.expectEachKeyRead(table.readAll());

    // A null type reads as Normal.
    const auto defaults = read<TaxReviewProfile>(R"({"type":null})");
    EXPECT_EQ(defaults.type, TaxRuleType::Normal);
    EXPECT_EQ(defaults.id, 0);
}

// Only "reform" (trimmed, same case) is a reform rule; the rules manager lists, opens and
// labels a rule by it.
TEST(TaxReviewProfile, ReadsItsRuleType) {
    // The match is case-sensitive after trimming, and a non-text value such as 1 reads as Normal.
    const struct {
        const char* json;
        TaxRuleType type;
    } cases[] = {
        {R"({"type":"reform"})", TaxRuleType::Reform},
        {R"({"type":"normal"})", TaxRuleType::Normal},
        {R"({"type":"Reform"})", TaxRuleType::Normal},
        {R"({"type":" reform "})", TaxRuleType::Reform},  // texts are read trimmed
        {R"({"type":1})", TaxRuleType::Normal},
        {"{}", TaxRuleType::Normal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read<TaxReviewProfile>(c.json).type, c.type) << c.json;
    // taxRuleTypes gives the label each rule type shows on screen.
    EXPECT_EQ(taxRuleTypes().label(TaxRuleType::Reform), "Reforma");
    EXPECT_EQ(taxRuleTypes().label(TaxRuleType::Normal), "Normal");
}

// The regime is one of the five codes, read trimmed and exact; anything else is none, so a
// stored rule with a stray regime is never sent back with it.
TEST(TaxReviewProfile, ReadsItsRegime) {
    // Only the five exact codes, after trimming, give a regime; a different spelling or case,
    // empty text and a missing key all give none.
    const struct {
        const char* json;
        std::optional<FiscalRegime> regime;
    } cases[] = {
        {R"({"fiscal_regime":"simple_national"})", FiscalRegime::SimpleNational},
        {R"({"fiscal_regime":" simple_mei "})", FiscalRegime::SimpleMei},
        {R"({"fiscal_regime":"normal_presumed"})", FiscalRegime::NormalPresumed},
        {R"({"fiscal_regime":"normal_real"})", FiscalRegime::NormalReal},
        {R"({"fiscal_regime":"rural_producer"})", FiscalRegime::RuralProducer},
        {R"({"fiscal_regime":"lucro_presumido"})", std::nullopt},
        {R"({"fiscal_regime":"Normal_real"})", std::nullopt},
        {R"({"fiscal_regime":""})", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read<TaxReviewProfile>(c.json).fiscalRegime, c.regime) << c.json;
}

TEST(TaxReviewProfile, MonophaseFallsBackToTheReformKey) {
    // When "monophase" is missing or null, the value of "tax_reform_monophase" is used. When
    // "monophase" is present, even as false, it wins.
    const struct {
        const char* json;
        bool monophase;
    } cases[] = {
        {R"({"tax_reform_monophase":true})", true},
        {R"({"monophase":null,"tax_reform_monophase":"1"})", true},
        {R"({"monophase":false,"tax_reform_monophase":true})", false},
        {R"({"monophase":"sim","tax_reform_monophase":false})", true},
        {"{}", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read<TaxReviewProfile>(c.json).monophase, c.monophase) << c.json;
}

// The short label is the trimmed name, or "Perfil" followed by the id when the name is blank.
TEST(TaxReviewProfile, ShortLabel) {
    EXPECT_EQ(read<TaxReviewProfile>(R"({"id":12,"name":" Revenda com ST "})").shortLabel(),
              "Revenda com ST");
    EXPECT_EQ(read<TaxReviewProfile>(R"({"id":12,"name":"  "})").shortLabel(), "Perfil 12");
    EXPECT_EQ(read<TaxReviewProfile>("{}").shortLabel(), "Perfil 0");
}

TEST(TaxReviewResult, ReadsListsCountersAndCatalogs) {
    // reform_profiles sent as an object gives an empty list. The summary follows the intMap rule,
    // so "12" counts and 12.5 gives 0. A review session's id and checked_total are read from text,
    // and its name is trimmed.
    const auto result = read<TaxReviewResult>(
        R"({"items":[{"id":101},"x"],"tax_profiles":[{"id":11}],"reform_profiles":{"id":21},)"
        R"("summary":{"total":4,"ncm_attention":"12","inactive":12.5},)"
        R"("catalogs":{"fiscal_regime":"lucro_presumido"},)"
        R"("review_sessions":[{"id":"5","name":" Conferencia maio ","status_label":"Em andamento","checked_total":"3"}]})");
    ASSERT_EQ(result.items.size(), 2);
    EXPECT_EQ(result.items[0].id, 101);
    EXPECT_EQ(result.items[1].ncmStatus, NcmStatus::Unknown);  // a non-object element is a record of defaults
    EXPECT_EQ(result.taxProfiles.size(), 1);
    EXPECT_TRUE(result.reformProfiles.isEmpty());
    EXPECT_EQ(result.summary.entries(),
              (QList<std::pair<QString, qint64>>{{"total", 4}, {"ncm_attention", 12}, {"inactive", 0}}));
    EXPECT_EQ(result.catalogs.fiscalRegime, "lucro_presumido");
    ASSERT_EQ(result.reviewSessions.size(), 1);
    EXPECT_EQ(result.reviewSessions[0].id, 5);
    EXPECT_EQ(result.reviewSessions[0].name, "Conferencia maio");
    EXPECT_EQ(result.reviewSessions[0].statusLabel, "Em andamento");
    EXPECT_EQ(result.reviewSessions[0].checkedTotal, 3);

    // Lists, summary and catalogs of the wrong type all come back empty.
    for (const char* json : {"{}", R"({"items":null,"summary":[1],"catalogs":"x","review_sessions":{}})"}) {
        const auto empty = read<TaxReviewResult>(json);
        EXPECT_TRUE(empty.items.isEmpty()) << json;
        EXPECT_TRUE(empty.summary.isEmpty()) << json;
        EXPECT_TRUE(empty.catalogs.icmsOptions.isEmpty()) << json;
        EXPECT_TRUE(empty.reviewSessions.isEmpty()) << json;
    }
}

TEST(TaxReviewNcmInfo, ReadsAndJudgesTheStatus) {
    // The code is trimmed, and the status text is read into NcmStatus while status_label is kept
    // as sent.
    const auto info = read<TaxReviewNcmInfo>(
        R"({"code":" 19053100 ","description":"Bolachas e biscoitos","status":"replaced","status_label":"Substituido",)"
        R"("replacement_code":"19053110","valid_to":"2024-12-31"})");
    EXPECT_EQ(info.code, "19053100");
    EXPECT_EQ(info.description, "Bolachas e biscoitos");
    EXPECT_EQ(info.statusLabel, "Substituido");
    EXPECT_EQ(info.replacementCode, "19053110");
    EXPECT_EQ(info.validTo, "2024-12-31");

    const struct {
        const char* status;
        bool valid;
    } cases[] = {{"valid", true},    {"unknown", true},  {"Valid", false},   {"", false},
                 {"expired", false}, {"invalid", false}, {"replaced", false}};
    // Only Valid and Unknown count as valid; "Valid" and empty text become Other, which is not
    // valid.
    for (const auto& c : cases) {
        TaxReviewNcmInfo ncm;
        ncm.status = ncmStatusOf(QString::fromLatin1(c.status));
        EXPECT_EQ(ncm.isValid(), c.valid) << c.status;
    }
    // Unlike a product, whose missing status reads as Unknown, NCM info read from an empty object
    // is not valid.
    EXPECT_FALSE(read<TaxReviewNcmInfo>("{}").isValid());
    EXPECT_EQ(info.status, NcmStatus::Replaced);
}

TEST(TaxReviewAuditEntry, ReadsItsFields) {
    // The reason is trimmed. In fields, blank entries are dropped and the order is kept, and
    // fields sent as text instead of a list give none.
    const auto entry = read<TaxReviewAuditEntry>(
        R"({"product_name":"Pao frances kg","user_name":"Marina","action":"bulk_update","reason":" Ajuste ",)"
        R"("fields":["cfop_inside_state"," ","icms_code"],"created_at":"2025-05-12 10:02:31"})");
    EXPECT_EQ(entry.productName, "Pao frances kg");
    EXPECT_EQ(entry.userName, "Marina");
    EXPECT_EQ(entry.action, "bulk_update");
    EXPECT_EQ(entry.reason, "Ajuste");
    EXPECT_EQ(entry.fields, (QList<QString>{"cfop_inside_state", "icms_code"}));
    EXPECT_EQ(entry.createdAt, "2025-05-12 10:02:31");
    EXPECT_TRUE(read<TaxReviewAuditEntry>(R"({"fields":"icms_code"})").fields.isEmpty());
}

}  // namespace
