#pragma once

#include <string>
#include <vector>

#include "importer/app_info.hpp"

namespace importer {

// The app library as the user sees it: one AppInfo for each direct entry of `apps_dir`
// that is a folder (links followed) holding an object named "index.html", named from
// its ".kestro-desktop.json" manifest or else by its id, sorted stably by
// compare_by_name of the names. Only reads; never fails (a folder that cannot be read
// gives an empty list, an entry that cannot be judged is left out).
std::vector<AppInfo> list_apps(std::string const& apps_dir);

}  // namespace importer
