#pragma once

#include <QObject>
#include <QPointer>

// What the flows of a screen work for: it moves on when the screen's subject changes (another
// company selected) and ends for good when the screen closes. The screen's state class owns it.
class ScopeGeneration {
public:
    quint64 value() const { return m_value; }
    bool isClosed() const { return m_closed; }
    // Another company: flows scoped to the old one end at their next check.
    void advance() { ++m_value; }
    // The screen closed: every flow ends at its next check. Final.
    void close() { m_closed = true; }

private:
    quint64 m_value = 0;
    bool m_closed = false;
};

// Taken by a flow before its first wait and tested after each one:
//
//     const AsyncScope scope = companyScope();
//     auto reply = co_await m_client.something();
//     if (!scope) co_return;
//
// It holds while the owner exists and its generation is neither closed nor, for a company
// scope, moved on since the scope was taken. The generation must belong to the owner (it is
// read only while the owner exists). Copyable; UI thread only.
class AsyncScope {
public:
    enum class Follow {
        Open,     // ends when the owner goes or closes
        Company,  // also ends when the owner's company changes
    };

    // Ends only with the owner.
    explicit AsyncScope(const QObject* owner);
    AsyncScope(const QObject* owner, const ScopeGeneration& generation, Follow follow = Follow::Company);

    explicit operator bool() const { return isAlive(); }
    bool isAlive() const;

private:
    QPointer<const QObject> m_owner;
    const ScopeGeneration* m_generation = nullptr;
    quint64 m_taken = 0;
    Follow m_follow = Follow::Open;
};
