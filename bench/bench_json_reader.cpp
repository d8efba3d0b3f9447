// Parsing a large list reply through the JSON reader, and reading every field of every
// row leniently, as the records do.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "models/json_conversions.h"
#include "platform/json/json_value.h"

namespace {

// Builds a list reply of rows items with mixed field types. total_available, total_products
// ("123,45", with a decimal comma) and has_danfe ("1") are strings. Other fields are true JSON
// numbers and booleans. Only the numbers derived from i change between rows, and party_name
// repeats every 97 rows.
QByteArray generatedListReply(int rows) {
    QByteArray body = R"({"ok":true,"total_available":")" + QByteArray::number(rows) + R"(","items":[)";
    for (int i = 0; i < rows; ++i) {
        // The comma goes before every row except the first, which keeps the array valid. With rows
        // 0, items is an empty array.
        if (i > 0)
            body += ',';
        body +=
            R"({"uid":"nfce-)" + QByteArray::number(i) + R"(","source_type":"pdv","source_id":)" +
            QByteArray::number(i) +
            R"(,"issue_date":"2025-03-07T14:05:09","model":"65","series_number":"1/)" +
            QByteArray::number(i) +
            R"(","status":"Autorizada","status_key":"authorized","party_name":"Consumidor final )" +
            QByteArray::number(i % 97) +
            R"(","access_key":"2625030000000000000000650010000000011000000019","protocol":"126250000000001",)"
            R"("environment":"production","series":"1","number":)" +
            QByteArray::number(i) +
            R"(,"total_products":"123,45","total":123.45,"has_xml":true,"has_danfe":"1","can_reprocess":false,)"
            R"("event_count":0,"item_count":3,"tax_reform_label":"Normal"})";
    }
    body += "]}";
    return body;
}

// Times parsing plus reading twelve fields of every row through the lenient readers. Summing each
// result into checksum makes every read feed a value the optimizer must keep.
void BM_ParseAndReadListReply(benchmark::State& state) {
    const QByteArray body = generatedListReply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto parsed = JsonValue::parse(body);
        const JsonValue items = (*parsed)["items"];
        qint64 checksum = 0;
        for (int i = 0; i < items.size(); ++i) {
            const JsonValue row = asMap(items.at(i));
            // has_danfe and total_products arrive as strings, so they exercise the text-to-bool
            // and text-to-number paths. tax_reform_label is read with "Normal" as its fallback.
            checksum += asText(row["uid"]).size() + asInt(row["source_id"]) +
                        asText(row["status_key"]).size() + asText(row["party_name"]).size() +
                        asInt(row["number"]) +
                        static_cast<qint64>(asDouble(row["total_products"]) + asDouble(row["total"])) +
                        asBool(row["has_xml"]) + asBool(row["has_danfe"]) + asInt(row["item_count"]) +
                        asText(row["access_key"]).size() + asText(row["tax_reform_label"], "Normal").size();
        }
        benchmark::DoNotOptimize(checksum);
    }
    // Iterations times the body size gives the throughput in bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
    // reply_MB reports the body size in millions of bytes, to show how large the parsed reply was.
    state.counters["reply_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_ParseAndReadListReply)->Arg(50000)->Unit(benchmark::kMillisecond);

// Times the parse alone, so its cost can be set apart from the field conversions timed in the
// benchmark above.
void BM_ParseOnly(benchmark::State& state) {
    const QByteArray body = generatedListReply(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonValue::parse(body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
}
BENCHMARK(BM_ParseOnly)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
