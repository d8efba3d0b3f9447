#pragma once

#include <QString>
#include <array>
#include <optional>

#include "models/tax_review_catalogs.h"
#include "models/tax_review_records.h"
#include "models/tax_rule_codes.h"
#include "platform/json/json_node.h"

namespace tax_review {

// The texts of a tax rule, each named after its key in the rule map (Notes stays last).
enum class RuleText {
    Name,
    IcmsCode,
    PisCst,
    CofinsCst,
    IpiCst,
    CfopInsideState,
    CfopOutsideState,
    CfopConsumerFinal,
    CfopExport,
    TransferIcmsCode,
    TransferCfopInsideState,
    TransferCfopOutsideState,
    IcmsRate,
    IcmsBaseReductionRate,
    IcmsStRate,
    FcpRate,
    FcpStRate,
    FcpStRetBase,
    FcpStRetRate,
    FcpStRetAmount,
    AdRemIcmsRate,
    AdRemIcmsRetenRate,
    AdRemIcmsRetRate,
    PisRate,
    CofinsRate,
    IpiRate,
    IbsCbsCst,
    IbsCbsClassTrib,
    IbsUfRate,
    IbsMunRate,
    CbsRate,
    IbsReductionRate,
    CbsReductionRate,
    IsCst,
    IsClassTrib,
    IsRate,
    Notes,
};
inline constexpr int kRuleTextCount = static_cast<int>(RuleText::Notes) + 1;

// Active stays last.
enum class RuleFlag { HasIcmsSt, AllowsIcmsCredit, RequiresBenefitCode, Monophase, Active };
inline constexpr int kRuleFlagCount = static_cast<int>(RuleFlag::Active) + 1;

// The rule map's key of a text ("icms_rate").
QString ruleTextKey(RuleText text);

// One decimal field of the rule: its label, the decimals it is shown with for an existing
// rule and sent with, and its upper limit (none: 0).
struct RuleDecimalField {
    RuleText text;
    const char* label;
    int shownDecimals;
    int sentDecimals;
    int limit;
};
// In the order the checks run.
const std::array<RuleDecimalField, 20>& ruleDecimalFields();
const RuleDecimalField& ruleDecimalField(RuleText text);

// The fixed option tables, key -> label.
const TextMap& ruleTypeOptions();
const TextMap& fiscalRegimeOptions();
const TextMap& taxContextOptions();
const TextMap& icmsModeOptions();
const TextMap& transferCfopInsideOptions();
const TextMap& transferCfopOutsideOptions();

// What the tax rule dialog holds and decides, without widgets: the four choices, the five
// flags, the 37 texts and the error line; the reactions to the user's choices, the option
// lists derived from the catalogs and "Salvar" with its checks and the rule map. The
// dialog shows this state and reports every edit to it.
class TaxRuleDialogState {
public:
    // A new rule of `type` when `profile` is none.
    TaxRuleDialogState(TaxReviewCatalogs catalogs, std::optional<TaxReviewProfile> profile,
                       TaxRuleType type = TaxRuleType::Normal);

    bool isEditing() const { return m_profile.has_value(); }
    // "Regra tributaria" or "Editar regra tributaria".
    QString title() const;

    TaxRuleType ruleType() const { return m_ruleType; }
    bool isNormal() const { return m_ruleType == TaxRuleType::Normal; }
    FiscalRegime fiscalRegime() const { return m_fiscalRegime; }
    const QString& icmsMode() const { return m_icmsMode; }
    const QString& taxContext() const { return m_taxContext; }
    bool flag(RuleFlag flag) const { return m_flags[static_cast<int>(flag)]; }
    const QString& text(RuleText text) const { return m_texts[static_cast<int>(text)]; }
    // Set only by submit; later edits leave it until the next submit.
    const QString& error() const { return m_error; }
    const TaxReviewCatalogs& catalogs() const { return m_catalogs; }

    // Typing: the text changes, nothing else.
    void setText(RuleText text, const QString& value);
    void setFlag(RuleFlag flag, bool on);

    // The user's choices and their effects. The rule type cannot change when editing.
    void chooseRuleType(const QString& type);
    void chooseFiscalRegime(FiscalRegime regime);
    void chooseTaxContext(const QString& context);
    void chooseIcmsMode(const QString& mode);
    // A code select: ICMS code, IBS/CBS situation and class and IS situation run their
    // reactions; any other code select just sets its field.
    void chooseCode(RuleText text, const QString& code);

    // Options of the code selects, without their empty entry; each label shows its code.
    TextMap icmsCodeOptions() const;
    TextMap cfopMap(const QString& slot) const;
    TextMap cfopExportOptions() const;
    TextMap allIcmsOptions() const;
    TextMap ibsCbsClassOptions() const;
    TextMap isClassOptions() const;
    // The options of any code select; empty for a text that is not a code.
    TextMap codeOptions(RuleText text) const;

    // The key a select shows: the trimmed text when it is an option, else "" (the empty
    // entry, "Escolha" or "Nao informar").
    QString selectValue(RuleText text) const;

    // "Salvar": the rule map when every check passes, else nothing and the error line set.
    std::optional<JsonNode> submit();

    // The pieces of submit, for its table of cases.
    std::optional<QString> validateDecimalFields() const;
    std::optional<QString> validateDecimalField(RuleText text) const;
    QString codeOrBlank(RuleText text) const;
    JsonNode ruleMap() const;

private:
    QString& mutableText(RuleText text) { return m_texts[static_cast<int>(text)]; }
    QString trimmed(RuleText text) const { return this->text(text).trimmed(); }
    void syncIcmsModeForRegime(bool resetCfop = true);
    void syncIbsCbsReductionFromClass(const QString& classCode);
    void clearSaleCfops();
    void fillFromProfile(const TaxReviewProfile& profile);

    TaxReviewCatalogs m_catalogs;
    std::optional<TaxReviewProfile> m_profile;
    TaxRuleType m_ruleType = TaxRuleType::Normal;
    FiscalRegime m_fiscalRegime = FiscalRegime::NormalPresumed;
    QString m_icmsMode = QStringLiteral("cst");
    QString m_taxContext = QStringLiteral("general");
    std::array<bool, kRuleFlagCount> m_flags{false, false, false, false, true};
    std::array<QString, kRuleTextCount> m_texts;
    QString m_error;
};

}  // namespace tax_review
