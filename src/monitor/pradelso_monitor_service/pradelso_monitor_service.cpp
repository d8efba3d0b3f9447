/*
 * Runs the station's heartbeat. updateContext stores who is logged in and starts a QTimer; every
 * tick, plus one immediate call, runs sendPulse as a flow owned by the service. Each pulse posts
 * the context, sets the status online or offline from the reply, and then runs the reply's
 * commands one after another through runCommand, which may show a message to the operator and
 * posts a result back. m_busy keeps pulses from overlapping, m_generation lets stop() cut off the
 * commands of a pulse already under way, and QPointer checks after each await end a coroutine
 * quietly once the service is destroyed.
 */
#include "monitor/pradelso_monitor_service/pradelso_monitor_service.h"

#include <QHostInfo>
#include <QPointer>
#include <QRandomGenerator>

#include <QCoroSignal>

#include "local_database/local_database.h"
#include "monitor/pradelso_monitor_service/remote_commands.h"
#include "monitor/pradelso_monitor_service/remote_message_ui.h"
#include "platform/app_version.h"
#include "platform/clean_app_error.h"
#include "platform/local_time_stamp.h"
#include "platform/owned_flow.h"
#include "platform/text_rules.h"
#include "pradelso_api_client/pradelso_api_client.h"

namespace {
// The settings key that keeps this station's id across runs.
const QString kStationKey = QStringLiteral("monitor_station_uuid");
}

PradelsoMonitorService::PradelsoMonitorService(PradelsoApiClient& client,
                                               std::shared_ptr<RemoteMessageUi> messageUi,
                                               LocalDatabase& database, Timing timing)
    : m_client(client), m_messageUi(std::move(messageUi)), m_database(database), m_timing(timing) {
    // Set once here, so the timing cannot change after construction.
    m_timer.setInterval(m_timing.interval);
    // Each tick starts its own flow; sendPulse itself drops the tick while another pulse is
    // running.
    connect(&m_timer, &QTimer::timeout, this, [this] { startOwnedFlow(this, sendPulse()); });
}

PradelsoMonitorService::PradelsoMonitorService(PradelsoApiClient& client,
                                               std::shared_ptr<RemoteMessageUi> messageUi,
                                               LocalDatabase& database)
    : PradelsoMonitorService(client, std::move(messageUi), database, Timing{}) {}

PradelsoMonitorService::~PradelsoMonitorService() {
    stop();
}

