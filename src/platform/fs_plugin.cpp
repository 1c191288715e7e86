#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "common/os_error.hpp"
#include "common/remove_tree.hpp"
#include "common/utf8.hpp"
#include "platform/app.hpp"
#include "platform/fs_scope.hpp"

namespace platform {

namespace {

namespace fs = std::filesystem;

using Result = std::expected<nlohmann::json, std::string>;

std::string dump(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool option(const Invocation& call, const char* name) {
    const nlohmann::json options = call.args.value("options", nlohmann::json::object());
    return options.is_object() && options.value(name, false);
}

// The path of the call, once the plugin's scope admits it.
std::expected<fs::path, std::string> scoped_path(Invocation& call) {
    auto text = call.text("path");
    if (!text) return std::unexpected(text.error());
    fs::path path(*text);
    auto data_dir = call.app.app_data_dir();
    PermissionAuthority::ScopeLists scope;
    if (const auto& authority = call.app.context().authority) scope = authority->global_scope("fs");
    if (!data_dir || !fs_scope_allows(scope.allow, scope.deny, *data_dir, picked_paths(call.app), path)) {
        return std::unexpected("forbidden path: " + *text);
    }
    return path;
}

Result os_failure() { return std::unexpected(common::last_os_error_text()); }

Result read_bytes(const fs::path& path, bool as_text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_failure();
    std::string bytes;
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            ::close(fd);
            return std::unexpected(common::os_error_text(error));
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (as_text) {
        if (!common::is_valid_utf8(bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
        return nlohmann::json(bytes);
    }
    nlohmann::json array = nlohmann::json::array();
    for (unsigned char byte : bytes) array.push_back(byte);
    return array;
}

Result write_bytes(const fs::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return os_failure();
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            int error = errno;
            ::close(fd);
            return std::unexpected(common::os_error_text(error));
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    if (::close(fd) != 0) return os_failure();
    return nlohmann::json();
}

nlohmann::json stat_json(const struct stat& info, bool is_link) {
    auto millis = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
    return {{"isFile", S_ISREG(info.st_mode)}, {"isDirectory", S_ISDIR(info.st_mode)},
            {"isSymlink", is_link},            {"size", static_cast<std::uint64_t>(info.st_size)},
            {"mtime", millis(info.st_mtim)},   {"atime", millis(info.st_atim)}};
}

Result run(Invocation& call) {
    const std::string& command = call.command;
    auto path = scoped_path(call);
    if (!path) return std::unexpected(path.error());
    if (command == "exists") {
        struct stat info{};
        if (::lstat(path->c_str(), &info) == 0) return true;
        if (errno == ENOENT || errno == ENOTDIR) return false;
        return os_failure();
    }
    if (command == "stat") {
        struct stat info{};
        if (::lstat(path->c_str(), &info) != 0) return os_failure();
        bool is_link = S_ISLNK(info.st_mode);
        if (is_link && ::stat(path->c_str(), &info) != 0) return os_failure();
        return stat_json(info, is_link);
    }
    if (command == "read_file") return read_bytes(*path, false);
    if (command == "read_text_file") return read_bytes(*path, true);
    if (command == "write_file") {
        auto data = call.bytes("data");
        if (!data) return std::unexpected(data.error());
        return write_bytes(*path, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    }
    if (command == "write_text_file") {
        auto data = call.text("data");
        if (!data) return std::unexpected(data.error());
        return write_bytes(*path, *data);
    }
    if (command == "mkdir") {
        std::error_code error;
        if (option(call, "recursive")) {
            fs::create_directories(*path, error);
        } else if (::mkdir(path->c_str(), 0777) != 0) {
            return os_failure();
        }
        if (error) return std::unexpected(common::os_error_text(error.value()));
        return nlohmann::json();
    }
    if (command == "remove") {
        struct stat info{};
        if (::lstat(path->c_str(), &info) != 0) return os_failure();
        if (S_ISDIR(info.st_mode) && option(call, "recursive")) {
            auto removed = common::remove_tree(*path);
            if (!removed) return std::unexpected(removed.error());
        } else if ((S_ISDIR(info.st_mode) ? ::rmdir(path->c_str()) : ::unlink(path->c_str())) != 0) {
            return os_failure();
        }
        return nlohmann::json();
    }
    if (command == "read_dir") {
        std::error_code error;
        nlohmann::json entries = nlohmann::json::array();
        for (fs::directory_iterator it(*path, error), end; !error && it != end; it.increment(error)) {
            std::error_code ignored;
            entries.push_back({{"name", common::lossy_utf8(it->path().filename().string())},
                               {"isDirectory", it->is_directory(ignored)},
                               {"isFile", it->is_regular_file(ignored)},
                               {"isSymlink", it->is_symlink(ignored)}});
        }
        if (error) return std::unexpected(common::os_error_text(error.value()));
        return entries;
    }
    return std::unexpected(std::string());  // not a command of this plugin
}

}  // namespace

// The file-system plugin: whole-file reads and writes, folders, status, removal, each
// confined to the scope the permission authority gives it and the paths the user picked.
Plugin fs_plugin() {
    return Plugin{"fs",
                  [](Invocation& call) {
                      static constexpr std::string_view commands[] = {"exists", "stat", "read_file",
                                                                      "read_text_file", "write_file",
                                                                      "write_text_file", "mkdir", "remove",
                                                                      "read_dir"};
                      if (std::find(std::begin(commands), std::end(commands), call.command) == std::end(commands)) {
                          return false;
                      }
                      Result result = run(call);
                      if (result) {
                          call.reply.resolve(dump(*result));
                      } else {
                          call.reply.reject(result.error());
                      }
                      return true;
                  },
                  {}};
}

}  // namespace platform
