// pradelso-stand-in-server: serves a folder of fixtures on 127.0.0.1 so that the
// application can be tried without the maker's server.
//   pradelso-stand-in-server [--port N] [--fixtures DIR]
// Prints its address on the first line of standard output once it listens.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "sample_routes.h"
#include "stand_in_server.h"

namespace {
std::atomic<bool> g_stop{false};

int usage() {
    std::fprintf(stderr, "uso: pradelso-stand-in-server [--port N] [--fixtures PASTA]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::string fixtures = OVRIN_STAND_IN_FIXTURES;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--fixtures") == 0 && hasValue) {
            fixtures = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || value < 1 || value > 65535)
                return usage();
            port = static_cast<int>(value);
        } else {
            return usage();
        }
    }
    if (const std::string missing = sampleOfficeMissingSamples(); !missing.empty()) {
        std::fprintf(stderr, "pradelso-stand-in-server: %s\n", missing.c_str());
        return 1;
    }
    StandInServer server(port);
    if (server.port() < 0) {
        std::fprintf(stderr, "pradelso-stand-in-server: a porta %d esta em uso ou nao pode ser aberta\n",
                     port);
        return 1;
    }
    server.serveFixtures(fixtures);
    addSampleRoutes(server, fixtures);
    std::printf("http://127.0.0.1:%d\n", server.port());
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { g_stop = true; });
    std::signal(SIGTERM, [](int) { g_stop = true; });
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    return 0;
}
