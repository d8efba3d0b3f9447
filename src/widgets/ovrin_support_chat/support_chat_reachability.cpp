#include "widgets/ovrin_support_chat/support_chat_reachability.h"

#include <QUrl>

#include "platform/http/http_client.h"
#include "platform/text_rules.h"

QCoro::Task<bool> isChatScriptReachable(QString scriptUrl, int timeoutMs) {
    const QUrl url(trimText(scriptUrl), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        co_return false;
    }

    // The check owns its client: it lives in this frame until the request has answered.
    HttpClient client;
    HttpRequest request;
    request.url = url;
    // A total limit, so that a server dripping bytes can't hold the check either.
    request.totalTimeoutMs = timeoutMs;
    // The script may sit on another host (no header of ours is sent), but never moves from
    // https to plain http.
    request.redirectCheck = [secure = scheme ==
                                      QLatin1String("https")](const QUrl& target) -> std::optional<AppError> {
        const QString next = target.scheme().toLower();
        if (next == QLatin1String("https") || (!secure && next == QLatin1String("http")))
            return std::nullopt;
        return AppError::validation(QStringLiteral("redirecionamento recusado"));
    };
    // The body only proves the address answers: it is dropped as it arrives.
    ChunkSink drop = [](const QByteArray&, qint64, std::optional<qint64>) -> std::optional<AppError> {
        return std::nullopt;
    };
    const Result<HttpResponse> response = co_await client.sendToSink(std::move(request), std::move(drop));
    // Statuses outside the range come back as content and server errors; transport,
    // proxy and protocol failures (a refused redirect among them) have no usable status.
    const bool reachable = response && response->status >= 200 && response->status <= 399;
    co_return reachable;
}
