#pragma once

// WebDriver control: the web context accepts automation sessions only when the program
// was started with "--automation", and a session drives the application's own window.
#include <string>
#include <vector>

#include "platform/app_impl.hpp"

namespace platform {

// Whether "--automation" stands in `args` (the program's name first) as an option of its
// own. The shell's "--url" and "--title" take the next argument as their value whatever
// it is, so an "--automation" standing there is a value, not the switch.
bool automation_requested(const std::vector<std::string>& args);
// Lets WebDriver sessions start on the app's web context.
void allow_automation(App::Impl& app);

}  // namespace platform
