#pragma once

#include "platform/app.hpp"

namespace shell {

// The shell's listener for every event of every window.
void handle_window_event(platform::Window& window, const platform::WindowEvent& event);

}  // namespace shell
