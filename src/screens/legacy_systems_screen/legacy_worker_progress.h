#pragma once

#include <QObject>

#include "screens/legacy_systems_screen/legacy_capability_context.h"

// Carries the progress that a worker thread reports to the user-interface thread. Keep it as a
// local of the flow that waits for the worker: it then outlives every report the worker makes,
// and the worker holds nothing of the page. `report`, which checks that the page is still
// there, runs on the thread this object lives on.
class LegacyWorkerProgress : public QObject {
public:
    explicit LegacyWorkerProgress(LegacyProgressReport report);

    // What the worker calls: each step is queued to this object's thread, in order.
    LegacyProgressReport forWorker();

private:
    LegacyProgressReport m_report;
};
