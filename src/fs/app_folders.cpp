#include "fs/app_folders.hpp"

#include <cstdlib>
#include <iostream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "fs/confinement.hpp"
#include "fs/folder_tree.hpp"
#include "fs/paths.hpp"

namespace fs {
namespace {

std::string home_from_user_database() {
    long const suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    while (true) {
        passwd entry {};
        passwd* found = nullptr;
        int const error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr) return {};
        return found->pw_dir;
    }
}

bool is_plain_folder_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

std::expected<std::string, std::string> user_app_data_dir(std::string_view app_identifier) {
    std::string data_home;
    if (char const* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        data_home = xdg;
    } else {
        std::string home;
        if (char const* from_env = std::getenv("HOME"); from_env != nullptr && from_env[0] != '\0') {
            home = from_env;
        } else {
            home = home_from_user_database();
        }
        if (home.empty()) return std::unexpected(std::string("no home directory could be found"));
        data_home = join_path(join_path(home, ".local"), "share");
    }
    return join_path(data_home, app_identifier);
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
    if (!is_plain_folder_name(app_id)) return std::unexpected(std::string(escapes_data_folder_text));
    std::string const data_folder = join_path(join_path(apps_dir(app), app_id), "data");
    if (auto created = create_folder_tree(data_folder); !created) return std::unexpected(created.error());
    return resolve_scoped_path(data_folder, path);
}

}  // namespace fs
