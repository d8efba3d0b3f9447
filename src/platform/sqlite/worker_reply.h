#pragma once

#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

// The answer of one job that runs on a worker thread, awaited by any number of coroutines on
// other threads. Each waiter is resumed through its own thread's event loop, never from the
// worker, and never twice. Copies share the answer.
//
// Awaiting a QFuture through a QFutureWatcher hung now and then here (the waiting thread stuck
// in the watcher's destructor), so the worker's answers take this path instead.
template <typename T>
class WorkerReply {
    struct Waiter {
        QObject* context;  // lives on the waiting thread; deleted once it has resumed the waiter
        std::coroutine_handle<> handle;
    };
    struct State {
        QMutex mutex;
        std::optional<T> value;
        QList<Waiter> waiters;
    };

public:
    WorkerReply() : m_state(std::make_shared<State>()) {}

    bool isReady() const { return await_ready(); }
    // The answer; only once isReady().
    T value() const { return await_resume(); }

    // Called once, on the worker: stores the answer and wakes every waiter.
    void deliver(T value) const {
        QList<Waiter> waiters;
        {
            QMutexLocker lock(&m_state->mutex);
            m_state->value = std::move(value);
            waiters.swap(m_state->waiters);
        }
        for (const Waiter& waiter : waiters) {
            QObject* context = waiter.context;
            std::coroutine_handle<> handle = waiter.handle;
            QMetaObject::invokeMethod(
                context,
                [context, handle] {
                    context->deleteLater();
                    handle.resume();
                },
                Qt::QueuedConnection);
        }
    }

    bool await_ready() const {
        QMutexLocker lock(&m_state->mutex);
        return m_state->value.has_value();
    }
    bool await_suspend(std::coroutine_handle<> handle) const {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->value)
            return false;
        m_state->waiters.append(Waiter{new QObject(), handle});
        return true;
    }
    T await_resume() const {
        QMutexLocker lock(&m_state->mutex);
        return *m_state->value;
    }

private:
    std::shared_ptr<State> m_state;
};
