#include "platform/http/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>

#include <QCoroSignal>
#include <QScopeGuard>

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

QCoro::Task<Result<HttpResponse>> HttpClient::run(HttpRequest request, ChunkProgress onChunk, ChunkSink sink,
                                                  BodyForm form) {
    if (request.stop && request.stop->isStopped())
        co_return fail(httpStoppedError());
    const bool inMemory = !sink;
    const int stallLimit = effectiveLimit(request.stallTimeoutMs, m_limits.stallTimeoutMs);
    const int totalLimit = effectiveLimit(request.totalTimeoutMs, inMemory ? m_limits.totalTimeoutMs : 0);
    const qint64 bodyLimit = inMemory ? effectiveLimit(request.maxBodyBytes, m_limits.maxBodyBytes) : 0;

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                request.redirectCheck ? QNetworkRequest::UserVerifiedRedirectPolicy
                                                      : QNetworkRequest::SameOriginRedirectPolicy);
    networkRequest.setMaximumRedirectsAllowed(kMaxRedirects);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QNetworkReply* reply = nullptr;
    if (request.method == "GET" && !request.hasBody) {
        reply = m_manager->get(networkRequest);
    } else if (request.method == "POST") {
        reply = m_manager->post(networkRequest, request.body);
    } else {
        reply = m_manager->sendCustomRequest(networkRequest, request.method, request.body);
    }
    // The network thread reads ahead at most this much, so that a body past its cap, or a
    // slow sink, never piles up in memory. What it read is copied out on this thread, into
    // pages touched for the first time: a small read-ahead keeps each copy a short one, which
    // at 4 MB held the loop still for 100 ms and more.
    reply->setReadBufferSize(kReadAhead);
    auto waiting = std::make_shared<Waiting>();
    waiting->reply = reply;
    m_waiting.push_back(waiting);
    // The manager frees the reply itself when the client goes first.
    const auto releaseReply = qScopeGuard([waiting] {
        if (waiting->reply)
            waiting->reply->deleteLater();
    });

    // The reason we ended the transfer ourselves, which wins over the reply's own error.
    std::optional<AppError> stopped;
    // The abort is queued: aborting inside one of the reply's signals would finish the reply,
    // and so resume this coroutine and free its client, while that signal is still running.
    // A reply freed before the queued call runs never receives it.
    auto stop = [&stopped, waiting](AppError error) {
        if (stopped)
            return;
        stopped = std::move(error);
        if (waiting->reply)
            QMetaObject::invokeMethod(waiting->reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QList<QMetaObject::Connection>& connections = waiting->connections;
    if (request.stop) {
        connections << QObject::connect(request.stop.get(), &RequestStop::stopped, reply,
                                        [&stop] { stop(httpStoppedError()); });
    }

    // Precise timers: a coarse one may fire up to 5% early.
    QTimer responseTimer;
    QTimer totalTimer;
    QTimer stallTimer;
    QTimer firstByteTimer;
    // While the first byte of the body is awaited under its own limit, the stall limit waits.
    bool awaitingFirstByte = request.firstByteTimeoutMs > 0;
    for (auto [timer, limit] :
         {std::pair{&responseTimer, request.responseTimeoutMs}, std::pair{&totalTimer, totalLimit},
          std::pair{&stallTimer, awaitingFirstByte ? 0 : stallLimit},
          std::pair{&firstByteTimer, request.firstByteTimeoutMs}}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [&stop] { stop(timeoutError()); });
        if (limit > 0)
            timer->start(limit);
    }
    if (awaitingFirstByte) {
        connections << QObject::connect(reply, &QNetworkReply::readyRead, reply,
                                        [&awaitingFirstByte, &firstByteTimer, &stallTimer, stallLimit] {
                                            if (!awaitingFirstByte)
                                                return;
                                            awaitingFirstByte = false;
                                            firstByteTimer.stop();
                                            if (stallLimit > 0)
                                                stallTimer.start(stallLimit);
                                        });
    }
    if (stallLimit > 0) {
        auto progressed = [&stallTimer, stallLimit, &awaitingFirstByte] {
            if (!awaitingFirstByte)
                stallTimer.start(stallLimit);
        };
        connections << QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progressed);
        connections << QObject::connect(reply, &QNetworkReply::uploadProgress, reply, progressed);
        connections << QObject::connect(reply, &QNetworkReply::readyRead, reply, progressed);
        connections << QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, progressed);
    }
    connections << QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                                    [&responseTimer, &stop, reply, bodyLimit] {
                                        responseTimer.stop();
                                        const std::optional<qint64> total = announcedTotal(reply);
                                        if (bodyLimit > 0 && total && *total > bodyLimit)
                                            stop(tooLargeError(bodyLimit));
                                    });
    if (request.redirectCheck) {
        connections << QObject::connect(
            reply, &QNetworkReply::redirected, reply, [&request, &stop, reply](const QUrl& target) {
                if (std::optional<AppError> refusal = request.redirectCheck(target)) {
                    stop(std::move(*refusal));
                    return;
                }
                emit reply->redirectAllowed();
            });
    }

    QByteArray body;
    QList<QByteArray> parts;
    qint64 received = 0;
    bool reserved = false;
    // Replies read into memory: kept up to the cap, reported chunk by chunk when asked.
    auto keepChunk = [&](const QByteArray& chunk, std::optional<qint64> total) {
        if (chunk.isEmpty() || stopped)
            return;
        if (bodyLimit > 0 && received + chunk.size() > bodyLimit) {
            body = QByteArray();
            parts.clear();
            stop(tooLargeError(bodyLimit));
            return;
        }
        if (form == BodyForm::Parts) {
            parts.append(chunk);
        } else {
            if (!reserved && total && *total > 0 && *total < (qint64(1) << 31))
                body.reserve(*total);
            reserved = true;
            body.append(chunk);
        }
        received += chunk.size();
        if (onChunk)
            onChunk(received, total);
    };
    // Downloads to a sink: a 2xx body is passed on; of any other, the start is kept for its
    // error text and the rest dropped.
    auto sinkChunk = [&](const QByteArray& chunk, int status, std::optional<qint64> total) {
        if (chunk.isEmpty() || stopped)
            return;
        if (status < 200 || status > 299) {
            const qint64 room = kRefusalBodyBytes - body.size();
            if (room > 0)
                body.append(chunk.left(room));
            return;
        }
        received += chunk.size();
        if (std::optional<AppError> refusal = sink(chunk, received, total))
            stop(std::move(*refusal));
    };
    // Read a piece at a time, a turn of the event loop each, never inside the reply's signal:
    // Qt joins the arrivals it has not announced yet, so one read could take megabytes at
    // once, and copying them into pages touched for the first time held the loop still for
    // 150 ms at 12 MB. Whether more is left is read before the callbacks run: they may drop
    // the client, and the reply with it.
    auto readPiece = [&](QNetworkReply* from) {
        QByteArray chunk = from->read(kReadAhead);
        // Qt tells its network thread that the buffer has room again only from a read that
        // asks for more than the buffer holds: a piece that took it exactly would leave the
        // transfer waiting for ever.
        if (chunk.size() == kReadAhead && from->bytesAvailable() == 0)
            chunk += from->read(1);
        const bool more = from->bytesAvailable() > 0;
        const std::optional<qint64> total = announcedTotal(from);
        if (inMemory) {
            keepChunk(chunk, total);
        } else {
            sinkChunk(chunk, from->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), total);
        }
        return more;
    };
    QObject pieceTurns;  // the queued reads die with it
    bool pieceQueued = false;
    bool readingHere = false;  // once resumed, this coroutine reads the rest itself
    std::function<void()> readPieces;
    const auto queuePiece = [&] {
        pieceQueued = true;
        QMetaObject::invokeMethod(
            &pieceTurns, [&readPieces] { readPieces(); }, Qt::QueuedConnection);
    };
    readPieces = [&] {
        pieceQueued = false;
        QNetworkReply* from = waiting->reply.data();
        if (readingHere || waiting->cancelled || !from)
            return;
        if (readPiece(from) && !stopped && !waiting->cancelled)
            queuePiece();
    };
    connections << QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        if (!pieceQueued)
            queuePiece();
    });

    // Resume from the event loop, never inside the reply's own signals (an abort emits
    // finished at once): the caller may drop this client, and the reply with it, as soon as
    // this returns.
    auto* resume = new QTimer;
    resume->setSingleShot(true);
    waiting->resume = resume;
    const auto releaseResume = qScopeGuard([resume] { resume->deleteLater(); });
    if (reply->isFinished()) {
        resume->start(0);
    } else {
        connections << QObject::connect(reply, &QNetworkReply::finished, resume,
                                        [resume] { resume->start(0); });
    }
    co_await qCoro(resume, &QTimer::timeout);

    responseTimer.stop();
    totalTimer.stop();
    stallTimer.stop();
    firstByteTimer.stop();
    if (waiting->cancelled)
        co_return fail(httpCancelledError());
    readingHere = true;
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);

    std::optional<AppError> failure = stopped;
    if (!failure && isTransportFailure(reply->error()))
        failure = transportError(reply);
    // The status and the type are read before any callback runs: a callback may drop the client.
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.contentType = reply->rawHeader("Content-Type");
    // Whatever is left is read a piece per turn of the loop too. The client may go meanwhile,
    // from the loop or from a callback: it then cancels this wait and frees the reply.
    while (!failure && reply->bytesAvailable() > 0) {
        const bool more = readPiece(reply);
        failure = stopped;
        if (failure || !more)
            break;
        if (waiting->cancelled)
            co_return fail(httpCancelledError());
        resume->start(0);
        co_await qCoro(resume, &QTimer::timeout);
        if (waiting->cancelled)
            co_return fail(httpCancelledError());
    }
    reply = nullptr;
    if (!waiting->cancelled)
        std::erase(m_waiting, waiting);
    if (failure)
        co_return fail(*failure);
    if (inMemory || response.status < 200 || response.status > 299)
        response.body = std::move(body);
    response.bodyParts = std::move(parts);
    co_return response;
}
