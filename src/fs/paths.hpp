#pragma once

#include <string>
#include <string_view>

namespace fs {

// The failure of any file operation on a path that holds a NUL character: such a path
// cannot be handed to the operating system at all.
inline constexpr std::string_view nul_in_path_text = "file name contained an unexpected NUL byte";

bool has_nul(std::string_view path);

// `folder` followed by one more component, with exactly one slash between them.
std::string join_path(std::string_view folder, std::string_view name);

// The path without its last component and the slashes before it: "/" for a top-level
// name, empty for a single relative name and for "/" itself.
std::string parent_path(std::string_view path);

// Whether `path` is `folder` or lies below it, compared whole component by whole
// component, so that "/x/data2" does not lie within "/x/data".
bool lies_within(std::string_view path, std::string_view folder);

}  // namespace fs
