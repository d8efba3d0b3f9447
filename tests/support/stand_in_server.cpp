#include "stand_in_server.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

// Converts byte by byte; the cast to unsigned char keeps bytes above 127 from reaching tolower as
// negative values.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Reads in binary so that PDF and ZIP fixtures arrive byte for byte; returns false only when the
// file cannot be opened, and then leaves content untouched.
bool readFile(const std::string& path, std::string* content) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream stream;
    stream << file.rdbuf();
    *content = stream.str();
    return true;
}

// "companies/7/nfe" -> "companies/_/nfe"
std::string withNumericSegmentsHidden(const std::string& path) {
    std::string result;
    std::string segment;
    auto flush = [&] {
        // A segment counts only when every character is a digit, so "7a" is kept; an empty
        // segment, as before a leading slash, stays empty, e.g. "/7/12/docs" becomes "/_/_/docs".
        const bool numeric = !segment.empty() && std::all_of(segment.begin(), segment.end(), ::isdigit);
        result += numeric ? "_" : segment;
        segment.clear();
    };
    for (char c : path) {
        if (c == '/') {
            flush();
            result += '/';
        } else {
            segment += c;
        }
    }
    flush();
    return result;
}

// Whether an Accept-Encoding header admits gzip (a "q=0" refuses it).
bool acceptsGzip(const std::string& header) {
    // Only the first item naming gzip decides. For "br;q=1.0, gzip;q=0.5" the second item starts
    // with gzip after its space and its q parses to 0.5, so the result is true. For "gzip;q=0"
    // strtod gives 0, so false. A list without gzip, such as "br", ends false.
    std::stringstream list(lower(header));
    std::string item;
    while (std::getline(list, item, ',')) {
        const auto start = item.find_first_not_of(' ');
        if (start == std::string::npos || item.compare(start, 4, "gzip") != 0)
            continue;
        const auto q = item.find("q=");
        return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0;
    }
    return false;
}

bool isTextual(const std::string& contentType) {
    const std::string type = lower(contentType);
    // Matches on prefixes, so "text/html; charset=utf-8" counts as text while the PDF and ZIP
    // fixture types do not.
    return type.rfind("text/", 0) == 0 || type.rfind("application/json", 0) == 0 ||
           type.rfind("application/xml", 0) == 0;
}

std::optional<std::string> gzipped(const std::string& body) {
    z_stream stream{};
    // 15 + 16: a gzip header and trailer around the deflate data; level 1 keeps a 50 MB list
    // well under a second.
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // Sized by deflateBound so that one deflate call with Z_FINISH can hold all the output;
    // Z_STREAM_END below confirms that everything fit, and on any other result the caller sends
    // the body uncompressed.
    std::string out(deflateBound(&stream, static_cast<uLong>(body.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto written = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    // Shrinks the buffer from the bound to the bytes actually written.
    out.resize(written);
    return out;
}

// Replies from this size on are worth compressing.
constexpr std::size_t kCompressFrom = 32 * 1024;

}  // namespace

StandInReply StandInReply::json(std::string body, int status) {
    StandInReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

StandInReply StandInReply::html(std::string body, int status) {
    StandInReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = "text/html";
    return reply;
}

// Only the Location header carries the target; the body stays empty.
StandInReply StandInReply::redirect(std::string location, int status) {
    StandInReply reply;
    reply.status = status;
    reply.contentType = "text/plain";
    reply.headers.push_back({"Location", std::move(location)});
    return reply;
}

// Splits the bytes into chunks of chunkBytes and cuts one chunk short so that the stall falls
// exactly at stallAfterBytes. Example: 10 bytes with chunkBytes 4 and stallAfterBytes 6 give
// chunks of 4, 2 and 4 bytes, with stallBeforeChunk 2. A chunkBytes of 0 is treated as 1. Empty
// bytes leave no chunks, so handle sends an empty plain body.
StandInReply StandInReply::slowPackage(const std::string& bytes, Pacing pacing, std::string contentType) {
    StandInReply reply;
    reply.contentType = std::move(contentType);
    reply.delay = pacing.firstByteAfter;
    reply.chunkPause = pacing.pause;
    reply.announceLength = true;
    const std::size_t size = std::max<std::size_t>(pacing.chunkBytes, 1);
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t length = std::min(size, bytes.size() - at);
        // The stall falls between two chunks.
        if (pacing.stallAfterBytes > at && pacing.stallAfterBytes < at + length)
            length = pacing.stallAfterBytes - at;
        reply.chunks.push_back(bytes.substr(at, length));
        at += length;
        // When stallAfterBytes equals the whole size, stallBeforeChunk equals the chunk count and
        // the provider finishes before reaching it, so no stall happens; a value beyond the size
        // sets neither field.
        if (pacing.stallAfterBytes > 0 && at == pacing.stallAfterBytes) {
            reply.stallBeforeChunk = reply.chunks.size();
            reply.stallFor = pacing.stallFor;
        }
    }
    return reply;
}

// Names compare case-insensitively; header() returns the value of the first match.
bool RecordedRequest::hasHeader(const std::string& name) const {
    const std::string wanted = lower(name);
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return lower(h.first) == wanted; });
}

