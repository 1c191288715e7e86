#pragma once

#include <expected>
#include <string>

namespace common {

// Removes `path` and, when it is a folder, everything below it, depth first; a
// symbolic link is removed as a link and what it points to stays. Every step below
// `path` works on directory descriptors opened with O_NOFOLLOW, so a link swapped in
// for a folder while the removal runs is removed too, never entered. The first failure
// ends the removal and is its result as a system error text; what was removed stays
// removed. Entries that vanish on their own meanwhile are no failure.
std::expected<void, std::string> remove_tree(std::string const& path);

}  // namespace common
