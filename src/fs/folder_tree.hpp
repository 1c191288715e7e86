#pragma once

#include <expected>
#include <string>

namespace fs {

// Creates the folder `path` and every missing ancestor, each with the permission bits
// 0777 less the file-creation mask. A folder that exists already, or that someone else
// creates meanwhile, is no failure (a link to a folder counts as one); anything else in
// its place is, with the system's error text.
std::expected<void, std::string> create_folder_tree(std::string const& path);

// Creates exactly the folder `path` (0777 less the mask), nothing else.
std::expected<void, std::string> create_folder(std::string const& path);

}  // namespace fs
