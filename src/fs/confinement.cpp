#include "fs/confinement.hpp"

#include <array>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fs/paths.hpp"

namespace fs {
namespace {

// The characters with the Unicode White_Space property, in UTF-8.
constexpr std::array<std::string_view, 25> white_space = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

std::string_view trim_white_space(std::string_view text) {
    bool trimmed = true;
    while (trimmed) {
        trimmed = false;
        for (auto const space : white_space) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

std::optional<std::string> resolve(std::string const& path) {
    if (has_nul(path)) return std::nullopt;
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::optional<std::string> link_destination(std::string const& link) {
    std::string destination(256, '\0');
    while (true) {
        ssize_t const length = readlink(link.c_str(), destination.data(), destination.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < destination.size()) {
            destination.resize(static_cast<std::size_t>(length));
            return destination;
        }
        destination.resize(destination.size() * 2);
    }
}

// The kernel follows at most this many links in one lookup (MAXSYMLINKS), so a chain of
// dangling links longer than this ends in ELOOP before anything is created at its end.
constexpr int max_link_hops = 40;

// Whether creating `path` could only make something inside `reference`: its longest
// prefix that resolves must lie inside, and when the component after that prefix is a
// dangling link, so must everything that the link leads to.
bool creation_stays_inside(std::string const& path, std::string const& reference, int hops_left) {
    // Offsets where each prefix of the path ends, shortest first; the last is the whole path.
    std::vector<std::size_t> prefix_ends;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if ((i == path.size() || path[i] == '/') && path[i - 1] != '/') prefix_ends.push_back(i);
    }
    for (std::size_t count = prefix_ends.size() + 1; count-- > 0;) {
        std::string const prefix =
            count > 0 ? path.substr(0, prefix_ends[count - 1]) : path.starts_with('/') ? "/" : ".";
        auto const resolved = resolve(prefix);
        if (!resolved) continue;
        if (!lies_within(*resolved, reference)) return false;
        if (count == prefix_ends.size()) return true;

        // `next` is the first component that does not resolve.
        std::size_t const next_start = count == 0 ? 0 : prefix_ends[count - 1];
        std::string_view rest = std::string_view(path).substr(next_start);
        while (rest.starts_with('/')) rest.remove_prefix(1);
        std::size_t const next_length = rest.find('/');
        std::string const next = join_path(*resolved, rest.substr(0, next_length));
        rest = next_length == std::string_view::npos ? std::string_view() : rest.substr(next_length);

        struct stat status {};
        if (lstat(next.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            // Nothing there (or something that is no link): what gets created lies
            // below a folder that is inside.
            return true;
        }
        if (hops_left == 0) return true;
        auto const destination = link_destination(next);
        if (!destination) return false;
        std::string followed = destination->starts_with('/') ? *destination : join_path(*resolved, *destination);
        followed += rest;
        return creation_stays_inside(followed, reference, hops_left - 1);
    }
    return false;
}

}  // namespace

std::expected<std::string, std::string> resolve_scoped_path(std::string const& base, std::string_view path) {
    auto const refused = [] { return std::unexpected(std::string(escapes_data_folder_text)); };

    std::string text(trim_white_space(path));
    if (text.empty()) return base;
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    if (text == ".") return base;

    std::string joined = base;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string_view const name = std::string_view(text).substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") return refused();
        joined = join_path(joined, name);
    }

    auto const reference = resolve(base);
    if (auto const target = resolve(joined)) {
        if (!lies_within(*target, reference.value_or(base))) return refused();
        return *target;
    }
    if (!reference) return joined;
    // A name that holds a NUL never reaches the system and the command's own operation
    // reports it, but a write still makes the folders before that name: those must stay
    // inside as well.
    std::size_t const nul = joined.find('\0');
    std::string const reachable = nul == std::string::npos ? joined : joined.substr(0, joined.rfind('/', nul));
    if (!creation_stays_inside(reachable, *reference, max_link_hops)) return refused();
    return joined;
}

}  // namespace fs
