#pragma once

#include <string>
#include <string_view>

namespace server {

// Replaces every "%" followed by two ASCII hexadecimal digits by the byte they spell.
// Anything else, a "%" without two digits after it included, is copied unchanged. The
// result is bytes: it may hold a NUL or sequences that are not UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace server
