// The fiscal report's arithmetic: the figures of one large NF-e (990 items), the report data
// of a full status view (5,000 documents of 20 items each), and its PDF.
#include <benchmark/benchmark.h>

#include "fiscal_report/fiscal_report_pdf.h"
#include "fiscal_report/fiscal_xml_metrics.h"
#include "generated_nfe.h"

using namespace FiscalReport;

namespace {

// Times parseXmlMetrics on one generated NF-e whose item count is the argument (990). The XML is
// built once outside the loop, so each iteration measures only the parse and the figures, taken
// against an empty default row.
void BM_XmlMetricsOfLargeNfe(benchmark::State& state) {
    const QString xml = generatedNfe(static_cast<int>(state.range(0)));
    const FiscalDocumentRow row;
    for (auto _ : state) {
        auto metrics = parseXmlMetrics(xml, row);
        // Reading icmsDebit through the result gives the optimizer a value it must keep, so the
        // parse cannot be dropped from the loop.
        benchmark::DoNotOptimize(metrics->icmsDebit);
    }
}
BENCHMARK(BM_XmlMetricsOfLargeNfe)->Arg(990)->Unit(benchmark::kMillisecond);

// Builds count notes from a single parsed 20-item NF-e, so the XML work happens once. Each note
// has model 55 and a series cycling through 0, 1 and 2, and takes its own copy of the figures so
// its product codes can be changed.
std::vector<FiscalReportNote> statusViewNotes(int count) {
    const auto metrics = parseXmlMetrics(generatedNfe(20), FiscalDocumentRow());
    std::vector<FiscalReportNote> notes;
    for (int k = 0; k < count; ++k) {
        FiscalDocumentRow row;
        row.model = QStringLiteral("55");
        row.series = QString::number(k % 3);
        FiscalXmlMetrics copy = *metrics;
        // Each code gets k % 250 appended, so notes k and k+250 carry the same codes. Products
        // therefore repeat across notes and fromNotes has to merge them.
        for (ReportProductGroup& product : copy.productGroups)
            product.code += QString::number(k % 250);  // 5,000 distinct products
        notes.push_back(FiscalReportNote::fromMetrics(row, std::move(copy)));
    }
    return notes;
}

// The 5,000 notes are generated before the loop, so only fromNotes is timed. It gets an empty
// title and empty trailing arguments.
void BM_ReportDataFromNotes(benchmark::State& state) {
    const std::vector<FiscalReportNote> notes = statusViewNotes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto data = FiscalReportData::fromNotes(QString(), notes, {}, {});
        benchmark::DoNotOptimize(data.productGroups.size());
    }
}
BENCHMARK(BM_ReportDataFromNotes)->Arg(5000)->Unit(benchmark::kMillisecond);

// The whole PDF of that report: 5,000 product rows, a few hundred pages.
void BM_ReportPdf(benchmark::State& state) {
    // The report data is built once, outside the loop, so each iteration times buildPdf alone. The
    // company carries only a name.
    const FiscalReportData data =
        FiscalReportData::fromNotes(QStringLiteral("Periodo: 01/03/2025 a 31/03/2025"),
                                    statusViewNotes(static_cast<int>(state.range(0))), {}, {});
    PradelsoCompany company;
    company.name = QStringLiteral("Comercio Exemplo Ltda");
    for (auto _ : state) {
        Result<QByteArray> pdf = buildPdf(data, company);
        benchmark::DoNotOptimize(pdf->size());
    }
    // The counter records how many product groups the report ends up with after fromNotes has
    // merged the notes.
    state.counters["products"] = static_cast<double>(data.productGroups.size());
}
BENCHMARK(BM_ReportPdf)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
