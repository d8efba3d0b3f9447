#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "platform/app_error.h"

class QNetworkAccessManager;
class RequestStop;

// The limits a client puts on every request unless the request sets its own.
struct HttpLimits {
    // No byte either way for this long fails with the time-out text.
    int stallTimeoutMs = 60'000;
    // The whole exchange of a reply read into memory (downloads to a sink have none by default).
    int totalTimeoutMs = 5 * 60'000;
    // A reply read into memory larger than this fails with the invalid-reply text.
    qint64 maxBodyBytes = qint64(256) * 1024 * 1024;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;  // sent in this order
    QByteArray body;
    bool hasBody = false;
    // Limits: 0 takes the client's, a negative value turns the limit off.
    int stallTimeoutMs = 0;
    int totalTimeoutMs = 0;
    qint64 maxBodyBytes = 0;
    // Limit for the status and headers to arrive (0: none).
    int responseTimeoutMs = 0;
    // Limit for the first byte of the body, for a server that builds its answer before it
    // sends it; the stall limit starts only after that byte (0: the stall limit from the start).
    int firstByteTimeoutMs = 0;
    // When set, every redirect hop is put to this check before it is followed (still at most
    // 5); an error refuses the hop and ends the request with that error. When not set, only
    // same-origin redirects are followed.
    std::function<std::optional<AppError>(const QUrl& target)> redirectCheck;
    // When set, its stop() ends the request with the Cancelled kind (see RequestStop).
    std::shared_ptr<RequestStop> stop;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    // sendStreamed leaves the body as it arrived, in parts, and `body` empty: copying tens of
    // megabytes into one buffer keeps a thread busy for a while (every fresh page faults in),
    // which is a worker's job, not the user-interface thread's.
    QList<QByteArray> bodyParts;

    // Joins the parts, if any, into `body`.
    void joinBody();
};

// Called once per received chunk with the bytes so far and the announced length, if any.
using ChunkProgress = std::function<void(qint64 received, std::optional<qint64> total)>;
// Takes each chunk of a 2xx body instead of the buffer; an error stops the transfer with it.
using ChunkSink = std::function<std::optional<AppError>(const QByteArray& chunk, qint64 received,
                                                        std::optional<qint64> total)>;

// The error a waiting request answers with when its client is destroyed (the Cancelled kind).
AppError httpCancelledError();
// The error of a request ended through its RequestStop (the Cancelled kind).
AppError httpStoppedError();

// One long-lived network manager for one outside party. Follows at most 5 redirects, and
// only within the same origin, so headers such as a bearer token never reach another host.
// Any HTTP status comes back as a response; only transport failures (refused, reset, TLS,
// time-out, a refused redirect, a reply over its size cap) come back as errors. Must be used
// on one thread. Destroying the client aborts its unfinished replies, and every request still
// waiting answers its caller with httpCancelledError() from the event loop. The progress
// and sink callbacks run inside the reply's signals and must not destroy the client.
class HttpClient {
public:
    static constexpr qint64 kRefusalBodyBytes = 1024 * 1024;

    explicit HttpClient(HttpLimits limits = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const HttpLimits& limits() const { return m_limits; }

    QCoro::Task<Result<HttpResponse>> send(HttpRequest request);
    // Reads the body chunk by chunk into the response's parts, reporting each chunk.
    QCoro::Task<Result<HttpResponse>> sendStreamed(HttpRequest request, ChunkProgress onChunk);
    // Streams a 2xx body into the sink without keeping it (the response's body stays empty);
    // of any other status the first kRefusalBodyBytes of the body are kept in the response
    // (for its error text) and the rest is dropped. Neither capped nor given the total limit
    // by default: only the stall limit.
    QCoro::Task<Result<HttpResponse>> sendToSink(HttpRequest request, ChunkSink sink);

private:
    struct Waiting;
    class Transfer;
    enum class BodyForm { Joined, Parts };
    QCoro::Task<Result<HttpResponse>> run(HttpRequest request, ChunkProgress onChunk, ChunkSink sink,
                                          BodyForm form = BodyForm::Joined);

    HttpLimits m_limits;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::vector<std::shared_ptr<Waiting>> m_waiting;
};
