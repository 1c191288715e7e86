#pragma once

#include <string>
#include <vector>

namespace platform {

// The process's arguments, the program name first, as Unicode text: bytes that are not
// UTF-8 become U+FFFD, so such an argument never equals an option word.
std::vector<std::string> process_arguments();

}  // namespace platform
