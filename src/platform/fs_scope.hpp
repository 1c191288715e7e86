#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/permission_authority.hpp"

namespace platform {

// Where the file-system plugin may act: the paths its scope lists admit (the pattern
// variable "$APPDATA" stands for the application-data directory), less those its deny
// lists name, plus every picked file and everything below a picked folder. A path is
// judged by where it really leads: ".." is refused outright and links are resolved
// first, so no name inside the scope can reach outside it.
class FsScope {
public:
    FsScope(std::vector<const ScopeLists*> lists, std::filesystem::path app_data_dir,
            std::vector<std::filesystem::path> picked);

    // The path to act on, or the failure text for a path outside the scope.
    std::expected<std::filesystem::path, std::string> admit(std::string_view path) const;

private:
    std::vector<GlobPattern> allow_;
    std::vector<GlobPattern> deny_;
    std::vector<std::filesystem::path> picked_;
};

// The file-system plugin's commands on the paths that `scope` admits; nothing for a
// command the plugin does not have.
std::optional<std::expected<std::string, std::string>> fs_plugin_command(std::string_view command,
                                                                        const nlohmann::json& args,
                                                                        const FsScope& scope);

}  // namespace platform
