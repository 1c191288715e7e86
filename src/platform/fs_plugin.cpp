#include "platform/app.hpp"

namespace platform {

// Registered so that its grant and its script member exist; the application's own pages
// reach files through the program's own commands, so it answers no command yet.
Plugin fs_plugin() {
    return Plugin{"fs", [](Invocation&) { return false; }, {}};
}

}  // namespace platform
