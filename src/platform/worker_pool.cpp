#include "platform/worker_pool.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <atomic>

namespace {

std::atomic<bool> g_ended{false};

void waitForWorkers();

QThreadPool* ownPool() {
    static QThreadPool* const pool = [] {
        qAddPostRoutine(waitForWorkers);
        // Kept to the end of the process: a job may still ask for it as the program ends.
        return new QThreadPool;
    }();
    return pool;
}

void waitForWorkers() {
    g_ended = true;
    ownPool()->waitForDone();
}

}  // namespace

QThreadPool* workerPool() {
    return g_ended ? QThreadPool::globalInstance() : ownPool();
}
