#include "fs/folder_tree.hpp"

#include <cerrno>
#include <sys/stat.h>

#include "common/os_error.hpp"
#include "fs/paths.hpp"

namespace fs {
namespace {

bool is_folder(std::string const& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The failure of a creation attempt, unless the folder is there now after all.
std::expected<void, std::string> unless_folder_now(std::string const& path, int error) {
    if (is_folder(path)) return {};
    return std::unexpected(common::os_error_text(error));
}

}  // namespace

std::expected<void, std::string> create_folder(std::string const& path) {
    if (has_nul(path)) return std::unexpected(std::string(nul_in_path_text));
    if (mkdir(path.c_str(), 0777) != 0) return std::unexpected(common::last_os_error_text());
    return {};
}

std::expected<void, std::string> create_folder_tree(std::string const& path) {
    if (path.empty()) return {};
    if (has_nul(path)) return std::unexpected(std::string(nul_in_path_text));
    // Working upwards only from a missing parent keeps the common case, a folder that
    // exists already, at one refused creation and one status query.
    if (mkdir(path.c_str(), 0777) == 0) return {};
    int const first_error = errno;
    if (first_error != ENOENT) return unless_folder_now(path, first_error);

    if (auto parent = create_folder_tree(parent_path(path)); !parent) return parent;
    if (mkdir(path.c_str(), 0777) == 0) return {};
    return unless_folder_now(path, errno);
}

}  // namespace fs
