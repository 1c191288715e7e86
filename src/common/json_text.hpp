#pragma once

#include <string>
#include <string_view>

namespace common {

// Writes `text` as a JSON string, quotes included, in the host's compact form: only the
// quotation mark, the backslash and characters below U+0020 are escaped (\b \t \n \f \r,
// the others as \u00XX with lower-case digits); everything else, the slash, U+007F and
// all non-ASCII characters included, is copied unchanged.
void append_json_string(std::string& out, std::string_view text);
std::string json_string(std::string_view text);

}  // namespace common
