/*
 * Handles paths purely as text, without asking the file system. Links and ".." are therefore not
 * resolved, and containment is meaningful only for paths where that has been settled beforehand.
 */
#include "fs/paths.hpp"

#include <vector>

namespace fs {
namespace {

// The components of a path, without empty and "." components.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        auto const piece = path.substr(start, end - start);
        if (!piece.empty() && piece != ".") out.push_back(piece);
        start = end + 1;
    }
    return out;
}

}  // namespace

bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

std::string join_path(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // An empty folder adds no slash, so the result stays relative instead of starting at the root.
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string parent_path(std::string_view path) {
    auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return {};
    auto const slash = path.rfind('/', end);
    if (slash == std::string_view::npos) return {};
    // Skips a whole run of slashes: "/a//b/" gives "/a". If only slashes remain, the parent is the
    // root.
    auto const kept = path.find_last_not_of('/', slash);
    if (kept == std::string_view::npos) return "/";
    return std::string(path.substr(0, kept + 1));
}

bool lies_within(std::string_view path, std::string_view folder) {
    bool const path_absolute = !path.empty() && path.front() == '/';
    bool const folder_absolute = !folder.empty() && folder.front() == '/';
    // The component lists drop the leading slash, so without this test "a/b" would lie within
    // "/a".
    if (path_absolute != folder_absolute) return false;
    auto const inner = components(path);
    auto const outer = components(folder);
    if (inner.size() < outer.size()) return false;
    for (std::size_t i = 0; i < outer.size(); ++i) {
        if (inner[i] != outer[i]) return false;
    }
    return true;
}

}  // namespace fs
