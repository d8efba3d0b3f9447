#include "platform/http/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>

#include <QCoroSignal>

#include "platform/http/request_stop.h"
#include "platform/network_failure_text.h"

namespace {

constexpr int kMaxRedirects = 5;
constexpr qint64 kReadAhead = 256 * 1024;

bool isTransportFailure(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return code >= 1 && code <= 199;
}

AppError timeoutError(QString detail = {}) {
    return AppError::timeout(QStringLiteral("O servidor nao respondeu a tempo."),
                             static_cast<int>(QNetworkReply::TimeoutError), std::move(detail));
}

AppError tooLargeError(qint64 limit) {
    return AppError::parse(QStringLiteral("A API retornou uma resposta invalida."),
                           QStringLiteral("resposta maior que %1 bytes").arg(limit));
}

// Qt's text is English: it goes to the detail, the message is ours.
AppError transportError(QNetworkReply* reply) {
    const auto error = reply->error();
    if (error == QNetworkReply::TimeoutError)
        return timeoutError(reply->errorString());
    AppError result = AppError::network(QString(), static_cast<int>(error), reply->errorString());
    if (error == QNetworkReply::InsecureRedirectError) {
        result.message = QStringLiteral(
            "O servidor redirecionou a requisicao para outro endereco, o que nao e permitido.");
    } else if (error == QNetworkReply::TooManyRedirectsError) {
        result.message = QStringLiteral("O servidor redirecionou a requisicao vezes demais.");
    } else {
        result.message = networkFailureText(result);
    }
    return result;
}

std::optional<qint64> announcedTotal(QNetworkReply* reply) {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // A compressed body is inflated by Qt, so its announced length is not what we count.
    if (length.isValid() && !reply->hasRawHeader("Content-Encoding"))
        return length.toLongLong();
    return std::nullopt;
}

// A request's own limit wins; 0 takes the fallback; a negative value means none.
template <typename T>
T effectiveLimit(T own, T fallback) {
    if (own < 0)
        return 0;
    return own > 0 ? own : fallback;
}

}  // namespace

AppError httpCancelledError() {
    return AppError::cancelled(QStringLiteral("A operacao foi cancelada antes de terminar."),
                               QStringLiteral("o cliente HTTP foi encerrado antes da resposta"),
                               static_cast<int>(QNetworkReply::OperationCanceledError));
}

AppError httpStoppedError() {
    return AppError::cancelled(QStringLiteral("A operacao foi cancelada antes de terminar."),
                               QStringLiteral("o pedido foi interrompido por quem o fez"),
                               static_cast<int>(QNetworkReply::OperationCanceledError));
}

// One request between its start and the moment it resumes its caller.
struct HttpClient::Waiting {
    QPointer<QNetworkReply> reply;
    QPointer<QTimer> resume;
    QList<QMetaObject::Connection> connections;  // ours, from the reply
    bool cancelled = false;
};

