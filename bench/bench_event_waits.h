#pragma once

// A benchmark drives the window's own event loop while it waits, as a user's wait would.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

// Runs the event loop until `done` holds or `timeoutMs` has passed; whether it held.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop for `ms` milliseconds.
inline void spinFor(int ms) {
    waitUntil([] { return false; }, ms);
}
