#include "importer/list_apps.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "common/utf8.hpp"
#include "importer/name_order.hpp"

namespace importer {
namespace {

std::string join(std::string const& folder, std::string_view name) {
    return (std::filesystem::path(folder) / name).native();
}

std::optional<std::string> read_all(int fd) {
    // Only regular files are read: a FIFO or a device standing in for the manifest
    // would block the listing or never end, and could give no manifest anyway.
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::string content;
    char buffer[8192];
    while (true) {
        ssize_t const got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) return content;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> read_file(std::string const& path) {
    int const fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    auto content = read_all(fd);
    close(fd);
    return content;
}

// The display name a manifest gives: the string member "name" of the one JSON value
// the text holds, with nothing but JSON white space around it.
std::optional<std::string> manifest_name(std::string const& text) {
    if (!common::is_valid_utf8(text)) return std::nullopt;
    // The parser skips a byte order mark, which is not JSON white space, and takes a NUL
    // byte for the end of the input, which JSON allows nowhere.
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string::npos) return std::nullopt;
    auto const value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    // A repeated member "name" counts with its last occurrence, as in the launcher
    // page's own JSON reading.
    auto const member = value.find("name");
    if (member == value.end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

std::optional<AppInfo> examine_entry(std::string const& apps_dir, char const* entry_name) {
    std::string const path = join(apps_dir, entry_name);
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    if (stat(join(path, "index.html").c_str(), &status) != 0) return std::nullopt;

    AppInfo app;
    app.id = common::lossy_utf8(entry_name);
    auto const manifest = read_file(join(path, ".kestro-desktop.json"));
    auto name = manifest ? manifest_name(*manifest) : std::nullopt;
    app.name = name ? std::move(*name) : app.id;
    return app;
}

}  // namespace

std::vector<AppInfo> list_apps(std::string const& apps_dir) {
    std::vector<AppInfo> apps;
    DIR* const folder = opendir(apps_dir.c_str());
    if (folder == nullptr) return apps;
    // A failed read ends the enumeration like its end does: the apps found so far count.
    while (dirent const* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (auto app = examine_entry(apps_dir, entry->d_name)) apps.push_back(std::move(*app));
    }
    closedir(folder);
    std::stable_sort(apps.begin(), apps.end(), [](AppInfo const& a, AppInfo const& b) {
        return compare_by_name(a.name, b.name) < 0;
    });
    return apps;
}

}  // namespace importer
