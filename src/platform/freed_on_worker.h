#pragma once

#include <QCoreApplication>
#include <atomic>
#include <memory>

#include "platform/worker_pool.h"

namespace freed_on_worker_detail {
template <typename T>
inline std::atomic<qsizetype> notYetDeleted{0};
}  // namespace freed_on_worker_detail

// A shared pointer whose object is deleted on releasePool() when its last holder lets it go:
// freeing a list of tens of thousands of rows takes tens of milliseconds, which the
// user-interface thread must not spend. Without an application, or once it is closing (its
// pools are being stopped), it is deleted on the spot. The allocator is then asked to give
// the freed pages back (startRelease).
template <typename T>
std::shared_ptr<T> sharedFreedOnWorker(T* object) {
    ++freed_on_worker_detail::notYetDeleted<T>;
    return std::shared_ptr<T>(object, [](T* gone) {
        if (!QCoreApplication::instance() || QCoreApplication::closingDown()) {
            delete gone;
            --freed_on_worker_detail::notYetDeleted<T>;
            return;
        }
        startRelease([gone] {
            delete gone;
            --freed_on_worker_detail::notYetDeleted<T>;
        });
    });
}

// How many objects of T that sharedFreedOnWorker made are not yet wholly deleted: once a
// replaced list is let go, the sign that its release has run (a figure that stops moving is
// none: the release may not have begun).
template <typename T>
qsizetype notYetFreedCount() {
    return freed_on_worker_detail::notYetDeleted<T>.load();
}
