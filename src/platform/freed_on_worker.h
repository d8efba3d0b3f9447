#pragma once

#include <QCoreApplication>
#include <QThreadPool>
#include <memory>

#include "platform/worker_pool.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// A shared pointer whose object is deleted on releasePool() when its last holder lets it go:
// freeing a list of tens of thousands of rows takes tens of milliseconds, which the
// user-interface thread must not spend. Without an application, or once it is closing (its
// pools are being stopped), it is deleted on the spot. The allocator is then asked to give
// the freed pages back: its arenas would otherwise keep them, and each reload of a large
// list would leave the process larger.
template <typename T>
std::shared_ptr<T> sharedFreedOnWorker(T* object) {
    return std::shared_ptr<T>(object, [](T* gone) {
        if (!QCoreApplication::instance() || QCoreApplication::closingDown()) {
            delete gone;
            return;
        }
        startRelease([gone] {
            delete gone;
#if defined(__GLIBC__)
            // At the workers' priority: the trim locks every arena, the window's too, and a
            // lowered thread holding that lock would hold the window as long.
            workerPool()->start([] { malloc_trim(0); });
#endif
        });
    });
}
