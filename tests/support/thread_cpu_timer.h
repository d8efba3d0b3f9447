#pragma once

#include <QtGlobal>
#include <ctime>

// The calling thread's CPU time. A bound on what a piece of work costs holds on a busy
// machine too, where a wall clock also counts the time other programs had the processor.
class ThreadCpuTimer {
public:
    ThreadCpuTimer() : m_start(now()) {}
    // The milliseconds until now, counting again from now.
    qint64 restart() {
        const qint64 at = now();
        const qint64 elapsed = (at - m_start) / 1'000'000;
        m_start = at;
        return elapsed;
    }
    qint64 elapsedMs() const { return (now() - m_start) / 1'000'000; }

private:
    static qint64 now() {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    }
    qint64 m_start;
};