std::string RecordedRequest::header(const std::string& name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (lower(key) == wanted)
            return value;
    }
    return {};
}

struct StandInServer::Impl {
    std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>();
    // Only chooses the scheme that baseUrl reports.
    bool tls = false;
    std::thread thread;
    // -1 when binding failed.
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable stopped;
    // Set once by stop() and never cleared; pause reads it under the mutex.
    bool stopping = false;
    std::map<std::string, Handler> handlers;  // "METHOD path"
    Router router;
    // A single rule; a later delayWhen call replaces it.
    std::function<bool(const RecordedRequest&)> delayed;
    std::chrono::milliseconds delayedBy{0};
    // Grows with every request until clearRequests.
    std::vector<RecordedRequest> recorded;
    std::string fixtures;

    // Runs on httplib's worker threads, possibly several at once.
    void handle(const httplib::Request& request, httplib::Response& response) {
        RecordedRequest record;
        record.method = request.method;
        const std::string& target = request.target;
        const auto mark = target.find('?');
        record.path = target.substr(0, mark);
        record.query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
        record.body = request.body;
        for (const auto& [key, value] : request.headers) {
            // httplib adds these itself; they were not sent by the client.
            if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT")
                continue;
            record.headers.push_back({key, value});
        }

        // Copies of the handler, router and delay rule are taken under the lock and called after
        // it is released, because a handler may block and pause needs the same mutex.
        Handler handler;
        Router routed;
        std::function<bool(const RecordedRequest&)> delayMatch;
        std::chrono::milliseconds delayMatchBy{0};
        {
            std::lock_guard lock(mutex);
            recorded.push_back(record);
            // The key holds the path without its query, so "GET /x?a=1" matches a script for "GET
            // /x".
            const auto it = handlers.find(record.method + " " + record.path);
            if (it != handlers.end())
                handler = it->second;
            routed = router;
            delayMatch = delayed;
            delayMatchBy = delayedBy;
        }
        std::optional<StandInReply> answer;
        if (handler)
            answer = handler(record);
        else if (routed)
            answer = routed(record);
        // A router that returns nullopt falls through to the fixtures, just as having no router
        // does.
        StandInReply reply = answer ? std::move(*answer) : fixtureReply(record);
        if (delayMatch && delayMatch(record))
            reply.delay = std::max(reply.delay, delayMatchBy);

        // If the server stops during the wait, the client gets a bare 503 instead of the reply.
        if (!pause(reply.delay)) {
            response.status = 503;
            return;
        }
        response.status = reply.status;
        // Set when the reply carries its own Content-Encoding header in any letter case, which
        // rules out compressing it again.
        bool encoded = false;
        for (const auto& [key, value] : reply.headers) {
            response.set_header(key, value);
            encoded = encoded || lower(key) == "content-encoding";
        }
        // httplib would pick brotli whenever the client offers it; it is told of no encoding
        // at all, and a large body is compressed here instead.
        const std::string acceptEncoding = request.get_header_value("Accept-Encoding");
        const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
        // All five conditions must hold. If gzipped fails, the body goes out as it is.
        if (!encoded && reply.chunks.empty() && reply.body.size() >= kCompressFrom &&
            isTextual(reply.contentType) && acceptsGzip(acceptEncoding)) {
            if (std::optional<std::string> packed = gzipped(reply.body)) {
                reply.body = std::move(*packed);
                response.set_header("Content-Encoding", "gzip");
            }
        }
        if (!reply.chunks.empty()) {
            // The chunks and the counter are held in shared_ptrs because the provider is copied
            // into httplib's std::function objects, and every copy must advance the same position.
            auto chunks = std::make_shared<std::vector<std::string>>(std::move(reply.chunks));
            // The next chunk to send; one provider call sends one chunk.
            auto next = std::make_shared<std::size_t>(0);
            auto provide = [this, chunks, next, pauseBetween = reply.chunkPause,
                            stallAt = reply.stallBeforeChunk, stallFor = reply.stallFor,
                            gate = reply.beforeChunk](httplib::DataSink& sink) {
                // Advances its own counter and ignores the offset httplib passes, so each call
                // sends exactly one chunk, in order.
                const std::size_t index = (*next)++;
                if (index >= chunks->size()) {
                    sink.done();
                    return true;
                }
                // The first chunk goes out without gate or pause; a stall can still precede it
                // when stallBeforeChunk is 0 and stallFor is positive.
                if (index > 0 && gate)
                    gate(index);
                // Returning false ends the response, which is how a stop cuts a slow body short.
                if (index > 0 && !pause(pauseBetween))
                    return false;
                if (index == stallAt && !pause(stallFor))
                    return false;
                const std::string& chunk = (*chunks)[index];
                return sink.write(chunk.data(), chunk.size());
            };
            if (reply.announceLength) {
                // Content-Length is the sum of all the chunks, so it goes out before any body
                // bytes.
                std::size_t length = 0;
                for (const std::string& chunk : *chunks)
                    length += chunk.size();
                response.set_content_provider(
                    length, reply.contentType,
                    [provide](size_t, size_t, httplib::DataSink& sink) mutable { return provide(sink); });
            } else {
                // Without a length, httplib uses chunked transfer encoding.
                response.set_chunked_content_provider(
                    reply.contentType,
                    [provide](size_t, httplib::DataSink& sink) mutable { return provide(sink); });
            }
        } else {
            // Moved in rather than copied: a large body would be copied once more.
            response.set_content("", 0, reply.contentType);
            response.body = std::move(reply.body);
        }
    }

