#pragma once

#include <ctime>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "fs/app_folders.hpp"
#include "fs/records.hpp"

namespace fs {

// Each operation first runs scoped_target for `app_id` and `path` and fails with its
// text. The target exists when its status, links followed, can be read.

// The target's status, or none when it does not exist.
std::expected<std::optional<FsStat>, std::string> fs_stat(AppDataSource const& app, std::string_view app_id,
                                                           std::string_view path);

// Whether the target exists; fails only in scoped_target.
std::expected<bool, std::string> fs_exists(AppDataSource const& app, std::string_view app_id, std::string_view path);

// Removes the target: nothing to do when it does not exist; a folder with everything in
// it when `recursive` (never following a link inside it), else only when it is empty;
// anything else as one directory entry.
std::expected<void, std::string> fs_remove(AppDataSource const& app, std::string_view app_id, std::string_view path,
                                           bool recursive);

// A modification time as milliseconds since the epoch: none when the time is invalid (the
// nanoseconds outside 0 to 999,999,999) or before the epoch; a count beyond 64 bits keeps
// its low 64 bits.
std::optional<std::uint64_t> mtime_millis(timespec const& time);

}  // namespace fs
