/*
 * Tests the report helpers of the tax review screen. These are counting products by a key, the
 * per-product alert predicates, the summary and per-product suggestions, the product table rows,
 * the pills and metric tiles, the grouped blocks, the alert lines and the PDF file name. Products
 * come from the cleanProduct, cleanProducts and productsWithAlerts fixtures, and each test spoils
 * chosen fields so that one rule fires at a time. The expectations fix the ordering rules: largest
 * count first with ties in first-met order, caps of 360, 120 and 40 rows, and at most fifteen or
 * six groups per block. They also fix how a server summary replaces locally counted figures.
 */
#include "screens/tax_review_screen/report/tax_review_report.h"

#include <functional>

#include <gtest/gtest.h>

#include "app_error_printer.h"
#include "platform/windows_file_names.h"
#include "tax_review_products.h"

using namespace tax_review;

namespace {

using Pairs = QList<std::pair<QString, qint64>>;

// Copies the entries in their stored order, so a comparison checks the order of the groups as well
// as their counts.
Pairs pairsOf(const OrderedMap<qint64>& counts) {
    return Pairs(counts.entries().cbegin(), counts.entries().cend());
}

// Only the profile name differs from a clean product, so profile name is the one key that varies
// between products built here.
TaxReviewProduct withProfile(int number, const QString& profile) {
    TaxReviewProduct product = cleanProduct(number);
    product.taxProfileName = profile;
    return product;
}

// Counts are B 3 (products 3, 5, 7), C 2 (1, 8), A 2 (2, 4) and D 1; C is met at product 1 before
// A at product 2, so the tie keeps C ahead of A.
TEST(TaxReviewCountBy, LargestFirstAndEqualCountsKeepTheOrderFirstMet) {
    const QList<TaxReviewProduct> products = {
        withProfile(1, "C"), withProfile(2, "A"), withProfile(3, "B"), withProfile(4, "A"),
        withProfile(5, "B"), withProfile(6, "D"), withProfile(7, "B"), withProfile(8, "C"),
    };
    const auto profile = [](const TaxReviewProduct& product) { return product.taxProfileName; };
    EXPECT_EQ(pairsOf(countBy(products, profile)), (Pairs{{"B", 3}, {"C", 2}, {"A", 2}, {"D", 1}}));
    // An empty product list gives an empty map rather than a map with zero counts.
    EXPECT_TRUE(countBy({}, profile).isEmpty());
}

// One named case: spoil edits a clean product, predicate is the rule under test and expected is
// its result on the edited product.
struct PredicateCase {
    const char* name;
    std::function<void(TaxReviewProduct&)> spoil;
    bool (*predicate)(const TaxReviewProduct&);
    bool expected;
};

// Lets gtest print a parameter as its name instead of a byte dump when a case fails.
void PrintTo(const PredicateCase& c, std::ostream* out) {
    *out << c.name;
}

class TaxReviewPredicates : public ::testing::TestWithParam<PredicateCase> {};

// Each case starts from cleanProduct(1) and changes only what spoil touches, so a true result is
// owed to those fields alone.
TEST_P(TaxReviewPredicates, HoldExactlyWhenTheirFieldsSaySo) {
    TaxReviewProduct product = cleanProduct(1);
    GetParam().spoil(product);
    EXPECT_EQ(GetParam().predicate(product), GetParam().expected);
}

// The last lambda turns each case name into the test name suffix, so the names must stay unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaxReviewPredicates,
    ::testing::Values(
        PredicateCase{"clean_ncm", [](TaxReviewProduct&) {}, needsNcmAttention, false},
        PredicateCase{"valid_without_code", [](TaxReviewProduct& p) { p.ncmCode.clear(); }, needsNcmAttention,
                      true},
        PredicateCase{"unknown_status", [](TaxReviewProduct& p) { p.ncmStatus = NcmStatus::Unknown; },
                      needsNcmAttention, true},
        PredicateCase{"profile_id_zero", [](TaxReviewProduct& p) { p.taxProfileId = 0; },
                      lacksCompleteProfile, true},
        PredicateCase{"profile_without_name", [](TaxReviewProduct& p) { p.taxProfileName.clear(); },
                      lacksCompleteProfile, true},
        PredicateCase{"one_cfop_is_enough",
                      [](TaxReviewProduct& p) {
                          // The consumer-final CFOP is left set, and that one CFOP keeps lacksCfop
                          // false.
                          p.cfopInsideState.clear();
                          p.cfopOutsideState.clear();
                      },
                      lacksCfop, false},
        PredicateCase{"no_cfop",
                      [](TaxReviewProduct& p) {
                          p.cfopInsideState.clear();
                          p.cfopOutsideState.clear();
                          p.cfopConsumerFinal.clear();
                      },
                      lacksCfop, true},
        PredicateCase{"reform_missing_with_codes", [](TaxReviewProduct& p) { p.reformStatus = "missing"; },
                      lacksReform, true},
        PredicateCase{"reform_class_only", [](TaxReviewProduct& p) { p.ibsCbsCst.clear(); }, lacksReform,
                      false},
        PredicateCase{"reform_no_codes",
                      [](TaxReviewProduct& p) {
                          // Clearing ibsCbsCst alone leaves lacksReform false; it needs both codes
                          // empty, or reformStatus "missing" as in the case above.
                          p.ibsCbsCst.clear();
                          p.ibsCbsClassTrib.clear();
                      },
                      lacksReform, true},
        PredicateCase{"benefit_required_missing", [](TaxReviewProduct& p) { p.requiresBenefitCode = true; },
                      benefitPending, true},
        PredicateCase{"benefit_required_given",
                      [](TaxReviewProduct& p) {
                          // A required benefit code makes benefitPending true until some
                          // benefitCode is filled in.
                          p.requiresBenefitCode = true;
                          p.benefitCode = "SP000001";
                      },
                      benefitPending, false},
        PredicateCase{"no_cest_with_ncm", [](TaxReviewProduct& p) { p.cestCode.clear(); }, lacksCest, true},
        PredicateCase{"no_cest_no_ncm",
                      [](TaxReviewProduct& p) {
                          // lacksCest only fires while an NCM code is present, so a product with
                          // no NCM is not also flagged for CEST.
                          p.cestCode.clear();
                          p.ncmCode.clear();
                      },
                      lacksCest, false}),
    [](const ::testing::TestParamInfo<PredicateCase>& info) { return std::string(info.param.name); });

