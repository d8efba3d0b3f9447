/*
 * Tests TaxRuleDialogState, the model behind the tax rule dialog, built from the catalogs, an
 * optional existing profile and a rule type. Choices of regime, context, ICMS mode or code reset
 * the fields that depend on them. The model also derives the code and CFOP option lists from the
 * catalogs. submit checks the fields in a fixed order and either returns the JSON map or leaves a
 * message in error(). Most tests start from the fixture's sample catalogs or from the small inline
 * catalog kCatalogWith61, edit a few fields and check the texts, options or submit result.
 */
#include "screens/tax_review_screen/rules/tax_rule_dialog_state.h"

#include <gtest/gtest.h>
#include <functional>

#include "tax_review_fixture.h"

using namespace tax_review;

namespace {

// A catalog that lists the monophase code 61 among the CSTs and has no CSOSN codes.
const char* kCatalogWith61 = R"({
  "fiscal_regime": "normal_real",
  "icms_options": {"cst": {"00": "Tributada", "61": "Monofasico"}, "csosn": {},
                   "current": {"61": "Monofasico atual", "101": "Com credito"}},
  "cfop_catalog": {
    "cst": {"inside_state": {"00": [{"code": "5102", "description": "Venda"}, {"code": "5101"},
                                    {"code": "5102", "description": "Venda de terceiros"}]},
            "outside_state": {"61": [{"code": "7106", "description": "Exportacao B"}]}},
    "csosn": {"inside_state": {"101": [{"code": "7102", "description": "Exportacao A"},
                                       {"code": "7106", "description": "Exportacao B nova"}]}}
  }
})";

// Fails the current test without stopping it when no fixture profile has this id, and then returns
// a default profile.
TaxReviewProfile sampleProfile(qint64 id) {
    for (const TaxReviewProfile& p : sampleTaxReview().taxProfiles) {
        if (p.id == id)
            return p;
    }
    ADD_FAILURE() << "no profile " << id;
    return {};
}

// Passing no profile makes the state a new rule, and the type defaults to Normal.
TaxRuleDialogState newSampleRule(TaxRuleType type = TaxRuleType::Normal) {
    return TaxRuleDialogState(sampleTaxReview().catalogs, std::nullopt, type);
}

// A new "normal" rule over the sample catalogs that passes every check.
TaxRuleDialogState validNormalRule() {
    // NormalPresumed puts ICMS in CST mode with code "00" (see the full map below), and a
    // three-letter name passes the name check.
    TaxRuleDialogState state = newSampleRule();
    state.chooseFiscalRegime(FiscalRegime::NormalPresumed);
    state.setText(RuleText::Name, "Abc");
    return state;
}

// The sample catalogs give SimpleNational, so ICMS starts in CSOSN mode on the first CSOSN code,
// 101.
TEST(TaxRuleDialogState, NewRuleTakesTheCatalogRegime) {
    TaxRuleDialogState simple = newSampleRule();
    EXPECT_EQ(simple.title(), "Regra tributaria");
    EXPECT_EQ(simple.fiscalRegime(), FiscalRegime::SimpleNational);
    EXPECT_EQ(simple.icmsMode(), "csosn");
    EXPECT_EQ(simple.text(RuleText::IcmsCode), "101");  // "00" is no CSOSN code
    EXPECT_EQ(simple.selectValue(RuleText::IcmsCode), "101");

    TaxRuleDialogState real(catalogsFromJson(kCatalogWith61), std::nullopt);
    EXPECT_EQ(real.fiscalRegime(), FiscalRegime::NormalReal);
    EXPECT_EQ(real.icmsMode(), "cst");
    EXPECT_EQ(real.text(RuleText::IcmsCode), "00");

    // No CSOSN codes at all: the code is empty and the select shows "Escolha".
    TaxReviewCatalogs noCsosn = catalogsFromJson(kCatalogWith61);
    // "simple_national" selects CSOSN mode; because the catalog lists no CSOSN codes, the ICMS
    // code stays empty.
    noCsosn.fiscalRegime = "simple_national";
    TaxRuleDialogState empty(noCsosn, std::nullopt);
    EXPECT_EQ(empty.icmsMode(), "csosn");
    EXPECT_EQ(empty.text(RuleText::IcmsCode), "");

    // A regime the select does not offer is never sent.
    TaxReviewCatalogs unknown = noCsosn;
    // An unrecognised regime string, and also empty catalogs, fall back to NormalPresumed.
    unknown.fiscalRegime = "simples_nacional";
    EXPECT_EQ(TaxRuleDialogState(unknown, std::nullopt).fiscalRegime(), FiscalRegime::NormalPresumed);
    EXPECT_EQ(TaxRuleDialogState(TaxReviewCatalogs(), std::nullopt).fiscalRegime(),
              FiscalRegime::NormalPresumed);
}

