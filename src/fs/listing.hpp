#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "fs/app_folders.hpp"
#include "fs/records.hpp"

namespace fs {

// The entries of the target folder ("." and ".." left out) in the name order, entries whose
// names compare equal in the order the folder read delivered them; names that are not
// UTF-8 are decoded lossily. After scoped_target's failures: "Directory not found: <path>"
// when nothing can be reached there, "Not a directory: <path>" when it is no folder (links
// followed), with `path` exactly as the caller gave it; then the system's error texts.
// Never a partial list.
std::expected<std::vector<FsDirEntry>, std::string> fs_read_dir(AppDataSource const& app, std::string_view app_id,
                                                                std::string_view path);

}  // namespace fs
