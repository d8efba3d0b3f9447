/*
 * Counts busy runs. Each BusyScope adds one on creation and removes it at most once, and only
 * while its guard still holds.
 */
#include "screens/busy_scope.h"

void BusyCount::step(int delta) {
    m_runs += delta;
    if (m_changed)
        m_changed();
}

BusyScope::BusyScope(BusyCount& count, AsyncScope guard) : m_count(&count), m_guard(std::move(guard)) {
    m_count->step(1);
}

void BusyScope::end() {
    if (m_ended)
        return;
    m_ended = true;
    if (m_guard)
        m_count->step(-1);
}