TEST(TaxRuleDialogState, NewRuleDefaults) {
    const TaxRuleDialogState state = newSampleRule(TaxRuleType::Reform);
    EXPECT_EQ(state.ruleType(), TaxRuleType::Reform);
    EXPECT_EQ(state.taxContext(), "general");
    EXPECT_EQ(state.text(RuleText::IbsUfRate), "0.100000");
    EXPECT_EQ(state.text(RuleText::CbsRate), "0.900000");
    EXPECT_EQ(state.text(RuleText::IbsMunRate), "");
    EXPECT_TRUE(state.flag(RuleFlag::Active));
    EXPECT_FALSE(state.flag(RuleFlag::Monophase));
}

TEST(TaxRuleDialogState, RegimeRule) {
    // All four CFOPs are set to 5102 before CST 61 is chosen, so the later checks show what the
    // regime change clears.
    TaxRuleDialogState state(catalogsFromJson(kCatalogWith61), std::nullopt);
    for (RuleText cfop : {RuleText::CfopInsideState, RuleText::CfopOutsideState, RuleText::CfopConsumerFinal,
                          RuleText::CfopExport})
        state.setText(cfop, "5102");
    state.chooseCode(RuleText::IcmsCode, "61");
    state.setText(RuleText::CfopExport, "7102");
    state.setText(RuleText::CfopInsideState, "5102");
    // Moving to SimpleMei keeps the CST mode and code 61 but clears the export and inside-state
    // CFOPs; the other two CFOPs are not checked here.
    state.chooseFiscalRegime(FiscalRegime::SimpleMei);
    EXPECT_EQ(state.icmsMode(), "cst");  // 61 is monophase: stays a CST
    EXPECT_EQ(state.text(RuleText::IcmsCode), "61");
    EXPECT_EQ(state.text(RuleText::CfopExport), "");
    EXPECT_EQ(state.text(RuleText::CfopInsideState), "");

    TaxRuleDialogState sample = newSampleRule();
    // 101 is not a CST, so moving to NormalReal replaces it with the first CST, "00".
    sample.chooseFiscalRegime(FiscalRegime::NormalReal);
    EXPECT_EQ(sample.icmsMode(), "cst");
    EXPECT_EQ(sample.text(RuleText::IcmsCode), "00");  // 101 is no CST: first CST code
}

TEST(TaxRuleDialogState, ContextAndModeReactions) {
    TaxRuleDialogState state = newSampleRule();
    state.setText(RuleText::CfopInsideState, "5102");
    state.setText(RuleText::CfopExport, "7101");
    // The fuel context forces CST 61 even though the sample catalogs lack it, so the text holds 61
    // while the select shows none; the CFOPs are left alone.
    state.chooseTaxContext("fuel_monophase");
    EXPECT_EQ(state.icmsMode(), "cst");
    EXPECT_EQ(state.text(RuleText::IcmsCode), "61");
    EXPECT_EQ(state.selectValue(RuleText::IcmsCode), "");      // not in the catalog: "Escolha"
    EXPECT_EQ(state.text(RuleText::CfopInsideState), "5102");  // CFOPs stay

    // Changing the mode picks the first CSOSN code and clears the inside-state CFOP but keeps the
    // export CFOP.
    state.chooseIcmsMode("csosn");
    EXPECT_EQ(state.text(RuleText::IcmsCode), "101");
    EXPECT_EQ(state.text(RuleText::CfopInsideState), "");
    EXPECT_EQ(state.text(RuleText::CfopExport), "7101");

    state.setText(RuleText::CfopOutsideState, "6102");
    // Changing the ICMS code clears the outside-state CFOP as well.
    state.chooseCode(RuleText::IcmsCode, "102");
    EXPECT_EQ(state.text(RuleText::CfopOutsideState), "");
    EXPECT_EQ(state.cfopMap("inside_state").keys(), (QList<QString>{"5102", "5101"}));
}

