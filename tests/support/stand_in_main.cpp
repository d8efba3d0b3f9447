// pradelso-stand-in-server: serves a folder of fixtures on 127.0.0.1 so that the
// application can be tried without the maker's server.
//   pradelso-stand-in-server [--port N] [--fixtures DIR]
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "stand_in_server.h"

namespace {
std::atomic<bool> g_stop{false};
const char* kSampleIdentifier = "contador@exemplo.com.br";
const char* kSamplePassword = "pradelso123";
}  // namespace

int main(int argc, char** argv) {
    std::string fixtures = OVRIN_STAND_IN_FIXTURES;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--fixtures") == 0) fixtures = argv[++i];
    }
    StandInServer server;
    server.serveFixtures(fixtures);
    const std::string fixtureFolder = fixtures;
    // Only the sample login gets in.
    server.replyWith("POST", "/api/ovrin-pradelso/login", [fixtureFolder](const RecordedRequest& request) {
        const bool sample = request.body.find(std::string("\"identifier\":\"") + kSampleIdentifier + "\"") !=
                                std::string::npos &&
                            request.body.find(std::string("\"password\":\"") + kSamplePassword + "\"") !=
                                std::string::npos;
        if (!sample) {
            return StandInReply::json(R"({"ok":false,"message":"Usuario ou senha invalidos."})", 401);
        }
        std::FILE* file = std::fopen((fixtureFolder + "/POST/login.json").c_str(), "rb");
        std::string body;
        if (file) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) body.append(buffer, n);
            std::fclose(file);
        }
        return StandInReply::json(body);
    });
    std::printf("http://127.0.0.1:%d\n", server.port());
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { g_stop = true; });
    std::signal(SIGTERM, [](int) { g_stop = true; });
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    return 0;
}
