/*
 * Reads the tax review's code tables from the server's JSON into ordered maps that keep the
 * server's order. Simple tables go through stringMap, the ICMS tables one level deeper through
 * nestedStringMap, and the CFOP catalog through three nested levels, mode to slot to ICMS code,
 * down to a list of options. TaxReviewCatalogs::fromJson puts them together, and its lookups then
 * answer the screens: the ICMS table for a mode, the classification labels for a CST, and the
 * CFOPs allowed for one code, mode and slot.
 */
#include "models/tax_review_catalogs.h"

#include "models/json_conversions.h"
#include "platform/text_rules.h"

// Kept as its own name so the tax review records read lists the same way as the other collection
// readings.
QList<QString> stringList(const JsonValue& value) {
    return asTextList(value);
}

TextMap stringMap(const JsonValue& value) {
    TextMap map;
    // Anything but an object, an array included, gives an empty table rather than failing.
    if (!value.isObject())
        return map;
    for (int i = 0; i < value.size(); ++i)
        map.insert(trimText(value.keyAt(i)), trimText(value.at(i).text()));
    return map;
}

OrderedMap<TextMap> nestedStringMap(const JsonValue& value) {
    OrderedMap<TextMap> map;
    // An inner value that is not an object still keeps its key, with an empty table from
    // stringMap.
    if (!value.isObject())
        return map;
    for (int i = 0; i < value.size(); ++i)
        map.insert(trimText(value.keyAt(i)), stringMap(value.at(i)));
    return map;
}

OrderedMap<qint64> intMap(const JsonValue& value) {
    OrderedMap<qint64> map;
    // Keys are not trimmed here, unlike the text tables; the parsing of values is left to
    // asIntMap.
    for (const auto& [key, number] : asIntMap(value))
        map.insert(key, number);
    return map;
}

TaxReviewReformClassOption TaxReviewReformClassOption::fromJson(const QString& code, const JsonValue& json) {
    TaxReviewReformClassOption option;
    // The code is trimmed once here, and the trimmed code is also the label's fallback.
    option.code = trimText(code);
    option.cst = asText(json["cst"]);
    option.label = asText(json["label"], option.code);
    option.description = asText(json["description"]);
    option.pRedIBS = asDouble(json["pRedIBS"]);
    option.pRedCBS = asDouble(json["pRedCBS"]);
    option.monophase = asBool(json["monophase"]);
    return option;
}

TaxReviewCodeOption TaxReviewCodeOption::fromJson(const JsonValue& json) {
    TaxReviewCodeOption option;
    option.code = asText(json["code"]);
    option.description = asText(json["description"]);
    return option;
}

QString TaxReviewCodeOption::label() const {
    // A code "5102" with description "X" gives "5102 - X"; a blank description shows "5102" with
    // no dangling dash.
    return description.isEmpty() ? code : code + QStringLiteral(" - ") + description;
}

OrderedMap<TaxReviewReformClassOption> reformClassMap(const JsonValue& value) {
    OrderedMap<TaxReviewReformClassOption> map;
    if (!value.isObject())
        return map;
    for (int i = 0; i < value.size(); ++i) {
        const QString code = trimText(value.keyAt(i));
        // A code that is blank after trimming is skipped, so no option can be looked up by an
        // empty key.
        if (code.isEmpty())
            continue;
        map.insert(code, TaxReviewReformClassOption::fromJson(code, asMap(value.at(i))));
    }
    return map;
}

namespace {

CfopOptionList cfopOptionList(const JsonValue& value) {
    CfopOptionList options;
    // Options are arrays, unlike the three map levels above them; any other kind gives an empty
    // list.
    if (!value.isArray())
        return options;
    for (int i = 0; i < value.size(); ++i) {
        TaxReviewCodeOption option = TaxReviewCodeOption::fromJson(asMap(value.at(i)));
        // An option without a code could not be chosen or saved, so it is left out of its list.
        if (!option.code.isEmpty())
            options.append(std::move(option));
    }
    return options;
}

CfopByIcmsCode cfopByIcmsCode(const JsonValue& value) {
    CfopByIcmsCode map;
    if (!value.isObject())
        return map;
    for (int i = 0; i < value.size(); ++i)
        map.insert(trimText(value.keyAt(i)), cfopOptionList(value.at(i)));
    return map;
}

CfopBySlot cfopBySlot(const JsonValue& value) {
    CfopBySlot map;
    if (!value.isObject())
        return map;
    for (int i = 0; i < value.size(); ++i)
        map.insert(trimText(value.keyAt(i)), cfopByIcmsCode(value.at(i)));
    return map;
}

}  // namespace

// The outer level of the three-level reading; a non-object at any level gives an empty map at that
// level.
CfopCatalog cfopCatalog(const JsonValue& value) {
    CfopCatalog map;
    if (!value.isObject())
        return map;
    for (int i = 0; i < value.size(); ++i)
        map.insert(trimText(value.keyAt(i)), cfopBySlot(value.at(i)));
    return map;
}

TaxReviewCatalogs TaxReviewCatalogs::fromJson(const JsonValue& json) {
    TaxReviewCatalogs catalogs;
    catalogs.fiscalRegime = asText(json["fiscal_regime"]);
    catalogs.icmsOptions = nestedStringMap(json["icms_options"]);
    catalogs.pisCofinsOptions = stringMap(json["pis_cofins_options"]);
    catalogs.ipiOptions = stringMap(json["ipi_options"]);
    // The global qualifier is needed because the member of the same name hides the free function
    // inside this member function.
    catalogs.cfopCatalog = ::cfopCatalog(json["cfop_catalog"]);
    // The reform tables and the used codes come nested under "reform" and "used"; reading those
    // through asMap lets the lookups below work on the result.
    const JsonValue reform = asMap(json["reform"]);
    catalogs.reformCst = stringMap(reform["cst"]);
    catalogs.reformClasses = reformClassMap(reform["class_trib"]);
    catalogs.origins = stringMap(json["origins"]);
    const JsonValue used = asMap(json["used"]);
    catalogs.usedNcm = stringList(used["ncm"]);
    catalogs.usedCest = stringList(used["cest"]);
    return catalogs;
}

const TextMap& TaxReviewCatalogs::icmsForMode(const QString& mode) const {
    // A function-local static, so the reference returned on a miss stays valid after the call.
    static const TextMap kEmpty;
    QString key = QStringLiteral("cst");
    // The comparison is exact, so "CSOSN" or an empty mode falls back to the "cst" table.
    if (mode == QLatin1String("csosn") || mode == QLatin1String("current"))
        key = mode;
    const TextMap* found = icmsOptions.find(key);
    return found ? *found : kEmpty;
}

TextMap TaxReviewCatalogs::reformClassLabelsForCst(const QString& cst) const {
    TextMap labels;
    // Walks every classification in the server's order, so the result lists them in that order
    // too.
    for (const auto& [code, option] : reformClasses) {
        if (option.cst == cst)
            labels.insert(code, option.label.isEmpty() ? option.code : option.label);
    }
    return labels;
}

CfopOptionList TaxReviewCatalogs::cfopOptions(const QString& icmsCode, const QString& icmsMode,
                                              const QString& slot) const {
    // The catalog nests mode, then slot, then ICMS code, which is not the order of the parameters.
    const CfopBySlot* bySlot = cfopCatalog.find(icmsMode);
    if (!bySlot)
        return {};
    const CfopByIcmsCode* byCode = bySlot->find(slot);
    if (!byCode)
        return {};
    // value() gives an empty list when this ICMS code has no entry.
    return byCode->value(icmsCode);
}
