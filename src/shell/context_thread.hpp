#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/config.hpp"

namespace shell {

// Runs `build` on a dedicated thread named "kestro-context" with an 8 MiB stack and
// waits for it. The error is the line `main` prints before exiting with status 101: the
// thread could not be started, or `build` failed (an exception, reported by the thread
// itself first). An abort inside `build` ends the process with status 101 at once.
std::expected<platform::AppContext, std::string> run_on_context_thread(
    std::function<platform::AppContext()> build);

}  // namespace shell
