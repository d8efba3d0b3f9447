#pragma once

#include <QCoroTask>

#include "run_task.h"

// runTask for a task without a result.
inline void runVoid(QCoro::Task<void> task) {
    auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    runTask(wrapped(std::move(task)));
}
