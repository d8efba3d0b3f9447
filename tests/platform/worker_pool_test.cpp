// The program's long jobs run apart from Qt's global pool, whose jobs (the parallel fills of
// raster painting, which the painting thread waits for) must find a thread even while every
// worker is busy; a list let go is freed on the release thread, below the window's priority.
#include "platform/worker_pool.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "platform/freed_on_worker.h"
#include "process_memory.h"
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

// Tells where it was destroyed, and at which nice value (Linux).
struct Witness {
    Witness(std::shared_ptr<std::atomic<const QThread*>> where, std::shared_ptr<std::atomic<int>> nice)
        : m_where(std::move(where)), m_nice(std::move(nice)) {}
    ~Witness() {
#if defined(Q_OS_LINUX)
        *m_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
#endif
        *m_where = QThread::currentThread();
    }
    std::shared_ptr<std::atomic<const QThread*>> m_where;
    std::shared_ptr<std::atomic<int>> m_nice;
};

// Freed apart from the other workers, on a thread below the window's priority, every time.
TEST(WorkerPoolTest, AListLetGoIsFreedOnTheLoweredReleaseThread) {
    for (int i = 0; i < 2; ++i) {
        auto where = std::make_shared<std::atomic<const QThread*>>(nullptr);
        auto nice = std::make_shared<std::atomic<int>>(0);
        std::shared_ptr<Witness> held = sharedFreedOnWorker(new Witness(where, nice));
        held.reset();
        ASSERT_TRUE(waitUntil([&] { return where->load() != nullptr; }));
        EXPECT_NE(where->load(), QThread::currentThread());
        EXPECT_TRUE(releasePool()->contains(where->load()));
        EXPECT_FALSE(workerPool()->contains(where->load()));
#if defined(Q_OS_LINUX)
        const int callerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        EXPECT_TRUE(nice->load() > callerNice || callerNice == 19) << nice->load() << " vs " << callerNice;
#endif
    }
    releasePool()->waitForDone();
}

// Reads, as it is deleted, how many of its kind are counted as not yet freed.
struct Counted {
    explicit Counted(std::shared_ptr<std::atomic<qsizetype>> seen) : m_seen(std::move(seen)) {}
    ~Counted();
    std::shared_ptr<std::atomic<qsizetype>> m_seen;
};
Counted::~Counted() {
    *m_seen = notYetFreedCount<Counted>();
}

// The count a test waits on falls only once the object is wholly deleted on the release thread.
TEST(WorkerPoolTest, AnObjectLetGoIsCountedUntilItsDeletionEnds) {
    auto seen = std::make_shared<std::atomic<qsizetype>>(-1);
    std::shared_ptr<Counted> held = sharedFreedOnWorker(new Counted(seen));
    std::shared_ptr<Counted> other =
        sharedFreedOnWorker(new Counted(std::make_shared<std::atomic<qsizetype>>()));
    EXPECT_EQ(notYetFreedCount<Counted>(), 2);
    held.reset();
    ASSERT_TRUE(waitUntil([] { return notYetFreedCount<Counted>() == 1; }, 2min))
        << notYetFreedCount<Counted>() << " not yet freed after 2 minutes, 1 expected";
    EXPECT_EQ(seen->load(), 2) << "counted as freed before its deletion ended";
    other.reset();
    ASSERT_TRUE(waitUntil([] { return notYetFreedCount<Counted>() == 0; }, 2min));
    releasePool()->waitForDone();
}

// A test's sign that what a release freed is gone, and given back, is that no release is
// under way: one stays so until the allocator's trim after its job has run.
TEST(WorkerPoolTest, AReleaseIsUnderWayUntilTheTrimAfterItHasRun) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the trim is glibc's";
#else
    ASSERT_TRUE(waitUntil([] { return releasesUnderWay() == 0; }, 2min));
    // Every worker busy: the trim waits for one.
    QSemaphore gate;
    const int busy = workerPool()->maxThreadCount();
    for (int i = 0; i < busy; ++i)
        workerPool()->start([&gate] { gate.acquire(); });
    std::atomic<bool> released{false};
    startRelease([&released] { released = true; });
    EXPECT_EQ(releasesUnderWay(), 1);
    // The release thread runs its jobs in turn: one after it has seen the release queue its trim.
    std::atomic<bool> after{false};
    releasePool()->start([&after] { after = true; });
    ASSERT_TRUE(waitUntil([&] { return after.load(); }, 2min));
    EXPECT_TRUE(released.load());
    EXPECT_EQ(releasesUnderWay(), 1) << "ended before its trim ran";
    gate.release(busy);
    EXPECT_TRUE(waitUntil([] { return releasesUnderWay() == 0; }, 2min));
    workerPool()->waitForDone();
#endif
}

// What any release frees goes back to the system, not only what a list made for it held (the
// notes' XML cache and the tax review's products are let go through startRelease alone).
TEST(WorkerPoolTest, WhatAReleaseFreesLeavesTheProcess) {
#if !defined(__GLIBC__) || defined(OVRIN_UNDER_ASAN)
    GTEST_SKIP() << "the pages go back through glibc's allocator";
#else
    // 64 MB in small blocks, under one still held: freeing them leaves the heap's top where
    // it is, so only the allocator's trim can give their pages back.
    constexpr int kBlocks = 64 * 1024;
    auto blocks = std::make_shared<std::vector<void*>>();
    blocks->reserve(kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
        void* block = std::malloc(1000);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, 1000);
        blocks->push_back(block);
    }
    void* above = std::malloc(1000);
    const double held = residentMb();
    startRelease([blocks] {
        for (void* block : *blocks)
            std::free(block);
        blocks->clear();
    });
    blocks.reset();
    releasePool()->waitForDone();
    workerPool()->waitForDone();  // the trim the release queued
    const double after = residentMb();
    std::free(above);
    EXPECT_LT(after, held - 40) << held << " MB before, " << after << " MB after";
#endif
}

// The trim joins the blocks that wait unjoined in glibc's fast bins, under their arena's lock,
// which the window then waits on: after a large list that took tens of milliseconds. Once the
// pools exist, a freed small block is joined as it is freed and never waits in a fast bin.
TEST(WorkerPoolTest, SmallBlocksFreedOnTheReleaseThreadDoNotWaitToBeJoined) {
#if !defined(__GLIBC__) || defined(OVRIN_UNDER_ASAN)
    GTEST_SKIP() << "fast bins are glibc's";
#else
    (void)workerPool();
    constexpr int kBlocks = 100 * 1000;
    std::vector<void*> blocks;
    blocks.reserve(kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
        // Sizes of short texts and list nodes, all below glibc's fast-bin limit.
        void* block = std::malloc(static_cast<size_t>(16 + (i % 6) * 16));
        ASSERT_NE(block, nullptr);
        blocks.push_back(block);
    }
    void* above = std::malloc(64);  // keeps the freed blocks from joining the heap's top
    // Freed as a release frees, without the trim that follows one. Nothing large is freed
    // before the count either: freeing a large block joins the waiting ones too.
    releasePool()->start([&blocks] {
        for (void* block : blocks)
            std::free(block);
    });
    releasePool()->waitForDone();
    const size_t waiting = mallinfo2().fsmblks;
    std::free(above);
    EXPECT_EQ(waiting, 0u) << waiting << " bytes of freed blocks wait in fast bins";
#endif
}

}  // namespace
