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
#include "platform/freed_on_worker.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "process_memory.h"
#include "run_task.h"
#include "screens/notes_screen/grid/document_grid.h"
#include "screens/notes_screen/grid/document_grid_model.h"
#include "screens/notes_screen/grid/document_list.h"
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

// Keeps the workers' threads for its life, however long they stay idle; those an earlier test
// left, waiting out their idle time, end first.
class KeptWorkerThreads {
public:
    KeptWorkerThreads() : m_expiry(workerPool()->expiryTimeout()) {
        workerPool()->setExpiryTimeout(-1);
        workerPool()->waitForDone();
    }
    ~KeptWorkerThreads() { workerPool()->setExpiryTimeout(m_expiry); }
    KeptWorkerThreads(const KeptWorkerThreads&) = delete;
    KeptWorkerThreads& operator=(const KeptWorkerThreads&) = delete;

private:
    int m_expiry;
};

TEST(NotesListMemoryTest, TenAnswersOfTheSameFiftyThousandRowsHoldWhatTheFirstHeld) {
    // No thread of the program's pools ends while the figures are read: AddressSanitizer counts
    // what a thread freed out of the heap in use until that thread has wholly left, so a figure
    // read as the release thread ends is a whole list too large. Nothing below waits for a
    // pool's jobs (which ends its threads), and the workers stay however long they are idle.
    const KeptWorkerThreads keptWorkers;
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

    // The screen keeps one list, the last answer's, which its grid shares; the sort orders are
    // made in it, the marks and the grid's rows are made again with it. Every list before it is
    // let go as the answer is applied (or once what carried it here lets it go, from the event
    // loop) and deleted on the release thread, which then has the allocator trimmed on a worker.
    // The wait is for that, told by the product's counts, not for rounds in which nothing was
    // freed: on a loaded machine under the sanitizers a release may not have begun after several.
    const auto replacedListsFreed = [](int answer) -> ::testing::AssertionResult {
        constexpr auto kLimit = 5min;
        const auto freed = [] { return notYetFreedCount<DocumentList>() == 1 && releasesUnderWay() == 0; };
        if (!waitUntil(freed, kLimit)) {
            return ::testing::AssertionFailure()
                   << "after answer " << answer << ", waited " << kLimit.count()
                   << " minutes for the replaced lists to be deleted on the release thread and the "
                      "allocator trimmed: "
                   << notYetFreedCount<DocumentList>() << " lists not yet freed (1 expected, the one shown), "
                   << releasesUnderWay() << " releases under way";
        }
        return ::testing::AssertionSuccess();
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
        ++answers;
        ASSERT_TRUE(replacedListsFreed(answers));
        // Printed for every answer, so a failure shows whether memory grows or steps once.
        std::printf("answer %d: heap in use %.1f MB, resident %.1f MB\n", answers, heapInUseMb(),
                    residentMb());
    };
    answerAndUse();
    if (HasFatalFailure())
        return;
    const double firstHeap = heapInUseMb();
    const double firstResident = residentMb();
    for (int answer = 2; answer <= 10; ++answer) {
        answerAndUse();
        if (HasFatalFailure())
            return;
    }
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
