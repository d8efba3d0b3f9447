// The fiscal documents screen asked for the same 50,000 rows again and again: each answer
// frees the list before it and everything made from it (sort orders, marks, the grid's rows),
// so the memory held after the tenth answer is that of the first.
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstdio>

#include <gtest/gtest.h>
#include <malloc.h>

#include "generated_fiscal_reply.h"
#include "local_database/local_database.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "process_memory.h"
#include "run_task.h"
#include "screens/notes_screen/grid/document_grid.h"
#include "screens/notes_screen/grid/document_grid_model.h"
#include "screens/notes_screen/notes_screen.h"
#include "stand_in_server.h"

#ifdef OVRIN_UNDER_ASAN
#include <sanitizer/allocator_interface.h>
#endif

using namespace std::chrono_literals;

namespace {

constexpr int kRows = 50000;

// The bytes the allocator has handed out and not had back: glibc's count of chunks in use,
// or AddressSanitizer's own counter (its quarantine keeps freed memory resident).
double heapInUseMb() {
#ifdef OVRIN_UNDER_ASAN
    return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / 1e6;
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
#endif
}

TEST(NotesListMemoryTest, TenAnswersOfTheSameFiftyThousandRowsHoldWhatTheFirstHeld) {
    StandInServer server;
    // Sent as it is: the stand-in would compress labelled JSON of 50 MB for minutes.
    StandInReply reply = StandInReply::json(generatedReply(kRows).toStdString());
    reply.contentType = "application/octet-stream";
    server.reply("GET", "/api/ovrin-pradelso/companies/7/nfe/documents", reply);
    PradelsoApiClient client{"https://default.invalid"};
    client.setBaseUrl(server.baseUrl());
    client.setToken("T");
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    PradelsoCompany company;
    company.id = 7;
    auto screen = std::make_unique<NotesScreen>(
        client, company, false,
        NotesScreenServices::withDatabase(database, [] { return QDate(2025, 3, 15); }));
    screen->resize(1500, 900);
    screen->show();
    NotesScreenState& state = screen->state();
    state.changePeriod(PeriodChoice::All);  // no out-of-period question

    // Replaced lists are freed on the release thread, which then queues the allocator's trim
    // on the workers, and what a worker makes reaches the window through the event loop: go
    // round all three until three rounds in a row free nothing more (on a loaded machine under
    // the sanitizers a round may end before the release has begun).
    const auto settle = [] {
        double before = heapInUseMb();
        for (int quiet = 0, round = 0; quiet < 3 && round < 100; ++round) {
            spinFor(100ms);
            releasePool()->waitForDone();
            workerPool()->waitForDone();
            const double now = heapInUseMb();
            quiet = now > before - 1 ? quiet + 1 : 0;
            before = now;
        }
    };
    int answers = 0;
    // An answer, then what the user makes of it: an order, marks, the marked rows alone.
    const auto answerAndUse = [&] {
        runTask(state.loadDocuments(), 180s);
        ASSERT_EQ(screen->grid()->model()->rowCount(), kRows);
        state.cycleSort(DocumentColumn::IssueDate);
        state.cycleSort(DocumentColumn::Party);
        state.selectAll();
        state.toggleShowOnlySelected();
        settle();
        // Printed for every answer, so a failure shows whether memory grows or steps once.
        std::printf("answer %d: heap in use %.1f MB, resident %.1f MB\n", ++answers, heapInUseMb(),
                    residentMb());
    };
    answerAndUse();
    const double firstHeap = heapInUseMb();
    const double firstResident = residentMb();
    for (int answer = 2; answer <= 10; ++answer)
        answerAndUse();
    const double tenthHeap = heapInUseMb();
    const double tenthResident = residentMb();
    EXPECT_LE(tenthHeap, firstHeap * 1.2) << "heap in use: " << firstHeap << " MB after the first answer, "
                                          << tenthHeap << " MB after the tenth";
#ifndef OVRIN_UNDER_ASAN
    EXPECT_LE(tenthResident, firstResident * 1.2)
        << "resident: " << firstResident << " MB after the first answer, " << tenthResident
        << " MB after the tenth";
#else
    (void)firstResident;
    (void)tenthResident;
#endif
}

}  // namespace
