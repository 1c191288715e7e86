#pragma once

#include <expected>
#include <string>

namespace common {

// The user's data directory: XDG_DATA_HOME when it is set and absolute, else
// ".local/share" under the home directory (HOME when set and not empty, else the home of
// the current user's entry in the user database). The error text says why there is none.
std::expected<std::string, std::string> user_data_dir();

}  // namespace common
