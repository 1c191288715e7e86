#pragma once

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

// Whether the file-system plugin may act on `path`. The path must be absolute; it and the
// patterns are compared in their canonical form (links that exist are followed), so
// neither ".." nor a link leads out of the scope. A pattern is the value of a {"path":
// ...} scope entry: "$APPDATA" stands for `app_data_dir`, "*" matches within one name,
// "**" any number of names. A denial wins over every allowance; `picked` (paths the user
// chose in the open dialog) are allowed exactly.
bool fs_scope_allows(const std::vector<nlohmann::json>& allow, const std::vector<nlohmann::json>& deny,
                     const std::filesystem::path& app_data_dir, const std::vector<std::filesystem::path>& picked,
                     const std::filesystem::path& path);

}  // namespace platform
