#pragma once

#include <string>

namespace common {

// The text by which a failed system call reaches the user: the system's description of
// the error, then " (os error N)", for example "No such file or directory (os error 2)".
std::string os_error_text(int code);

// The same for the current value of errno.
std::string last_os_error_text();

}  // namespace common