HttpClient::HttpClient(HttpLimits limits)
    : m_limits(limits), m_manager(std::make_unique<QNetworkAccessManager>()) {
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

HttpClient::~HttpClient() {
    // Every waiting request resumes from the event loop with the cancellation and touches
    // neither this client nor its reply again (the manager frees the replies below).
    const std::vector<std::shared_ptr<Waiting>> waiting = std::exchange(m_waiting, {});
    for (const std::shared_ptr<Waiting>& entry : waiting) {
        entry->cancelled = true;
        for (const QMetaObject::Connection& connection : entry->connections)
            QObject::disconnect(connection);
        if (entry->reply && !entry->reply->isFinished())
            entry->reply->abort();
        if (entry->resume)
            entry->resume->start(0);
    }
    m_manager.reset();
}

void HttpResponse::joinBody() {
    if (bodyParts.isEmpty())
        return;
    if (bodyParts.size() == 1 && body.isEmpty()) {
        body = std::move(bodyParts.front());
    } else {
        qsizetype size = body.size();
        for (const QByteArray& part : std::as_const(bodyParts))
            size += part.size();
        body.reserve(size);
        for (const QByteArray& part : std::as_const(bodyParts))
            body.append(part);
    }
    bodyParts.clear();
}

QCoro::Task<Result<HttpResponse>> HttpClient::send(HttpRequest request) {
    return run(std::move(request), {}, {});
}

QCoro::Task<Result<HttpResponse>> HttpClient::sendStreamed(HttpRequest request, ChunkProgress onChunk) {
    return run(std::move(request), std::move(onChunk), {}, BodyForm::Parts);
}

QCoro::Task<Result<HttpResponse>> HttpClient::sendToSink(HttpRequest request, ChunkSink sink) {
    return run(std::move(request), {}, std::move(sink));
}

// One request's transfer, from its start to the response it resumes its caller with. It lives
// in the waiting coroutine's frame, so that neither the client nor the reply has to outlive
// it: the client may go at any moment, which `waiting->cancelled` then tells.
class HttpClient::Transfer {
public:
    Transfer(QNetworkAccessManager& manager, const HttpLimits& limits, HttpRequest request,
             ChunkProgress onChunk, ChunkSink sink, BodyForm form);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    const std::shared_ptr<Waiting>& waiting() const { return m_waiting; }
    // Waits for the reply's end, then reads what is left of its body a piece per turn of the
    // event loop.
    QCoro::Task<Result<HttpResponse>> result();

private:
    void startTimers();
    void watchReply();
    // Ends the transfer with `error`, unless it already ended; the reply's own error is then
    // not read.
    void stop(AppError error);
    void keepChunk(const QByteArray& chunk, std::optional<qint64> total);
    void sinkChunk(const QByteArray& chunk, int status, std::optional<qint64> total);
    bool readPiece(QNetworkReply* from);
    void queuePiece();
    void readPieces();
    void stopTimers();

    HttpRequest m_request;
    ChunkProgress m_onChunk;
    ChunkSink m_sink;
    const BodyForm m_form;
    const bool m_inMemory;
    const int m_stallLimit;
    const int m_totalLimit;
    const qint64 m_bodyLimit;
    QNetworkReply* m_reply = nullptr;  // until the reading ends; the client may free it sooner
    std::shared_ptr<Waiting> m_waiting = std::make_shared<Waiting>();
    // Resumes the waiting coroutine from the event loop; the client's destructor starts it too.
    QTimer* m_resume = nullptr;

    // The reason we ended the transfer ourselves, which wins over the reply's own error.
    std::optional<AppError> m_stopped;
    // Precise timers: a coarse one may fire up to 5% early.
    QTimer m_responseTimer;
    QTimer m_totalTimer;
    QTimer m_stallTimer;
    QTimer m_firstByteTimer;
    // While the first byte of the body is awaited under its own limit, the stall limit waits.
    bool m_awaitingFirstByte;

    QByteArray m_body;
    QList<QByteArray> m_parts;
    qint64 m_received = 0;
    bool m_reserved = false;

    QObject m_pieceTurns;  // the queued reads die with it
    bool m_pieceQueued = false;
    bool m_readingHere = false;  // once resumed, the waiting coroutine reads the rest itself
};

HttpClient::Transfer::Transfer(QNetworkAccessManager& manager, const HttpLimits& limits, HttpRequest request,
                               ChunkProgress onChunk, ChunkSink sink, BodyForm form)
    : m_request(std::move(request)),
      m_onChunk(std::move(onChunk)),
      m_sink(std::move(sink)),
      m_form(form),
      m_inMemory(!m_sink),
      m_stallLimit(effectiveLimit(m_request.stallTimeoutMs, limits.stallTimeoutMs)),
      m_totalLimit(effectiveLimit(m_request.totalTimeoutMs, m_inMemory ? limits.totalTimeoutMs : 0)),
      m_bodyLimit(m_inMemory ? effectiveLimit(m_request.maxBodyBytes, limits.maxBodyBytes) : 0),
      m_awaitingFirstByte(m_request.firstByteTimeoutMs > 0) {
    QNetworkRequest networkRequest(m_request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                m_request.redirectCheck ? QNetworkRequest::UserVerifiedRedirectPolicy
                                                        : QNetworkRequest::SameOriginRedirectPolicy);
    networkRequest.setMaximumRedirectsAllowed(kMaxRedirects);
    for (const auto& [name, value] : m_request.headers)
        networkRequest.setRawHeader(name, value);

    if (m_request.method == "GET" && !m_request.hasBody) {
        m_reply = manager.get(networkRequest);
    } else if (m_request.method == "POST") {
        m_reply = manager.post(networkRequest, m_request.body);
    } else {
        m_reply = manager.sendCustomRequest(networkRequest, m_request.method, m_request.body);
    }
    // The network thread reads ahead at most this much, so that a body past its cap, or a
    // slow sink, never piles up in memory. What it read is copied out on this thread, into
    // pages touched for the first time: a small read-ahead keeps each copy a short one, which
    // at 4 MB held the loop still for 100 ms and more.
    m_reply->setReadBufferSize(kReadAhead);
    m_waiting->reply = m_reply;
    m_resume = new QTimer;
    m_resume->setSingleShot(true);
    m_waiting->resume = m_resume;
    startTimers();
    watchReply();
}

HttpClient::Transfer::~Transfer() {
    m_resume->deleteLater();
    // The manager frees the reply itself when the client went first.
    if (m_waiting->reply)
        m_waiting->reply->deleteLater();
}

void HttpClient::Transfer::startTimers() {
    for (auto [timer, limit] :
         {std::pair{&m_responseTimer, m_request.responseTimeoutMs}, std::pair{&m_totalTimer, m_totalLimit},
          std::pair{&m_stallTimer, m_awaitingFirstByte ? 0 : m_stallLimit},
          std::pair{&m_firstByteTimer, m_request.firstByteTimeoutMs}}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this] { stop(timeoutError()); });
        if (limit > 0)
            timer->start(limit);
    }
}

