// Decoding the largest list reply the screens ask for (limit 50000) into its records, on
// one core: parse plus building every row, terminal, numbering group and summary.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "generated_fiscal_reply.h"
#include "models/fiscal_records.h"
#include "platform/json/json_value.h"

namespace {

void BM_DecodeFiscalDocumentReply(benchmark::State& state) {
    const QByteArray body = generatedReply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto parsed = JsonValue::parse(body);
        FiscalDocumentResult result = issuedDocumentsFromPayload(*parsed);
        benchmark::DoNotOptimize(result);
        if (result.items.size() != state.range(0))
            state.SkipWithError("rows lost");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
    state.counters["reply_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_DecodeFiscalDocumentReply)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The record building alone, from an already parsed reply.
void BM_BuildRecordsOnly(benchmark::State& state) {
    const QByteArray body = generatedReply(static_cast<int>(state.range(0)));
    const auto parsed = JsonValue::parse(body);
    for (auto _ : state) {
        FiscalDocumentResult result = issuedDocumentsFromPayload(*parsed);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_BuildRecordsOnly)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
