/*
 * Checks the pure functions that turn a TaxReviewProfile into the manager's short column labels
 * and multi-line tooltips: regime names, ICMS, PIS/COFINS/IPI, CFOP and IBS/CBS. Cases cover empty
 * codes, reform rules, the number of decimals each value gets, and how CFOP codes are trimmed and
 * de-duplicated.
 */
#include "screens/tax_review_screen/rules/tax_rules_manager_labels.h"

#include <gtest/gtest.h>

using namespace tax_review;

namespace {

// The lists come by value and are padded with empty strings, so a case may give fewer codes than
// the four sale and two transfer slots.
TaxReviewProfile cfopRule(QStringList sale, QStringList transfer) {
    TaxReviewProfile p;
    sale.resize(4);
    transfer.resize(2);
    p.cfopInsideState = sale[0];
    p.cfopOutsideState = sale[1];
    p.cfopConsumerFinal = sale[2];
    p.cfopExport = sale[3];
    p.transferCfopInsideState = transfer[0];
    p.transferCfopOutsideState = transfer[1];
    return p;
}

TEST(TaxRulesManagerLabels, Regime) {
    // Keys are matched exactly: the empty key and one with a trailing space both give "-".
    const std::pair<const char*, const char*> regimes[] = {
        {"simple_national", "Simples"},     {"simple_mei", "MEI"},
        {"normal_presumed", "Lucro pres."}, {"normal_real", "Lucro real"},
        {"rural_producer", "Prod. rural"},  {"", "-"},
        {"simple_national ", "-"},
    };
    for (const auto& [key, label] : regimes)
        EXPECT_EQ(fiscalRegimeLabel(fiscalRegimeFromCode(key)), label) << key;
}

TEST(TaxRulesManagerLabels, Icms) {
    TaxReviewProfile p;
    p.icmsMode = "cst";
    p.icmsCode = "00";
    p.icmsRate = 18;
    // Rate 18 is shown with two decimals; a zero rate is left out and an empty code shows "-".
    EXPECT_EQ(profileIcmsLabel(p), "CST 00 18.00%");
    p.icmsMode = "csosn";
    p.icmsCode = "102";
    p.icmsRate = 0;
    EXPECT_EQ(profileIcmsLabel(p), "CSOSN 102");
    p.icmsCode = "";
    EXPECT_EQ(profileIcmsLabel(p), "CSOSN -");
    // A reform rule shows "-" whatever its ICMS code.
    p.type = TaxRuleType::Reform;
    p.icmsCode = "102";
    EXPECT_EQ(profileIcmsLabel(p), "-");
}

TEST(TaxRulesManagerLabels, IcmsTooltipOfAReformRuleStillHasItsLines) {
    TaxReviewProfile p;
    p.type = TaxRuleType::Reform;
    p.fiscalRegime = FiscalRegime::SimpleNational;
    // With nothing set, the context reads "Geral" and the ICMS rate still shows as 0.00%.
    EXPECT_EQ(profileIcmsTooltip(p), "Regime: Simples\nContexto: Geral\nICMS: 0.00%\nNao gera credito ICMS");
}

TEST(TaxRulesManagerLabels, IcmsTooltipWithEveryExtra) {
    TaxReviewProfile p;
    p.fiscalRegime = FiscalRegime::NormalReal;
    p.taxContext = "fuel_monophase";
    p.icmsMode = "cst";
    p.icmsCode = "20";
    p.icmsRate = 12.5;
    p.icmsBaseReductionRate = 41.6667;
    p.icmsStRate = 0;
    p.hasIcmsSt = true;
    p.fcpRate = 2;
    p.fcpStRate = 1;
    p.fcpStRetAmount = 3.456;
    p.adRemIcmsRate = 1.2345;
    p.adRemIcmsRetenRate = 0.5;
    p.adRemIcmsRetRate = 0.25;
    // Rates get two decimals, base reduction and ad rem values four, and the retained FCP amount
    // two (3.456 becomes 3.46).
    p.fcpStRetBase = 99;  // not shown
    p.allowsIcmsCredit = true;
    p.requiresBenefitCode = true;
    // With hasIcmsSt set, ICMS ST is listed even at a zero rate.
    EXPECT_EQ(profileIcmsTooltip(p).toStdString(),
              "Regime: Lucro real\nContexto: Combustivel monofasico\nCST ICMS: 20\nICMS: 12.50%\n"
              "Reducao base: 41.6667%\nICMS ST: 0.00%\nFCP: 2.00%\nFCP ST: 1.00%\nFCP ST retido: 3.46\n"
              "Ad rem ICMS: 1.2345\nAd rem retencao: 0.5000\nAd rem retido: 0.2500\nGera credito ICMS\n"
              "Exige codigo de beneficio fiscal");
}

TEST(TaxRulesManagerLabels, PisCofinsIpi) {
    TaxReviewProfile p;
    EXPECT_EQ(profilePisCofinsIpiLabel(p), "-");
    p.cofinsCst = "01";
    EXPECT_EQ(profilePisCofinsIpiLabel(p), "COFINS 01");
    p.pisCst = "01";
    p.ipiCst = "50";
    // Each CST appears only when set, joined by " | " in PIS, COFINS, IPI order.
    EXPECT_EQ(profilePisCofinsIpiLabel(p), "PIS 01 | COFINS 01 | IPI 50");
}

TEST(TaxRulesManagerLabels, Cfop) {
    struct Case {
        QStringList sale, transfer;
        const char* label;
    };
    const Case cases[] = {
        {{"5102", "6102", "5102", "7102"}, {"5152", "6152"}, "5102/6102/7102 | Transf. 5152/6152"},
        {{}, {"5152", "6152"}, " | Transf. 5152/6152"},
        {{" 5102 ", "", "5102"}, {}, "5102"},
        {{" ", ""}, {" "}, "-"},
        {{}, {"5152", " 5152"}, " | Transf. 5152"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profileCfopLabel(cfopRule(c.sale, c.transfer)), c.label) << c.label;
}

TEST(TaxRulesManagerLabels, CfopTooltip) {
    TaxReviewProfile p;
    EXPECT_EQ(profileCfopTooltip(p), "Sem CFOP configurado.");
    p = cfopRule({"5102", "", "", "7102"}, {"", "6152"});
    p.transferIcmsCode = "400";
    // Only filled slots get a line, and the transfer CST/CSOSN line sits between the sale and
    // transfer CFOPs.
    EXPECT_EQ(profileCfopTooltip(p),
              "Dentro da UF: 5102\nExportacao: 7102\nCST/CSOSN transferencia: 400\nTransferencia fora: 6152");
}

TEST(TaxRulesManagerLabels, Reform) {
    TaxReviewProfile p;
    EXPECT_EQ(profileReformLabel(p), "Sem IBS/CBS");
    p.ibsCbsClassTrib = "200034";
    // A missing CST leaves an empty side of the slash, and the IS pair shows only when an IS code
    // is set.
    EXPECT_EQ(profileReformLabel(p), "/200034");
    p.ibsCbsCst = "200";
    p.isCst = "000";
    EXPECT_EQ(profileReformLabel(p), "200/200034 | IS 000/");
    p.ibsUfRate = 0.1;
    p.cbsRate = 0.9;
    p.isRate = 1.5;
    p.isClassTrib = "000001";
    p.monophase = true;
    p.ibsReductionRate = 60;  // not shown
    EXPECT_EQ(profileReformTooltip(p).toStdString(),
              "CST IBS/CBS: 200\ncClassTrib IBS/CBS: 200034\nIBS UF: 0.100000%\nIBS Mun.: 0.000000%\n"
              "CBS: 0.900000%\nCST IS: 000\ncClassTrib IS: 000001\nIS: 1.500000%\nMarcada como monofasica");
    // The three rate lines always appear, at six decimals. Classification, IS and monophase lines
    // appear only when set.
    EXPECT_EQ(profileReformTooltip(TaxReviewProfile()),
              "IBS UF: 0.000000%\nIBS Mun.: 0.000000%\nCBS: 0.000000%");
}

}  // namespace
