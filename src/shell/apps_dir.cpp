/*
 * Feeds the platform's application-data lookup, or a directory already found, into fs::apps_dir,
 * which takes its directory from a source object and works in strings.
 */
#include "shell/apps_dir.hpp"

#include "platform/app.hpp"

namespace shell {
namespace {

class FoundAppData final : public fs::AppDataSource {
public:
    explicit FoundAppData(std::string dir) : dir_(std::move(dir)) {}
    std::expected<std::string, std::string> app_data_dir() const override { return dir_; }

private:
    std::string dir_;
};

}  // namespace

std::expected<std::string, std::string> AppDataOf::app_data_dir() const {
    auto dir = app_.app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    return dir->string();
}

std::expected<std::filesystem::path, std::string> apps_dir_in(
    const std::expected<std::filesystem::path, std::string>& app_data_dir) {
    // The failure must be passed on here, because FoundAppData can only hold a directory and has
    // no way to report a reason.
    if (!app_data_dir) return std::unexpected(app_data_dir.error());
    return fs::apps_dir(FoundAppData(app_data_dir->string()));
}

std::filesystem::path apps_dir(const platform::App& app) { return fs::apps_dir(AppDataOf(app)); }

}  // namespace shell