TEST(TaxRuleDialogState, ReformClassFillsReductions) {
    TaxRuleDialogState state = newSampleRule();
    // CST 200 offers two classes; choosing 200034 fills both reductions with 60, written with six
    // decimals.
    state.chooseCode(RuleText::IbsCbsCst, "200");
    EXPECT_EQ(state.ibsCbsClassOptions().keys(), (QList<QString>{"200003", "200034"}));
    state.chooseCode(RuleText::IbsCbsClassTrib, "200034");
    EXPECT_EQ(state.text(RuleText::IbsReductionRate), "60.000000");
    EXPECT_EQ(state.text(RuleText::CbsReductionRate), "60.000000");

    // Class 620001 sets Monophase, and its zero reductions are shown as empty text.
    state.chooseCode(RuleText::IbsCbsCst, "620");
    state.chooseCode(RuleText::IbsCbsClassTrib, "620001");
    EXPECT_TRUE(state.flag(RuleFlag::Monophase));
    EXPECT_EQ(state.text(RuleText::IbsReductionRate), "");  // zero reductions show nothing

    // Returning to CST 200 drops class 620001, empties both reductions and clears Monophase.
    state.chooseCode(RuleText::IbsCbsClassTrib, "620001");
    state.chooseCode(RuleText::IbsCbsCst, "200");
    EXPECT_EQ(state.text(RuleText::IbsCbsClassTrib), "");
    EXPECT_EQ(state.text(RuleText::IbsReductionRate), "");
    EXPECT_EQ(state.text(RuleText::CbsReductionRate), "");
    EXPECT_FALSE(state.flag(RuleFlag::Monophase));

    // The IS pair follows the same rule: a new CST drops a class that is not listed under it.
    state.chooseCode(RuleText::IsCst, "000");
    state.chooseCode(RuleText::IsClassTrib, "000001");
    state.chooseCode(RuleText::IsCst, "200");
    EXPECT_EQ(state.text(RuleText::IsClassTrib), "");
}

TEST(TaxRuleDialogState, DerivedOptionLists) {
    // The "00" inside-state list has 5102 twice, so the entry keeps its first place with the later
    // description; 5101 has no description, so its label is the code alone.
    const TaxRuleDialogState with61(catalogsFromJson(kCatalogWith61), std::nullopt);
    // A repeated code keeps its first place and takes the later text.
    EXPECT_EQ(with61.cfopMap("inside_state").entries(),
              (QList<TextMap::Entry>{{"5102", "5102 - Venda de terceiros"}, {"5101", "5101"}}));
    // 7106 appears in both the CST and CSOSN lists, and its label takes the CSOSN description.
    EXPECT_EQ(with61.cfopExportOptions().entries(),
              (QList<TextMap::Entry>{{"7102", "7102 - Exportacao A"}, {"7106", "7106 - Exportacao B nova"}}));
    // Catalog CSTs are labelled "CST"; current codes are added with "Atual" only when not already
    // listed, which is why 61 keeps its CST label.
    EXPECT_EQ(with61.allIcmsOptions().entries(), (QList<TextMap::Entry>{{"00", "CST 00 - Tributada"},
                                                                        {"61", "CST 61 - Monofasico"},
                                                                        {"101", "Atual 101 - Com credito"}}));

    const TaxRuleDialogState sample = newSampleRule();
    EXPECT_EQ(sample.cfopExportOptions().keys(), (QList<QString>{"7101", "7102", "7105", "7106"}));
    const TextMap all = sample.allIcmsOptions();
    EXPECT_EQ(all.size(), 20);
    EXPECT_EQ(all.value("102").left(12), "CSOSN 102 - ");
}