// A clean list and an empty list both give no suggestion rows.
TEST(TaxReviewSuggestions, NoneForCleanProductsAndOneRowPerPredicateInOrder) {
    EXPECT_TRUE(taxReviewSuggestions(cleanProducts(5)).isEmpty());
    EXPECT_TRUE(taxReviewSuggestions({}).isEmpty());

    // Product 0 is inactive, 1 and 2 lack CEST, 3 has an expired NCM, 4 needs a benefit code and 5
    // stays clean; the four rows follow a fixed rule order, not product order, and the CEST row
    // counts both of its products.
    QList<TaxReviewProduct> products = cleanProducts(6);
    products[0].isActive = false;
    products[1].cestCode.clear();
    products[2].cestCode.clear();
    products[3].ncmStatus = NcmStatus::Expired;
    products[4].requiresBenefitCode = true;
    const QList<QStringList> rows = taxReviewSuggestions(products);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0],
              (QStringList{"Alta", "1 produto(s) com NCM ausente, invalido, vencido ou substituido",
                           "Filtrar por NCM em atencao, conferir descricao oficial e atualizar NCM em "
                           "lote quando os produtos forem equivalentes."}));
    // Only the severity and the message are compared for the later rows; the action text is pinned
    // for the first row only.
    EXPECT_EQ(rows[1].mid(0, 2), (QStringList{"Media", "1 produto(s) exigem codigo de beneficio fiscal"}));
    EXPECT_EQ(rows[2].mid(0, 2), (QStringList{"Media", "2 produto(s) sem CEST informado"}));
    EXPECT_EQ(rows[3].mid(0, 2), (QStringList{"Baixa", "1 produto(s) inativos aparecem no filtro"}));
}

// Each step spoils one more field, and the text changes every time, so the rules are tried in this
// order: NCM replacement, NCM attention, profile, CFOP, reform, benefit, CEST, then the fallback.
TEST(TaxReviewProductSuggestion, TakesTheFirstRuleThatApplies) {
    TaxReviewProduct product = cleanProduct(1);
    EXPECT_EQ(taxReviewProductSuggestion(product), "Revisar alerta e confirmar com a contabilidade.");
    product.cestCode.clear();
    EXPECT_EQ(taxReviewProductSuggestion(product), "Verificar CEST/ST para o NCM antes de aplicar em lote.");
    product.requiresBenefitCode = true;
    EXPECT_EQ(taxReviewProductSuggestion(product),
              "Informar codigo de beneficio fiscal e validar desoneracao.");
    product.reformStatus = "missing";
    EXPECT_EQ(taxReviewProductSuggestion(product), "Definir perfil da Reforma com CST IBS/CBS e cClassTrib.");
    product.cfopInsideState.clear();
    product.cfopOutsideState.clear();
    product.cfopConsumerFinal.clear();
    EXPECT_EQ(taxReviewProductSuggestion(product),
              "Selecionar CFOP nas listas oficiais do cadastro tributario.");
    product.taxProfileId = 0;
    EXPECT_EQ(taxReviewProductSuggestion(product),
              "Aplicar perfil tributario compativel com regime e operacao.");
    product.ncmStatus = NcmStatus::Invalid;
    EXPECT_EQ(taxReviewProductSuggestion(product),
              "Conferir NCM pela descricao do produto e tabela vigente.");
    // A replacement code outranks the invalid-NCM message and is named inside the text.
    product.ncmReplacementCode = "22029900";
    EXPECT_EQ(taxReviewProductSuggestion(product),
              "Atualizar NCM para 22029900 e revisar CEST/perfis vinculados.");
}

