#pragma once

#include <span>
#include <string>

namespace importer {

// One installed app: `id` is the name of its folder in the apps folder, `name` its
// display name (UTF-8).
struct AppInfo {
    std::string id;
    std::string name;

    friend bool operator==(AppInfo const&, AppInfo const&) = default;
};

// The compact JSON form, {"id":...,"name":...}, as the launcher page reads it.
void append_json(std::string& out, AppInfo const& app);
std::string to_json(AppInfo const& app);

// A JSON array of the compact forms, in the given order.
std::string to_json(std::span<AppInfo const> apps);

}  // namespace importer
