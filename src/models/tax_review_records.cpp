/*
 * Reads the tax review reply: products, tax and reform profiles, review sessions, the summary
 * counts and the code tables, plus the NCM lookup and audit entries read on their own.
 * TaxReviewResult::fromJson gathers the lists through asRecordList, and each record reader fills
 * its fields one by one from the server's keys. Statuses are turned into NcmStatus through the
 * shared table, and collections go through the catalogs' readings, so blank alerts and fields are
 * dropped the same way as in the code tables.
 */
#include "models/tax_review_records.h"

#include "models/json_conversions.h"

TaxReviewProduct TaxReviewProduct::fromJson(const JsonValue& json) {
    TaxReviewProduct p;
    p.id = asInt(json["id"]);
    p.sku = asText(json["sku"]);
    p.barcode = asText(json["barcode"]);
    p.name = asText(json["name"]);
    p.ncmCode = asText(json["ncm_code"]);
    p.ncmDescription = asText(json["ncm_description"]);
    // An absent status falls back to the Unknown code, so it reads as Unknown rather than Other.
    const QString ncmStatus = asText(json["ncm_status"], ncmStatusCode(NcmStatus::Unknown, {}));
    p.ncmStatus = ncmStatusOf(ncmStatus);
    // Only for an unrecognised code is the server's text kept, so ncmStatusCode can write it back
    // exactly as sent.
    if (p.ncmStatus == NcmStatus::Other)
        p.ncmStatusOther = ncmStatus;
    p.ncmReplacementCode = asText(json["ncm_replacement_code"]);
    p.ncmValidTo = asText(json["ncm_valid_to"]);
    p.benefitCode = asText(json["benefit_code"]);
    p.cestCode = asText(json["cest_code"]);
    p.taxProfileId = asInt(json["tax_profile_id"]);
    p.taxProfileName = asText(json["tax_profile_name"]);
    p.icmsCode = asText(json["icms_code"]);
    p.pisCst = asText(json["pis_cst"]);
    p.cofinsCst = asText(json["cofins_cst"]);
    p.cfopInsideState = asText(json["cfop_inside_state"]);
    p.cfopOutsideState = asText(json["cfop_outside_state"]);
    p.cfopConsumerFinal = asText(json["cfop_consumer_final"]);
    p.icmsRate = asDouble(json["icms_rate"]);
    p.pisRate = asDouble(json["pis_rate"]);
    p.cofinsRate = asDouble(json["cofins_rate"]);
    p.requiresBenefitCode = asBool(json["requires_benefit_code"]);
    p.taxReformProfileName = asText(json["tax_reform_profile_name"]);
    p.ibsCbsCst = asText(json["ibs_cbs_cst"]);
    p.ibsCbsClassTrib = asText(json["ibs_cbs_class_trib"]);
    p.ibsUfRate = asDouble(json["ibs_uf_rate"]);
    p.ibsMunRate = asDouble(json["ibs_mun_rate"]);
    p.cbsRate = asDouble(json["cbs_rate"]);
    p.isCst = asText(json["is_cst"]);
    p.isClassTrib = asText(json["is_class_trib"]);
    p.isRate = asDouble(json["is_rate"]);
    p.icmsDesonRate = asDouble(json["icms_deson_rate"]);
    p.icmsDesonReason = asText(json["icms_deson_reason"]);
    p.reformStatus = asText(json["reform_status"]);
    p.reviewChecked = asBool(json["review_checked"]);
    p.accountingReviewed = asBool(json["accounting_reviewed"]);
    p.accountingReviewedAt = asText(json["accounting_reviewed_at"]);
    p.accountingReviewedBy = asText(json["accounting_reviewed_by"]);
    // True is passed as the fallback, unlike the other flags, so a product counts as active unless
    // the reply says otherwise.
    p.isActive = asBoolOr(json["is_active"], true);
    // Through stringList, so alerts are trimmed and blank ones dropped.
    p.alerts = stringList(json["alerts"]);
    return p;
}

