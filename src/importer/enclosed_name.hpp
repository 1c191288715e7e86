#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace importer {

// The entry name as a relative path that stays inside the folder it is joined to, or
// nothing when it would not: a name with a NUL character, a name that starts with "/",
// or one whose ".." pieces climb above its start. A name that passes is returned whole
// and unchanged; "\" and pieces such as "C:" are ordinary text.
std::optional<std::string> enclosed_name(std::string_view name);

}  // namespace importer
