#pragma once

#include "platform/app.hpp"

namespace shell {

// The setup step: the apps folder, the local app server on it, develop mode from the
// command line, and the shell's state. Failures end the process with status 101.
void setup_shell(platform::App& app);

}  // namespace shell
