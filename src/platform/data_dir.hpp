#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace platform {

// The user's data directory (common::user_data_dir) as a path.
std::expected<std::filesystem::path, std::string> user_data_dir();

}  // namespace platform
