/*
 * Answers a script's path questions: path_command picks a branch by command name, reads its
 * arguments from JSON, works on the path as plain text and encodes the result as JSON. An answer,
 * a failure text and an unknown name stay three separate outcomes. The joining branches first
 * build one raw string and leave its cleaning to normalize, while basename, dirname and extname
 * only trim trailing slashes and look for the last remaining one. No state is kept between calls.
 */
#include "platform/path_commands.hpp"

#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "common/json_text.hpp"
#include "common/os_error.hpp"
#include "platform/arguments.hpp"
#include "platform/data_dir.hpp"

namespace platform {

namespace {

using Result = std::expected<std::string, std::string>;

// Stops at one character, so "/" and "///" both give "/" instead of an empty path; "a//" gives
// "a".
std::string trim_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

// Splits at slashes and keeps the surviving parts as a stack of views into `path`, which a ".."
// pops. Symbolic links are not considered: "a/link/.." is "a" wherever the link leads.
std::string normalize(std::string_view path) {
    // Also keeps front() below from being called on an empty view.
    if (path.empty()) return ".";
    bool absolute = path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." already kept cannot be cancelled by the next one, so "../.." stays as it is.
            // With nothing to pop, a relative path keeps the "..", and an absolute one drops it
            // because the root has no parent: "a/../../b" gives "../b", "/a/../../b" gives "/b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out.append(parts[i]);
    }
    // A relative path whose parts all cancel, such as "a/..", is the current folder.
    return out.empty() ? "." : out;
}

// The result is a view into `trimmed`, so that string must outlive it. A path without a slash is
// its own final component.
std::string_view final_component(const std::string& trimmed) {
    if (trimmed == "/") return {};
    std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? std::string_view(trimmed) : std::string_view(trimmed).substr(slash + 1);
}

// A missing key and a value of the wrong type fail with different texts. One item that is not a
// string fails the whole list; an empty array is accepted.
std::expected<std::vector<std::string>, std::string> text_list(std::string_view command, const nlohmann::json& args,
                                                               std::string_view key) {
    std::string failure = "command " + std::string(command) + ": argument " + std::string(key) +
                          " must be an array of strings";
    auto found = args.find(key);
    if (found == args.end()) return std::unexpected("command " + std::string(command) + ": missing argument " +
                                                    std::string(key));
    if (!found->is_array()) return std::unexpected(failure);
    std::vector<std::string> out;
    for (const nlohmann::json& item : *found) {
        if (!item.is_string()) return std::unexpected(failure);
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Skipping empty parts keeps a leading one from turning the result absolute: "", "a" gives "a",
// not "/a". Repeated slashes may remain, as in "a", "/b" giving "a//b", for normalize to collapse.
std::string joined(const std::vector<std::string>& parts, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (parts[i].empty()) continue;
        if (!out.empty()) out += '/';
        out += parts[i];
    }
    return out;
}

// An absolute folder from the environment variable, else `fallback` under the home folder.
std::expected<std::filesystem::path, std::string> xdg_dir(const char* variable, const char* fallback) {
    // A relative value is ignored as if the variable were unset, so the result does not depend on
    // the working folder.
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return std::unexpected(std::string("no home directory could be found"));
    return std::filesystem::path(home) / fallback;
}

std::expected<std::filesystem::path, std::string> base_directory(std::string_view name, const PathBases& bases) {
    if (name == "AppData" || name == "AppLocalData") return bases.app_data_dir;
    if (name == "Data") return user_data_dir();
    // Appends the application's identifier to a folder that was found and passes a failure through
    // unchanged.
    auto with_identifier = [&](std::expected<std::filesystem::path, std::string> dir) {
        return dir ? std::expected<std::filesystem::path, std::string>(*dir / bases.identifier) : dir;
    };
    if (name == "AppConfig") return with_identifier(xdg_dir("XDG_CONFIG_HOME", ".config"));
    if (name == "AppCache") return with_identifier(xdg_dir("XDG_CACHE_HOME", ".cache"));
    if (name == "Config") return xdg_dir("XDG_CONFIG_HOME", ".config");
    if (name == "Cache") return xdg_dir("XDG_CACHE_HOME", ".cache");
    if (name == "Home") {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') return std::unexpected(std::string("no home directory could be found"));
        return home;
    }
    if (name == "Temp") {
        const char* tmp = std::getenv("TMPDIR");
        return std::filesystem::path(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
    }
    return std::unexpected("unknown base directory: " + std::string(name));
}

// Quotes and escapes the text as a JSON string, the form in which path results leave path_command.
Result text_answer(std::string_view text) { return common::json_string(text); }

}  // namespace

std::optional<Result> path_command(std::string_view command, const nlohmann::json& args, const PathBases& bases) {
    std::string name = "path|" + std::string(command);
    if (command == "join" || command == "resolve") {
        auto parts = text_list(name, args, "paths");
        if (!parts) return std::unexpected(parts.error());
        if (command == "join") return text_answer(normalize(joined(*parts, 0)));
        std::size_t from = 0;
        for (std::size_t i = 0; i < parts->size(); ++i) {
            // There is no break, so the last absolute part wins: "x", "/a", "/b", "c" resolves to
            // "/b/c". With none, `from` stays 0 and the working folder goes in front.
            if ((*parts)[i].starts_with('/')) from = i;
        }
        std::string path = joined(*parts, from);
        if (!path.starts_with('/')) {
            std::error_code error;
            // The overload taking an error code does not throw when the working folder cannot be
            // read, for instance because it was deleted; the failure becomes the command's error
            // text.
            std::filesystem::path cwd = std::filesystem::current_path(error);
            if (error) return std::unexpected(common::os_error_text(error.value()));
            path = cwd.string() + "/" + path;
        }
        return text_answer(normalize(path));
    }
    if (command == "resolve_directory") {
        auto directory = text_argument(name, args, "directory");
        if (!directory) return std::unexpected(directory.error());
        auto base = base_directory(*directory, bases);
        if (!base) return std::unexpected(base.error());
        std::string path = base->string();
        if (auto more = args.find("path"); more != args.end() && more->is_string() && !more->get<std::string>().empty()) {
            // Appended as text because the path class's own "/" operator would let an absolute
            // `path` replace the base. Here "/x" lands below it: "/base" and "/x" give "/base/x".
            path += "/" + more->get<std::string>();
        }
        return text_answer(normalize(path));
    }
    // Unknown names leave before "path" is read, so they give nothing rather than a complaint
    // about a missing argument.
    if (command != "basename" && command != "dirname" && command != "extname" && command != "is_absolute" &&
        command != "normalize") {
        return std::nullopt;
    }
    auto path = text_argument(name, args, "path");
    if (!path) return std::unexpected(path.error());
    // Already JSON literals, so they skip text_answer, which would turn them into quoted strings.
    if (command == "is_absolute") return path->starts_with('/') ? "true" : "false";
    if (command == "normalize") return text_answer(normalize(*path));
    std::string trimmed = trim_trailing_slashes(*path);
    std::string_view last = final_component(trimmed);
    if (command == "basename") {
        std::string base(last);
        if (auto ext = args.find("ext"); ext != args.end() && ext->is_string()) {
            std::string suffix = ext->get<std::string>();
            // The strict size comparison keeps a name that consists of the suffix alone: ".txt"
            // without ".txt" stays ".txt", while "a.txt" becomes "a".
            if (!suffix.empty() && base.size() > suffix.size() && base.ends_with(suffix)) {
                base.resize(base.size() - suffix.size());
            }
        }
        return text_answer(base);
    }
    if (command == "extname") {
        std::size_t dot = last.rfind('.');
        // A leading dot marks a hidden file, not an extension, so ".profile" has none. The test
        // for ".." is separate because its last dot is at index 1. "a.tar.gz" gives "gz", and "a."
        // gives an empty text.
        bool none = dot == std::string_view::npos || dot == 0 || last == "..";
        return text_answer(none ? std::string_view() : last.substr(dot + 1));
    }
    // dirname
    std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return text_answer(".");
    if (slash == 0) return text_answer("/");
    // Trims again because several slashes may precede the final component: "a//b" is cut to "a/"
    // and then to "a".
    return text_answer(trim_trailing_slashes(std::string_view(trimmed).substr(0, slash)));
}

}  // namespace platform
