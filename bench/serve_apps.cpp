// Serves a folder with the local app server until it is killed, for benchmarks: prints
// the port on standard output, then waits.
#include "server/server.hpp"

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: serve_apps APPS_FOLDER\n");
        return 2;
    }
    auto const port = server::start(argv[1]);
    if (!port) {
        std::fprintf(stderr, "%s\n", port.error().c_str());
        return 101;
    }
    std::printf("%u\n", static_cast<unsigned>(*port));
    std::fflush(stdout);
    for (;;) ::pause();
}
