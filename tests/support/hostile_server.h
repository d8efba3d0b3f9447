#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <memory>

// A server that misbehaves as a broken or hostile one would, on 127.0.0.1 and a free port.
// It runs on the test's own event loop (the waits of run_task.h drive it), so it needs no
// thread. Every request, to any path, gets the same treatment.
class HostileServer {
public:
    enum class Behaviour {
        Silent,         // accepts and reads the request, then sends nothing at all
        Drip,           // a 200 announcing a large body, then one byte per interval
        Endless,        // a 200 without a length, then bytes as fast as they are taken
        HugeAnnounced,  // a 200 announcing a body of a terabyte, then nothing
        HugeZip,        // a 200 announcing a ZIP of a petabyte, then its first bytes and nothing
    };

    explicit HostileServer(Behaviour behaviour,
                           std::chrono::milliseconds dripInterval = std::chrono::milliseconds(100))
        : m_behaviour(behaviour), m_dripInterval(dripInterval) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    QString url(const QString& path = QStringLiteral("/")) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()) + path;
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int requests() const { return m_requests; }
    qint64 bytesSent() const { return m_bytesSent; }
    int openConnections() const {
        int open = 0;
        for (const QPointer<QTcpSocket>& socket : m_sockets) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                ++open;
        }
        return open;
    }

private:
    void accept(QTcpSocket* socket) {
        m_sockets << socket;
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            const bool started = received->contains("\r\n\r\n");
            *received += socket->readAll();
            if (!started && received->contains("\r\n\r\n"))
                answer(socket);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void send(QTcpSocket* socket, const QByteArray& bytes) { m_bytesSent += socket->write(bytes); }

    void answer(QTcpSocket* socket) {
        ++m_requests;
        switch (m_behaviour) {
            case Behaviour::Silent:
                break;
            case Behaviour::HugeAnnounced:
                send(socket,
                     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                     "1000000000000\r\n\r\n");
                break;
            case Behaviour::HugeZip:
                send(socket,
                     "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: "
                     "1000000000000000\r\n\r\nPK\x03\x04");
                break;
            case Behaviour::Drip: {
                send(socket,
                     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
                auto* drip = new QTimer(socket);
                QObject::connect(drip, &QTimer::timeout, socket, [this, socket] { send(socket, " "); });
                drip->start(m_dripInterval);
                break;
            }
            case Behaviour::Endless: {
                send(socket,
                     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
                const QByteArray block(64 * 1024, ' ');
                auto refill = [this, socket, block] {
                    while (socket->state() == QAbstractSocket::ConnectedState &&
                           socket->bytesToWrite() < 4 * block.size())
                        send(socket, block);
                };
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
                refill();
                break;
            }
        }
    }

    Behaviour m_behaviour;
    std::chrono::milliseconds m_dripInterval;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    int m_requests = 0;
    qint64 m_bytesSent = 0;
};
