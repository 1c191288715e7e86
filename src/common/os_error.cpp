#include "common/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace common {

std::string os_error_text(int code) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    char const* description = strerror_r(code, buffer, sizeof buffer);
    std::string text = description;
    text += " (os error ";
    text += std::to_string(code);
    text += ')';
    return text;
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace common
