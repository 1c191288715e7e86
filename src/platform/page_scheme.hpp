#pragma once

// The program's own pages: the scheme and host under which the web context serves the
// asset table (which addresses count as these pages is the top-level guard's rule).
#include <string>

#include <webkit2/webkit2.h>

#include "platform/config.hpp"

namespace platform {

inline constexpr const char* app_scheme = "kestro";
inline constexpr const char* app_host = "localhost";

// The address a window loads for its configured page.
std::string app_page_uri(const WindowPage& page);
// Answers every request under the program's scheme from the context's asset table. The
// context must outlive the web context.
void register_page_scheme(WebKitWebContext* web_context, const AppContext& context);

}  // namespace platform