// The 20 clean products are skipped while any product has alerts; the 500 alert products are
// numbered from 100, and the first 360 in list order run from "Produto 100" to "Produto 459".
TEST(TaxReviewProductRows, First360WithAlertsElseFirst120InListOrder) {
    QList<TaxReviewProduct> mixed = cleanProducts(20);
    mixed.append(productsWithAlerts(500, 100));
    const QList<QStringList> alertRows = taxReviewProductRows(mixed);
    ASSERT_EQ(alertRows.size(), 360);
    EXPECT_EQ(alertRows.front().front(), "Produto 100");
    EXPECT_EQ(alertRows.back().front(), "Produto 459");

    // With no alerts at all, the first 120 products are listed, and each ends with the fallback
    // suggestion.
    const QList<QStringList> plainRows = taxReviewProductRows(cleanProducts(200));
    ASSERT_EQ(plainRows.size(), 120);
    EXPECT_EQ(plainRows.back().front(), "Produto 120");
    EXPECT_EQ(plainRows.front().back(), "Revisar alerta e confirmar com a contabilidade.");
    EXPECT_TRUE(taxReviewProductRows({}).isEmpty());
}

TEST(TaxReviewProductRows, CellsJoinTheirLinesAndFallBackWhenEmpty) {
    // cleanProduct(7) has no alerts and is dropped because sparse has some; the expected cells
    // show the fallbacks: "(inativo)" after the name, an empty code cell, "-" for CEST, CST and
    // CFOP, "Sem IBS/CBS", and the alerts joined by " | " above the suggestion.
    TaxReviewProduct sparse;
    sparse.name = "Pao frances kg";
    sparse.isActive = false;
    sparse.ncmStatus = NcmStatus::Empty;
    sparse.reviewChecked = true;
    sparse.alerts = {"Sem NCM", "Sem perfil"};
    const QList<QStringList> rows = taxReviewProductRows({cleanProduct(7), sparse});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QStringList{
                           "Pao frances kg (inativo)",
                           "",
                           "Sem NCM\nCEST -",
                           "Sem perfil\nCST -\n-",
                           "Sem IBS/CBS",
                           "Conferido\nSem rev. contab.",
                           "Sem NCM | Sem perfil\nConferir NCM pela descricao do produto e tabela vigente.",
                       }));

    // With no alerts in the list, this clean product is shown anyway; reviewChecked is false, so
    // the review cell reads "Pendente" beside the accounting mark.
    TaxReviewProduct full = cleanProduct(8);
    full.accountingReviewed = true;
    EXPECT_EQ(taxReviewProductRows({full})[0],
              (QStringList{"Produto 8", "7890000000008\nSKU-8", "22021000\nCEST 0300700",
                           "Bebidas ST\nCST 060\n5405/6404", "000/000001", "Pendente\nRev. contabilidade",
                           "Revisar alerta e confirmar com a contabilidade."}));
}

TEST(TaxReviewReportPills, CountersOfTheSummaryWithTheLoadedCountForAMissingTotal) {
    const QList<TaxReviewProduct> products = productsWithAlerts(3);
    const auto labels = [](const QList<ReportPill>& figures) {
        QStringList texts;
        for (const ReportPill& figure : figures)
            texts << figure.label + ": " + QString::number(figure.value);
        return texts;
    };
    // With no summary, only Produtos falls back to the loaded count of 3; the other four pills
    // read 0 even though all three products carry alerts.
    EXPECT_EQ(labels(reportPills(products, {})), (QStringList{"Produtos: 3", "Alertas: 0", "NCM atencao: 0",
                                                              "Sem Reforma: 0", "Beneficio pendente: 0"}));

    // The keys are inserted out of display order, yet the pills keep their fixed order, so
    // reportPills sets that order itself.
    TaxReviewSummary summary;
    summary.insert("beneficio_pendente", 2);
    summary.insert("total", 250);
    summary.insert("alertas", 40);
    summary.insert("ncm_atencao", 7);
    summary.insert("sem_reforma", 0);
    EXPECT_EQ(labels(reportPills(products, summary)),
              (QStringList{"Produtos: 250", "Alertas: 40", "NCM atencao: 7", "Sem Reforma: 0",
                           "Beneficio pendente: 2"}));
}

