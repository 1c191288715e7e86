#pragma once

#include <string_view>

namespace server {

// The content type of a served file, chosen by the extension of the path's final
// component (the text after its last dot; a name whose only dot is its first character
// has none). Extensions are matched exactly, so "HTML" or "Js" get the fallback
// "application/octet-stream". Apps rely on "application/wasm": the framework compiles
// its module while it downloads only under that type.
std::string_view content_type_for(std::string_view path);

}  // namespace server
