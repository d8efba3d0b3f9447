#include "platform/worker_pool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cerrno>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

std::atomic<bool> g_ended{false};
std::atomic<bool> g_trimQueued{false};
std::atomic<int> g_releasesUnderWay{0};
// Releases whose job is done and whose trim has not started.
std::atomic<int> g_releasesAwaitingTrim{0};

void waitForWorkers();

// Small blocks freed into glibc's fast bins stay there, unjoined, until the next trim joins
// them all while it holds their arena's lock: after a large list, hundreds of thousands of
// blocks and a lock held for tens of milliseconds, which the window waits on whenever it
// frees a block of that arena. Without fast bins each block is joined as it is freed, on the
// thread that frees it (the release thread), and the trim only gives pages back.
void joinSmallBlocksAsFreed() {
#if defined(__GLIBC__)
    (void)mallopt(M_MXFAST, 0);
#endif
}

// A block of a megabyte or more (a list's rows, its orders) gets pages of its own, which go
// back to the system whole when it is freed. glibc's own threshold slides up to the largest
// such block freed, so after one answer a list of that size would come from the heap, and
// each new answer would leave resident memory a little larger.
void mapLargeBlocksApart() {
#if defined(__GLIBC__)
    (void)mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

QThreadPool* ownPool() {
    static QThreadPool* const pool = [] {
        joinSmallBlocksAsFreed();
        mapLargeBlocksApart();
        qAddPostRoutine(waitForWorkers);
        // Kept to the end of the process: a job may still ask for it as the program ends.
        return new QThreadPool;
    }();
    return pool;
}

QThreadPool* ownReleasePool() {
    static QThreadPool* const pool = [] {
        ownPool();  // its post routine waits for both
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        // Its thread is lowered once, by its first job, and never replaced.
        made->setExpiryTimeout(-1);
        made->setThreadPriority(QThread::LowestPriority);
        return made;
    }();
    return pool;
}

// Qt's thread priorities do not reach Linux's normal scheduling: the thread's nice value does
// (a thread may raise its own, never lower it again, hence the thread of its own).
void lowerThisThread() {
#if defined(Q_OS_LINUX)
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        const id_t self = static_cast<id_t>(gettid());
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, self);
        if (errno == 0)
            (void)setpriority(PRIO_PROCESS, self, std::min(nice + 10, 19));
    }
#endif
}

// The allocator's arenas keep what a large list freed, so each reload would leave the process
// larger; the trim gives those pages back. It runs at the workers' priority: it locks every
// arena, the window's too, and a lowered thread holding that lock would hold the window as
// long. One trim serves the releases whose job was done before it starts, and ends them.
void trimAllocatorSoon() {
#if defined(__GLIBC__)
    ++g_releasesAwaitingTrim;
    if (g_trimQueued.exchange(true))
        return;
    workerPool()->start([] {
        g_trimQueued = false;
        const int served = g_releasesAwaitingTrim.exchange(0);
        malloc_trim(0);
        g_releasesUnderWay -= served;
    });
#else
    --g_releasesUnderWay;
#endif
}

void waitForWorkers() {
    g_ended = true;
    ownPool()->waitForDone();
    ownReleasePool()->waitForDone();
}

}  // namespace

QThreadPool* workerPool() {
    return g_ended ? QThreadPool::globalInstance() : ownPool();
}

QThreadPool* releasePool() {
    return g_ended ? QThreadPool::globalInstance() : ownReleasePool();
}

void startRelease(std::function<void()> job) {
    if (g_ended || !QCoreApplication::instance() || QCoreApplication::closingDown()) {
        job();
        return;
    }
    ++g_releasesUnderWay;
    ownReleasePool()->start([job = std::move(job)] {
        lowerThisThread();
        job();
        trimAllocatorSoon();
    });
}

int releasesUnderWay() {
    return g_releasesUnderWay.load();
}
