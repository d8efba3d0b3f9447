/*
 * Resolves attachment addresses against the API's base address, decides whether the bearer token
 * may go with an image request, and fetches and decodes thumbnails. request marks an address
 * Loading and starts run as an owned flow. run awaits fetch, stores Ready or Broken in m_entries
 * and emits finished with the string the caller passed. Entries are keyed by the resolved address,
 * so two spellings of one attachment share a single fetch. fetch sends one GET through the
 * loader's own HTTP client and decodes the body on the worker pool, shrinking large pictures.
 */
#include "screens/suggestions_screen/suggestion_image_loader.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include <QCoroFuture>

#include "platform/http/url_encoding.h"
#include "platform/owned_flow.h"
#include "platform/text_rules.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"

namespace {

// For any other scheme, -1 makes QUrl::port fall back to -1, so two addresses without a port still
// compare equal.
int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

// Decodes at reduced size when the picture is larger than the box it has to cover.
std::optional<QImage> decodeThumbnail(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // The reader may not know the size before decoding; in that case the picture is decoded at
    // full size.
    if (full.isValid() && full.width() > 0 && full.height() > 0) {
        const QSize box = SuggestionImageLoader::kDecodeBox;
        // The larger of the two ratios keeps the result covering the box in both directions. A
        // 1000 by 500 picture gives max(0.296, 0.384) = 0.384 and decodes at 384 by 192. A ratio
        // of 1 or more leaves the size alone, so small pictures are never enlarged.
        const double scale =
            std::max(double(box.width()) / full.width(), double(box.height()) / full.height());
        if (scale < 1.0) {
            reader.setScaledSize(QSize(std::max(1, int(full.width() * scale + 0.5)),
                                       std::max(1, int(full.height() * scale + 0.5))));
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

}  // namespace

QString suggestionAttachmentUrl(const QString& baseUrl, const QString& url) {
    const QString address = trimText(url);
    if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        return address;
    }
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    qsizetype start = 0;
    while (start < address.size() && address.at(start) == QLatin1Char('/'))
        ++start;
    return base + QLatin1Char('/') + address.mid(start);
}

bool sendsBearerTo(const QUrl& imageUrl, const QUrl& apiBaseUrl) {
    if (!imageUrl.isValid() || !apiBaseUrl.isValid() || imageUrl.host().isEmpty())
        return false;
    const QString scheme = imageUrl.scheme().toLower();
    if (scheme != apiBaseUrl.scheme().toLower())
        return false;
    if (imageUrl.host().compare(apiBaseUrl.host(), Qt::CaseInsensitive) != 0)
        return false;
    const int port = defaultPort(scheme);
    if (imageUrl.port(port) != apiBaseUrl.port(port))
        return false;
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && isLoopbackHost(imageUrl.host()));
}

SuggestionImageLoader::SuggestionImageLoader(const PradelsoApiClient& client, QObject* parent)
    : QObject(parent), m_client(client) {}

SuggestionImageLoader::~SuggestionImageLoader() = default;

QString SuggestionImageLoader::addressOf(const QString& attachmentUrl) const {
    return suggestionAttachmentUrl(m_client.baseUrl(), attachmentUrl);
}

SuggestionImageLoader::State SuggestionImageLoader::state(const QString& attachmentUrl) const {
    return m_entries.value(addressOf(attachmentUrl)).state;
}

QImage SuggestionImageLoader::image(const QString& attachmentUrl) const {
    return m_entries.value(addressOf(attachmentUrl)).image;
}

void SuggestionImageLoader::request(const QString& attachmentUrl) {
    // Loading, Ready and Broken all return here, so repeated requests while a fetch runs, or after
    // it failed, start nothing.
    if (state(attachmentUrl) != State::Missing)
        return;
    m_entries[addressOf(attachmentUrl)].state = State::Loading;
    startOwnedFlow(this, run(attachmentUrl));
}

QCoro::Task<void> SuggestionImageLoader::run(QString attachmentUrl) {
    // Lets the coroutine notice that the loader was destroyed while it waited, so it stops before
    // touching m_entries or emitting.
    QPointer<SuggestionImageLoader> self(this);
    const QString address = addressOf(attachmentUrl);
    std::optional<QImage> image = co_await fetch(address);
    if (!self)
        co_return;
    Entry& entry = m_entries[address];
    entry.state = image ? State::Ready : State::Broken;
    if (image)
        entry.image = std::move(*image);
    // Emits the caller's string, not the resolved address, so listeners can match it against what
    // they passed.
    emit finished(attachmentUrl);
}

QCoro::Task<std::optional<QImage>> SuggestionImageLoader::fetch(QString address) {
    QPointer<SuggestionImageLoader> self(this);
    HttpRequest request;
    // Strict parsing plus the empty-host check turn malformed or relative addresses into no image,
    // which run records as Broken.
    request.url = QUrl(address, QUrl::StrictMode);
    if (!request.url.isValid() || request.url.host().isEmpty())
        co_return std::nullopt;
    if (sendsBearerTo(request.url, QUrl(m_client.baseUrl()))) {
        request.headers.append({"Authorization", "Bearer " + m_client.token().toUtf8()});
    }
    Result<HttpResponse> response = co_await m_http.send(std::move(request));
    // A transport error or any status outside 200 to 299 yields no image. Decoding then runs on
    // the worker pool, so large bodies do not hold up the user-interface thread.
    if (!self || !response || response->status < 200 || response->status > 299)
        co_return std::nullopt;
    co_return co_await QtConcurrent::run(workerPool(), decodeThumbnail, std::move(response->body));
}
