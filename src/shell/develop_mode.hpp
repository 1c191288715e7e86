#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace shell {

// Develop mode from the command line: the address the launcher page shows in place of the
// library, and the title to show with it.
struct DevelopMode {
    std::string url;
    std::optional<std::string> title;
    friend bool operator==(const DevelopMode&, const DevelopMode&) = default;
};

// Scans the arguments that follow the program name. `--url` and `--title` take the next
// argument, whatever it is, as their value (none when they stand last); a later one
// replaces an earlier one. Develop mode is on only with `--develop` and a url.
std::optional<DevelopMode> scan_develop_mode(std::span<const std::string> args);

// {"url":"...","title":"..."|null}, compact.
std::string to_json(const DevelopMode& mode);

}  // namespace shell
