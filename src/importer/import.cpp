#include "importer/import.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "common/json_text.hpp"
#include "common/remove_tree.hpp"
#include "common/utf8.hpp"
#include "importer/extract.hpp"

namespace importer {
namespace {

constexpr char nul_in_path_text[] = "file name contained an unexpected NUL byte";
constexpr char index_missing_text[] = "the zip does not contain an index.html at its root";

std::string join(std::string const& folder, std::string_view name) {
    return (std::filesystem::path(folder) / name).native();
}

// The last component of a path, with empty and "." components dropped; nothing when the
// path is empty, is the root or ends in "..".
std::optional<std::string_view> file_name(std::string_view path) {
    while (!path.empty()) {
        auto const slash = path.rfind('/');
        auto const last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
        if (last.empty() || last == ".") continue;
        if (last == "..") return std::nullopt;
        return last;
    }
    return std::nullopt;
}

bool is_zip_extension(std::string_view extension) {
    if (extension.size() != 3) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
    return lower(extension[0]) == 'z' && lower(extension[1]) == 'i' && lower(extension[2]) == 'p';
}

// The file name without its ".zip" extension, or nothing when the archive path does
// not name a .zip file. A dot that begins the name starts no extension.
std::optional<std::string_view> zip_stem(std::string_view archive_path) {
    auto const name = file_name(archive_path);
    if (!name) return std::nullopt;
    auto const dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    if (!is_zip_extension(name->substr(dot + 1))) return std::nullopt;
    return name->substr(0, dot);
}

bool exists(std::string const& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// An id is taken when anything stands at its name in the apps folder, and develop mode's
// id always is: an app imported under it would share its data folder with whatever page
// develop mode shows.
bool taken(std::string const& apps_dir, std::string const& id) {
    return id == develop_app_id || exists(join(apps_dir, id));
}

// The first of base, base-2, base-3, ... that is not taken. The imports and the file
// commands, which alone create folders in the apps folder, run one at a time on one
// thread, so the name stays free until the extraction creates it.
std::string free_app_id(std::string const& apps_dir, std::string const& base) {
    std::string candidate = base;
    for (std::int64_t n = 2; taken(apps_dir, candidate); ++n) {
        candidate = base + "-" + std::to_string(n);
    }
    return candidate;
}

// A failed manifest does not fail the import: the listing then names the app by its id.
void write_manifest(std::string const& app_dir, std::string const& display_name) {
    std::string text = "{\"name\":";
    common::append_json_string(text, display_name);
    text.push_back('}');
    int const fd = open(join(app_dir, ".kestro-desktop.json").c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t const n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    close(fd);
}

}  // namespace

std::string sanitize_app_id(std::string_view display_name) {
    std::string const text = common::is_valid_utf8(display_name) ? std::string(display_name)
                                                                   : common::lossy_utf8(display_name);
    std::string id;
    id.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t const c = common::next_scalar(text, pos);
        bool const kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_';
        id.push_back(kept ? static_cast<char>(c) : '-');
    }
    return id;
}

std::expected<AppInfo, std::string> import(std::string const& apps_dir, std::string const& archive_path) {
    auto const stem = zip_stem(archive_path);
    if (!stem) return std::unexpected("'" + common::lossy_utf8(archive_path) + "' is not a .zip file");

    std::string const display_name = common::is_valid_utf8(*stem) ? std::string(*stem) : "app";
    std::string base_id = sanitize_app_id(display_name);
    if (base_id.empty()) base_id = "app";
    std::string const id = free_app_id(apps_dir, base_id);
    std::string const app_dir = join(apps_dir, id);

    // The system call would take a path with a NUL byte for the shorter path before it
    // and open another file than the one named.
    auto extracted = archive_path.find('\0') == std::string::npos
                         ? extract_zip(archive_path, app_dir)
                         : std::unexpected(std::string(nul_in_path_text));
    // The name was free, so what stands there now is this import's own (at most a
    // dangling link counted as free); the removal never follows links, also not one at
    // the folder itself.
    if (!extracted) {
        (void)common::remove_tree(app_dir);
        return std::unexpected(std::move(extracted.error()));
    }
    if (!exists(join(app_dir, "index.html"))) {
        (void)common::remove_tree(app_dir);
        return std::unexpected(index_missing_text);
    }
    write_manifest(app_dir, display_name);
    return AppInfo{id, display_name};
}

}  // namespace importer
