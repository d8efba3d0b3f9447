/*
 * Holds one tax rule under edit as texts indexed by RuleText, flags indexed by RuleFlag, and the
 * chosen type, regime, context and ICMS mode. From the catalogs it works out the codes each select
 * may offer. The choose* methods apply a select choice and clear or refill the fields that depend
 * on it. submit runs its checks in a fixed order, stores the first failure in m_error, and
 * otherwise builds the rule map. That map, like ruleTextKey, is driven by the kRuleMapKeys table,
 * and a static_assert checks the table against both enums at compile time.
 */
#include "screens/tax_review_screen/rules/tax_rule_dialog_state.h"

#include <QStringList>
#include <algorithm>

#include "models/tax_rule_codes.h"
#include "screens/tax_review_screen/tax_decimal_text.h"
#include "screens/tax_review_screen/tax_review_control_rules.h"

namespace tax_review {

namespace {

// Where a value of the rule map comes from.
enum class RuleValue { Id, Type, FiscalRegime, TaxContext, IcmsMode, Trimmed, Code, Decimal, Flag, Reason };

// One key of the rule map: the request is these keys in this order, and a text's key is the one
// its entry names.
struct RuleMapKey {
    const char* key;
    RuleValue value;
    RuleText text;  // Trimmed, Code and Decimal
    RuleFlag flag;  // Flag
};

// Monophase is sent under two keys, "monophase" and "tax_reform_monophase". For that reason flags
// need at least one entry while texts need exactly one. Entries that do not use text or flag leave
// them as {}, which is the enum's first value.
constexpr std::array<RuleMapKey, 49> kRuleMapKeys = {{
    {"id", RuleValue::Id, {}, {}},
    {"type", RuleValue::Type, {}, {}},
    {"name", RuleValue::Trimmed, RuleText::Name, {}},
    {"fiscal_regime", RuleValue::FiscalRegime, {}, {}},
    {"tax_context", RuleValue::TaxContext, {}, {}},
    {"icms_mode", RuleValue::IcmsMode, {}, {}},
    {"icms_code", RuleValue::Code, RuleText::IcmsCode, {}},
    {"pis_cst", RuleValue::Code, RuleText::PisCst, {}},
    {"cofins_cst", RuleValue::Code, RuleText::CofinsCst, {}},
    {"ipi_cst", RuleValue::Code, RuleText::IpiCst, {}},
    {"cfop_inside_state", RuleValue::Code, RuleText::CfopInsideState, {}},
    {"cfop_outside_state", RuleValue::Code, RuleText::CfopOutsideState, {}},
    {"cfop_consumer_final", RuleValue::Code, RuleText::CfopConsumerFinal, {}},
    {"cfop_export", RuleValue::Code, RuleText::CfopExport, {}},
    {"transfer_icms_code", RuleValue::Code, RuleText::TransferIcmsCode, {}},
    {"transfer_cfop_inside_state", RuleValue::Code, RuleText::TransferCfopInsideState, {}},
    {"transfer_cfop_outside_state", RuleValue::Code, RuleText::TransferCfopOutsideState, {}},
    {"icms_rate", RuleValue::Decimal, RuleText::IcmsRate, {}},
    {"icms_base_reduction_rate", RuleValue::Decimal, RuleText::IcmsBaseReductionRate, {}},
    {"icms_st_rate", RuleValue::Decimal, RuleText::IcmsStRate, {}},
    {"fcp_rate", RuleValue::Decimal, RuleText::FcpRate, {}},
    {"fcp_st_rate", RuleValue::Decimal, RuleText::FcpStRate, {}},
    {"fcp_st_ret_base", RuleValue::Decimal, RuleText::FcpStRetBase, {}},
    {"fcp_st_ret_rate", RuleValue::Decimal, RuleText::FcpStRetRate, {}},
    {"fcp_st_ret_amount", RuleValue::Decimal, RuleText::FcpStRetAmount, {}},
    {"ad_rem_icms_rate", RuleValue::Decimal, RuleText::AdRemIcmsRate, {}},
    {"ad_rem_icms_reten_rate", RuleValue::Decimal, RuleText::AdRemIcmsRetenRate, {}},
    {"ad_rem_icms_ret_rate", RuleValue::Decimal, RuleText::AdRemIcmsRetRate, {}},
    {"pis_rate", RuleValue::Decimal, RuleText::PisRate, {}},
    {"cofins_rate", RuleValue::Decimal, RuleText::CofinsRate, {}},
    {"ipi_rate", RuleValue::Decimal, RuleText::IpiRate, {}},
    {"has_icms_st", RuleValue::Flag, {}, RuleFlag::HasIcmsSt},
    {"requires_benefit_code", RuleValue::Flag, {}, RuleFlag::RequiresBenefitCode},
    {"allows_icms_credit", RuleValue::Flag, {}, RuleFlag::AllowsIcmsCredit},
    {"ibs_cbs_cst", RuleValue::Code, RuleText::IbsCbsCst, {}},
    {"ibs_cbs_class_trib", RuleValue::Code, RuleText::IbsCbsClassTrib, {}},
    {"ibs_uf_rate", RuleValue::Decimal, RuleText::IbsUfRate, {}},
    {"ibs_mun_rate", RuleValue::Decimal, RuleText::IbsMunRate, {}},
    {"cbs_rate", RuleValue::Decimal, RuleText::CbsRate, {}},
    {"ibs_reduction_rate", RuleValue::Decimal, RuleText::IbsReductionRate, {}},
    {"cbs_reduction_rate", RuleValue::Decimal, RuleText::CbsReductionRate, {}},
    {"is_cst", RuleValue::Code, RuleText::IsCst, {}},
    {"is_class_trib", RuleValue::Code, RuleText::IsClassTrib, {}},
    {"is_rate", RuleValue::Decimal, RuleText::IsRate, {}},
    {"monophase", RuleValue::Flag, {}, RuleFlag::Monophase},
    {"tax_reform_monophase", RuleValue::Flag, {}, RuleFlag::Monophase},
    {"is_active", RuleValue::Flag, {}, RuleFlag::Active},
    {"notes", RuleValue::Trimmed, RuleText::Notes, {}},
    {"reason", RuleValue::Reason, {}, {}},
}};

// The guard matters because non-text entries still hold a default text equal to the first
// RuleText.
constexpr bool carriesText(const RuleMapKey& entry) {
    return entry.value == RuleValue::Trimmed || entry.value == RuleValue::Code ||
           entry.value == RuleValue::Decimal;
}

// Every text has exactly one key, and every flag is sent.
constexpr bool coversTheEnums() {
    // Example: dropping the "notes" entry leaves found at 0 for Notes, and the static_assert below
    // stops the build.
    for (int i = 0; i < kRuleTextCount; ++i) {
        int found = 0;
        for (const RuleMapKey& entry : kRuleMapKeys)
            found += carriesText(entry) && static_cast<int>(entry.text) == i ? 1 : 0;
        if (found != 1)
            return false;
    }
    for (int i = 0; i < kRuleFlagCount; ++i) {
        bool found = false;
        for (const RuleMapKey& entry : kRuleMapKeys)
            found = found || (entry.value == RuleValue::Flag && static_cast<int>(entry.flag) == i);
        if (!found)
            return false;
    }
    return true;
}
static_assert(coversTheEnums(), "each RuleText needs one entry in kRuleMapKeys, each RuleFlag at least one");

// Indexed by each text's enum value. coversTheEnums guarantees every slot is filled, so no key is
// null.
constexpr std::array<const char*, kRuleTextCount> ruleTextKeys() {
    std::array<const char*, kRuleTextCount> keys{};
    for (const RuleMapKey& entry : kRuleMapKeys)
        if (carriesText(entry))
            keys[static_cast<size_t>(entry.text)] = entry.key;
    return keys;
}
constexpr std::array<const char*, kRuleTextCount> kRuleTextKeys = ruleTextKeys();

TextMap textMap(std::initializer_list<std::pair<const char*, const char*>> entries) {
    TextMap map;
    for (const auto& [key, label] : entries)
        map.insert(QString::fromLatin1(key), QString::fromLatin1(label));
    return map;
}

// ICMS codes that keep the "cst" mode even under a Simples regime (see syncIcmsModeForRegime). The
// "61" set by the fuel_monophase context is one of them.
const QStringList& monophaseIcms() {
    static const QStringList codes = {QStringLiteral("02"), QStringLiteral("15"), QStringLiteral("53"),
                                      QStringLiteral("61")};
    return codes;
}

// Offered only when no catalog CFOP starts with '7'.
const TextMap& fallbackExportCfops() {
    static const TextMap options =
        textMap({{"7101", "7101 - Exportacao de producao propria"},
                 {"7102", "7102 - Exportacao de mercadoria adquirida"},
                 {"7105", "7105 - Venda com fim especifico de exportacao"},
                 {"7106", "7106 - Venda de mercadoria adquirida para exportacao"}});
    return options;
}

// A catalog's code table as its select lists it: each code in front of its description.
TextMap labelledCodes(const TextMap& catalog) {
    TextMap labelled;
    for (const auto& [code, description] : catalog)
        labelled.insert(code, codeOptionLabel(code, description));
    return labelled;
}

// The user's choice when it is one of the table's keys, else the fallback.
QString keyOr(const TextMap& table, const QString& value, const QString& fallback) {
    return table.contains(value) ? value : fallback;
}

}  // namespace

QString ruleTextKey(RuleText text) {
    return QString::fromLatin1(kRuleTextKeys[static_cast<int>(text)]);
}

// The order here is the order validateDecimalFields checks in, so it decides which error a save
// reports first. A limit of 0 means no upper bound. The two decimal counts are what the field is
// shown with and what it is sent with.
const std::array<RuleDecimalField, 20>& ruleDecimalFields() {
    // "Reducao base %" is shown with the four decimals it is sent with, so a stored 41.6667
    // goes back unchanged when the user edits something else.
    static const std::array<RuleDecimalField, 20> fields = {{
        {RuleText::IcmsRate, "ICMS %", 2, 2, 100},
        {RuleText::IcmsBaseReductionRate, "Reducao base %", 4, 4, 100},
        {RuleText::IcmsStRate, "ICMS ST %", 2, 2, 100},
        {RuleText::FcpRate, "FCP %", 2, 2, 100},
        {RuleText::FcpStRate, "FCP ST %", 2, 2, 100},
        {RuleText::FcpStRetBase, "FCP ST ret. base", 2, 2, 100},
        {RuleText::FcpStRetRate, "FCP ST ret. %", 2, 2, 100},
        {RuleText::PisRate, "PIS %", 2, 2, 100},
        {RuleText::CofinsRate, "COFINS %", 2, 2, 100},
        {RuleText::IpiRate, "IPI %", 2, 2, 100},
        {RuleText::IbsUfRate, "IBS UF %", 6, 6, 100},
        {RuleText::IbsMunRate, "IBS Mun. %", 6, 6, 100},
        {RuleText::CbsRate, "CBS %", 6, 6, 100},
        {RuleText::IbsReductionRate, "Red. IBS", 6, 6, 100},
        {RuleText::CbsReductionRate, "Red. CBS", 6, 6, 100},
        {RuleText::IsRate, "IS %", 6, 6, 100},
        {RuleText::FcpStRetAmount, "FCP ST ret. valor", 2, 2, 0},
        {RuleText::AdRemIcmsRate, "Ad rem ICMS", 4, 4, 0},
        {RuleText::AdRemIcmsRetenRate, "Ad rem retencao", 4, 4, 0},
        {RuleText::AdRemIcmsRetRate, "Ad rem retido", 4, 4, 0},
    }};
    return fields;
}

const RuleDecimalField& ruleDecimalField(RuleText text) {
    const auto& fields = ruleDecimalFields();
    // Dereferenced with no end check, so callers pass only one of the twenty decimal texts listed
    // above.
    return *std::find_if(fields.begin(), fields.end(),
                         [text](const RuleDecimalField& f) { return f.text == text; });
}

const TextMap& ruleTypeOptions() {
    static const TextMap options = [] {
        TextMap made;
        // Keyed by the same codes that refresh sets on the rule type select.
        made.insert(taxRuleTypeCode(TaxRuleType::Normal), QStringLiteral("Normal + Reforma"));
        made.insert(taxRuleTypeCode(TaxRuleType::Reform), QStringLiteral("Somente Reforma"));
        return made;
    }();
    return options;
}

const TextMap& fiscalRegimeOptions() {
    // Copied once, on first call. Its keys are the regime codes the dialog turns back with
    // fiscalRegimeFromCode.
    static const TextMap options = [] {
        TextMap made;
        for (const auto& [code, name] : fiscalRegimeTable().options())
            made.insert(code, name);
        return made;
    }();
    return options;
}

const TextMap& taxContextOptions() {
    // Its keys are also the only contexts chooseTaxContext accepts.
    static const TextMap options =
        textMap({{"general", "Geral"}, {"fuel_monophase", "Combustivel monofasico"}});
    return options;
}

const TextMap& icmsModeOptions() {
    // Its keys are also the only modes chooseIcmsMode accepts.
    static const TextMap options = textMap({{"cst", "CST"}, {"csosn", "CSOSN"}});
    return options;
}

const TextMap& transferCfopInsideOptions() {
    static const TextMap options = textMap({{"5151", "5151 - Transferencia de producao propria"},
                                            {"5152", "5152 - Transferencia de mercadoria adquirida"}});
    return options;
}

const TextMap& transferCfopOutsideOptions() {
    static const TextMap options = textMap({{"6151", "6151 - Transferencia de producao propria"},
                                            {"6152", "6152 - Transferencia de mercadoria adquirida"}});
    return options;
}

TaxRuleDialogState::TaxRuleDialogState(TaxReviewCatalogs catalogs, std::optional<TaxReviewProfile> profile,
                                       TaxRuleType type)
    : m_catalogs(std::move(catalogs)), m_profile(std::move(profile)) {
    // Reform defaults for a new rule. fillFromProfile overwrites all four from a stored rule.
    mutableText(RuleText::IbsUfRate) = QStringLiteral("0.100000");
    mutableText(RuleText::CbsRate) = QStringLiteral("0.900000");
    mutableText(RuleText::IbsReductionRate) = QStringLiteral("0.000000");
    mutableText(RuleText::CbsReductionRate) = QStringLiteral("0.000000");
    if (m_profile) {
        fillFromProfile(*m_profile);
        return;
    }
    // `type` counts only for a new rule. An edited rule takes its type from the profile.
    m_ruleType = type;
    // The regime select offers only its five keys; a catalog regime outside them would be
    // shown as nothing yet sent as is, so it falls back like a stored rule's does.
    if (!m_catalogs.fiscalRegime.isEmpty())
        m_fiscalRegime = fiscalRegimeFromCode(m_catalogs.fiscalRegime).value_or(m_fiscalRegime);
    // Starts from "00". syncIcmsModeForRegime then picks the mode from the regime and replaces the
    // code with the mode's first when that catalog lacks it. The CFOPs are not reset here because
    // they are still empty.
    mutableText(RuleText::IcmsCode) = QStringLiteral("00");
    syncIcmsModeForRegime(false);
}

void TaxRuleDialogState::fillFromProfile(const TaxReviewProfile& profile) {
    m_ruleType = profile.type;
    // A missing regime becomes Lucro presumido. An unknown context becomes "general", and any mode
    // other than "csosn" becomes "cst".
    m_fiscalRegime = profile.fiscalRegime.value_or(FiscalRegime::NormalPresumed);
    m_taxContext = keyOr(taxContextOptions(), profile.taxContext, QStringLiteral("general"));
    m_icmsMode = profile.icmsMode == QLatin1String("csosn") ? QStringLiteral("csosn") : QStringLiteral("cst");

    const std::pair<RuleText, QString> texts[] = {
        {RuleText::Name, profile.name},
        {RuleText::IcmsCode, profile.icmsCode},
        {RuleText::PisCst, profile.pisCst},
        {RuleText::CofinsCst, profile.cofinsCst},
        {RuleText::IpiCst, profile.ipiCst},
        {RuleText::CfopInsideState, profile.cfopInsideState},
        {RuleText::CfopOutsideState, profile.cfopOutsideState},
        {RuleText::CfopConsumerFinal, profile.cfopConsumerFinal},
        {RuleText::CfopExport, profile.cfopExport},
        {RuleText::TransferIcmsCode, profile.transferIcmsCode},
        {RuleText::TransferCfopInsideState, profile.transferCfopInsideState},
        {RuleText::TransferCfopOutsideState, profile.transferCfopOutsideState},
        {RuleText::IbsCbsCst, profile.ibsCbsCst},
        {RuleText::IbsCbsClassTrib, profile.ibsCbsClassTrib},
        {RuleText::IsCst, profile.isCst},
        {RuleText::IsClassTrib, profile.isClassTrib},
        {RuleText::Notes, profile.notes},
    };
    // Codes are copied without checking them against the catalogs. codeOrBlank later shows and
    // sends a code outside the current options as blank.
    for (const auto& [text, value] : texts)
        mutableText(text) = value;

    const std::pair<RuleText, double> numbers[] = {
        {RuleText::IcmsRate, profile.icmsRate},
        {RuleText::IcmsBaseReductionRate, profile.icmsBaseReductionRate},
        {RuleText::IcmsStRate, profile.icmsStRate},
        {RuleText::FcpRate, profile.fcpRate},
        {RuleText::FcpStRate, profile.fcpStRate},
        {RuleText::FcpStRetBase, profile.fcpStRetBase},
        {RuleText::FcpStRetRate, profile.fcpStRetRate},
        {RuleText::FcpStRetAmount, profile.fcpStRetAmount},
        {RuleText::AdRemIcmsRate, profile.adRemIcmsRate},
        {RuleText::AdRemIcmsRetenRate, profile.adRemIcmsRetenRate},
        {RuleText::AdRemIcmsRetRate, profile.adRemIcmsRetRate},
        {RuleText::PisRate, profile.pisRate},
        {RuleText::CofinsRate, profile.cofinsRate},
        {RuleText::IpiRate, profile.ipiRate},
        {RuleText::IbsUfRate, profile.ibsUfRate},
        {RuleText::IbsMunRate, profile.ibsMunRate},
        {RuleText::CbsRate, profile.cbsRate},
        {RuleText::IbsReductionRate, profile.ibsReductionRate},
        {RuleText::CbsReductionRate, profile.cbsReductionRate},
        {RuleText::IsRate, profile.isRate},
    };
    // Each number is written with its field's shown decimals, so the text edited is the text sent
    // back.
    for (const auto& [text, value] : numbers)
        mutableText(text) = decimalText(value, ruleDecimalField(text).shownDecimals);

    m_flags[static_cast<int>(RuleFlag::HasIcmsSt)] = profile.hasIcmsSt;
    m_flags[static_cast<int>(RuleFlag::AllowsIcmsCredit)] = profile.allowsIcmsCredit;
    m_flags[static_cast<int>(RuleFlag::RequiresBenefitCode)] = profile.requiresBenefitCode;
    m_flags[static_cast<int>(RuleFlag::Monophase)] = profile.monophase;
    m_flags[static_cast<int>(RuleFlag::Active)] = profile.isActive;
}

QString TaxRuleDialogState::title() const {
    return isEditing() ? QStringLiteral("Editar regra tributaria") : QStringLiteral("Regra tributaria");
}

void TaxRuleDialogState::setText(RuleText text, const QString& value) {
    mutableText(text) = value;
}

void TaxRuleDialogState::setFlag(RuleFlag flag, bool on) {
    m_flags[static_cast<int>(flag)] = on;
}

void TaxRuleDialogState::chooseRuleType(const QString& type) {
    const std::optional<TaxRuleType> chosen = taxRuleTypes().fromCode(type);
    // Ignored while editing or for an unknown code, so a stored rule never changes type.
    if (isEditing() || !chosen)
        return;
    m_ruleType = *chosen;
}

void TaxRuleDialogState::chooseFiscalRegime(FiscalRegime regime) {
    m_fiscalRegime = regime;
    // A new regime can switch the ICMS mode and code, so the sale and export CFOPs are cleared
    // along with it.
    syncIcmsModeForRegime(true);
}

void TaxRuleDialogState::chooseTaxContext(const QString& context) {
    // Unknown contexts are ignored. Only fuel_monophase forces a mode and code. "61" is in
    // monophaseIcms, so a later switch to a Simples regime keeps "cst".
    if (!taxContextOptions().contains(context))
        return;
    m_taxContext = context;
    if (context == QLatin1String("fuel_monophase")) {
        m_icmsMode = QStringLiteral("cst");
        mutableText(RuleText::IcmsCode) = QStringLiteral("61");
    }
}

void TaxRuleDialogState::chooseIcmsMode(const QString& mode) {
    if (!icmsModeOptions().contains(mode))
        return;
    m_icmsMode = mode;
    const TextMap& codes = m_catalogs.icmsForMode(mode);
    // Takes the first code of the new mode's catalog, or blank when the catalog is empty. The sale
    // CFOPs are cleared because their lists depend on the mode and the code.
    mutableText(RuleText::IcmsCode) = codes.isEmpty() ? QString() : codes.entries().first().first;
    clearSaleCfops();
}

void TaxRuleDialogState::chooseCode(RuleText text, const QString& code) {
    mutableText(text) = code;
    // Only these choices carry others with them; every other code just sets its field.
    if (text == RuleText::IcmsCode) {
        // The sale CFOP lists are looked up by ICMS code, so the old choices may no longer belong.
        clearSaleCfops();
    } else if (text == RuleText::IbsCbsCst) {
        // Class codes are listed per CST, so a new CST drops the class, and the reductions and
        // Monophase are reset to match the empty class.
        mutableText(RuleText::IbsCbsClassTrib).clear();
        syncIbsCbsReductionFromClass(QString());
    } else if (text == RuleText::IbsCbsClassTrib) {
        syncIbsCbsReductionFromClass(code);
    } else if (text == RuleText::IsCst) {
        mutableText(RuleText::IsClassTrib).clear();
    }
}

// The export CFOP is left alone here. Only a regime change clears it too.
void TaxRuleDialogState::clearSaleCfops() {
    mutableText(RuleText::CfopInsideState).clear();
    mutableText(RuleText::CfopOutsideState).clear();
    mutableText(RuleText::CfopConsumerFinal).clear();
}

void TaxRuleDialogState::syncIcmsModeForRegime(bool resetCfop) {
    const QString code = trimmed(RuleText::IcmsCode);
    const bool simple = isSimpleRegime(m_fiscalRegime);
    // Example: a Simples regime with code "00" gives "csosn", and when the csosn catalog has no
    // "00" the code becomes its first key. The same regime with "61" keeps "cst" and the code.
    m_icmsMode = simple && !monophaseIcms().contains(code) ? QStringLiteral("csosn") : QStringLiteral("cst");
    const TextMap& codes = m_catalogs.icmsForMode(m_icmsMode);
    if (!codes.contains(code))
        mutableText(RuleText::IcmsCode) = codes.isEmpty() ? QString() : codes.entries().first().first;
    if (resetCfop) {
        clearSaleCfops();
        mutableText(RuleText::CfopExport).clear();
    }
}

void TaxRuleDialogState::syncIbsCbsReductionFromClass(const QString& classCode) {
    // A class not found blanks both reductions and clears Monophase. A found one writes them with
    // six decimals and copies its monophase flag.
    const TaxReviewReformClassOption* option = m_catalogs.reformClasses.find(classCode);
    mutableText(RuleText::IbsReductionRate) = option ? decimalText(option->pRedIBS, 6) : QString();
    mutableText(RuleText::CbsReductionRate) = option ? decimalText(option->pRedCBS, 6) : QString();
    setFlag(RuleFlag::Monophase, option && option->monophase);
}

TextMap TaxRuleDialogState::icmsCodeOptions() const {
    return labelledCodes(m_catalogs.icmsForMode(m_icmsMode));
}

TextMap TaxRuleDialogState::cfopMap(const QString& slot) const {
    TextMap map;
    // The options come from the catalog for the current ICMS code, mode and slot, so they change
    // whenever either of the first two does.
    for (const TaxReviewCodeOption& option :
         m_catalogs.cfopOptions(trimmed(RuleText::IcmsCode), m_icmsMode, slot))
        map.insert(option.code, option.label());
    return map;
}

TextMap TaxRuleDialogState::cfopExportOptions() const {
    TextMap found;
    // Collects each code starting with '7' from every mode, slot and ICMS code of the catalog.
    for (const auto& [mode, bySlot] : m_catalogs.cfopCatalog) {
        for (const auto& [slotName, byCode] : bySlot) {
            for (const auto& [icmsCode, options] : byCode) {
                for (const TaxReviewCodeOption& option : options) {
                    if (option.code.startsWith(QLatin1Char('7')))
                        found.insert(option.code, option.label());
                }
            }
        }
    }
    if (found.isEmpty())
        found = fallbackExportCfops();
    QList<TextMap::Entry> entries = found.entries();
    // A stable sort by code text. With four-digit codes this matches numeric order, for example
    // "7101" before "7105".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TextMap::Entry& a, const TextMap::Entry& b) { return a.first < b.first; });
    TextMap sorted;
    for (const auto& [code, label] : entries)
        sorted.insert(code, label);
    return sorted;
}

TextMap TaxRuleDialogState::allIcmsOptions() const {
    TextMap all;
    const std::pair<const char*, const char*> groups[] = {
        {"cst", "CST"}, {"csosn", "CSOSN"}, {"current", "Atual"}};
    // The groups are read in the order cst, csosn, current, and the first group holding a code
    // wins. For example, a code in both cst and current is listed once, as "CST ...".
    for (const auto& [mode, word] : groups) {
        for (const auto& [code, label] : m_catalogs.icmsForMode(QString::fromLatin1(mode))) {
            if (!all.contains(code))
                all.insert(code, QString::fromLatin1(word) + QLatin1Char(' ') + codeOptionLabel(code, label));
        }
    }
    return all;
}

TextMap TaxRuleDialogState::ibsCbsClassOptions() const {
    // Depends on the chosen IBS/CBS CST, so the list changes after each CST choice.
    return labelledCodes(m_catalogs.reformClassLabelsForCst(trimmed(RuleText::IbsCbsCst)));
}

TextMap TaxRuleDialogState::isClassOptions() const {
    return labelledCodes(m_catalogs.reformClassLabelsForCst(trimmed(RuleText::IsCst)));
}

TextMap TaxRuleDialogState::codeOptions(RuleText text) const {
    switch (text) {
        case RuleText::IcmsCode:
            return icmsCodeOptions();
        case RuleText::PisCst:
        case RuleText::CofinsCst:
            // PIS and COFINS share one table, as IBS/CBS and IS do below.
            return labelledCodes(m_catalogs.pisCofinsOptions);
        case RuleText::IpiCst:
            return labelledCodes(m_catalogs.ipiOptions);
        case RuleText::CfopInsideState:
            return cfopMap(QStringLiteral("inside_state"));
        case RuleText::CfopOutsideState:
            return cfopMap(QStringLiteral("outside_state"));
        case RuleText::CfopConsumerFinal:
            return cfopMap(QStringLiteral("consumer_final"));
        case RuleText::CfopExport:
            return cfopExportOptions();
        case RuleText::TransferIcmsCode:
            return allIcmsOptions();
        case RuleText::TransferCfopInsideState:
            return transferCfopInsideOptions();
        case RuleText::TransferCfopOutsideState:
            return transferCfopOutsideOptions();
        case RuleText::IbsCbsCst:
        case RuleText::IsCst:
            return labelledCodes(m_catalogs.reformCst);
        case RuleText::IbsCbsClassTrib:
            return ibsCbsClassOptions();
        case RuleText::IsClassTrib:
            return isClassOptions();
        // Typed in, not chosen from a list.
        case RuleText::Name:
        case RuleText::IcmsRate:
        case RuleText::IcmsBaseReductionRate:
        case RuleText::IcmsStRate:
        case RuleText::FcpRate:
        case RuleText::FcpStRate:
        case RuleText::FcpStRetBase:
        case RuleText::FcpStRetRate:
        case RuleText::FcpStRetAmount:
        case RuleText::AdRemIcmsRate:
        case RuleText::AdRemIcmsRetenRate:
        case RuleText::AdRemIcmsRetRate:
        case RuleText::PisRate:
        case RuleText::CofinsRate:
        case RuleText::IpiRate:
        case RuleText::IbsUfRate:
        case RuleText::IbsMunRate:
        case RuleText::CbsRate:
        case RuleText::IbsReductionRate:
        case RuleText::CbsReductionRate:
        case RuleText::IsRate:
        case RuleText::Notes:
            return {};
    }
    return {};
}

QString TaxRuleDialogState::selectValue(RuleText text) const {
    return codeOrBlank(text);
}

// Example: a stored IcmsCode "10" while the csosn catalog has no "10" gives blank. The select then
// shows its empty entry, submit rejects a normal rule, and the map would send "".
QString TaxRuleDialogState::codeOrBlank(RuleText text) const {
    const QString code = trimmed(text);
    return codeOptions(text).contains(code) ? code : QString();
}

std::optional<QString> TaxRuleDialogState::validateDecimalField(RuleText text) const {
    const RuleDecimalField& field = ruleDecimalField(text);
    // An empty field passes. Only a typed value is checked.
    if (trimmed(text).isEmpty())
        return std::nullopt;
    const std::optional<double> value = parseDecimal(this->text(text));
    const QString label = QString::fromLatin1(field.label);
    if (!value)
        return QStringLiteral("%1 deve ser um numero valido.").arg(label);
    // Only the upper bound is tested, and only when the field has one. Example: ICMS % "120" gives
    // "ICMS % deve ficar entre 0 e 100.".
    if (field.limit > 0 && *value > field.limit)
        return QStringLiteral("%1 deve ficar entre 0 e %2.").arg(label, QString::number(field.limit));
    return std::nullopt;
}

std::optional<QString> TaxRuleDialogState::validateDecimalFields() const {
    for (const RuleDecimalField& field : ruleDecimalFields()) {
        if (auto message = validateDecimalField(field.text))
            return message;
    }
    return std::nullopt;
}

std::optional<JsonNode> TaxRuleDialogState::submit() {
    auto fail = [this](const QString& message) -> std::optional<JsonNode> {
        m_error = message;
        return std::nullopt;
    };
    // The checks run in this order and the first failure becomes m_error. The name must have at
    // least three characters after trimming.
    if (trimmed(RuleText::Name).size() < 3)
        return fail(QStringLiteral("Informe o nome da regra."));
    // A "reform" rule may leave the ICMS code blank.
    if (isNormal() && codeOrBlank(RuleText::IcmsCode).isEmpty())
        return fail(QStringLiteral("Escolha o CST/CSOSN do ICMS."));
    // A typed export CFOP that is not in the current list fails here instead of being sent blank.
    if (!trimmed(RuleText::CfopExport).isEmpty() && codeOrBlank(RuleText::CfopExport).isEmpty())
        return fail(QStringLiteral("CFOP de exportacao deve comecar com 7 e vir da lista."));
    if (auto message = validateDecimalFields())
        return fail(*message);

    // IBS/CBS must be either wholly blank or have both a listed CST and a listed class. A CST with
    // no class fails.
    const bool ibsCbsBlank =
        trimmed(RuleText::IbsCbsCst).isEmpty() && trimmed(RuleText::IbsCbsClassTrib).isEmpty();
    const bool ibsCbsChosen =
        !codeOrBlank(RuleText::IbsCbsCst).isEmpty() && !codeOrBlank(RuleText::IbsCbsClassTrib).isEmpty();
    if (!ibsCbsBlank && !ibsCbsChosen)
        return fail(QStringLiteral("Selecione CST e cClassTrib validos para IBS/CBS."));

    // IS also counts as filled when its rate is nonzero. Example: rate "1.5" with no CST fails the
    // check. value_or(0) is never reached for bad text, because validateDecimalFields has already
    // rejected it.
    const bool isBlank = trimmed(RuleText::IsCst).isEmpty() && trimmed(RuleText::IsClassTrib).isEmpty() &&
                         parseDecimal(text(RuleText::IsRate)).value_or(0) == 0;
    const bool isChosen =
        !codeOrBlank(RuleText::IsCst).isEmpty() && !codeOrBlank(RuleText::IsClassTrib).isEmpty();
    if (!isBlank && !isChosen)
        return fail(QStringLiteral("Selecione CST e cClassTrib validos para IS."));

    return ruleMap();
}

JsonNode TaxRuleDialogState::ruleMap() const {
    JsonNode map = JsonNode::object();
    for (const RuleMapKey& entry : kRuleMapKeys) {
        const QString key = QString::fromLatin1(entry.key);
        switch (entry.value) {
            case RuleValue::Id:
                // A new rule is sent with id 0.
                map.insert(key, m_profile ? m_profile->id : qint64(0));
                break;
            case RuleValue::Type:
                map.insert(key, taxRuleTypeCode(m_ruleType));
                break;
            case RuleValue::FiscalRegime:
                map.insert(key, fiscalRegimeCode(m_fiscalRegime));
                break;
            case RuleValue::TaxContext:
                map.insert(key, m_taxContext);
                break;
            case RuleValue::IcmsMode:
                map.insert(key, m_icmsMode);
                break;
            case RuleValue::Trimmed:
                map.insert(key, trimmed(entry.text));
                break;
            case RuleValue::Code:
                // Codes pass through codeOrBlank, so a code outside the current options is sent
                // empty.
                map.insert(key, codeOrBlank(entry.text));
                break;
            case RuleValue::Decimal:
                // Decimals are sent with each field's sent decimals, such as six for the IBS/CBS
                // rates.
                map.insert(key, decimalPayload(text(entry.text), ruleDecimalField(entry.text).sentDecimals));
                break;
            case RuleValue::Flag:
                map.insert(key, flag(entry.flag));
                break;
            case RuleValue::Reason:
                map.insert(key, m_profile ? QStringLiteral("Atualizacao de regra pelo modulo pradelso")
                                          : QStringLiteral("Cadastro de regra pelo modulo pradelso"));
                break;
        }
    }
    return map;
}

}  // namespace tax_review
