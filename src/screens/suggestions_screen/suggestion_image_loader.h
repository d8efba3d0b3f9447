#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "platform/http/http_client.h"

class PradelsoApiClient;

// An attachment's address: an absolute http(s) address as given (scheme in any case), else
// the server address and the relative one joined by exactly one "/".
QString suggestionAttachmentUrl(const QString& baseUrl, const QString& url);

// The bearer token goes only to the API's own origin (scheme, host and port), and only over
// https or to a loopback host.
bool sendsBearerTo(const QUrl& imageUrl, const QUrl& apiBaseUrl);

// Fetches and decodes the board's attachment thumbnails with its own HTTP client, keeping
// every answer, good or broken, for as long as it lives: quiet reloads don't fetch again and
// a broken image is not retried. Reads the client's address and token at each fetch. Lives
// on the user-interface thread; the API client must outlive it.
class SuggestionImageLoader : public QObject {
    Q_OBJECT
public:
    enum class State { Missing, Loading, Ready, Broken };

    // Images are decoded at most at this size, enough to cover a thumbnail on a 2x screen.
    static constexpr QSize kDecodeBox{296, 192};

    explicit SuggestionImageLoader(const PradelsoApiClient& client, QObject* parent = nullptr);
    ~SuggestionImageLoader() override;

    QString addressOf(const QString& attachmentUrl) const;
    State state(const QString& attachmentUrl) const;
    QImage image(const QString& attachmentUrl) const;  // null unless Ready

    // Starts the fetch once; `finished` tells when its answer is kept.
    void request(const QString& attachmentUrl);

    // One GET of the address and its decoding; none when either fails.
    QCoro::Task<std::optional<QImage>> fetch(QString address);

signals:
    void finished(const QString& attachmentUrl);

private:
    struct Entry {
        State state = State::Missing;
        QImage image;
    };
    QCoro::Task<void> run(QString attachmentUrl);

    const PradelsoApiClient& m_client;
    // Destroyed with the loader: running fetches then answer with nothing.
    HttpClient m_http;
    QHash<QString, Entry> m_entries;  // by address
};
