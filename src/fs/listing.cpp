/*
 * Lists one folder of an app's data as sorted entries. The request path is first confined to the
 * data folder, then the target is checked, opened and read to the end, and only a complete list is
 * sorted and returned.
 */
#include "fs/listing.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "fs/paths.hpp"
#include "importer/name_order.hpp"

namespace fs {
namespace {

// Follows links, so a link to a folder counts as a folder. A NUL is refused first because the C
// string would end there and name a different path.
bool read_status(std::string const& path, struct stat& status) {
    return !has_nul(path) && stat(path.c_str(), &status) == 0;
}

// Owns the open stream and closes it on every way out of the listing, its descriptor included.
// Copying is disabled because a second owner would close it again.
class FolderReader {
public:
    explicit FolderReader(DIR* folder) : folder_(folder) {}
    FolderReader(FolderReader const&) = delete;
    FolderReader& operator=(FolderReader const&) = delete;
    ~FolderReader() { closedir(folder_); }
    DIR* get() const { return folder_; }

private:
    DIR* folder_;
};

std::expected<void, std::string> read_entries(DIR* folder, std::vector<FsDirEntry>& entries) {
    while (true) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        dirent const* entry = readdir(folder);
        if (entry == nullptr) {
            if (errno != 0) return std::unexpected(common::last_os_error_text());
            return {};
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        unsigned char type = entry->d_type;
        // Some file systems do not supply the type, so it is queried without following links, to
        // match what d_type would say.
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                return std::unexpected(common::last_os_error_text());
            }
            // Whatever is neither folder nor regular file becomes DT_LNK, which simply leaves both
            // flags false below.
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
        }
        entries.push_back({common::lossy_utf8(entry->d_name), type == DT_DIR, type == DT_REG});
    }
}

}  // namespace

std::expected<std::vector<FsDirEntry>, std::string> fs_read_dir(AppDataSource const& app, std::string_view app_id,
                                                                std::string_view path) {
    auto const target = scoped_target(app, app_id, path);
    if (!target) return std::unexpected(target.error());

    struct stat status {};
    if (!read_status(*target, status)) return std::unexpected("Directory not found: " + std::string(path));
    if (!read_status(*target, status) || !S_ISDIR(status.st_mode)) {
        return std::unexpected("Not a directory: " + std::string(path));
    }

    int const fd = open(target->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(common::last_os_error_text());
    DIR* const folder = fdopendir(fd);
    if (folder == nullptr) {
        // close may overwrite errno, so it is saved first. The descriptor still belongs to this
        // function, as fdopendir takes it over only on success.
        int const error = errno;
        close(fd);
        return std::unexpected(common::os_error_text(error));
    }
    FolderReader const reader(folder);

    std::vector<FsDirEntry> entries;
    if (auto read = read_entries(reader.get(), entries); !read) return std::unexpected(read.error());
    // compare_by_name gives a three-way result; below zero means `a` comes first.
    std::stable_sort(entries.begin(), entries.end(), [](FsDirEntry const& a, FsDirEntry const& b) {
        return importer::compare_by_name(a.name, b.name) < 0;
    });
    return entries;
}

}  // namespace fs
