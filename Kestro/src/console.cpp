/*
 * Reports errors on the page's console, as a message alone or as a message followed by a thrown
 * value.
 */
#include "console.hpp"

#include "script_string.hpp"

namespace kestro {

void console_error(std::string_view message) {
    Value m = text(message);
    host::console(ConsoleLevel::Error, 1, m.get(), kUndefined);
}

void console_error(std::string_view message, Index thrown) {
    Value m = text(message);
    host::console(ConsoleLevel::Error, 2, m.get(), thrown);
}

}  // namespace kestro