QString PradelsoMonitorService::newStationUuid() {
    QByteArray bytes(16, Qt::Uninitialized);
    // Four 32-bit words from the system generator fill the 16 bytes; URL-safe Base64 without
    // padding turns them into 22 characters after the prefix.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QStringLiteral("ovrinpradelso-") +
           QString::fromLatin1(
               bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QCoro::Task<Result<void>> PradelsoMonitorService::updateContext(AccountingIdentity identity,
                                                                std::optional<PradelsoCompany> company,
                                                                std::optional<PradelsoUser> user) {
    // The context is stored before the await, so a timer pulse that fires meanwhile already sends
    // it.
    m_user = std::move(user);
    m_company = std::move(company);
    m_identity = std::move(identity);
    QPointer<PradelsoMonitorService> self(this);
    auto station = co_await ensureStationUuid();
    // A service destroyed during the load reports success and starts nothing.
    if (!self)
        co_return Result<void>{};
    if (!station)
        co_return fail(station.error());
    // The guard keeps a running timer's interval from being restarted by repeated calls.
    if (!m_timer.isActive())
        m_timer.start();
    // Not awaited: a failed pulse shows only in the status, never in this result.
    startOwnedFlow(this, sendPulse());
    co_return Result<void>{};
}

QCoro::Task<Result<void>> PradelsoMonitorService::ensureStationUuid() {
    QPointer<PradelsoMonitorService> self(this);
    // Overlapping first calls share one load, so a fresh install never makes two ids.
    while (m_stationUuid.isEmpty() && m_loadingStation) {
        // Woken by the loader's stationUuidSettled, after which the loop tests again.
        co_await qCoro(this, &PradelsoMonitorService::stationUuidSettled);
        if (!self)
            co_return Result<void>{};
    }
    if (!m_stationUuid.isEmpty())
        co_return Result<void>{};
    // Set before the await, so calls that arrive during the load wait in the loop above.
    m_loadingStation = true;
    auto loaded = co_await loadStationUuid();
    if (!self)
        co_return Result<void>{};
    // Cleared and signalled even when the load fails, so waiters wake up, find no id and no load
    // running, and try a load of their own.
    m_loadingStation = false;
    if (loaded)
        m_stationUuid = *loaded;
    emit stationUuidSettled();
    if (!loaded)
        co_return fail(loaded.error());
    co_return Result<void>{};
}

QCoro::Task<Result<QString>> PradelsoMonitorService::loadStationUuid() {
    QPointer<PradelsoMonitorService> self(this);
    auto stored = co_await m_database.settingValue(kStationKey);
    // A service let go meanwhile makes no id; the next one reads the file afresh.
    if (!self)
        co_return fail(AppError::cancelled(QStringLiteral("O monitor foi encerrado.")));
    if (!stored)
        co_return fail(stored.error());
    // A blank stored value counts as no value and is replaced by a new id.
    const QString existing = trimText(stored->value_or(QString()));
    if (!existing.isEmpty())
        co_return existing;
    const QString created = newStationUuid();
    // The new id is kept only once it is stored; if the write fails nothing is kept and the next
    // call makes another.
    auto written = co_await m_database.setSetting(kStationKey, created);
    if (!written)
        co_return fail(written.error());
    co_return created;
}

JsonNode PradelsoMonitorService::pulseBody() const {
    // The host name may be empty; the fixed name is sent instead.
    QString stationName = trimText(QHostInfo::localHostName());
    if (stationName.isEmpty())
        stationName = QStringLiteral("Ovrin Pradelso");
    // Called only from sendPulse after its guard, which makes sure m_user and m_identity are set.
    JsonNode body = JsonNode::object({
        {QStringLiteral("station_uuid"), m_stationUuid},
        {QStringLiteral("station_name"), stationName},
        {QStringLiteral("app_versao"), appVersionWithBuild()},
        {QStringLiteral("usuario_id"), m_user->id},
        {QStringLiteral("usuario_nome"), m_user->name},
        {QStringLiteral("contabilidade_documento"), m_identity->document},
        {QStringLiteral("contabilidade_nome"), m_identity->tradeName},
        {QStringLiteral("empresa_id"), m_company ? m_company->id : qint64(0)},
        {QStringLiteral("empresa_nome"), m_company ? m_company->name : QString()},
        {QStringLiteral("empresa_documento"), m_company ? m_company->document : QString()},
        {QStringLiteral("rota"), "Modulo pradelso"},
    });
    return body;
}

QCoro::Task<void> PradelsoMonitorService::sendPulse() {
    // Any unmet condition ends the pulse without a request and without a status change.
    if (m_busy || m_client.token().isEmpty() || m_client.baseUrl().isEmpty() || !m_identity ||
        !m_identity->isComplete() || !m_user || m_stationUuid.isEmpty()) {
        co_return;
    }
    m_busy = true;
    // Captured before the request, so a stop() during any await stops the commands that follow.
    const quint64 generation = m_generation;
    QPointer<PradelsoMonitorService> self(this);
    JsonNode body = pulseBody();
    auto reply =
        co_await m_client.monitorPulse(std::move(body), static_cast<int>(m_timing.requestTimeout.count()));
    if (!self)
        co_return;
    if (!reply) {
        // A failed pulse runs no commands and frees the guard for the next tick.
        markOffline(reply.error());
        m_busy = false;
        co_return;
    }
    markOnline();
    // An answer without a "commands" array runs nothing.
    const JsonValue commands = (*reply)["commands"];
    if (commands.isArray()) {
        // The generation is checked before each command, so stop() between commands ends the loop.
        for (int i = 0; i < commands.size() && generation == m_generation; ++i) {
            if (!commands.at(i).isObject())
                continue;
            auto done = co_await runCommand(RemoteCommand::fromJson(commands.at(i)));
            if (!self)
                co_return;
            // A result that could not be posted marks the status offline and abandons the rest of
            // this answer's commands.
            if (!done) {
                markOffline(done.error());
                break;
            }
        }
    }
    // Cleared only here, so a command that waits on the operator's reply holds off every tick
    // until it ends.
    m_busy = false;
}

QCoro::Task<Result<void>> PradelsoMonitorService::runCommand(RemoteCommand command) {
    // Commands that are not actionable, or whose id is already running, return success without
    // posting a result.
    if (!command.isActionable() || m_runningCommandIds.contains(command.id))
        co_return Result<void>{};
    m_runningCommandIds.insert(command.id);
    QPointer<PradelsoMonitorService> self(this);
    const quint64 generation = m_generation;

    bool ok = false;
    QString message;
    std::optional<JsonNode> answer;
    std::optional<AppError> failure;
    // Only the remote message type is carried out; every other type gets a result with ok false.
    if (command.type == QLatin1String(kRemoteMessageCommand)) {
        const QString text = remoteCommandMessage(command.payload);
        // A message missing or empty in the payload gets a result with ok false and shows no
        // prompt.
        if (text.isEmpty()) {
            message = QStringLiteral("Mensagem nao informada.");
        } else {
            const QString link = remoteCommandLink(command.payload, text);
            auto reply = co_await showRemoteMessage(text, link);
            if (!self)
                co_return Result<void>{};
            if (generation != m_generation) {
                // Logged out meanwhile: no result; the server may send the message again.
                m_runningCommandIds.remove(command.id);
                co_return Result<void>{};
            }
            // A prompt failure posts no result first; an empty reply posts ok false with no
            // answer.
            if (!reply) {
                failure = reply.error();
            } else if (!reply->isEmpty()) {
                ok = true;
                message = QStringLiteral("Resposta recebida.");
                answer = remoteMessageAnswer(text, link, *reply, localTimeStamp());
            } else {
                message = QStringLiteral("Mensagem sem resposta.");
            }
        }
    } else {
        message = QStringLiteral("Comando nao suportado pelo Modulo pradelso.");
    }

    // With a prompt failure the result starts as that error, so the block below reports it to the
    // server.
    Result<void> sent = failure ? Result<void>(fail(*failure)) : Result<void>{};
    if (!failure) {
        sent = co_await sendCommandResult(command.id, message, ok, answer);
        if (!self)
            co_return Result<void>{};
    }
    // The second attempt sends the cleaned error text with ok false; its outcome is returned, so a
    // second failure marks sendPulse offline.
    if (!sent) {
        // The server is never left without a result while one can still be sent.
        sent = co_await sendCommandResult(command.id, cleanAppError(sent.error()), false, std::nullopt);
        if (!self)
            co_return Result<void>{};
    }
    // The id is released only after the result attempts, so it is never run twice at once.
    m_runningCommandIds.remove(command.id);
    co_return sent;
}

QCoro::Task<Result<QString>> PradelsoMonitorService::showRemoteMessage(QString message, QString link) {
    // Without a message screen this is an error, which runCommand then sends as the command's
    // result.
    if (!m_messageUi)
        co_return fail(AppError::validation(QStringLiteral("Tela do Modulo pradelso indisponivel.")));
    // The prompt stays alive for its own wait even when this service goes meanwhile.
    const std::shared_ptr<RemoteMessageUi> ui = m_messageUi;
    Result<QString> reply = co_await ui->askReply(std::move(message), std::move(link));
    co_return reply;
}

QCoro::Task<Result<void>> PradelsoMonitorService::sendCommandResult(qint64 commandId, QString message,
                                                                    bool ok, std::optional<JsonNode> result) {
    // The station id is read at send time, not when the command arrived.
    JsonNode body = remoteCommandResultBody(m_stationUuid, commandId, ok, message, result);
    co_return co_await m_client.monitorCommandResult(std::move(body),
                                                     static_cast<int>(m_timing.requestTimeout.count()));
}

void PradelsoMonitorService::setStatus(bool online, const QString& message) {
    // A blank message is replaced by the default text for the state, e.g. "API offline" when
    // online is false.
    const QString text = trimText(message);
    m_status.online = online;
    // Stamped on every call, online or not.
    m_status.checkedAt = QDateTime::currentDateTime();
    m_status.message =
        text.isEmpty() ? (online ? QStringLiteral("API online") : QStringLiteral("API offline")) : text;
    emit statusChanged(m_status);
}

void PradelsoMonitorService::markOnline() {
    setStatus(true, QStringLiteral("API online"));
}

void PradelsoMonitorService::markOffline(const AppError& error) {
    setStatus(false, cleanAppError(error));
}

void PradelsoMonitorService::stop() {
    m_timer.stop();
    m_user.reset();
    m_company.reset();
    m_identity.reset();
    // Bumping the generation makes any pulse still in its command loop stop before its next
    // command.
    ++m_generation;
    if (m_messageUi)
        m_messageUi->dismiss();
}

void PradelsoMonitorService::dispose() {
    // Does the same as stop().
    stop();
}
