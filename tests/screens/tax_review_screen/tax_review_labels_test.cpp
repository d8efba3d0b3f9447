/*
 * Checks the helpers that turn a tax review product into grid labels and tooltip texts, for an
 * empty product and for filled ones. Catalog descriptions come either from the shared fixture's
 * product list or from a small inline JSON, so the texts asserted here must match that fixture.
 * Tooltip parts are joined with newlines and compared as whole strings.
 */
#include "screens/tax_review_screen/tax_review_labels.h"

#include <gtest/gtest.h>

#include "tax_review_fixture.h"

using namespace tax_review;

namespace {

// The inside and outside CFOPs repeat, so the label tests can check that a duplicate collapses.
TaxReviewProduct product() {
    TaxReviewProduct p;
    p.cfopInsideState = "5102";
    p.cfopOutsideState = "5102";
    p.cfopConsumerFinal = "5405";
    return p;
}

TEST(TaxReviewLabels, NcmTooltipListsOnlyWhatIsThere) {
    TaxReviewProduct p;
    // With nothing set, the tooltip still reports a status, which starts as not checked.
    EXPECT_EQ(ncmTooltip(p), "NCM nao informado.\nStatus: Nao conferido");
    p.ncmCode = "19053100";
    p.ncmDescription = "Bolachas";
    p.ncmStatus = NcmStatus::Replaced;
    p.ncmReplacementCode = "19053110";
    p.ncmValidTo = "2024-12-31";
    EXPECT_EQ(
        ncmTooltip(p),
        "NCM 19053100\nBolachas\nStatus: Substituido\nSubstituido por: 19053110\nValido ate: 2024-12-31");
}

TEST(TaxReviewLabels, CfopLabelKeepsEachCodeOnce) {
    // 5102 appears twice but is listed once, ahead of 5405; a product with no CFOP shows a dash.
    EXPECT_EQ(cfopLabel(product()), "5102/5405");
    EXPECT_EQ(cfopLabel(TaxReviewProduct()), "-");
    TaxReviewProduct p;
    p.cfopOutsideState = " 6102 ";
    p.cfopConsumerFinal = "  ";
    // Values are trimmed: the padded 6102 loses its spaces and the blank consumer slot is left
    // out.
    EXPECT_EQ(cfopLabel(p), "6102");
}

TEST(TaxReviewLabels, CfopTooltipDescribesEachSlot) {
    const TaxReviewCatalogs catalogs = sampleTaxReview().catalogs;
    TaxReviewProduct p = product();
    p.cfopConsumerFinal = "5999";  // in no catalog: described by its own code
    EXPECT_EQ(cfopTooltip(p, catalogs),
              "Dentro do estado: 5102 - Venda de mercadoria adquirida ou recebida de terceiros\n"
              "Fora do estado: 5102 - Venda de mercadoria adquirida ou recebida de terceiros\n"
              "Consumidor final: 5999");
    // With all three slots empty, the tooltip is one notice instead of three labelled lines.
    EXPECT_EQ(cfopTooltip(TaxReviewProduct(), catalogs), "CFOP nao informado.");
    // Only the code prefix is compared, so the test does not depend on the fixture's wording for
    // 6404.
    EXPECT_EQ(cfopDescription(catalogs, "6404").left(7), "6404 - ");
}

TEST(TaxReviewLabels, ProfileTooltip) {
    // With no profile, the code lines are omitted, but the CFOPs and the three rates are still
    // printed at two decimals.
    TaxReviewProduct p = product();
    EXPECT_EQ(profileTooltip(p),
              "Sem perfil tributario.\nCFOPs: 5102/5405\nICMS: 0.00%\nPIS: 0.00%\nCOFINS: 0.00%");
    p.taxProfileName = "Revenda";
    p.icmsCode = "00";
    p.pisCst = "01";
    p.cofinsCst = "01";
    p.icmsRate = 18;
    p.pisRate = 0.65;
    p.cofinsRate = 3;
    p.requiresBenefitCode = true;
    // The desonerated line, absent above, prints the rate at two decimals followed by the reason
    // code.
    p.icmsDesonRate = 12.5;
    p.icmsDesonReason = "9";
    EXPECT_EQ(profileTooltip(p),
              "Perfil: Revenda\nCST/CSOSN: 00\nPIS: 01\nCOFINS: 01\nCFOPs: 5102/5405\nICMS: 18.00%\n"
              "PIS: 0.65%\nCOFINS: 3.00%\nExige codigo de beneficio fiscal.\nICMS desonerado: 12.50% 9");
}

TEST(TaxReviewLabels, IcmsTooltipLooksUpCurrentThenCstThenCsosn) {
    // Code 40 is in both current and cst with different texts, so its expected tooltip shows that
    // current wins.
    const TaxReviewCatalogs catalogs = catalogsFromJson(
        R"json({"icms_options":{"cst":{"40":"Isenta (CST)","00":"Tributada"},"csosn":{"102":"Sem credito"},
            "current":{"40":"Isenta (atual)"}}})json");
    TaxReviewProduct p;
    EXPECT_EQ(icmsTooltip(p, catalogs), "CST/CSOSN nao informado.");
    const std::pair<const char*, const char*> cases[] = {{"40", "CST/CSOSN\nIsenta (atual)"},
                                                         {"00", "CST/CSOSN\nTributada"},
                                                         {"102", "CST/CSOSN\nSem credito"},
                                                         {"999", "CST/CSOSN\n999"}};
    // The last case is in no table and falls back to its own code.
    for (const auto& [code, tooltip] : cases) {
        p.icmsCode = code;
        EXPECT_EQ(icmsTooltip(p, catalogs), tooltip);
    }
}

TEST(TaxReviewLabels, ReformLabelAndTooltip) {
    const TaxReviewCatalogs catalogs = sampleTaxReview().catalogs;
    TaxReviewProduct p;
    // With no codes the label is a fixed text, while the tooltip still lists the three rates at
    // six decimals.
    EXPECT_EQ(reformLabel(p), "Sem IBS/CBS");
    EXPECT_EQ(reformTooltip(p, catalogs),
              "Sem perfil especifico da Reforma.\nIBS UF: 0.000000%\nIBS Mun.: 0.000000%\nCBS: 0.000000%");
    p.ibsCbsClassTrib = "X";
    // With only the class set, the label keeps the slash after an empty CST.
    EXPECT_EQ(reformLabel(p), "/X");

    p.taxReformProfileName = "Alimentos";
    p.ibsCbsCst = "200";
    p.ibsCbsClassTrib = "200034";
    p.ibsUfRate = 0.1;
    p.cbsRate = 0.9;
    p.isCst = "000";
    p.isClassTrib = "000001";
    p.isRate = 1.5;
    EXPECT_EQ(reformLabel(p), "200/200034");
    // Each classification code is looked up in the fixture catalogs and followed by a further
    // descriptive line; the IS lines, absent in the empty case, appear once the IS fields are set.
    EXPECT_EQ(reformTooltip(p, catalogs),
              "Perfil Reforma: Alimentos\nCST IBS/CBS: 200\n"
              "Classificacao IBS/CBS: 200034 - Alimentos destinados ao consumo humano\n"
              "Produtos do Anexo VII, reducao de 60%\n"
              "IBS UF: 0.100000%\nIBS Mun.: 0.000000%\nCBS: 0.900000%\nCST IS: 000\n"
              "Classificacao IS: 000001 - Situacoes tributadas integralmente pelo IBS e CBS\n"
              "Tributacao integral\nIS: 1.500000%");
}

}  // namespace
