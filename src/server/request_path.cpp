#include "server/request_path.hpp"

#include "common/utf8.hpp"
#include "server/percent_decode.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace server {
namespace {

// Takes the next component off the front of `rest`, skipping empty and "." components.
std::string_view next_component(std::string_view& rest) {
    while (!rest.empty()) {
        auto const slash = rest.find('/');
        auto const component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (!component.empty() && component != ".") return component;
    }
    return {};
}

// The part of `path` after the components of `base`, or nothing when `path` does not
// lie within `base`.
std::optional<std::string_view> below(std::string_view path, std::string_view base) {
    bool const absolute = path.starts_with('/');
    if (absolute != base.starts_with('/')) return std::nullopt;
    for (auto wanted = next_component(base); !wanted.empty(); wanted = next_component(base)) {
        if (next_component(path) != wanted) return std::nullopt;
    }
    return path;
}

std::optional<std::string> resolved(std::string const& path) {
    // Allocated by realpath rather than a PATH_MAX buffer on the stack, which connection
    // threads keep shallow (see handle_connection).
    std::unique_ptr<char, decltype(&std::free)> result(::realpath(path.c_str(), nullptr), &std::free);
    if (!result) return std::nullopt;
    return std::string(result.get());
}

void join(std::string& path, std::string_view component) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += component;
}

// Whether `target` (resolved, within `root`) lies inside the data folder of the app
// whose folder holds it. A data folder that is itself a link counts where it leads.
bool in_data_folder(std::string_view target, std::string const& root) {
    auto rest = *below(target, root);
    auto const id = next_component(rest);
    if (id.empty()) return false;
    if (next_component(rest) == "data") return true;

    std::string data = root;
    join(data, id);
    join(data, "data");
    struct stat status;
    if (::lstat(data.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return false;
    auto const data_target = resolved(data);
    return data_target && lies_within(target, *data_target);
}

// The app that a request names: the first component of its path once "." and ".." are
// taken as written, before any link is followed.
std::string_view named_app(std::string_view relative) {
    std::string_view first;
    std::size_t depth = 0;
    for (auto component = next_component(relative); !component.empty();
         component = next_component(relative)) {
        if (component != "..") {
            if (depth++ == 0) first = component;
        } else if (depth > 0) {
            --depth;
        }
    }
    return depth > 0 ? first : std::string_view{};
}

// Whether `target` (resolved, within `root`) lies inside the data folder of the app `id`
// that the request names, wherever that folder leads: a data folder may be a link into
// another app's files.
bool in_named_data_folder(std::string_view target, std::string const& root, std::string_view id) {
    auto rest = *below(target, root);
    // The app that holds the target has had its data folder judged already.
    if (id.empty() || id == next_component(rest)) return false;
    std::string data = root;
    join(data, id);
    join(data, "data");
    auto const data_target = resolved(data);
    return data_target && lies_within(target, *data_target);
}

}  // namespace

bool lies_within(std::string_view path, std::string_view base) {
    return below(path, base).has_value();
}

std::expected<std::string, Refusal> resolve_request_path(std::string const& root,
                                                         std::string_view target) {
    target = target.substr(0, target.find_first_of("?#"));
    auto const decoded = common::lossy_utf8(percent_decode(target));
    auto const start = decoded.find_first_not_of('/');
    auto const relative = start == std::string::npos ? std::string_view("index.html")
                                                     : std::string_view(decoded).substr(start);

    std::string path = root;
    join(path, relative);
    // The system calls below take C strings, which would end at a NUL and name
    // another file.
    if (path.find('\0') != std::string::npos) return std::unexpected(Refusal::not_found);
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) join(path, "index.html");

    auto file = resolved(path);
    if (!file) return std::unexpected(Refusal::not_found);
    auto const resolved_root = resolved(root).value_or(root);
    if (!lies_within(*file, resolved_root) || in_data_folder(*file, resolved_root) ||
        in_named_data_folder(*file, resolved_root, named_app(relative))) {
        return std::unexpected(Refusal::forbidden);
    }
    return std::move(*file);
}

}  // namespace server
