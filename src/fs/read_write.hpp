#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "fs/app_folders.hpp"

namespace fs {

// Each operation first runs scoped_target for `app_id` and `path` and fails with its text;
// every other failure is the system's error text unless said otherwise.

// The whole content of the target file as bytes (any byte values, held in a string).
// Fails with "out of memory" when the bytes cannot be held.
std::expected<std::string, std::string> fs_read_file(AppDataSource const& app, std::string_view app_id,
                                                     std::string_view path);

// The content as text: fs_read_file, then a check for well-formed UTF-8, which fails with
// "invalid utf-8 sequence of N bytes from index I" or, for bytes that end inside a
// sequence, "incomplete utf-8 byte sequence from index I".
std::expected<std::string, std::string> fs_read_text(AppDataSource const& app, std::string_view app_id,
                                                     std::string_view path);

// Replaces the target's content with `data`, creating its missing parent folders first
// and the file itself when missing; an existing file is rewritten in place. A write that
// makes no progress fails with "failed to write whole buffer".
std::expected<void, std::string> fs_write_file(AppDataSource const& app, std::string_view app_id,
                                               std::string_view path, std::string_view data);

// Creates the target folder; with `recursive` its missing ancestors too, and an existing
// folder is then no failure.
std::expected<void, std::string> fs_mkdir(AppDataSource const& app, std::string_view app_id, std::string_view path,
                                          bool recursive);

}  // namespace fs
