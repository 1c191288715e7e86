#include "common/remove_tree.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/os_error.hpp"

namespace common {
namespace {

constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::expected<void, std::string> remove_entry(int parent_fd, char const* name, bool looks_like_dir);

// Empties the folder open on `dir_fd` and closes it. The listing reads through that same
// descriptor, so that each level of a deep tree holds only one.
std::expected<void, std::string> remove_contents(int dir_fd) {
    DIR* const listing = fdopendir(dir_fd);
    if (listing == nullptr) {
        int const saved = errno;
        close(dir_fd);
        return std::unexpected(os_error_text(saved));
    }
    std::expected<void, std::string> result;
    while (true) {
        errno = 0;
        dirent const* entry = readdir(listing);
        if (entry == nullptr) {
            if (errno != 0) result = std::unexpected(last_os_error_text());
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        result = remove_entry(dir_fd, entry->d_name, entry->d_type == DT_DIR);
        if (!result) break;
    }
    closedir(listing);
    return result;
}

std::expected<void, std::string> remove_folder_at(int parent_fd, char const* name, bool& not_a_folder) {
    int const child_fd = openat(parent_fd, name, directory_flags);
    if (child_fd < 0) {
        // ENOTDIR or ELOOP: the entry is no longer a folder (a file or a link took its place).
        if (errno == ENOTDIR || errno == ELOOP) {
            not_a_folder = true;
            return {};
        }
        if (errno == ENOENT) return {};
        return std::unexpected(last_os_error_text());
    }
    if (auto emptied = remove_contents(child_fd); !emptied) return emptied;
    if (unlinkat(parent_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return std::unexpected(last_os_error_text());
    }
    return {};
}

std::expected<void, std::string> remove_entry(int parent_fd, char const* name, bool looks_like_dir) {
    // The entry can change kind between any two calls; each branch falls back to the other.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (looks_like_dir) {
            bool not_a_folder = false;
            auto removed = remove_folder_at(parent_fd, name, not_a_folder);
            if (!removed || !not_a_folder) return removed;
            looks_like_dir = false;
            continue;
        }
        if (unlinkat(parent_fd, name, 0) == 0 || errno == ENOENT) return {};
        if (errno != EISDIR) return std::unexpected(last_os_error_text());
        looks_like_dir = true;
    }
    return std::unexpected(os_error_text(EBUSY));
}

}  // namespace

std::expected<void, std::string> remove_tree(std::string const& path) {
    // The last component is handled relative to its parent folder, like every entry below it.
    std::string parent = ".";
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    if (auto const slash = name.rfind('/'); slash != std::string::npos) {
        parent = slash == 0 ? "/" : name.substr(0, slash);
        name = name.substr(slash + 1);
    }
    if (name.empty() || name == "/" || name == "." || name == "..") {
        // Nothing that names a folder of its own: remove through the path as given.
        if (rmdir(path.c_str()) != 0) return std::unexpected(last_os_error_text());
        return {};
    }

    // The parent only anchors the calls below; it is never listed, so it needs no read
    // permission, just as removing through the path needs none.
    int const parent_fd = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd < 0) return std::unexpected(last_os_error_text());

    struct stat status {};
    std::expected<void, std::string> result;
    if (fstatat(parent_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        result = std::unexpected(last_os_error_text());
    } else {
        result = remove_entry(parent_fd, name.c_str(), S_ISDIR(status.st_mode));
    }
    close(parent_fd);
    return result;
}

}  // namespace common
