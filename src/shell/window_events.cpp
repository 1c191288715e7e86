#include "shell/window_events.hpp"

namespace shell {

// Dropped archives are imported here once the app library is part of the program.
void handle_window_event(platform::Window&, const platform::WindowEvent&) {}

}  // namespace shell
