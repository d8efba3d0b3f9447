#pragma once

#include <QCoroTask>

// Resumes on a later turn of the event loop, after what was already asked to repaint has
// painted: a flow awaits it to let its "working" look show before a long step holds the
// thread. Anything may be gone on resuming; check the flow's guard.
QCoro::Task<void> nextFrame();