void HttpClient::Transfer::watchReply() {
    QList<QMetaObject::Connection>& connections = m_waiting->connections;
    QNetworkReply* reply = m_reply;
    if (m_request.stop) {
        connections << QObject::connect(m_request.stop.get(), &RequestStop::stopped, reply,
                                        [this] { stop(httpStoppedError()); });
    }
    // Connected before the stall limit's own handler: the first byte starts that limit.
    if (m_awaitingFirstByte) {
        connections << QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] {
            if (!m_awaitingFirstByte)
                return;
            m_awaitingFirstByte = false;
            m_firstByteTimer.stop();
            if (m_stallLimit > 0)
                m_stallTimer.start(m_stallLimit);
        });
    }
    if (m_stallLimit > 0) {
        auto progressed = [this] {
            if (!m_awaitingFirstByte)
                m_stallTimer.start(m_stallLimit);
        };
        connections << QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progressed);
        connections << QObject::connect(reply, &QNetworkReply::uploadProgress, reply, progressed);
        connections << QObject::connect(reply, &QNetworkReply::readyRead, reply, progressed);
        connections << QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, progressed);
    }
    connections << QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, reply] {
        m_responseTimer.stop();
        const std::optional<qint64> total = announcedTotal(reply);
        if (m_bodyLimit > 0 && total && *total > m_bodyLimit)
            stop(tooLargeError(m_bodyLimit));
    });
    if (m_request.redirectCheck) {
        connections << QObject::connect(
            reply, &QNetworkReply::redirected, reply, [this, reply](const QUrl& target) {
                if (std::optional<AppError> refusal = m_request.redirectCheck(target)) {
                    stop(std::move(*refusal));
                    return;
                }
                emit reply->redirectAllowed();
            });
    }
    connections << QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] {
        if (!m_pieceQueued)
            queuePiece();
    });
    // Resume from the event loop, never inside the reply's own signals (an abort emits
    // finished at once): the caller may drop the client, and the reply with it, as soon as
    // it resumes.
    if (reply->isFinished()) {
        m_resume->start(0);
    } else {
        QTimer* resume = m_resume;
        connections << QObject::connect(reply, &QNetworkReply::finished, resume,
                                        [resume] { resume->start(0); });
    }
}

