/*
 * Marks the stop at most once, so stopped() is emitted only on the first call.
 */
#include "platform/http/request_stop.h"

void RequestStop::stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    emit stopped();
}
