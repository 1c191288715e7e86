#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The path functions of the platform's script interface ("path|<command>"), on POSIX
// paths as text. They only compute: nothing here touches the file system.
//   basename {path, ext?}   the final component, without `ext` when it ends with it
//   dirname {path}          everything before the final component ("." or "/" at least)
//   extname {path}          the final component's extension without the dot ("" if none)
//   is_absolute {path}      true for a path that starts with "/"
//   join {paths}            the parts joined with "/" and normalised
//   normalize {path}        "." and ".." segments and repeated "/" resolved as text
//   resolve {paths}         join from the last absolute part (else the working folder)
//   resolve_directory {directory, path?}  a base folder by name ("AppData", "AppLocalData",
//                           "AppConfig", "AppCache", "Data", "Config", "Cache", "Home",
//                           "Temp"), with `path` joined to it
namespace platform {

// Where the base folders are; the application's identifier names its own ones.
struct PathBases {
    std::expected<std::filesystem::path, std::string> app_data_dir;
    std::string identifier;
};

// The command's JSON answer or failure text; nothing for a command that is not a path
// function.
std::optional<std::expected<std::string, std::string>> path_command(std::string_view command,
                                                                   const nlohmann::json& args,
                                                                   const PathBases& bases);

}  // namespace platform
