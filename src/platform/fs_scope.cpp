/*
 * Runs file commands for a page, but only on paths that a scope admits. Building the scope turns
 * allow and deny values into glob patterns and resolves the picked paths; each command then takes
 * its path argument through admit and works on the resolved path that comes back. The helpers
 * return their result or the system's error text. Resolving before matching is what makes the
 * patterns hold, so an operation added here has to use the admitted path and not the page's text.
 */
#include "platform/fs_scope.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/json_text.hpp"
#include "common/os_error.hpp"
#include "common/remove_tree.hpp"
#include "common/utf8.hpp"
#include "platform/arguments.hpp"

namespace platform {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view app_data_variable = "$APPDATA";

// The scope values' path patterns with the application-data directory put in; values of
// another shape or with another variable admit nothing.
void add_patterns(std::vector<GlobPattern>& out, const std::vector<nlohmann::json>& values,
                  const std::string& app_data) {
    for (const nlohmann::json& value : values) {
        if (!value.is_object() || !value.contains("path") || !value["path"].is_string()) continue;
        std::string text = value["path"].get<std::string>();
        if (text.starts_with(app_data_variable)) {
            if (app_data.empty()) continue;  // "/**" would admit everything
            text = GlobPattern::escape(app_data) + text.substr(app_data_variable.size());
        } else if (text.starts_with('$')) {
            continue;
        }
        if (auto pattern = GlobPattern::parse(text, GlobPattern::Separators::Path)) out.push_back(*std::move(pattern));
    }
}

// Where `path` really leads, or nothing when that cannot be found out (a folder on the
// way cannot be searched, say).
std::optional<stdfs::path> resolved(const stdfs::path& path) {
    std::error_code error;
    // This also takes a path whose end does not exist yet, so a new file can be judged: with /d
    // linking to /e, /d/new.txt gives /e/new.txt.
    stdfs::path real = stdfs::weakly_canonical(path, error);
    if (error) return std::nullopt;
    return real;
}

bool is_at_or_below(const stdfs::path& path, const stdfs::path& folder) {
    const std::string& p = path.native();
    const std::string& f = folder.native();
    // The character after the prefix must be a slash, or /a/docs would count as below /a/doc. A
    // folder that ends in a slash, such as the root, needs no further one.
    return p == f || (p.starts_with(f) && (f.ends_with('/') || p[f.size()] == '/'));
}

using Result = std::expected<std::string, std::string>;

// Belongs directly after the failed call. In a return statement the text is built before
// Descriptor closes the file, which could change errno.
std::string os_error() { return common::last_os_error_text(); }

// An open descriptor that closes itself.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The admitted path leads to no link any more, so the final open refuses one that was
// swapped in since.
std::expected<std::string, std::string> read_whole(const stdfs::path& path) {
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (file.fd < 0) return std::unexpected(os_error());
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return std::unexpected(os_error());
    // A read-only open of a directory succeeds, so that case is turned away here, before its size
    // is used.
    if (S_ISDIR(info.st_mode)) return std::unexpected(common::os_error_text(EISDIR));
    std::string bytes;
    // The size is only a hint: the loop reads to the end, also when the file grows or reports
    // zero.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(os_error());
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::expected<void, std::string> write_whole(const stdfs::path& path, std::string_view bytes, bool append) {
    // O_TRUNC empties an existing file at the open, so a write that fails later leaves it partly
    // written; O_APPEND puts each write at the current end.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    Descriptor file{::open(path.c_str(), flags, 0666)};
    if (file.fd < 0) return std::unexpected(os_error());
    while (!bytes.empty()) {
        // A write may take only part of the bytes, so the loop sends the rest. A result of zero
        // counts as failure, or the loop could spin.
        ssize_t put = ::write(file.fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return std::unexpected(put < 0 ? os_error() : std::string("failed to write whole buffer"));
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

// Only a JSON true counts: a missing option, an options value that is no object, or a 1 gives
// false.
bool option(const nlohmann::json& args, const char* name) {
    auto options = args.find("options");
    if (options == args.end() || !options->is_object()) return false;
    auto value = options->find(name);
    return value != options->end() && value->is_boolean() && value->get<bool>();
}

Result done(const std::expected<void, std::string>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return "null";
}

const char* json_bool(bool value) { return value ? "true" : "false"; }

Result stat_of(const stdfs::path& path) {
    struct stat info {};
    struct stat own {};
    // stat follows a link, so type, size and time are the target's; lstat alone tells whether the
    // path itself is a link.
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(os_error());
    bool link = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    std::string out = "{\"is_directory\":";
    out.append(json_bool(S_ISDIR(info.st_mode))).append(",\"is_file\":").append(json_bool(S_ISREG(info.st_mode)));
    out.append(",\"is_symlink\":").append(json_bool(link));
    out.append(",\"size\":").append(std::to_string(info.st_size)).append(",\"mtime\":");
    if (info.st_mtim.tv_sec >= 0) {
        // Milliseconds since 1970: 1700000000 s and 250000000 ns give 1700000000250. Earlier times
        // are written as null.
        out += std::to_string(static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 +
                              static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1000000);
    } else {
        out += "null";
    }
    return out += '}';
}

Result list_folder(const stdfs::path& path) {
    std::error_code error;
    stdfs::directory_iterator entries(path, error);
    if (error) return std::unexpected(common::os_error_text(error.value()));
    std::vector<std::pair<std::string, stdfs::file_type>> found;
    for (auto it = entries; it != stdfs::directory_iterator(); it.increment(error)) {
        if (error) return std::unexpected(common::os_error_text(error.value()));
        // The type is the entry's own, so a link to a folder is listed as a link and not as a
        // directory.
        found.emplace_back(common::lossy_utf8(it->path().filename().native()), it->symlink_status().type());
    }
    std::ranges::sort(found);
    std::string out = "[";
    for (const auto& [name, type] : found) {
        if (out.size() > 1) out += ',';
        out += "{\"name\":";
        common::append_json_string(out, name);
        out.append(",\"is_directory\":").append(json_bool(type == stdfs::file_type::directory));
        out.append(",\"is_file\":").append(json_bool(type == stdfs::file_type::regular));
        out.append(",\"is_symlink\":").append(json_bool(type == stdfs::file_type::symlink)).append("}");
    }
    return out += ']';
}

Result make_folder(const stdfs::path& path, bool recursive) {
    if (recursive) {
        std::error_code error;
        // Succeeds when the folder already exists, unlike the plain mkdir below.
        stdfs::create_directories(path, error);
        if (error) return std::unexpected(common::os_error_text(error.value()));
        return "null";
    }
    if (::mkdir(path.c_str(), 0777) != 0) return std::unexpected(os_error());
    return "null";
}

Result remove_path(const stdfs::path& path, bool recursive) {
    struct stat own {};
    // lstat and unlink act on a link itself, so removing one leaves its target alone.
    if (::lstat(path.c_str(), &own) != 0) return std::unexpected(os_error());
    if (S_ISDIR(own.st_mode)) {
        if (recursive) return done(common::remove_tree(path.native()));
        if (::rmdir(path.c_str()) != 0) return std::unexpected(os_error());
        return "null";
    }
    if (::unlink(path.c_str()) != 0) return std::unexpected(os_error());
    return "null";
}

}  // namespace

FsScope::FsScope(std::vector<const ScopeLists*> lists, stdfs::path app_data_dir, std::vector<stdfs::path> picked) {
    // admit matches resolved paths, so the folder put in for the variable must be resolved too, or
    // patterns for a data folder reached through a link would not match.
    auto real_app_data = resolved(app_data_dir);
    // A data folder whose place cannot be found admits nothing through "$APPDATA".
    std::string app_data = real_app_data ? real_app_data->native() : std::string();
    for (const ScopeLists* scope : lists) {
        if (scope == nullptr) continue;
        add_patterns(allow_, scope->allow, app_data);
        add_patterns(deny_, scope->deny, app_data);
    }
    for (const stdfs::path& path : picked) {
        if (auto real = resolved(path)) picked_.push_back(*real);
    }
}

std::expected<stdfs::path, std::string> FsScope::admit(std::string_view text) const {
    stdfs::path path(text);
    auto refused = [&] { return std::unexpected("forbidden path: " + std::string(text)); };
    if (text.empty() || !path.is_absolute()) return refused();
    // The check is on the text alone: /a/b/../c is refused even if /a/c is in scope.
    for (const stdfs::path& part : path) {
        if (part == "..") return refused();
    }
    auto found = resolved(path);
    if (!found) return refused();
    const stdfs::path& real = *found;
    const std::string& native = real.native();
    auto matches = [&native](const GlobPattern& pattern) { return pattern.matches(native); };
    bool picked = std::ranges::any_of(picked_, [&real](const stdfs::path& p) { return is_at_or_below(real, p); });
    // The lists were merged, so a deny match from one overrides an allow match from another. A
    // picked path passes regardless of both.
    bool allowed = std::ranges::any_of(allow_, matches) && !std::ranges::any_of(deny_, matches);
    if (!picked && !allowed) return refused();
    return real;
}

std::optional<std::expected<std::string, std::string>> fs_plugin_command(std::string_view command,
                                                                        const nlohmann::json& args,
                                                                        const FsScope& scope) {
    static constexpr std::string_view names[] = {"exists", "mkdir",  "read_dir",   "read_file",      "read_text_file",
                                                 "remove", "stat",   "write_file", "write_text_file"};
    // Checked before the arguments, so an unknown command is reported as such and not as a bad
    // argument.
    if (std::ranges::find(names, command) == std::end(names)) return std::nullopt;
    std::string name = "fs|" + std::string(command);
    auto text = text_argument(name, args, "path");
    if (!text) return std::unexpected(text.error());
    auto path = scope.admit(*text);
    if (!path) return std::unexpected(path.error());

    if (command == "exists") {
        struct stat info {};
        // Any stat failure gives false, also one for lack of permission; a path outside the scope
        // has already failed above.
        return ::stat(path->c_str(), &info) == 0 ? "true" : "false";
    }
    if (command == "mkdir") return make_folder(*path, option(args, "recursive"));
    if (command == "read_dir") return list_folder(*path);
    if (command == "stat") return stat_of(*path);
    if (command == "remove") return remove_path(*path, option(args, "recursive"));
    if (command == "read_file" || command == "read_text_file") {
        auto bytes = read_whole(*path);
        if (!bytes) return std::unexpected(bytes.error());
        std::string out;
        if (command == "read_file") {
            append_byte_array(out, *bytes);
        } else {
            if (!common::is_valid_utf8(*bytes)) return std::unexpected("the file is not valid UTF-8 text");
            common::append_json_string(out, *bytes);
        }
        return out;
    }
    // Only the two write commands get here. Their data is checked before the file is opened, so a
    // bad argument cannot truncate it.
    auto data = command == "write_file" ? bytes_argument(name, args, "data") : text_argument(name, args, "data");
    if (!data) return std::unexpected(data.error());
    return done(write_whole(*path, *data, option(args, "append")));
}

}  // namespace platform
