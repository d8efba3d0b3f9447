// How long the user-interface thread stalls while the fiscal documents screen receives its
// largest list (limit 50000): a 5 ms timer ticks on this thread while fiscalDocuments reads a
// generated 50,000-row reply from the stand-in server. Prints the decode time of that reply
// (parse and records, measured apart on this thread) and, per run, the request's total time
// and the largest gap between two ticks. Exit code 1 when a gap reaches 100 ms.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include <QCoroTask>

#include "generated_fiscal_reply.h"
#include "models/fiscal_records.h"
#include "platform/json/json_value.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "stand_in_server.h"

namespace {

constexpr int kRuns = 5;
constexpr qint64 kLimitMs = 100;

struct Run {
    qint64 totalMs = 0;
    qint64 largestGapMs = 0;
    qint64 largestGapEndMs = 0;  // since the request started
    qsizetype rows = 0;
};

QCoro::Task<Run> measure(PradelsoApiClient& client, int rows) {
    Run run;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    ticker.setTimerType(Qt::PreciseTimer);
    QElapsedTimer total;
    auto noteGap = [&](qint64 gap) {
        if (gap <= run.largestGapMs)
            return;
        run.largestGapMs = gap;
        run.largestGapEndMs = total.elapsed();
    };
    QObject::connect(&ticker, &QTimer::timeout, [&] { noteGap(sinceTick.restart()); });
    total.start();
    sinceTick.start();
    ticker.start();
    const QueryItems query{{QStringLiteral("limit"), QString::number(rows)}};
    auto answer = co_await client.fiscalDocuments(7, query);
    noteGap(sinceTick.elapsed());
    ticker.stop();
    run.totalMs = total.elapsed();
    run.rows = answer ? answer->items.size() : -1;
    if (!answer)
        std::printf("failed: %s\n", qPrintable(answer.error().message));
    co_return run;
}

QCoro::Task<void> runAll(PradelsoApiClient& client, const QByteArray& body, int rows, int& exitCode) {
    QElapsedTimer decode;
    decode.start();
    const auto parsed = JsonValue::parse(body);
    const FiscalDocumentResult decoded = issuedDocumentsFromPayload(*parsed);
    std::printf("reply: %d rows, %.1f MB; decode (parse and records): %lld ms\n",
                static_cast<int>(decoded.items.size()), body.size() / 1e6,
                static_cast<long long>(decode.elapsed()));
    for (int i = 0; i < kRuns; ++i) {
        const Run run = co_await measure(client, rows);
        std::printf(
            "run %d: %lld rows, request total %lld ms, largest gap between 5 ms ticks %lld ms "
            "(ending %lld ms after the request started)\n",
            i + 1, static_cast<long long>(run.rows), static_cast<long long>(run.totalMs),
            static_cast<long long>(run.largestGapMs), static_cast<long long>(run.largestGapEndMs));
        if (run.rows != rows || run.largestGapMs >= kLimitMs)
            exitCode = 1;
    }
    std::printf("%s (limit %lld ms)\n", exitCode == 0 ? "OK" : "TOO SLOW", static_cast<long long>(kLimitMs));
    QCoreApplication::exit(exitCode);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // The row count can be given for a quicker look; the limit holds for 50000.
    const int rows = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 50000;
    const QByteArray body = generatedReply(rows);
    StandInServer server;
    // Not labelled JSON: the stand-in would compress a JSON body with brotli at its slowest
    // setting (minutes for 41 MB), which measures the stand-in rather than the client. The
    // client reads the body as JSON whatever its label.
    StandInReply reply = StandInReply::json(body.toStdString());
    reply.contentType = "application/octet-stream";
    server.reply("GET", "/api/ovrin-pradelso/companies/7/nfe/documents", reply);
    PradelsoApiClient client;
    client.setBaseUrl(server.baseUrl());
    client.setToken(QStringLiteral("bench"));
    int exitCode = 0;
    QTimer::singleShot(0, [&] { QCoro::connect(runAll(client, body, rows, exitCode), &application, [] {}); });
    return application.exec();
}
