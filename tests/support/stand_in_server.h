#pragma once

#include <QString>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A local stand-in of the maker's server on 127.0.0.1 and a free port, run on its own
// threads. Tests script replies per method and path and assert on the recorded requests.
// Paths are matched as they arrive on the wire (still percent-encoded), without the query.
// A large text or JSON reply goes out gzip-compressed when the client accepts gzip, otherwise
// as it is; nothing is ever compressed another way (brotli would take minutes on a big list).

struct StandInReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    // When not empty the body is sent in these chunks, without a Content-Length unless
    // announceLength is set.
    std::vector<std::string> chunks;
    std::chrono::milliseconds chunkPause{20};
    bool announceLength = false;
    // Before this chunk (counted from 0), nothing is sent for stallFor more.
    std::size_t stallBeforeChunk = 0;
    std::chrono::milliseconds stallFor{0};
    // Called on the server's thread before each chunk after the first (given its index), and
    // may wait there: a test lets a chunk go once the client has taken the one before, so
    // that no read joins two.
    std::function<void(std::size_t)> beforeChunk;
    // Wait before answering (ends early when the server stops, as every pause does).
    std::chrono::milliseconds delay{0};

    static StandInReply json(std::string body, int status = 200);
    static StandInReply html(std::string body, int status);
    static StandInReply redirect(std::string location, int status = 302);

    // A package as a server that builds it first sends it: nothing until firstByteAfter,
    // then chunkBytes at a time with `pause` between them, its length announced.
    struct Pacing {
        std::chrono::milliseconds firstByteAfter{0};
        std::size_t chunkBytes = 64 * 1024;
        std::chrono::milliseconds pause{20};
        // After this many bytes (0: never), nothing for stallFor.
        std::size_t stallAfterBytes = 0;
        std::chrono::milliseconds stallFor{0};
    };
    static StandInReply slowPackage(const std::string& bytes, Pacing pacing,
                                    std::string contentType = "application/zip");
};

struct RecordedRequest {
    std::string method;
    std::string path;   // as sent, still percent-encoded
    std::string query;  // as sent, without "?"
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    bool hasHeader(const std::string& name) const;
    std::string header(const std::string& name) const;  // case-insensitive; "" when absent
    QString bodyText() const { return QString::fromStdString(body); }
};

// Certificate and key (PEM files) for a stand-in that speaks HTTPS.
struct StandInTls {
    std::string certificatePath;
    std::string keyPath;
};

class StandInServer {
public:
    using Handler = std::function<StandInReply(const RecordedRequest&)>;

    StandInServer();
    explicit StandInServer(const StandInTls& tls);
    // On this port of 127.0.0.1 (0: any free one). port() is -1 when it could not be bound.
    explicit StandInServer(int port);
    ~StandInServer();
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>", or https for a TLS stand-in
    QString baseUrl() const;

    // Every request to method and path gets this reply (until scripted again).
    void reply(const std::string& method, const std::string& path, StandInReply reply);
    void replyWith(const std::string& method, const std::string& path, Handler handler);
    // Drops the reply scripted for method and path: its requests go on to the router again.
    void unscript(const std::string& method, const std::string& path);
    // Asked for every request that no reply above was scripted for; none passes it on to the
    // fixture folder. Called on the server's threads, possibly several at once.
    using Router = std::function<std::optional<StandInReply>(const RecordedRequest&)>;
    void routeUnscripted(Router router);
    // Replies read from <folder>/<METHOD>/<path below /api/ovrin-pradelso>.json (or .pdf,
    // .zip for files), where a path segment of digits may stand as "_" in the file name.
    // Scripted replies win.
    void serveFixtures(const std::string& folder);
    // Every reply to a request that `matches` leaves at least `delay` late, whoever made it (a
    // scripted reply, the router or the fixtures): a screen is caught while it waits.
    void delayWhen(std::function<bool(const RecordedRequest&)> matches, std::chrono::milliseconds delay);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) const;
    RecordedRequest lastRequest() const;
    void clearRequests();

    void stop();

private:
    void start(int port = 0);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
