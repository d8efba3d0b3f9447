/*
 * Decides whether an async flow may still act. The owner must still exist, and when there is a
 * generation it must be open and, for company-following scopes, unchanged since the scope was
 * taken.
 */
#include "screens/async_scope.h"

AsyncScope::AsyncScope(const QObject* owner) : m_owner(owner) {}

AsyncScope::AsyncScope(const QObject* owner, const ScopeGeneration& generation, Follow follow)
    : m_owner(owner), m_generation(&generation), m_taken(generation.value()), m_follow(follow) {}

bool AsyncScope::isAlive() const {
    if (!m_owner)
        return false;
    if (!m_generation)
        return true;
    if (m_generation->isClosed())
        return false;
    return m_follow == Follow::Open || m_generation->value() == m_taken;
}
