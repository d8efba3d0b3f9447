#include "platform/http/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QScopeGuard>

namespace {

constexpr int kMaxRedirects = 5;

bool isTransportFailure(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return code >= 1 && code <= 199;
}

AppError timeoutError() {
    AppError result;
    result.kind = AppError::Kind::Timeout;
    result.networkError = static_cast<int>(QNetworkReply::TimeoutError);
    result.message = QStringLiteral("O servidor nao respondeu a tempo.");
    return result;
}

AppError transportError(QNetworkReply* reply, bool timed) {
    const auto error = reply->error();
    AppError result;
    result.kind = AppError::Kind::Network;
    result.networkError = static_cast<int>(error);
    result.detail = reply->errorString();
    result.message = reply->errorString();
    if (error == QNetworkReply::TimeoutError || (timed && error == QNetworkReply::OperationCanceledError)) {
        result = timeoutError();
        result.detail = reply->errorString();
    } else if (error == QNetworkReply::InsecureRedirectError) {
        result.message = QStringLiteral("O servidor redirecionou a requisicao para outro endereco, o que nao e permitido.");
    } else if (error == QNetworkReply::TooManyRedirectsError) {
        result.message = QStringLiteral("O servidor redirecionou a requisicao vezes demais.");
    }
    return result;
}

}  // namespace

HttpClient::HttpClient() : m_manager(std::make_unique<QNetworkAccessManager>()) {
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

HttpClient::~HttpClient() = default;

QCoro::Task<Result<HttpResponse>> HttpClient::send(HttpRequest request) {
    return run(std::move(request), {}, {});
}

QCoro::Task<Result<HttpResponse>> HttpClient::sendStreamed(HttpRequest request, ChunkProgress onChunk) {
    return run(std::move(request), std::move(onChunk), {});
}

QCoro::Task<Result<HttpResponse>> HttpClient::sendToSink(HttpRequest request, ChunkSink sink) {
    return run(std::move(request), {}, std::move(sink));
}

QCoro::Task<Result<HttpResponse>> HttpClient::run(HttpRequest request, ChunkProgress onChunk, ChunkSink sink) {
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                request.redirectCheck ? QNetworkRequest::UserVerifiedRedirectPolicy
                                                      : QNetworkRequest::SameOriginRedirectPolicy);
    networkRequest.setMaximumRedirectsAllowed(kMaxRedirects);
    for (const auto& [name, value] : request.headers) networkRequest.setRawHeader(name, value);
    if (request.timeoutMs > 0) networkRequest.setTransferTimeout(request.timeoutMs);

    QNetworkReply* reply = nullptr;
    if (request.method == "GET" && !request.hasBody) {
        reply = m_manager->get(networkRequest);
    } else if (request.method == "POST") {
        reply = m_manager->post(networkRequest, request.body);
    } else {
        reply = m_manager->sendCustomRequest(networkRequest, request.method, request.body);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(reply, [](QNetworkReply* r) { r->deleteLater(); });

    // The reason we ended the transfer ourselves, which wins over the reply's own error.
    std::optional<AppError> stopped;
    // The abort is queued: aborting inside one of the reply's signals would finish the reply,
    // and so resume this coroutine and free its client, while that signal is still running.
    auto stop = [&stopped, reply](AppError error) {
        if (stopped) return;
        stopped = std::move(error);
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    auto announcedTotal = [reply]() -> std::optional<qint64> {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A compressed body is inflated by Qt, so its announced length is not what we count.
        if (length.isValid() && !reply->hasRawHeader("Content-Encoding")) return length.toLongLong();
        return std::nullopt;
    };

    QList<QMetaObject::Connection> connections;
    QTimer responseTimer;
    QTimer totalTimer;
    for (auto [timer, limit] : {std::pair{&responseTimer, request.responseTimeoutMs},
                                std::pair{&totalTimer, request.totalTimeoutMs}}) {
        if (limit <= 0) continue;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [&stop] { stop(timeoutError()); });
        timer->start(limit);
    }
    if (request.responseTimeoutMs > 0) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &responseTimer, [&responseTimer] { responseTimer.stop(); });
    }
    if (request.redirectCheck) {
        connections << QObject::connect(reply, &QNetworkReply::redirected, reply, [&request, &stop, reply](const QUrl& target) {
            if (std::optional<AppError> refusal = request.redirectCheck(target)) {
                stop(std::move(*refusal));
                return;
            }
            emit reply->redirectAllowed();
        });
    }

    QByteArray body;
    qint64 received = 0;
    bool reserved = false;
    auto takeChunk = [&, reply] {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty()) return;
        const std::optional<qint64> total = announcedTotal();
        if (!reserved && total && *total > 0 && *total < (qint64(1) << 31)) body.reserve(*total);
        reserved = true;
        body.append(chunk);
        received += chunk.size();
        onChunk(received, total);
    };
    auto sinkChunk = [&, reply] {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty() || stopped) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299) return;  // read and dropped
        received += chunk.size();
        if (std::optional<AppError> refusal = sink(chunk, received, announcedTotal())) stop(std::move(*refusal));
    };
    if (onChunk) connections << QObject::connect(reply, &QNetworkReply::readyRead, reply, takeChunk);
    if (sink) connections << QObject::connect(reply, &QNetworkReply::readyRead, reply, sinkChunk);

    // Resume from the event loop, never inside the reply's own signals (an abort emits
    // finished at once): the caller may drop this client, and the reply with it, as soon as
    // this returns.
    auto* resume = new QTimer;
    resume->setSingleShot(true);
    const auto releaseResume = qScopeGuard([resume] { resume->deleteLater(); });
    if (reply->isFinished()) {
        resume->start(0);
    } else {
        QObject::connect(reply, &QNetworkReply::finished, resume, [resume] { resume->start(0); });
    }
    co_await qCoro(resume, &QTimer::timeout);

    if (!stopped && sink) sinkChunk();  // whatever arrived with the end of the stream
    for (const QMetaObject::Connection& connection : connections) QObject::disconnect(connection);
    responseTimer.stop();
    totalTimer.stop();

    if (stopped) co_return fail(*stopped);
    if (isTransportFailure(reply->error())) co_return fail(transportError(reply, request.timeoutMs > 0));
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.contentType = reply->rawHeader("Content-Type");
    if (onChunk) {
        takeChunk();  // whatever arrived with the end of the stream is a chunk too
        response.body = std::move(body);
    } else if (!sink) {
        response.body = reply->readAll();
    }
    co_return response;
}
