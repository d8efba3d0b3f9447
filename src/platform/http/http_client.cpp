#include "platform/http/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

namespace {

constexpr int kMaxRedirects = 5;

bool isTransportFailure(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return code >= 1 && code <= 199;
}

AppError transportError(QNetworkReply* reply, bool timed) {
    const auto error = reply->error();
    AppError result;
    result.kind = AppError::Kind::Network;
    result.networkError = static_cast<int>(error);
    result.detail = reply->errorString();
    result.message = reply->errorString();
    if (error == QNetworkReply::TimeoutError || (timed && error == QNetworkReply::OperationCanceledError)) {
        result.kind = AppError::Kind::Timeout;
        result.networkError = static_cast<int>(QNetworkReply::TimeoutError);
        result.message = QStringLiteral("O servidor nao respondeu a tempo.");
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
    return run(std::move(request), {});
}

QCoro::Task<Result<HttpResponse>> HttpClient::sendStreamed(HttpRequest request, ChunkProgress onChunk) {
    return run(std::move(request), std::move(onChunk));
}

QCoro::Task<Result<HttpResponse>> HttpClient::run(HttpRequest request, ChunkProgress onChunk) {
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::SameOriginRedirectPolicy);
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

    QByteArray body;
    qint64 received = 0;
    bool reserved = false;
    auto takeChunk = [&, reply] {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty()) return;
        std::optional<qint64> total;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A compressed body is inflated by Qt, so its announced length is not what we count.
        if (length.isValid() && !reply->hasRawHeader("Content-Encoding")) total = length.toLongLong();
        if (!reserved && total && *total > 0 && *total < (qint64(1) << 31)) body.reserve(*total);
        reserved = true;
        body.append(chunk);
        received += chunk.size();
        onChunk(received, total);
    };
    if (onChunk) QObject::connect(reply, &QNetworkReply::readyRead, reply, takeChunk);

    co_await reply;

    if (isTransportFailure(reply->error())) {
        QObject::disconnect(reply, &QNetworkReply::readyRead, nullptr, nullptr);
        co_return fail(transportError(reply, request.timeoutMs > 0));
    }
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.contentType = reply->rawHeader("Content-Type");
    if (onChunk) {
        takeChunk();  // whatever arrived with the end of the stream is a chunk too
        response.body = std::move(body);
    } else {
        response.body = reply->readAll();
    }
    co_return response;
}
