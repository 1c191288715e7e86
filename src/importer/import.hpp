#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "importer/app_info.hpp"

namespace importer {

// The app id whose data folder develop mode gives to the page it shows. No import takes
// it; an app folder of that name that a library already holds stays as it is.
inline constexpr std::string_view develop_app_id = "develop";

// Installs the app in the .zip archive at `archive_path` (used exactly as given; it
// need not be UTF-8) as a new folder of `apps_dir`, named by a free id made from the
// archive's file name (never `develop_app_id`), with the manifest ".kestro-desktop.json"
// beside its files.
// Fails with the text the user sees; a failed import leaves no new folder behind.
std::expected<AppInfo, std::string> import(std::string const& apps_dir,
                                           std::string const& archive_path);

// The base app id of a display name (UTF-8): each ASCII letter, digit, "-" and "_"
// kept, every other character one "-". The result has as many characters as the name
// and is empty when the name is.
std::string sanitize_app_id(std::string_view display_name);

}  // namespace importer