// Profiles 1 to 15 get two products each and profile 16 gets one, which gives 31 products in all.
TEST(TaxReviewReportBlocks, FifteenLargestGroupsPerBlock) {
    QList<TaxReviewProduct> products;
    for (int profile = 1; profile <= 16; ++profile) {
        // Profile 16 has the fewest products and drops out.
        for (int copy = 0; copy < (profile == 16 ? 1 : 2); ++copy)
            products.append(withProfile(products.size() + 1, QStringLiteral("Perfil %1").arg(profile)));
    }
    // Product 0 moves from "Perfil 1" to "Sem perfil", so three groups now hold one product each;
    // "Sem perfil" is met first and takes the fifteenth place, while "Perfil 16" does not.
    products[0].taxProfileName.clear();
    // These two spoils give one "Sem Reforma" and one "Substituido", leaving 30 in each opposite
    // group.
    products[1].reformStatus = "missing";
    products[2].ncmStatus = NcmStatus::Replaced;

    // Exactly three blocks come back, in the order NCM, profiles, reform.
    const QList<ReportBlock> blocks = reportBlocks(products);
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].title, "NCM");
    EXPECT_EQ(pairsOf(blocks[0].counts), (Pairs{{"Valido", 30}, {"Substituido", 1}}));
    EXPECT_EQ(blocks[1].title, "Perfis tributarios");
    ASSERT_EQ(blocks[1].counts.size(), 15);
    EXPECT_EQ(blocks[1].counts.keys().front(), "Perfil 2");
    EXPECT_FALSE(blocks[1].counts.contains("Perfil 16"));
    EXPECT_EQ(blocks[1].counts.value("Sem perfil"), 1);
    EXPECT_EQ(blocks[2].title, "Reforma Tributaria");
    EXPECT_EQ(pairsOf(blocks[2].counts), (Pairs{{"Com Reforma", 30}, {"Sem Reforma", 1}}));
}

// The five clean products give no line, so products[5], the first alert product, opens the list;
// with its code cleared, that line shows "NCM -".
TEST(TaxReviewReportAlertLines, FirstFortyProductsWithAlertsOnly) {
    QList<TaxReviewProduct> products = cleanProducts(5, 1000);
    products.append(productsWithAlerts(50));
    products[5].ncmCode.clear();
    const QStringList lines = reportAlertLines(products);
    ASSERT_EQ(lines.size(), 40);
    EXPECT_EQ(lines[0], "Produto 1 | NCM - | NCM vencido | Revisar CEST");
    EXPECT_EQ(lines[1], "Produto 2 | NCM 22021000 | NCM vencido | Revisar CEST");
    // Only 40 of the 50 alert products appear, in list order; the trailing space shows the name
    // cell ends there.
    EXPECT_EQ(lines[39].left(11), "Produto 40 ");
    EXPECT_TRUE(reportAlertLines(cleanProducts(10)).isEmpty());
}

// With no summary, every tile is counted from the products: 5 active out of 6, one with alerts,
// one without reform, and two reviewed, of which one is also accounting-reviewed.
TEST(TaxReviewMetrics, NineTilesWithTheirFallbacks) {
    QList<TaxReviewProduct> products = cleanProducts(6);
    products[0].isActive = false;
    products[1].alerts = {"NCM vencido"};
    products[2].reformStatus = "missing";
    products[3].reviewChecked = true;
    products[4].accountingReviewed = true;
    products[4].reviewChecked = true;
    const QList<ReportPill> expected = {
        {"Produtos", 6},        {"Ativos", 5},      {"Inativos", 1},
        {"Alertas", 1},         {"NCM atencao", 0}, {"Sem Reforma", 1},
        {"cBenef pendente", 0}, {"Conferidos", 2},  {"Rev. contab.", 1},
    };
    EXPECT_EQ(taxReviewMetrics(products, {}), expected);

    // The summary replaces five tiles; sem_reforma 0 overrides the local count of 1, so a key that
    // is present wins even at zero.
    TaxReviewSummary summary;
    summary.insert("total", 900);
    summary.insert("alertas", 12);
    summary.insert("sem_reforma", 0);
    summary.insert("ncm_atencao", 3);
    summary.insert("beneficio_pendente", 4);
    const QList<ReportPill> withSummary = taxReviewMetrics(products, summary);
    EXPECT_EQ(withSummary[0], (ReportPill{"Produtos", 900}));
    EXPECT_EQ(withSummary[3], (ReportPill{"Alertas", 12}));
    EXPECT_EQ(withSummary[4], (ReportPill{"NCM atencao", 3}));
    EXPECT_EQ(withSummary[5], (ReportPill{"Sem Reforma", 0}));
    EXPECT_EQ(withSummary[6], (ReportPill{"cBenef pendente", 4}));
}

