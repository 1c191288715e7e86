#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "fs/app_folders.hpp"

namespace platform {
class App;
}

namespace shell {

// The application-data directory of one application, asked of the platform afresh each
// time: what the file commands and the apps folder are found through.
class AppDataOf final : public fs::AppDataSource {
public:
    explicit AppDataOf(const platform::App& app) : app_(app) {}
    std::expected<std::string, std::string> app_data_dir() const override;

private:
    const platform::App& app_;
};

// The apps folder: the application-data directory joined with "apps", created with its
// missing parents when it is missing (a failure to create is left to whoever uses it).
// Without an application-data directory the process cannot go on: this prints
// "no app data directory available: <why>" and exits with status 101.
std::filesystem::path apps_dir(const platform::App& app);

// The same from an application-data directory already found, or the reason there is none.
std::expected<std::filesystem::path, std::string> apps_dir_in(
    const std::expected<std::filesystem::path, std::string>& app_data_dir);

}  // namespace shell
