#pragma once

#include <QObject>

// Lets whoever started a request end it before it is done: stop() aborts the transfer, also
// while the server is still building its answer, and the request fails with the Cancelled kind.
// Once stopped it stays stopped: a request given a stopped one fails at once. One may serve
// several requests. UI thread only.
class RequestStop : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void stop();
    bool isStopped() const { return m_stopped; }

signals:
    void stopped();

private:
    bool m_stopped = false;
};
