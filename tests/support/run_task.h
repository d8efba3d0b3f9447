#pragma once

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <QCoroTask>

#include "app_error_printer.h"
#include "period_choice_printer.h"
#include "thread_stacks.h"

// Drives the event loop until the task ends and hands its result out, so that assertions
// stay outside the coroutine. A task that outlives the watchdog aborts the test program: the
// watchdog only turns a hang into a failure, so it is long enough for a loaded machine under
// the sanitizers.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds watchdog = std::chrono::minutes(2)) {
    std::optional<T> result;
    QEventLoop loop;
    auto wrapper = [](QCoro::Task<T> inner, std::optional<T>* out, QEventLoop* done) -> QCoro::Task<void> {
        out->emplace(co_await std::move(inner));
        done->quit();
    };
    auto running = wrapper(std::move(task), &result, &loop);
    if (!result) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
        timer.start(watchdog);
        if (loop.exec() != 0 && !result) {
            std::fprintf(stderr, "runTask: the task did not finish within the watchdog\n");
            printThreadStacks();
            std::abort();
        }
    }
    return std::move(*result);
}

// The same for a task without a result.
inline void runTask(QCoro::Task<void> task, std::chrono::milliseconds watchdog = std::chrono::minutes(2)) {
    auto wrapper = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    runTask(wrapper(std::move(task)), watchdog);
}

// Runs the event loop for a while (timers, replies) without a task.
inline void spinFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the condition holds or the time is up; gives the condition.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        spinFor(std::chrono::milliseconds(10));
    }
    return true;
}
