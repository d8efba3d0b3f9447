// The tax review report of 5,000 loaded products, from the records to the PDF bytes: counting
// and grouping all of them, suggestions, and the product table (360 rows with alerts). The
// products vary so that every predicate holds for some, about half carry alerts, and names
// are long enough to wrap.
#include <benchmark/benchmark.h>

#include <QString>

#include "models/ncm_status.h"
#include "screens/tax_review_screen/report/tax_review_pdf.h"

namespace {

// Builds `count` products whose fields cycle by the index modulo small periods (2, 3, 4, 5, 6, 8,
// 9, 11, 13, 17, 18), so the combinations mix throughout the list. The result depends only on
// `count`, so every run sees the same input.
QList<TaxReviewProduct> generatedProducts(int count) {
    // Indexed by index % 8; "valid" fills three of the eight slots, so about 3/8 of the products
    // get that status.
    static const char* const statuses[] = {"valid",   "valid",    "valid", "invalid",
                                           "expired", "replaced", "empty", "unknown"};
    static const char* const profiles[] = {"Bebidas frias revenda ST",
                                           "Panificacao propria - Simples",
                                           "Mercearia tributada 18%",
                                           "Hortifruti isento",
                                           "Limpeza ST",
                                           "Frios e laticinios",
                                           "Higiene pessoal",
                                           ""};
    QList<TaxReviewProduct> products;
    products.reserve(count);
    for (int index = 0; index < count; ++index) {
        TaxReviewProduct product;
        product.id = index + 1;
        product.name = QStringLiteral(
                           "Produto de teste com descricao longa para quebrar a linha numero %1 sabor "
                           "original embalagem economica")
                           .arg(index + 1);
        product.sku = QStringLiteral("SKU-%1").arg(index + 1);
        // Every fifth product (index 0, 5, 10...) has no barcode; the others get "789" plus the
        // index zero-padded to ten digits, e.g. index 7 gives "7890000000007".
        product.barcode =
            index % 5 ? QStringLiteral("789%1").arg(index, 10, 10, QLatin1Char('0')) : QString();
        product.ncmStatus = ncmStatusOf(QString::fromLatin1(statuses[index % 8]));
        // Slot 6 is the "empty" status in the table above, so those products also have no NCM
        // code.
        product.ncmCode =
            index % 8 == 6 ? QString() : QStringLiteral("2202%1").arg(index % 97, 4, 10, QLatin1Char('0'));
        product.ncmReplacementCode = index % 8 == 5 ? QStringLiteral("22029900") : QString();
        product.cestCode =
            index % 3 ? QStringLiteral("0300%1").arg(index % 40, 3, 10, QLatin1Char('0')) : QString();
        product.taxProfileName = QString::fromLatin1(profiles[index % 8]);
        // The eighth profile name is empty, so slot 7 gets id 0 and slots 0 to 6 get ids 1 to 7.
        product.taxProfileId = product.taxProfileName.isEmpty() ? 0 : index % 8 + 1;
        product.icmsCode = index % 11 ? QString::fromLatin1(index % 2 ? "060" : "102") : QString();
        // Products whose index is a multiple of 13 keep all three CFOPs unset.
        if (index % 13) {
            product.cfopInsideState = QStringLiteral("5405");
            product.cfopOutsideState = index % 4 ? QStringLiteral("6404") : QString();
            product.cfopConsumerFinal = QStringLiteral("5102");
        }
        if (index % 6) {
            product.ibsCbsCst = QStringLiteral("000");
            product.ibsCbsClassTrib = QStringLiteral("000001");
            product.reformStatus = QStringLiteral("ok");
        } else {
            product.reformStatus = QStringLiteral("missing");
        }
        product.requiresBenefitCode = index % 9 == 0;
        product.benefitCode = index % 18 == 0 ? QStringLiteral("SP000001") : QString();
        product.reviewChecked = index % 4 == 0;
        product.accountingReviewed = index % 7 == 0;
        product.isActive = index % 17 != 0;
        // Even indexes carry two alerts each, which gives the half of the products with alerts.
        if (index % 2 == 0) {
            product.alerts = {QStringLiteral("NCM vencido ou substituido pela tabela vigente"),
                              QStringLiteral("CFOP de saida interestadual ausente")};
        }
        products.append(product);
    }
    return products;
}

void BM_TaxReviewPdf5000Products(benchmark::State& state) {
    PradelsoCompany company;
    company.name = QStringLiteral("Supermercado Exemplo Comercio de Alimentos Ltda");
    company.document = QStringLiteral("12.345.678/0001-90");
    company.city = QStringLiteral("Recife");
    company.state = QStringLiteral("PE");
    const QList<TaxReviewProduct> products = generatedProducts(5000);
    const tax_review::TaxReviewSummary summary;
    const QDateTime generatedAt(QDate(2025, 3, 7), QTime(9, 5, 3));
    qsizetype bytes = 0;
    // Only the PDF build is timed; `bytes` keeps the size of the last output for the counter set
    // after the loop.
    for (auto _ : state) {
        Result<QByteArray> pdf = tax_review::buildTaxReviewPdf(company, products, summary, generatedAt);
        if (!pdf) {
            // A failed build ends the benchmark with the error's detail as the skip message, and
            // no size counter is set.
            state.SkipWithError(pdf.error().detail.toStdString().c_str());
            return;
        }
        bytes = pdf->size();
        // Keeps the compiler from discarding the built bytes as unused.
        benchmark::DoNotOptimize(pdf->data());
    }
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_TaxReviewPdf5000Products)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
