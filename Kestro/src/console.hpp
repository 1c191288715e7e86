// The framework's own reports on the page's console.
#pragma once

#include <string_view>

#include "host.hpp"

namespace kestro {

void console_error(std::string_view message);
void console_error(std::string_view message, Index thrown);

}  // namespace kestro
