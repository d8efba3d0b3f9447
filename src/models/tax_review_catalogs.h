#pragma once

#include <QList>
#include <QString>

#include "models/ordered_map.h"
#include "platform/json/json_value.h"

// Code to description, in the server's order.
using TextMap = OrderedMap<QString>;

// The collection readings of the tax review records. Like the other lenient readings they
// never fail: a value of the wrong kind gives an empty result.

// Texts of an array, trimmed, blank ones dropped (null reads "null").
QList<QString> stringList(const JsonValue& value);
// Each key, trimmed, to its value's text, trimmed.
TextMap stringMap(const JsonValue& value);
// Each key, trimmed, to stringMap of its value.
OrderedMap<TextMap> nestedStringMap(const JsonValue& value);
// Each key, as sent, to its value parsed as a whole number; 3.0 and "x" count 0.
OrderedMap<qint64> intMap(const JsonValue& value);

// One tax reform classification (cClassTrib).
struct TaxReviewReformClassOption {
    QString code;
    QString cst;
    QString label;  // the code when the server sends none
    QString description;
    double pRedIBS = 0;  // IBS reduction, percent
    double pRedCBS = 0;  // CBS reduction, percent
    bool monophase = false;

    static TaxReviewReformClassOption fromJson(const QString& code, const JsonValue& json);
};

// One CFOP of the catalog.
struct TaxReviewCodeOption {
    QString code;
    QString description;

    static TaxReviewCodeOption fromJson(const JsonValue& json);
    // "code - description", or the code alone without a description.
    QString label() const;
};

// ICMS mode -> destination slot -> ICMS code -> CFOPs allowed.
using CfopOptionList = QList<TaxReviewCodeOption>;
using CfopByIcmsCode = OrderedMap<CfopOptionList>;
using CfopBySlot = OrderedMap<CfopByIcmsCode>;
using CfopCatalog = OrderedMap<CfopBySlot>;

// Classification code -> option; blank keys are dropped.
OrderedMap<TaxReviewReformClassOption> reformClassMap(const JsonValue& value);
// Options whose code is blank are dropped from their list.
CfopCatalog cfopCatalog(const JsonValue& value);

// The code tables sent with every product list of the tax review. Built from an empty
// object until the first answer arrives. Every map keeps the server's order.
struct TaxReviewCatalogs {
    QString fiscalRegime;
    OrderedMap<TextMap> icmsOptions;  // modes "cst", "csosn", "current"
    TextMap pisCofinsOptions;
    TextMap ipiOptions;
    CfopCatalog cfopCatalog;  // slots "inside_state", "outside_state", "consumer_final"
    TextMap reformCst;
    OrderedMap<TaxReviewReformClassOption> reformClasses;
    TextMap origins;
    QList<QString> usedNcm;
    QList<QString> usedCest;

    static TaxReviewCatalogs fromJson(const JsonValue& json);

    // "csosn" and "current" (exactly) pick their own table; any other mode reads "cst".
    // The reference stays valid while the catalogs live.
    const TextMap& icmsForMode(const QString& mode) const;
    // Classification code -> label (or the code when the label is blank) of the
    // classifications of one CST, compared exactly.
    TextMap reformClassLabelsForCst(const QString& cst) const;
    // Empty when any level is missing.
    CfopOptionList cfopOptions(const QString& icmsCode, const QString& icmsMode, const QString& slot) const;
};
