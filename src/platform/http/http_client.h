#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QCoroTask>

#include "platform/app_error.h"

class QNetworkAccessManager;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;  // sent in this order
    QByteArray body;
    bool hasBody = false;
    int timeoutMs = 0;  // 0: no time-out at all
    // Limit for the status and headers to arrive, and for the whole exchange (0: none).
    int responseTimeoutMs = 0;
    int totalTimeoutMs = 0;
    // When set, every redirect hop is put to this check before it is followed (still at most
    // 5); an error refuses the hop and ends the request with that error. When not set, only
    // same-origin redirects are followed.
    std::function<std::optional<AppError>(const QUrl& target)> redirectCheck;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// Called once per received chunk with the bytes so far and the announced length, if any.
using ChunkProgress = std::function<void(qint64 received, std::optional<qint64> total)>;
// Takes each chunk of a 2xx body instead of the buffer; an error stops the transfer with it.
using ChunkSink =
    std::function<std::optional<AppError>(const QByteArray& chunk, qint64 received, std::optional<qint64> total)>;

// One long-lived network manager for one outside party. Follows at most 5 redirects, and
// only within the same origin, so headers such as a bearer token never reach another host.
// Any HTTP status comes back as a response; only transport failures (refused, reset, TLS,
// time-out, a refused redirect) come back as errors. Must be used on one thread.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    QCoro::Task<Result<HttpResponse>> send(HttpRequest request);
    // Reads the body chunk by chunk into one buffer, reporting each chunk.
    QCoro::Task<Result<HttpResponse>> sendStreamed(HttpRequest request, ChunkProgress onChunk);
    // Streams a 2xx body into the sink without keeping it (the response's body stays empty);
    // the body of any other status is read and dropped.
    QCoro::Task<Result<HttpResponse>> sendToSink(HttpRequest request, ChunkSink sink);

private:
    QCoro::Task<Result<HttpResponse>> run(HttpRequest request, ChunkProgress onChunk, ChunkSink sink);

    std::unique_ptr<QNetworkAccessManager> m_manager;
};
