/*
 * Locates the application's folders on disk and turns an app id with a request path into a target
 * path. The data directory comes from an AppDataSource, the apps folder is built on it, and the
 * request path is confined only once the app's own data folder exists.
 */
#include "fs/app_folders.hpp"

#include <iostream>

#include "common/user_data_dir.hpp"
#include "fs/confinement.hpp"
#include "fs/folder_tree.hpp"
#include "fs/paths.hpp"

namespace fs {
namespace {

// Without slashes, "." or "..", joining the id to the apps folder can only name a direct child of
// it.
bool is_plain_folder_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

std::expected<std::string, std::string> user_app_data_dir(std::string_view app_identifier) {
    auto data_home = common::user_data_dir();
    if (!data_home) return data_home;
    return join_path(*data_home, app_identifier);
}

UserAppDataSource::UserAppDataSource(std::string app_identifier) : app_identifier_(std::move(app_identifier)) {}

std::expected<std::string, std::string> UserAppDataSource::app_data_dir() const {
    return user_app_data_dir(app_identifier_);
}

std::string apps_dir(AppDataSource const& app) {
    auto const data = app.app_data_dir();
    if (!data) {
        std::cerr << "no app data directory available: " << data.error() << std::endl;
        std::exit(101);
    }
    std::string apps = join_path(*data, "apps");
    (void)create_folder_tree(apps);
    return apps;
}

std::expected<std::string, std::string> scoped_target(AppDataSource const& app, std::string_view app_id,
                                                      std::string_view path) {
    // Tested before anything is created, so a refused id leaves no folder behind.
    if (!is_plain_folder_name(app_id)) return std::unexpected(std::string(escapes_data_folder_text));
    std::string const data_folder = join_path(join_path(apps_dir(app), app_id), "data");
    // Must come before the confinement step, which resolves this folder on disk to get its
    // reference.
    if (auto created = create_folder_tree(data_folder); !created) return std::unexpected(created.error());
    return resolve_scoped_path(data_folder, path);
}

}  // namespace fs