// Every code select names its codes, so that two codes of alike descriptions read apart,
// also in the closed field that shows only the start of a label.
TEST(TaxRuleDialogState, EveryCodeSelectShowsItsCodes) {
    // These choices give the class and transfer selects codes to offer, so every select below has
    // options.
    TaxRuleDialogState state = newSampleRule();
    state.chooseCode(RuleText::IcmsCode, "102");
    state.chooseCode(RuleText::IbsCbsCst, "200");
    state.chooseCode(RuleText::IsCst, "000");
    const RuleText selects[] = {
        RuleText::IcmsCode,
        RuleText::PisCst,
        RuleText::CofinsCst,
        RuleText::IpiCst,
        RuleText::CfopInsideState,
        RuleText::CfopOutsideState,
        RuleText::CfopConsumerFinal,
        RuleText::CfopExport,
        RuleText::TransferIcmsCode,
        RuleText::TransferCfopInsideState,
        RuleText::TransferCfopOutsideState,
        RuleText::IbsCbsCst,
        RuleText::IbsCbsClassTrib,
        RuleText::IsCst,
        RuleText::IsClassTrib,
    };
    for (const RuleText select : selects) {
        const TextMap options = state.codeOptions(select);
        EXPECT_FALSE(options.isEmpty()) << ruleTextKey(select).toStdString();
        for (const auto& [code, label] : options) {
            // The transfer's labels open with their group word ("CSOSN 102 - ...").
            const QString shown = select == RuleText::TransferIcmsCode ? label.section(' ', 1) : label;
            EXPECT_TRUE(shown.startsWith(code + " - ") || shown == code)
                << ruleTextKey(select).toStdString() << ": " << label.toStdString();
        }
    }
    // Unlike allIcmsOptions, codeOptions labels ICMS codes without a group word.
    EXPECT_EQ(state.codeOptions(RuleText::IcmsCode).value("101"),
              "101 - Tributada pelo Simples Nacional com permissao de credito");
}

TEST(TaxRuleDialogState, ExistingRuleStartsFromTheProfile) {
    // The profile's stored base reduction, absent regime and empty context show how an edit fills
    // its fields.
    TaxReviewProfile profile = sampleProfile(12);
    profile.icmsBaseReductionRate = 41.6667;
    profile.fiscalRegime = std::nullopt;
    profile.taxContext = "";
    // The stored profile's type wins over the Reform argument, and chooseRuleType is then ignored.
    TaxRuleDialogState state(sampleTaxReview().catalogs, profile, TaxRuleType::Reform);
    EXPECT_EQ(state.title(), "Editar regra tributaria");
    EXPECT_EQ(state.ruleType(), TaxRuleType::Normal);
    state.chooseRuleType("reform");
    EXPECT_EQ(state.ruleType(), TaxRuleType::Normal);  // locked when editing
    // An absent regime and an empty context fall back to NormalPresumed and "general".
    EXPECT_EQ(state.fiscalRegime(), FiscalRegime::NormalPresumed);
    EXPECT_EQ(state.taxContext(), "general");
    EXPECT_EQ(state.icmsMode(), "csosn");
    EXPECT_EQ(state.text(RuleText::IcmsCode), "500");
    // Stored rates keep their own digits, such as "20.50" and "41.6667", while a zero rate shows
    // as empty.
    EXPECT_EQ(state.text(RuleText::IcmsStRate), "20.50");
    EXPECT_EQ(state.text(RuleText::IcmsRate), "");  // zero shows nothing
    EXPECT_EQ(state.text(RuleText::IbsUfRate), "");
    EXPECT_EQ(state.text(RuleText::IcmsBaseReductionRate), "41.6667");
    // A stored code with no matching option stays in the text but shows no selection.
    EXPECT_EQ(state.text(RuleText::TransferCfopInsideState), "5409");  // kept although no option
    EXPECT_EQ(state.selectValue(RuleText::TransferCfopInsideState), "");
    EXPECT_TRUE(state.flag(RuleFlag::HasIcmsSt));
}