    // Waits, unless the server stops first; false when it did.
    bool pause(std::chrono::milliseconds duration) {
        // The predicate lets a stop notification end the wait at once and ignores spurious
        // wakeups; a zero duration skips the wait but still reports a stop.
        std::unique_lock lock(mutex);
        if (duration.count() > 0)
            stopped.wait_for(lock, duration, [this] { return stopping; });
        return !stopping;
    }

    StandInReply fixtureReply(const RecordedRequest& record) {
        // Fixtures are looked up only for paths under this prefix; any other path, or an empty
        // folder, gets the 404 below.
        const std::string prefix = "/api/ovrin-pradelso/";
        std::string folder;
        {
            std::lock_guard lock(mutex);
            // Copied under the lock because serveFixtures may change the folder while requests
            // read files.
            folder = fixtures;
        }
        if (!folder.empty() && record.path.rfind(prefix, 0) == 0) {
            const std::string rest = record.path.substr(prefix.size());
            std::string body;
            // Files (DANFE, event printouts, XML packages) stand beside the JSON replies.
            static const std::pair<const char*, const char*> kinds[] = {
                {".json", "application/json"}, {".pdf", "application/pdf"}, {".zip", "application/zip"}};
            // The literal path is tried first, then the one with digit segments hidden. For GET
            // /api/ovrin-pradelso/companies/7/nfe it tries GET/companies/7/nfe.json, .pdf and
            // .zip, then GET/companies/_/nfe with the same three extensions; the first file found
            // wins, with status 200.
            for (const std::string& candidate : {rest, withNumericSegmentsHidden(rest)}) {
                for (const auto& [extension, contentType] : kinds) {
                    if (readFile(folder + "/" + record.method + "/" + candidate + extension, &body)) {
                        // json() fills only the body and status, so the content type is then set
                        // from the extension.
                        StandInReply reply = StandInReply::json(body);
                        reply.contentType = contentType;
                        return reply;
                    }
                }
            }
        }
        return StandInReply::json(R"({"ok":false,"message":"Rota nao encontrada no servidor de testes."})",
                                  404);
    }
};

StandInServer::StandInServer() : m_impl(std::make_unique<Impl>()) {
    start();
}

StandInServer::StandInServer(int port) : m_impl(std::make_unique<Impl>()) {
    start(port);
}

