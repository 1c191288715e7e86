#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace fs {

// The one text of every refused app id or request path.
inline constexpr std::string_view escapes_data_folder_text = "Path escapes the app data directory.";

// Turns the request path `path` (text, relative to the data folder `base`) into the path
// a file command acts on, or refuses it with escapes_data_folder_text. The path is trimmed
// of Unicode white space at both ends, backslashes count as slashes, empty and "." pieces
// are skipped and any ".." piece is refused. An empty path or "." gives `base` itself; an
// existing target comes back resolved (links followed) and must lie inside the resolved
// `base`; a target that does not resolve comes back as joined, provided that the part of
// it that does exist, and the destination of a dangling link met there, lies inside too.
// Changes nothing on disk.
std::expected<std::string, std::string> resolve_scoped_path(std::string const& base, std::string_view path);

}  // namespace fs
