// What a scripted fake was asked that its test did not script: each call once, by name, and a
// failure of the test for each when the fake goes. A fake answers such a call as the
// interface's default does, so that the test runs on and reports every one of them.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <initializer_list>

#include <gtest/gtest.h>

class UnexpectedCalls {
public:
    explicit UnexpectedCalls(const char* fake) : m_fake(QString::fromLatin1(fake)) {}
    ~UnexpectedCalls() { report(); }
    UnexpectedCalls(const UnexpectedCalls&) = default;
    // A fake scripted afresh: what the one it replaces was asked is reported first.
    UnexpectedCalls& operator=(const UnexpectedCalls& other) {
        if (this != &other) {
            report();
            m_fake = other.m_fake;
            m_allowed = other.m_allowed;
            m_calls = other.m_calls;
        }
        return *this;
    }

    // Calls the test expects and lets the default answer.
    void allow(std::initializer_list<const char*> calls) {
        for (const char* call : calls)
            m_allowed.insert(QString::fromLatin1(call));
    }
    void record(const char* call) const {
        const QString name = QString::fromLatin1(call);
        if (!m_allowed.contains(name) && !m_calls.contains(name))
            m_calls << name;
    }

private:
    void report() {
        for (const QString& call : std::as_const(m_calls))
            ADD_FAILURE() << qPrintable(m_fake) << "::" << qPrintable(call)
                          << " was called, but the test did not script it";
        m_calls.clear();
    }

    QString m_fake;
    QSet<QString> m_allowed;
    mutable QStringList m_calls;
};