TaxReviewProfile TaxReviewProfile::fromJson(const JsonValue& json) {
    TaxReviewProfile p;
    p.id = asInt(json["id"]);
    // The type and the regime are turned into enums by their own readers; the other codes stay as
    // text.
    p.type = taxRuleTypeOf(asText(json["type"]));
    p.name = asText(json["name"]);
    p.fiscalRegime = fiscalRegimeFromCode(asText(json["fiscal_regime"]));
    p.taxContext = asText(json["tax_context"]);
    p.icmsMode = asText(json["icms_mode"]);
    p.icmsCode = asText(json["icms_code"]);
    p.pisCst = asText(json["pis_cst"]);
    p.cofinsCst = asText(json["cofins_cst"]);
    p.ipiCst = asText(json["ipi_cst"]);
    p.cfopInsideState = asText(json["cfop_inside_state"]);
    p.cfopOutsideState = asText(json["cfop_outside_state"]);
    p.cfopConsumerFinal = asText(json["cfop_consumer_final"]);
    p.cfopExport = asText(json["cfop_export"]);
    p.transferIcmsCode = asText(json["transfer_icms_code"]);
    p.transferCfopInsideState = asText(json["transfer_cfop_inside_state"]);
    p.transferCfopOutsideState = asText(json["transfer_cfop_outside_state"]);
    p.icmsRate = asDouble(json["icms_rate"]);
    p.icmsBaseReductionRate = asDouble(json["icms_base_reduction_rate"]);
    p.icmsStRate = asDouble(json["icms_st_rate"]);
    p.fcpRate = asDouble(json["fcp_rate"]);
    p.fcpStRate = asDouble(json["fcp_st_rate"]);
    p.fcpStRetBase = asDouble(json["fcp_st_ret_base"]);
    p.fcpStRetRate = asDouble(json["fcp_st_ret_rate"]);
    p.fcpStRetAmount = asDouble(json["fcp_st_ret_amount"]);
    p.adRemIcmsRate = asDouble(json["ad_rem_icms_rate"]);
    p.adRemIcmsRetenRate = asDouble(json["ad_rem_icms_reten_rate"]);
    p.adRemIcmsRetRate = asDouble(json["ad_rem_icms_ret_rate"]);
    p.pisRate = asDouble(json["pis_rate"]);
    p.cofinsRate = asDouble(json["cofins_rate"]);
    p.ipiRate = asDouble(json["ipi_rate"]);
    p.hasIcmsSt = asBool(json["has_icms_st"]);
    p.allowsIcmsCredit = asBool(json["allows_icms_credit"]);
    p.requiresBenefitCode = asBool(json["requires_benefit_code"]);
    p.ibsCbsCst = asText(json["ibs_cbs_cst"]);
    p.ibsCbsClassTrib = asText(json["ibs_cbs_class_trib"]);
    p.ibsUfRate = asDouble(json["ibs_uf_rate"]);
    p.ibsMunRate = asDouble(json["ibs_mun_rate"]);
    p.cbsRate = asDouble(json["cbs_rate"]);
    p.ibsReductionRate = asDouble(json["ibs_reduction_rate"]);
    p.cbsReductionRate = asDouble(json["cbs_reduction_rate"]);
    p.isCst = asText(json["is_cst"]);
    p.isClassTrib = asText(json["is_class_trib"]);
    p.isRate = asDouble(json["is_rate"]);
    // Reads the value firstPresent picks from "monophase", then "tax_reform_monophase", so one
    // reader serves replies that carry either key.
    p.monophase = asBool(firstPresent(json, {"monophase", "tax_reform_monophase"}));
    p.isActive = asBoolOr(json["is_active"], true);
    p.notes = asText(json["notes"]);
    return p;
}

QString TaxReviewProfile::shortLabel() const {
    // A profile with id 12 and a blank name shows "Perfil 12".
    return name.isEmpty() ? QStringLiteral("Perfil ") + QString::number(id) : name;
}

TaxReviewSession TaxReviewSession::fromJson(const JsonValue& json) {
    TaxReviewSession session;
    session.id = asInt(json["id"]);
    session.name = asText(json["name"]);
    session.statusLabel = asText(json["status_label"]);
    session.checkedTotal = asInt(json["checked_total"]);
    return session;
}

// Tax and reform profiles share one record type and reader; only the key they are read from
// differs.
TaxReviewResult TaxReviewResult::fromJson(const JsonValue& json) {
    TaxReviewResult result;
    result.items = asRecordList<TaxReviewProduct>(json["items"]);
    result.taxProfiles = asRecordList<TaxReviewProfile>(json["tax_profiles"]);
    result.reformProfiles = asRecordList<TaxReviewProfile>(json["reform_profiles"]);
    // Through intMap, so summary keys stay untrimmed and a value such as 3.0 counts as 0.
    result.summary = intMap(json["summary"]);
    // Read through asMap, so a reply without "catalogs" still gives tables built from an empty
    // object.
    result.catalogs = TaxReviewCatalogs::fromJson(asMap(json["catalogs"]));
    result.reviewSessions = asRecordList<TaxReviewSession>(json["review_sessions"]);
    return result;
}

TaxReviewNcmInfo TaxReviewNcmInfo::fromJson(const JsonValue& json) {
    TaxReviewNcmInfo info;
    info.code = asText(json["code"]);
    info.description = asText(json["description"]);
    // Unlike the product reading, no fallback code is passed and the text of an unrecognised
    // status is not kept; statusLabel carries the server's wording.
    info.status = ncmStatusOf(asText(json["status"]));
    info.statusLabel = asText(json["status_label"]);
    info.replacementCode = asText(json["replacement_code"]);
    info.validTo = asText(json["valid_to"]);
    return info;
}

bool TaxReviewNcmInfo::isValid() const {
    // Unknown counts as valid, so a code the server could not judge is not flagged; Invalid,
    // Expired, Replaced, Empty and Other are not valid.
    return status == NcmStatus::Valid || status == NcmStatus::Unknown;
}

TaxReviewAuditEntry TaxReviewAuditEntry::fromJson(const JsonValue& json) {
    TaxReviewAuditEntry entry;
    entry.productName = asText(json["product_name"]);
    entry.userName = asText(json["user_name"]);
    entry.action = asText(json["action"]);
    entry.reason = asText(json["reason"]);
    // Through stringList, so field names are trimmed and blank ones dropped.
    entry.fields = stringList(json["fields"]);
    entry.createdAt = asText(json["created_at"]);
    return entry;
}
