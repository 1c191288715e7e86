#include "shell/apps_dir.hpp"

#include <cstdlib>
#include <iostream>
#include <system_error>

#include "platform/app.hpp"

namespace shell {

std::expected<std::filesystem::path, std::string> apps_dir_in(
    const std::expected<std::filesystem::path, std::string>& app_data_dir) {
    if (!app_data_dir) return std::unexpected(app_data_dir.error());
    std::filesystem::path apps = *app_data_dir / "apps";
    std::error_code ignored;
    std::filesystem::create_directories(apps, ignored);
    return apps;
}

std::filesystem::path apps_dir(const platform::App& app) {
    auto apps = apps_dir_in(app.app_data_dir());
    if (!apps) {
        std::cerr << "no app data directory available: " << apps.error() << std::endl;
        std::exit(101);
    }
    return *apps;
}

}  // namespace shell