// A stored base reduction of 41.6667 must survive an edit of the name alone.
TEST(TaxRuleDialogState, EditedRuleSendsItsOwnValuesBack) {
    // Only the name changes, so every other value in the map comes from profile 12 as it was
    // stored.
    TaxReviewProfile profile = sampleProfile(12);
    profile.icmsBaseReductionRate = 41.6667;
    TaxRuleDialogState state(sampleTaxReview().catalogs, profile);
    state.setText(RuleText::Name, "Revenda com ST");
    const std::optional<JsonNode> map = state.submit();
    ASSERT_TRUE(map) << state.error().toStdString();
    // The id comes from the profile, the zero reductions go out as empty, and the orphaned
    // transfer CFOP goes out empty.
    EXPECT_EQ(map->find("id")->integerValue(), 12);
    EXPECT_EQ(map->find("icms_base_reduction_rate")->stringValue(), "41.6667");
    EXPECT_EQ(map->find("icms_st_rate")->stringValue(), "20.50");
    EXPECT_EQ(map->find("ibs_reduction_rate")->stringValue(), "");
    EXPECT_EQ(map->find("cbs_reduction_rate")->stringValue(), "");
    EXPECT_EQ(map->find("transfer_cfop_inside_state")->stringValue(), "");  // lost code: sent empty
    // An edit sends a different reason text from a new rule's.
    EXPECT_EQ(map->find("reason")->stringValue(), "Atualizacao de regra pelo modulo pradelso");
}

TEST(TaxRuleDialogState, ValidNewRuleGivesTheFullMapInOrder) {
    // The comma in "12,5" is read as the decimal mark.
    TaxRuleDialogState state = validNormalRule();
    state.setText(RuleText::IcmsRate, "12,5");
    state.setText(RuleText::AdRemIcmsRate, "250");
    const std::optional<JsonNode> map = state.submit();
    ASSERT_TRUE(map) << state.error().toStdString();
    // The map always carries all 49 keys in a fixed order, with "" for unset codes and rates.
    // "12,5" is sent as "12.50" and the ad rem rate with four decimals, while a new rule's
    // reductions go out as "0.000000".
    EXPECT_EQ(map->keys().size(), 49);
    EXPECT_EQ(
        QString::fromUtf8(map->toJson()),
        R"({"id":0,"type":"normal","name":"Abc","fiscal_regime":"normal_presumed","tax_context":"general",)"
        R"("icms_mode":"cst","icms_code":"00","pis_cst":"","cofins_cst":"","ipi_cst":"","cfop_inside_state":"",)"
        R"("cfop_outside_state":"","cfop_consumer_final":"","cfop_export":"","transfer_icms_code":"",)"
        R"("transfer_cfop_inside_state":"","transfer_cfop_outside_state":"","icms_rate":"12.50",)"
        R"("icms_base_reduction_rate":"","icms_st_rate":"","fcp_rate":"","fcp_st_rate":"","fcp_st_ret_base":"",)"
        R"("fcp_st_ret_rate":"","fcp_st_ret_amount":"","ad_rem_icms_rate":"250.0000","ad_rem_icms_reten_rate":"",)"
        R"("ad_rem_icms_ret_rate":"","pis_rate":"","cofins_rate":"","ipi_rate":"","has_icms_st":false,)"
        R"("requires_benefit_code":false,"allows_icms_credit":false,"ibs_cbs_cst":"","ibs_cbs_class_trib":"",)"
        R"("ibs_uf_rate":"0.100000","ibs_mun_rate":"","cbs_rate":"0.900000","ibs_reduction_rate":"0.000000",)"
        R"("cbs_reduction_rate":"0.000000","is_cst":"","is_class_trib":"","is_rate":"","monophase":false,)"
        R"("tax_reform_monophase":false,"is_active":true,"notes":"","reason":"Cadastro de regra pelo modulo pradelso"})");
}

