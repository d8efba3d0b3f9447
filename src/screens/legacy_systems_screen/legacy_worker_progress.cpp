/*
 * Wraps a progress callback so that a worker thread's reports are queued to this object's thread
 * and run there only while a callback is set.
 */
#include "screens/legacy_systems_screen/legacy_worker_progress.h"

#include <utility>

LegacyWorkerProgress::LegacyWorkerProgress(LegacyProgressReport report) : m_report(std::move(report)) {}

LegacyProgressReport LegacyWorkerProgress::forWorker() {
    return [this](const LegacyTransferProgress& step) {
        QMetaObject::invokeMethod(
            this,
            [this, step] {
                if (m_report)
                    m_report(step);
            },
            Qt::QueuedConnection);
    };
}