// The abort is queued: aborting inside one of the reply's signals would finish the reply, and
// so resume the waiting coroutine and free its client, while that signal is still running. A
// reply freed before the queued call runs never receives it.
void HttpClient::Transfer::stop(AppError error) {
    if (m_stopped)
        return;
    m_stopped = std::move(error);
    if (m_waiting->reply)
        QMetaObject::invokeMethod(m_waiting->reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

// Replies read into memory: kept up to the cap, reported chunk by chunk when asked.
void HttpClient::Transfer::keepChunk(const QByteArray& chunk, std::optional<qint64> total) {
    if (chunk.isEmpty() || m_stopped)
        return;
    if (m_bodyLimit > 0 && m_received + chunk.size() > m_bodyLimit) {
        m_body = QByteArray();
        m_parts.clear();
        stop(tooLargeError(m_bodyLimit));
        return;
    }
    if (m_form == BodyForm::Parts) {
        m_parts.append(chunk);
    } else {
        if (!m_reserved && total && *total > 0 && *total < (qint64(1) << 31))
            m_body.reserve(*total);
        m_reserved = true;
        m_body.append(chunk);
    }
    m_received += chunk.size();
    if (m_onChunk)
        m_onChunk(m_received, total);
}

// Downloads to a sink: a 2xx body is passed on; of any other, the start is kept for its error
// text and the rest dropped.
void HttpClient::Transfer::sinkChunk(const QByteArray& chunk, int status, std::optional<qint64> total) {
    if (chunk.isEmpty() || m_stopped)
        return;
    if (status < 200 || status > 299) {
        const qint64 room = kRefusalBodyBytes - m_body.size();
        if (room > 0)
            m_body.append(chunk.left(room));
        return;
    }
    m_received += chunk.size();
    if (std::optional<AppError> refusal = m_sink(chunk, m_received, total))
        stop(std::move(*refusal));
}

// Read a piece at a time, a turn of the event loop each, never inside the reply's signal: Qt
// joins the arrivals it has not announced yet, so one read could take megabytes at once, and
// copying them into pages touched for the first time held the loop still for 150 ms at 12 MB.
// Whether more is left is read before the callbacks run: they may drop the client, and the
// reply with it.
bool HttpClient::Transfer::readPiece(QNetworkReply* from) {
    QByteArray chunk = from->read(kReadAhead);
    // Qt tells its network thread that the buffer has room again only from a read that asks
    // for more than the buffer holds: a piece that took it exactly would leave the transfer
    // waiting for ever.
    if (chunk.size() == kReadAhead && from->bytesAvailable() == 0)
        chunk += from->read(1);
    const bool more = from->bytesAvailable() > 0;
    const std::optional<qint64> total = announcedTotal(from);
    if (m_inMemory) {
        keepChunk(chunk, total);
    } else {
        sinkChunk(chunk, from->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), total);
    }
    return more;
}

void HttpClient::Transfer::queuePiece() {
    m_pieceQueued = true;
    QMetaObject::invokeMethod(
        &m_pieceTurns, [this] { readPieces(); }, Qt::QueuedConnection);
}

void HttpClient::Transfer::readPieces() {
    m_pieceQueued = false;
    QNetworkReply* from = m_waiting->reply.data();
    if (m_readingHere || m_waiting->cancelled || !from)
        return;
    if (readPiece(from) && !m_stopped && !m_waiting->cancelled)
        queuePiece();
}

void HttpClient::Transfer::stopTimers() {
    m_responseTimer.stop();
    m_totalTimer.stop();
    m_stallTimer.stop();
    m_firstByteTimer.stop();
}

QCoro::Task<Result<HttpResponse>> HttpClient::Transfer::result() {
    co_await qCoro(m_resume, &QTimer::timeout);
    stopTimers();
    if (m_waiting->cancelled)
        co_return fail(httpCancelledError());
    m_readingHere = true;
    for (const QMetaObject::Connection& connection : m_waiting->connections)
        QObject::disconnect(connection);

    std::optional<AppError> failure = m_stopped;
    if (!failure && isTransportFailure(m_reply->error()))
        failure = transportError(m_reply);
    // The status and the type are read before any callback runs: a callback may drop the client.
    HttpResponse response;
    response.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.contentType = m_reply->rawHeader("Content-Type");
    // Whatever is left is read a piece per turn of the loop too. The client may go meanwhile,
    // from the loop or from a callback: it then cancels this wait and frees the reply.
    while (!failure && m_reply->bytesAvailable() > 0) {
        const bool more = readPiece(m_reply);
        failure = m_stopped;
        if (failure || !more)
            break;
        if (m_waiting->cancelled)
            co_return fail(httpCancelledError());
        m_resume->start(0);
        co_await qCoro(m_resume, &QTimer::timeout);
        if (m_waiting->cancelled)
            co_return fail(httpCancelledError());
    }
    m_reply = nullptr;
    if (failure)
        co_return fail(*failure);
    if (m_inMemory || response.status < 200 || response.status > 299)
        response.body = std::move(m_body);
    response.bodyParts = std::move(m_parts);
    co_return response;
}

QCoro::Task<Result<HttpResponse>> HttpClient::run(HttpRequest request, ChunkProgress onChunk, ChunkSink sink,
                                                  BodyForm form) {
    if (request.stop && request.stop->isStopped())
        co_return fail(httpStoppedError());
    Transfer transfer(*m_manager, m_limits, std::move(request), std::move(onChunk), std::move(sink), form);
    const std::shared_ptr<Waiting> waiting = transfer.waiting();
    m_waiting.push_back(waiting);
    Result<HttpResponse> response = co_await transfer.result();
    // A cancel means the client is gone: nothing of it is touched.
    if (!waiting->cancelled)
        std::erase(m_waiting, waiting);
    co_return response;
}
