// The program's long jobs run apart from Qt's global pool, whose jobs (the parallel fills of
// raster painting, which the painting thread waits for) must find a thread even while every
// worker is busy; a list let go is freed on one of those workers.
#include "platform/worker_pool.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "platform/freed_on_worker.h"
#include "run_task.h"

using namespace std::chrono_literals;

namespace {

TEST(WorkerPoolTest, QtsOwnJobsRunWhileEveryWorkerIsBusy) {
    QThreadPool* workers = workerPool();
    ASSERT_NE(workers, nullptr);
    QSemaphore gate;
    const int busy = workers->maxThreadCount();
    for (int i = 0; i < busy; ++i)
        workers->start([&gate] { gate.acquire(); });
    std::atomic<bool> ran{false};
    QThreadPool::globalInstance()->start([&ran] { ran = true; });
    const bool painted = waitUntil([&] { return ran.load(); }, 10s);
    gate.release(busy);
    workers->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(painted) << "a job on the global pool waited for the workers";
}

// Tells where it was destroyed.
struct Witness {
    explicit Witness(std::shared_ptr<std::atomic<const QThread*>> where) : m_where(std::move(where)) {}
    ~Witness() { *m_where = QThread::currentThread(); }
    std::shared_ptr<std::atomic<const QThread*>> m_where;
};

TEST(WorkerPoolTest, AListLetGoIsFreedOnAWorker) {
    auto where = std::make_shared<std::atomic<const QThread*>>(nullptr);
    std::shared_ptr<Witness> held = sharedFreedOnWorker(new Witness(where));
    held.reset();
    ASSERT_TRUE(waitUntil([&] { return where->load() != nullptr; }));
    EXPECT_NE(where->load(), QThread::currentThread());
    EXPECT_TRUE(workerPool()->contains(where->load()));
    workerPool()->waitForDone();
}

}  // namespace
