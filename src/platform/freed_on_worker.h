#pragma once

#include <QCoreApplication>
#include <memory>

#include "platform/worker_pool.h"

// A shared pointer whose object is deleted on releasePool() when its last holder lets it go:
// freeing a list of tens of thousands of rows takes tens of milliseconds, which the
// user-interface thread must not spend. Without an application, or once it is closing (its
// pools are being stopped), it is deleted on the spot. The allocator is then asked to give
// the freed pages back (startRelease).
template <typename T>
std::shared_ptr<T> sharedFreedOnWorker(T* object) {
    return std::shared_ptr<T>(object, [](T* gone) {
        if (!QCoreApplication::instance() || QCoreApplication::closingDown()) {
            delete gone;
            return;
        }
        startRelease([gone] { delete gone; });
    });
}