TEST(TaxRuleDialogState, MapCarriesCodesFlagsAndTrimmedTexts) {
    // Texts are trimmed before sending, both set and chosen ones, so " 01 " goes out as "01".
    TaxRuleDialogState state = validNormalRule();
    state.setText(RuleText::Name, "  Revenda  ");
    state.setText(RuleText::Notes, " nota ");
    state.chooseCode(RuleText::PisCst, " 01 ");
    // 77 is not among the IPI options, so it is sent empty, while the transfer CFOP 6152 is kept.
    state.chooseCode(RuleText::IpiCst, "77");  // not an IPI code
    state.chooseCode(RuleText::TransferCfopOutsideState, "6152");
    // Class 620001 sets both monophase keys in the map.
    state.chooseCode(RuleText::IbsCbsCst, "620");
    state.chooseCode(RuleText::IbsCbsClassTrib, "620001");
    state.setFlag(RuleFlag::HasIcmsSt, true);
    state.setFlag(RuleFlag::Active, false);
    const std::optional<JsonNode> map = state.submit();
    ASSERT_TRUE(map) << state.error().toStdString();
    EXPECT_EQ(map->find("name")->stringValue(), "Revenda");
    EXPECT_EQ(map->find("notes")->stringValue(), "nota");
    EXPECT_EQ(map->find("pis_cst")->stringValue(), "01");
    EXPECT_EQ(map->find("ipi_cst")->stringValue(), "");
    EXPECT_EQ(map->find("transfer_cfop_outside_state")->stringValue(), "6152");
    EXPECT_EQ(map->find("ibs_cbs_class_trib")->stringValue(), "620001");
    EXPECT_TRUE(map->find("has_icms_st")->boolValue());
    EXPECT_FALSE(map->find("is_active")->boolValue());
    EXPECT_TRUE(map->find("monophase")->boolValue());
    EXPECT_TRUE(map->find("tax_reform_monophase")->boolValue());
}

// One save attempt: edit changes a valid rule, and error is the expected message, or "" when the
// save passes.
struct CheckCase {
    const char* name;
    std::function<void(TaxRuleDialogState&)> edit;
    const char* error;  // "" when the save passes
};

TEST(TaxRuleDialogState, ChecksRunInOrder) {
    // Builds an edit that sets one field; value points to a string literal, so it outlives the
    // lambda.
    const auto text = [](RuleText field, const char* value) {
        return [field, value](TaxRuleDialogState& s) { s.setText(field, value); };
    };
    // The cases show the checks in order: a trimmed name of at least three characters, an ICMS
    // code matching the mode and export CFOPs from the list. Rates must be plain numbers with
    // digits on both sides of one comma, within 0 to 100 unless they are amounts or ad rem, and
    // the IBS/CBS and IS pairs must match.
    const CheckCase cases[] = {
        {"short name", text(RuleText::Name, "ab"), "Informe o nome da regra."},
        {"blanks do not count", text(RuleText::Name, "  ab  "), "Informe o nome da regra."},
        {"three characters", text(RuleText::Name, "abc"), ""},
        {"name first",
         [](TaxRuleDialogState& s) {
             s.setText(RuleText::Name, "ab");
             s.setText(RuleText::IsRate, "1");
         },
         "Informe o nome da regra."},
        {"code outside the mode", text(RuleText::IcmsCode, "101"), "Escolha o CST/CSOSN do ICMS."},
        {"reform needs no ICMS code",
         [](TaxRuleDialogState& s) {
             s.setText(RuleText::IcmsCode, "");
             s.chooseRuleType("reform");
         },
         ""},
        {"export outside the list", text(RuleText::CfopExport, "7999"),
         "CFOP de exportacao deve comecar com 7 e vir da lista."},
        {"export from the list", text(RuleText::CfopExport, "7105"), ""},
        {"above the limit", text(RuleText::IcmsRate, "100,01"), "ICMS % deve ficar entre 0 e 100."},
        {"at the limit", text(RuleText::IcmsRate, "100"), ""},
        {"leading separator", text(RuleText::IcmsRate, ",5"), "ICMS % deve ser um numero valido."},
        {"trailing separator", text(RuleText::IcmsRate, "5,"), "ICMS % deve ser um numero valido."},
        {"thousands", text(RuleText::IcmsRate, "1.234,5"), "ICMS % deve ser um numero valido."},
        {"minus", text(RuleText::PisRate, "-1"), "PIS % deve ser um numero valido."},
        {"ret. base is a percentage", text(RuleText::FcpStRetBase, "101"),
         "FCP ST ret. base deve ficar entre 0 e 100."},
        {"amounts have no limit", text(RuleText::FcpStRetAmount, "1000"), ""},
        {"ad rem has no limit", text(RuleText::AdRemIcmsRetRate, "9999,9999"), ""},
        {"first failing field wins",
         [](TaxRuleDialogState& s) {
             s.setText(RuleText::AdRemIcmsRate, "x");
             s.setText(RuleText::IsRate, "200");
         },
         "IS % deve ficar entre 0 e 100."},
        {"hidden tab still checked",
         [](TaxRuleDialogState& s) {
             s.chooseRuleType("reform");
             s.setText(RuleText::IcmsRate, "1.234,5");
         },
         "ICMS % deve ser um numero valido."},
        {"IBS/CBS code without class",
         [](TaxRuleDialogState& s) { s.chooseCode(RuleText::IbsCbsCst, "200"); },
         "Selecione CST e cClassTrib validos para IBS/CBS."},
        {"IBS/CBS class of another code",
         [](TaxRuleDialogState& s) {
             s.chooseCode(RuleText::IbsCbsCst, "200");
             s.chooseCode(RuleText::IbsCbsClassTrib, "000001");
         },
         "Selecione CST e cClassTrib validos para IBS/CBS."},
        {"IBS/CBS pair",
         [](TaxRuleDialogState& s) {
             s.chooseCode(RuleText::IbsCbsCst, "200");
             s.chooseCode(RuleText::IbsCbsClassTrib, "200034");
         },
         ""},
        {"IS rate without code", text(RuleText::IsRate, "1"), "Selecione CST e cClassTrib validos para IS."},
        {"IS rate zero", text(RuleText::IsRate, "0,0"), ""},
        {"IS class without code", text(RuleText::IsClassTrib, "000001"),
         "Selecione CST e cClassTrib validos para IS."},
        {"IS pair",
         [](TaxRuleDialogState& s) {
             s.chooseCode(RuleText::IsCst, "000");
             s.chooseCode(RuleText::IsClassTrib, "000001");
             s.setText(RuleText::IsRate, "1");
         },
         ""},
    };
    // Every case starts from a fresh valid rule, and a map must come back exactly when the
    // expected error is empty.
    for (const CheckCase& c : cases) {
        TaxRuleDialogState state = validNormalRule();
        c.edit(state);
        const std::optional<JsonNode> map = state.submit();
        EXPECT_EQ(state.error(), c.error) << c.name;
        EXPECT_EQ(map.has_value(), QString::fromLatin1(c.error).isEmpty()) << c.name;
    }
}

