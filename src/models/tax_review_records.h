#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "models/ncm_status.h"
#include "models/ordered_map.h"
#include "models/tax_review_catalogs.h"
#include "models/tax_rule_codes.h"
#include "platform/json/json_value.h"

// The records of a client company's tax review, read leniently from the server's JSON:
// missing, null or wrong-typed keys give the defaults below and reading never fails.

// One product under review with its tax classification and alerts.
struct TaxReviewProduct {
    qint64 id = 0;
    QString sku;
    QString barcode;
    QString name;
    QString ncmCode;
    QString ncmDescription;
    NcmStatus ncmStatus = NcmStatus::Unknown;
    QString ncmStatusOther;  // the server's text when ncmStatus is Other
    QString ncmReplacementCode;
    QString ncmValidTo;
    QString benefitCode;
    QString cestCode;
    qint64 taxProfileId = 0;  // 0: no rule profile applied
    QString taxProfileName;
    QString icmsCode;
    QString pisCst;
    QString cofinsCst;
    QString cfopInsideState;
    QString cfopOutsideState;
    QString cfopConsumerFinal;
    double icmsRate = 0;
    double pisRate = 0;
    double cofinsRate = 0;
    bool requiresBenefitCode = false;
    QString taxReformProfileName;
    QString ibsCbsCst;
    QString ibsCbsClassTrib;
    double ibsUfRate = 0;
    double ibsMunRate = 0;
    double cbsRate = 0;
    QString isCst;
    QString isClassTrib;
    double isRate = 0;
    double icmsDesonRate = 0;
    QString icmsDesonReason;
    QString reformStatus;
    bool reviewChecked = false;
    bool accountingReviewed = false;
    QString accountingReviewedAt;
    QString accountingReviewedBy;
    bool isActive = true;
    QList<QString> alerts;

    static TaxReviewProduct fromJson(const JsonValue& json);
    bool hasAlert() const { return !alerts.isEmpty(); }
    // The status as the server wrote it.
    QString ncmStatusText() const { return ncmStatusCode(ncmStatus, ncmStatusOther); }
};

// A rule profile ("regra"): every code and rate it sets, normal or tax reform kind.
struct TaxReviewProfile {
    qint64 id = 0;
    TaxRuleType type = TaxRuleType::Normal;
    QString name;
    std::optional<FiscalRegime> fiscalRegime;  // none: blank or a code we do not know
    QString taxContext;                        // "general" or "fuel_monophase"
    QString icmsMode;                          // "cst", "csosn" or "current"
    QString icmsCode;
    QString pisCst;
    QString cofinsCst;
    QString ipiCst;
    QString cfopInsideState;
    QString cfopOutsideState;
    QString cfopConsumerFinal;
    QString cfopExport;
    QString transferIcmsCode;
    QString transferCfopInsideState;
    QString transferCfopOutsideState;
    double icmsRate = 0;
    double icmsBaseReductionRate = 0;
    double icmsStRate = 0;
    double fcpRate = 0;
    double fcpStRate = 0;
    double fcpStRetBase = 0;
    double fcpStRetRate = 0;
    double fcpStRetAmount = 0;
    double adRemIcmsRate = 0;
    double adRemIcmsRetenRate = 0;
    double adRemIcmsRetRate = 0;
    double pisRate = 0;
    double cofinsRate = 0;
    double ipiRate = 0;
    bool hasIcmsSt = false;
    bool allowsIcmsCredit = false;
    bool requiresBenefitCode = false;
    QString ibsCbsCst;
    QString ibsCbsClassTrib;
    double ibsUfRate = 0;
    double ibsMunRate = 0;
    double cbsRate = 0;
    double ibsReductionRate = 0;
    double cbsReductionRate = 0;
    QString isCst;
    QString isClassTrib;
    double isRate = 0;
    bool monophase = false;
    bool isActive = true;
    QString notes;

    static TaxReviewProfile fromJson(const JsonValue& json);
    // The name, or "Perfil <id>" for a profile without one.
    QString shortLabel() const;
};

// A review session ("conferencia").
struct TaxReviewSession {
    qint64 id = 0;
    QString name;
    QString statusLabel;
    qint64 checkedTotal = 0;

    static TaxReviewSession fromJson(const JsonValue& json);
};

// One answer of the product list.
struct TaxReviewResult {
    QList<TaxReviewProduct> items;
    QList<TaxReviewProfile> taxProfiles;
    QList<TaxReviewProfile> reformProfiles;
    OrderedMap<qint64> summary;  // counters of the summary strip
    TaxReviewCatalogs catalogs;
    QList<TaxReviewSession> reviewSessions;

    static TaxReviewResult fromJson(const JsonValue& json);
};

// The answer of an NCM lookup.
struct TaxReviewNcmInfo {
    QString code;
    QString description;
    NcmStatus status = NcmStatus::Other;  // a missing status is none of the known ones
    QString statusLabel;
    QString replacementCode;
    QString validTo;

    static TaxReviewNcmInfo fromJson(const JsonValue& json);
    // Only the statuses "valid" and "unknown".
    bool isValid() const;
};

// One line of the tax change audit.
struct TaxReviewAuditEntry {
    QString productName;
    QString userName;
    QString action;
    QString reason;
    QList<QString> fields;  // names of the changed fields
    QString createdAt;

    static TaxReviewAuditEntry fromJson(const JsonValue& json);
};
