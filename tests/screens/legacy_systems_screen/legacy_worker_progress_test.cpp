// Progress reported by a worker thread, carried to the user-interface thread.
#include "screens/legacy_systems_screen/legacy_worker_progress.h"

#include <QFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include <gtest/gtest.h>

#include "run_task.h"

using namespace std::chrono_literals;

namespace {

TEST(LegacyWorkerProgress, AWorkersStepsArriveOnThisThreadInOrder) {
    QThread* const here = QThread::currentThread();
    QList<qint64> seen;
    bool elsewhere = false;
    // The callback records each step's current value and flags any call made on a thread other
    // than the one that built the relay.
    LegacyWorkerProgress relay([&](const LegacyTransferProgress& step) {
        seen << step.current;
        elsewhere = elsewhere || QThread::currentThread() != here;
    });
    // forWorker hands out a report function that the worker captures by value, while the relay
    // itself stays on this thread.
    const LegacyProgressReport report = relay.forWorker();
    QFuture<void> worker = QtConcurrent::run([report] {
        for (int i = 1; i <= 500; ++i)
            report({QStringLiteral("Lendo"), i, 500, QStringLiteral("XMLs")});
    });
    worker.waitForFinished();
    // Right after the worker finishes, nothing has been delivered: the steps reach the callback
    // only later, on this thread.
    EXPECT_TRUE(seen.isEmpty()) << "nothing runs on the worker";
    // All 500 must arrive, in the order sent, as the loop below checks 1 to 500.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 500; }));
    EXPECT_FALSE(elsewhere);
    for (int i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], i + 1);
}

TEST(LegacyWorkerProgress, StepsStillQueuedWhenTheFlowEndsAreDropped) {
    int seen = 0;
    auto relay = std::make_unique<LegacyWorkerProgress>([&](const LegacyTransferProgress&) { ++seen; });
    const LegacyProgressReport report = relay->forWorker();
    QtConcurrent::run([report] {
        for (int i = 0; i < 3; ++i)
            report({QStringLiteral("Lendo"), i, std::nullopt, std::nullopt});
    }).waitForFinished();
    // The relay is destroyed before the three queued steps are delivered. spinFor then gives them
    // the chance to arrive, and none may.
    relay.reset();
    spinFor(30ms);
    EXPECT_EQ(seen, 0);
}

}  // namespace