TEST(TaxRuleDialogState, FailedSaveKeepsEveryFieldAndTheMessage) {
    TaxRuleDialogState state = validNormalRule();
    state.setText(RuleText::Name, "ab");
    state.setText(RuleText::IcmsRate, "12,5");
    // A failed submit leaves every typed text untouched, including the invalid name.
    EXPECT_FALSE(state.submit());
    EXPECT_EQ(state.text(RuleText::Name), "ab");
    EXPECT_EQ(state.text(RuleText::IcmsRate), "12,5");
    state.setText(RuleText::Name, "abc");
    // The message stays in error() until the next submit; even a passing submit does not clear it.
    EXPECT_EQ(state.error(), "Informe o nome da regra.");  // until the next "Salvar"
    EXPECT_TRUE(state.submit());
    EXPECT_EQ(state.error(), "Informe o nome da regra.");  // a passing save leaves it
}

TEST(TaxRuleDialogState, SwitchingToReformKeepsNormalFields) {
    // Switching to reform keeps the normal fields, and they are still sent among the 49 keys.
    TaxRuleDialogState state = validNormalRule();
    state.setText(RuleText::IcmsRate, "7");
    state.chooseCode(RuleText::PisCst, "01");
    state.chooseRuleType("reform");
    EXPECT_EQ(state.ruleType(), TaxRuleType::Reform);
    EXPECT_EQ(state.text(RuleText::IcmsRate), "7");
    EXPECT_EQ(state.text(RuleText::PisCst), "01");
    const std::optional<JsonNode> map = state.submit();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->find("type")->stringValue(), "reform");
    EXPECT_EQ(map->find("icms_rate")->stringValue(), "7.00");
    EXPECT_EQ(map->keys().size(), 49);
}

}  // namespace