StandInServer::StandInServer(const StandInTls& tls) : m_impl(std::make_unique<Impl>()) {
    auto server = std::make_unique<httplib::SSLServer>(tls.certificatePath.c_str(), tls.keyPath.c_str());
    if (!server->is_valid()) {
        std::fprintf(stderr, "StandInServer: the certificate or key could not be loaded\n");
        // Aborts the whole test process at once.
        std::abort();
    }
    // Replaces the plain server made by Impl's initializer before any route is registered on it.
    m_impl->server = std::move(server);
    m_impl->tls = true;
    start();
}

void StandInServer::start(int port) {
    // The raw Impl pointer stays valid because the destructor's stop joins the listening thread
    // before m_impl is freed.
    auto handler = [impl = m_impl.get()](const httplib::Request& request, httplib::Response& response) {
        impl->handle(request, response);
    };
    // Only these five methods are routed, and the ".*" pattern matches any path.
    m_impl->server->Get(".*", handler);
    m_impl->server->Post(".*", handler);
    m_impl->server->Put(".*", handler);
    m_impl->server->Delete(".*", handler);
    m_impl->server->Patch(".*", handler);
    if (port > 0) {
        // A taken port gives -1, never a different port.
        m_impl->port = m_impl->server->bind_to_port("127.0.0.1", port) ? port : -1;
    } else {
        // Returns the chosen port, or a negative value that the check below treats as failure.
        m_impl->port = m_impl->server->bind_to_any_port("127.0.0.1");
    }
    // With no bound port no thread starts; baseUrl then names port -1, and stop finds nothing to
    // join.
    if (m_impl->port < 0)
        return;
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->server->listen_after_bind(); });
    // The socket is bound already, so requests queue until the loop runs; still wait for it.
    while (!m_impl->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

StandInServer::~StandInServer() {
    stop();
}

int StandInServer::port() const {
    return m_impl->port;
}

QString StandInServer::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_impl->tls ? "https" : "http").arg(m_impl->port);
}

void StandInServer::reply(const std::string& method, const std::string& path, StandInReply reply) {
    // Held once: a reply of tens of megabytes is copied only when it is sent.
    auto held = std::make_shared<const StandInReply>(std::move(reply));
    // Each request gets its own copy of the held reply, so handle may move its body and chunks
    // out.
    replyWith(method, path, [held](const RecordedRequest&) { return *held; });
}

void StandInServer::replyWith(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(m_impl->mutex);
    // A second script for the same method and path replaces the first.
    m_impl->handlers[method + " " + path] = std::move(handler);
}

void StandInServer::unscript(const std::string& method, const std::string& path) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->handlers.erase(method + " " + path);
}

void StandInServer::routeUnscripted(Router router) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->router = std::move(router);
}

void StandInServer::delayWhen(std::function<bool(const RecordedRequest&)> matches,
                              std::chrono::milliseconds delay) {
    std::lock_guard lock(m_impl->mutex);
    // A later call replaces both the predicate and the delay.
    m_impl->delayed = std::move(matches);
    m_impl->delayedBy = delay;
}

void StandInServer::serveFixtures(const std::string& folder) {
    std::lock_guard lock(m_impl->mutex);
    // An empty folder turns fixture lookup off.
    m_impl->fixtures = folder;
}

std::vector<RecordedRequest> StandInServer::requests() const {
    std::lock_guard lock(m_impl->mutex);
    // Returns a copy, which the caller may read while requests keep arriving.
    return m_impl->recorded;
}

std::vector<RecordedRequest> StandInServer::requestsTo(const std::string& method,
                                                       const std::string& path) const {
    std::vector<RecordedRequest> matching;
    // Filters a full copy; the path must match exactly, without the query.
    for (const RecordedRequest& request : requests()) {
        if (request.method == method && request.path == path)
            matching.push_back(request);
    }
    return matching;
}

RecordedRequest StandInServer::lastRequest() const {
    std::lock_guard lock(m_impl->mutex);
    // An empty record when nothing has arrived yet.
    return m_impl->recorded.empty() ? RecordedRequest{} : m_impl->recorded.back();
}

void StandInServer::clearRequests() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->recorded.clear();
}

void StandInServer::stop() {
    {
        // The flag is set under the mutex so that a pause which has just checked it cannot miss
        // the notification; a second call, as from the destructor after an explicit stop, finds
        // the thread already joined.
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->stopped.notify_all();
    m_impl->server->stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}
