#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "monitor/accounting_identity/accounting_identity.h"
#include "platform/app_error.h"

class LocalDatabase;
class PradelsoApiClient;
class RemoteMessageUi;
struct RemoteCommand;

// The connection state shown in the workspace's API pill.
struct PradelsoMonitorStatus {
    bool online = false;
    std::optional<QDateTime> checkedAt;  // none only in the initial state
    QString message = QStringLiteral("Verificando API");
};

// Tells the server every 10 seconds that this station runs, who is logged in, which office
// runs it and which company is selected, and carries out the commands of each answer one
// by one. One pulse at a time: ticks that find a pulse running are dropped. Lives on the
// user-interface thread. Messages for the operator go through `messageUi` (a
// RemoteMessagePrompt in the application); the client and the database outlive the service.
class PradelsoMonitorService : public QObject {
    Q_OBJECT

public:
    struct Timing {
        std::chrono::milliseconds interval{10000};
        // A pulse or result that never answers would hold the guard for ever.
        std::chrono::milliseconds requestTimeout{30000};
    };
    PradelsoMonitorService(PradelsoApiClient& client, std::shared_ptr<RemoteMessageUi> messageUi,
                           LocalDatabase& database, Timing timing);
    // The standard timing.
    PradelsoMonitorService(PradelsoApiClient& client, std::shared_ptr<RemoteMessageUi> messageUi,
                           LocalDatabase& database);
    ~PradelsoMonitorService() override;

    const PradelsoMonitorStatus& status() const { return m_status; }
    const QString& stationUuid() const { return m_stationUuid; }
    bool isRunning() const { return m_timer.isActive(); }

    // Stores the context of the next pulses, loads the station id once, starts the timer
    // unless it runs and sends a pulse without waiting for it. Fails only when the station
    // id can't be read or stored; then no timer is started.
    QCoro::Task<Result<void>> updateContext(AccountingIdentity identity,
                                            std::optional<PradelsoCompany> company,
                                            std::optional<PradelsoUser> user);
    // One pulse, when allowed (logged in, complete identity, nothing running).
    QCoro::Task<void> sendPulse();

    void markOnline();
    void markOffline(const AppError& error);
    // Ends the pulses and forgets the context; a pulse on its way runs no further commands
    // and an open remote message prompt is dismissed.
    void stop();
    void dispose();

    static QString newStationUuid();

signals:
    void statusChanged(const PradelsoMonitorStatus& status);

private:
    QCoro::Task<Result<void>> ensureStationUuid();
    QCoro::Task<Result<QString>> loadStationUuid();
    QCoro::Task<Result<void>> runCommand(RemoteCommand command);
    QCoro::Task<Result<QString>> showRemoteMessage(QString message, QString link);
    QCoro::Task<Result<void>> sendCommandResult(qint64 commandId, QString message, bool ok,
                                                std::optional<JsonNode> result);
    JsonNode pulseBody() const;
    void setStatus(bool online, const QString& message);

    PradelsoApiClient& m_client;
    std::shared_ptr<RemoteMessageUi> m_messageUi;
    LocalDatabase& m_database;
    Timing m_timing;

    PradelsoMonitorStatus m_status;
    QTimer m_timer;
    std::optional<PradelsoUser> m_user;
    std::optional<PradelsoCompany> m_company;
    std::optional<AccountingIdentity> m_identity;
    QString m_stationUuid;
    bool m_loadingStation = false;
    bool m_busy = false;
    quint64 m_generation = 0;  // bumped by stop(): a pulse of an older one runs no commands
    QSet<qint64> m_runningCommandIds;

signals:
    void stationUuidSettled();
};
