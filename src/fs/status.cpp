/*
 * Answers questions about an app's path and removes what it names. Each operation resolves the
 * path with scoped_target, then asks exists(), which follows links, and treats a missing target as
 * an ordinary result, not an error. Removal picks its system call from the kind of target found.
 */
#include "fs/status.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "common/os_error.hpp"
#include "common/remove_tree.hpp"
#include "fs/paths.hpp"

namespace fs {
namespace {

bool read_status(std::string const& path, struct stat& status) {
    return !has_nul(path) && stat(path.c_str(), &status) == 0;
}

// Any failure of stat() counts as absent, so a dangling link or an unreadable parent folder gives
// false too.
bool exists(std::string const& path) {
    struct stat status {};
    return read_status(path, status);
}

// Call it directly on the result, before anything else can change errno.
std::expected<void, std::string> from_call(int result) {
    if (result != 0) return std::unexpected(common::last_os_error_text());
    return {};
}

}  // namespace

std::optional<std::uint64_t> mtime_millis(timespec const& time) {
    if (time.tv_nsec < 0 || time.tv_nsec > 999'999'999) return std::nullopt;
    if (time.tv_sec < 0) return std::nullopt;
    // The part below a millisecond is cut off: 1700000000 s and 123456789 ns give 1700000000123.
    return static_cast<std::uint64_t>(time.tv_sec) * 1000u + static_cast<std::uint64_t>(time.tv_nsec) / 1'000'000u;
}

std::expected<std::optional<FsStat>, std::string> fs_stat(AppDataSource const& app, std::string_view app_id,
                                                           std::string_view path) {
    auto const target = scoped_target(app, app_id, path);
    if (!target) return std::unexpected(target.error());
    if (!exists(*target)) return std::nullopt;
    struct stat status {};
    // exists() has already refused a NUL, so c_str() is the whole path here.
    if (stat(target->c_str(), &status) != 0) return std::unexpected(common::last_os_error_text());
    return FsStat{
        .is_directory = S_ISDIR(status.st_mode),
        .is_file = S_ISREG(status.st_mode),
        .size = static_cast<std::uint64_t>(status.st_size),
        .mtime = mtime_millis(status.st_mtim),
    };
}

std::expected<bool, std::string> fs_exists(AppDataSource const& app, std::string_view app_id, std::string_view path) {
    auto const target = scoped_target(app, app_id, path);
    if (!target) return std::unexpected(target.error());
    return exists(*target);
}

std::expected<void, std::string> fs_remove(AppDataSource const& app, std::string_view app_id, std::string_view path,
                                           bool recursive) {
    auto const target = scoped_target(app, app_id, path);
    if (!target) return std::unexpected(target.error());
    if (!exists(*target)) return {};
    struct stat status {};
    bool const is_folder = read_status(*target, status) && S_ISDIR(status.st_mode);
    if (is_folder && recursive) return common::remove_tree(*target);
    // rmdir() refuses a folder that still has entries, which is what protects its content when
    // `recursive` is false.
    if (is_folder) return from_call(rmdir(target->c_str()));
    return from_call(unlink(target->c_str()));
}

}  // namespace fs
