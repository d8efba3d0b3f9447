#pragma once

#include <QString>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A local stand-in of the maker's server on 127.0.0.1 and a free port, run on its own
// threads. Tests script replies per method and path and assert on the recorded requests.
// Paths are matched as they arrive on the wire (still percent-encoded), without the query.

struct StandInReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    // When not empty the body is sent in these chunks, without a Content-Length.
    std::vector<std::string> chunks;
    std::chrono::milliseconds chunkPause{20};
    // Called on the server's thread before each chunk after the first (given its index), and
    // may wait there: a test lets a chunk go once the client has taken the one before, so
    // that no read joins two.
    std::function<void(std::size_t)> beforeChunk;
    // Wait before answering (ends early when the server stops).
    std::chrono::milliseconds delay{0};

    static StandInReply json(std::string body, int status = 200);
    static StandInReply html(std::string body, int status);
    static StandInReply redirect(std::string location, int status = 302);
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
    // Replies read from <folder>/<METHOD>/<path below /api/ovrin-pradelso>.json (or .pdf,
    // .zip for files), where a path segment of digits may stand as "_" in the file name.
    // Scripted replies win.
    void serveFixtures(const std::string& folder);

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
