#pragma once

#include <functional>

#include "screens/async_scope.h"

// How many runs a screen shows itself busy for. Owned by the object that owns the guard of
// those runs (usually the screen's state); `changed` hears of every start and end.
class BusyCount {
public:
    explicit BusyCount(std::function<void()> changed = {}) : m_changed(std::move(changed)) {}

    bool isBusy() const { return m_runs > 0; }
    int runs() const { return m_runs; }

private:
    friend class BusyScope;
    void step(int delta);

    int m_runs = 0;
    std::function<void()> m_changed;
};

// Busy from its making to its end: `end()` where the run stops showing busy before it
// finishes, else its destruction, however the flow ends. Once its guard has ended (the owner
// gone or closed) the count is left alone: it may no longer exist. Runs nest: the count is
// busy while any of them is. UI thread only.
//
//     const BusyScope busy(m_busy, AsyncScope(this));
//     auto reply = co_await m_client.something();
class BusyScope {
public:
    BusyScope(BusyCount& count, AsyncScope guard);
    ~BusyScope() { end(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    // Ends the run's share of busy now; later calls do nothing.
    void end();

private:
    BusyCount* m_count;
    AsyncScope m_guard;
    bool m_ended = false;
};
