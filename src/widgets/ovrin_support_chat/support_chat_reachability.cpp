#include "widgets/ovrin_support_chat/support_chat_reachability.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

#include <QCoroNetworkReply>

#include "platform/text_rules.h"

QCoro::Task<bool> isChatScriptReachable(QString scriptUrl, int timeoutMs) {
    const QUrl url(trimText(scriptUrl), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        co_return false;
    }

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(5);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        manager.get(request), [](QNetworkReply* r) { r->deleteLater(); });
    QTimer limit;
    limit.setSingleShot(true);
    QNetworkReply* raw = reply.get();
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = true;
        raw->abort();
    });
    limit.start(timeoutMs);

    co_await raw;

    // Statuses outside the range come back as content and server errors; transport,
    // proxy and protocol failures (a refused redirect among them) have no usable status.
    const int error = static_cast<int>(raw->error());
    if (timedOut || (error >= 1 && error <= 199) || (error >= 301 && error <= 399))
        co_return false;
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return false;
    const int code = status.toInt();
    co_return code >= 200 && code <= 399;
}
