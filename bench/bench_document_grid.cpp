// Sorting and selecting in the fiscal documents grid's model over 50,000 generated rows of
// varied content: for each of the 16 sort keys, both directions, the time of the first sort
// of an answer (keys extracted, dates parsed) and of showing that order again; then a
// selection toggle, which must not sort again. Exit code 1 when a sort takes more than 100 ms
// or a toggle sorts.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "models/fiscal_codes.h"
#include "screens/notes_screen/grid/document_grid_model.h"

namespace {

// Every setDocuments call below hands the model all of these rows.
constexpr int kRows = 50000;
// Only the first ascending and descending sorts of each key are held to this limit; the repeat and
// the selection toggle are printed but not judged by time.
constexpr double kLimitMs = 100.0;

// The seed is fixed, so every run generates the same rows and timings stay comparable between
// runs.
QList<FiscalDocumentRow> generatedRows() {
    static const char* const statuses[] = {"Autorizada", "Erro", "Cancelada", "Contingencia", "Reservada"};
    static const char* const keys[] = {"authorized", "error", "cancelled", "contingency", "reserved"};
    static const char* const parties[] = {"Mercado Sao Joao", "Padaria Sol", "Ana", "ÉLIDA COMÉRCIO",
                                          "consumidor"};
    QList<FiscalDocumentRow> rows;
    rows.reserve(kRows);
    quint32 seed = 12345;
    // Linear congruential step: quint32 arithmetic wraps modulo 2^32, and the shift drops the low
    // bits, which cycle with short periods in such a generator, leaving values below 2^24.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < kRows; ++i) {
        FiscalDocumentRow row;
        row.uid = QStringLiteral("doc-%1").arg(i);
        // Most fields below take their value from this one r through different moduli, while calls
        // to next() give separate values for number, party, key and amounts.
        const quint32 r = next();
        // Mostly offsets and "T", some blanks and "Z", a few dates alone and a few non-dates.
        switch (r % 10) {
            case 0:
                row.issueDate = QStringLiteral("sem data %1").arg(r % 7);
                break;
            case 1:
                row.issueDate = QStringLiteral("2025-%1-%2")
                                    .arg(1 + r % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + r % 28, 2, 10, QLatin1Char('0'));
                break;
            case 2:
                row.issueDate = QStringLiteral("2025-%1-%2 08:%3:00Z")
                                    .arg(1 + r % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + r % 28, 2, 10, QLatin1Char('0'))
                                    .arg(r % 60, 2, 10, QLatin1Char('0'));
                break;
            default:
                row.issueDate = QStringLiteral("2025-%1-%2T%3:%4:%5.123-03:00")
                                    .arg(1 + r % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + (r / 12) % 28, 2, 10, QLatin1Char('0'))
                                    .arg((r / 7) % 24, 2, 10, QLatin1Char('0'))
                                    .arg((r / 3) % 60, 2, 10, QLatin1Char('0'))
                                    .arg(r % 60, 2, 10, QLatin1Char('0'));
        }
        row.model = r % 3 ? QStringLiteral("NFC-e") : QStringLiteral("NF-e");
        row.series = QString::number(1 + r % 20);
        row.number = static_cast<qint64>(next() % 900000);
        row.status = QString::fromLatin1(statuses[r % 5]);
        // Status text and status key share the index r % 5, so each row's label and key agree.
        row.statusKey = documentStatusFromCode(QString::fromLatin1(keys[r % 5]));
        row.taxReformLabel = r % 4 ? QStringLiteral("Normal") : QStringLiteral("IBS/CBS");
        row.type = r % 2 ? QStringLiteral("Venda") : QStringLiteral("Devolucao");
        if (r % 5)
            row.pdvLabel = QStringLiteral("PDV %1").arg(r % 30);
        else
            row.originLabel = QStringLiteral("Interna");
        // Parties mix plain, accented-uppercase and lowercase names, each with a suffix below
        // 5000.
        row.partyName = QString::fromUtf8(parties[next() % 5]) + QString::number(next() % 5000);
        if (r % 6 == 0)
            row.sefazRejectionLabel =
                QStringLiteral("539 - Duplicidade de NF-e com diferenca na chave %1").arg(r % 100);
        // Each next() value is below 2^24, so it fits 10 digits after zero padding, and every key
        // is 24 characters long.
        row.accessKey = QStringLiteral("3525%1%2")
                            .arg(next(), 10, 10, QLatin1Char('0'))
                            .arg(next(), 10, 10, QLatin1Char('0'));
        row.protocol = r % 4 ? QStringLiteral("1352%1").arg(next() % 100000000) : QString();
        row.eventCount = next() % 4;
        row.itemCount = 1 + next() % 60;
        row.totalProducts = (next() % 10000000) / 100.0;
        row.total = row.totalProducts + (next() % 1000) / 100.0;
        rows << row;
    }
    return rows;
}

double msSince(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QList<FiscalDocumentRow> rows = generatedRows();
    DocumentGridModel model;
    model.setDocuments(rows);
    bool ok = true;

    std::printf("%d rows\n%-16s %14s %14s %14s\n", kRows, "key", "ascending ms", "descending ms",
                "shown again ms");
    // The cast takes the column list's order to match DocumentColumn's values.
    for (int index = 0; index < kDocumentGridColumnCount; ++index) {
        const DocumentGridColumn& column = documentGridColumns()[static_cast<size_t>(index)];
        const auto sorted = static_cast<DocumentColumn>(index);
        model.setDocuments(rows);  // a fresh answer: nothing cached
        QElapsedTimer clock;
        clock.start();
        model.setSort(sorted, 1);
        const double ascending = msSince(clock);
        clock.restart();
        model.setSort(sorted, -1);
        const double descending = msSince(clock);
        // Clearing the sort makes the next call show the ascending order again, which times the
        // path with keys already extracted.
        model.setSort(std::nullopt, 0);
        clock.restart();
        model.setSort(sorted, 1);
        const double again = msSince(clock);
        std::printf("%-16s %14.1f %14.1f %14.2f\n", column.name, ascending, descending, again);
        // Only first sorts decide the outcome.
        ok = ok && ascending <= kLimitMs && descending <= kLimitMs;
    }

    // The grid is left sorted, so a selection change that reran the sort would show up in
    // sortsRun.
    model.setSort(DocumentColumn::Party, 1);
    const int sorts = model.sortsRun();
    QStringList selection;
    QElapsedTimer clock;
    clock.start();
    // The selection grows by one uid per step (indices 0, 97, ... 9603, all within the rows), and
    // the newest uid is passed as the current one.
    for (int i = 0; i < 100; ++i) {
        selection << rows[i * 97].uid;
        model.setSelection(selection, selection.last(), false);
    }
    // Average cost of one toggle in milliseconds.
    const double toggle = msSince(clock) / 100.0;
    const bool resorted = model.sortsRun() != sorts;
    std::printf("selection toggle: %.3f ms on average, sorted again: %s\n", toggle, resorted ? "yes" : "no");
    ok = ok && !resorted;
    std::printf("%s\n", ok ? "OK: every sort within 100 ms" : "FAILED");
    // Exit code 1 when any first sort exceeded the limit or a toggle sorted again.
    return ok ? 0 : 1;
}
