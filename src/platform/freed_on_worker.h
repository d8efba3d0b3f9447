#pragma once

#include <QCoreApplication>
#include <QThreadPool>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// A shared pointer whose object is deleted on a worker when its last holder lets it go:
// freeing a list of tens of thousands of rows takes tens of milliseconds, which the
// user-interface thread must not spend. Without an application, or once it is closing (its
// pool is being stopped, and may be gone), it is deleted on the spot. The allocator is then
// asked to give the freed pages back: its arenas would otherwise keep them, and each reload of
// a large list would leave the process larger.
template <typename T>
std::shared_ptr<T> sharedFreedOnWorker(T* object) {
    return std::shared_ptr<T>(object, [](T* gone) {
        QThreadPool* const pool = QCoreApplication::instance() && !QCoreApplication::closingDown()
                                      ? QThreadPool::globalInstance()
                                      : nullptr;
        if (!pool) {
            delete gone;
            return;
        }
        pool->start([gone] {
            delete gone;
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
        });
    });
}
