// The legacy document list of 50,000 generated rows: sorting the model by each column (the
// index vector rebuilt from the precomputed keys) and the totalizers with their number runs.
// Rows vary in date (some empty or impossible), company, key, XML flag, status and ranges.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QString>

#include "screens/legacy_systems_screen/legacy_documents.h"

namespace {

constexpr int kRows = 50000;

QList<LegacyNoteRow> generatedRows(int count) {
    QList<LegacyNoteRow> rows;
    rows.reserve(count);
    const QDate newest(2025, 1, 31);
    for (int i = 0; i < count; ++i) {
        LegacyNoteRow row;
        row.id = QStringLiteral("d%1").arg(i);
        row.issueDate = i % 97 == 0 ? QString()
                        : i % 89 == 0
                            ? QStringLiteral("31/02/2024")
                            : newest.addDays(-(i * 7919) % 1500).toString(QStringLiteral("dd/MM/yyyy"));
        row.model = i % 4 == 0 ? QStringLiteral("65") : QStringLiteral("55");
        row.series = QString::number(i % 5 + 1);
        row.number = 1 + (i * 37) % 200000;
        row.rangeEnd = i % 50 == 0 ? row.number + 20 : (i % 1000 == 0 ? 2000000000 : row.number);
        row.companyName = QStringLiteral("Empresa %1 Comercio").arg(i % 311);
        row.accessKey =
            i % 3 == 2 ? QString() : QStringLiteral("2625%1").arg((i * 104729) % 999983, 40, 10, QChar('0'));
        row.hasXml = i % 3 != 2;
        row.status = i % 41 == 0 ? QStringLiteral("Inutilizada")
                                 : (i % 7 == 0 ? QStringLiteral("Cancelada") : QStringLiteral("Autorizada"));
        rows.append(row);
    }
    return rows;
}

void BM_SortByColumn(benchmark::State& state) {
    const auto column = static_cast<LegacySortColumn>(state.range(0));
    LegacyNotesModel model;
    model.setDocuments(generatedRows(kRows));
    for (auto _ : state) {
        model.cycleSort(column);  // ascending
        benchmark::DoNotOptimize(model.visibleRow(0).id);
        state.PauseTiming();
        model.cycleSort(column);  // descending
        model.cycleSort(column);  // list order again
        state.ResumeTiming();
    }
    state.SetLabel(legacyColumnLabel(column).toStdString());
}
BENCHMARK(BM_SortByColumn)->DenseRange(0, kLegacySortColumnCount - 1)->Unit(benchmark::kMillisecond);

void BM_LoadRows(benchmark::State& state) {
    const QList<LegacyNoteRow> rows = generatedRows(kRows);
    LegacyNotesModel model;
    for (auto _ : state) {
        model.setDocuments(rows);  // keys computed once per row
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_LoadRows)->Unit(benchmark::kMillisecond);

void BM_Totalizers(benchmark::State& state) {
    const QList<LegacyNoteRow> rows = generatedRows(kRows);
    for (auto _ : state) {
        const LegacyTotals totals = LegacyTotals::of(rows);
        benchmark::DoNotOptimize(totals.ranges);
    }
}
BENCHMARK(BM_Totalizers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