// Each product gets its own CEST, "01000" followed by its number, which makes eight one-product
// groups; the block keeps six, starting at the first met, "010001".
TEST(TaxReviewGroupings, SixTablesOfAtMostSixGroups) {
    QList<TaxReviewProduct> products;
    for (int number = 1; number <= 8; ++number) {
        TaxReviewProduct product = cleanProduct(number);
        product.cestCode = QStringLiteral("01000%1").arg(number);
        products.append(product);
    }
    // Product 0 falls into "Sem CST", and product 1, with only its inside-state CFOP left, groups
    // under "5405" instead of "5405/6404".
    products[0].icmsCode.clear();
    products[1].cfopOutsideState.clear();
    const QList<ReportBlock> blocks = taxReviewGroupings(products);
    QStringList titles;
    for (const ReportBlock& block : blocks)
        titles << block.title;
    EXPECT_EQ(titles,
              (QStringList{"NCM", "Perfil tributario", "Reforma", "CST/CSOSN", "CFOPs usados", "CEST"}));
    EXPECT_EQ(pairsOf(blocks[3].counts), (Pairs{{"060", 7}, {"Sem CST", 1}}));
    EXPECT_EQ(pairsOf(blocks[4].counts), (Pairs{{"5405/6404", 7}, {"5405", 1}}));
    EXPECT_EQ(blocks[5].counts.size(), 6);
    EXPECT_EQ(blocks[5].counts.keys().front(), "010001");
    // An empty list still yields all six blocks, each with no groups.
    for (const ReportBlock& block : taxReviewGroupings({}))
        EXPECT_TRUE(block.counts.isEmpty()) << block.title.toStdString();
}

// What Windows forbids and runs of blanks become "_"; the stamp stays whole.
TEST(TaxReviewFileNames, TheTimeStampedReportNameIsSafe) {
    // Dots and dashes are kept, and each run of forbidden characters or whitespace becomes a
    // single "_". An empty document leaves two underscores in a row, and the stamp's colons and
    // dot become dashes.
    const std::pair<const char*, const char*> cases[] = {
        {"12345678000190", "relatorio_tributario_12345678000190_2025-03-07T09-05-03-120.pdf"},
        {"12.345.678/0001-90", "relatorio_tributario_12.345.678_0001-90_2025-03-07T09-05-03-120.pdf"},
        {"", "relatorio_tributario__2025-03-07T09-05-03-120.pdf"},
        {"a<>:\"b|?*c\\d", "relatorio_tributario_a_b_c_d_2025-03-07T09-05-03-120.pdf"},
        {"12  345\t6", "relatorio_tributario_12_345_6_2025-03-07T09-05-03-120.pdf"},
        {"Padaria  Sao Joao", "relatorio_tributario_Padaria_Sao_Joao_2025-03-07T09-05-03-120.pdf"},
    };
    for (const auto& [document, name] : cases)
        EXPECT_EQ(taxReviewPdfFileName(QString::fromUtf8(document), "2025-03-07T09:05:03.120"), name)
            << document;
    // The fraction of the stamp is kept at whatever length it has, six digits here.
    EXPECT_EQ(taxReviewPdfFileName("1", "2025-03-07T09:05:03.120347"),
              "relatorio_tributario_1_2025-03-07T09-05-03-120347.pdf");
    // A long document is cut; the stamp and extension stay.
    const QString longName = taxReviewPdfFileName(QString(300, u'9'), "2025-03-07T09:05:03.120");
    // A 300-character document is cut so that the whole name is exactly kMaxNameBytes bytes in
    // UTF-8.
    EXPECT_EQ(longName.toUtf8().size(), kMaxNameBytes);
    EXPECT_TRUE(longName.endsWith("_2025-03-07T09-05-03-120.pdf")) << longName.toStdString();
    // The label shows day/month/year and hours:minutes; seconds and milliseconds are dropped.
    EXPECT_EQ(taxDateLabel(QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3, 120))), "07/03/2025 09:05");
}

}  // namespace
