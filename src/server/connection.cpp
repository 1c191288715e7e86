#include "server/connection.hpp"

#include "server/content_type.hpp"
#include "server/request_head.hpp"
#include "server/request_path.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstddef>

namespace server {
namespace {

constexpr std::size_t receive_buffer_size = 8192;
constexpr time_t receive_time_limit_seconds = 10;
// Files up to this size are read and sent with their head in one call; larger ones go
// out through sendfile.
constexpr off_t in_memory_limit = 64 * 1024;
constexpr std::string_view plain_text = "text/plain; charset=utf-8";

std::unexpected<std::error_code> last_error() {
    return std::unexpected(std::error_code(errno, std::system_category()));
}

IoResult refuse(int connection, Refusal refusal, BodyMode mode) {
    auto const status = static_cast<std::uint16_t>(refusal);
    return write_response(connection, status, plain_text, reason_phrase(status), mode);
}

// Reads what `file` holds up to its end, growing past the size that fstat gave when
// the file grows meanwhile.
bool read_all(int file, std::size_t expected_size, std::string& bytes) {
    bytes.resize(expected_size + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        ssize_t const got = ::read(file, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return true;
}

IoResult serve_file(int connection, std::string const& path, BodyMode mode) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (!file || ::fstat(file.get(), &status) != 0 || S_ISDIR(status.st_mode)) {
        return refuse(connection, Refusal::not_found, mode);
    }
    auto const content_type = content_type_for(path);
    if (S_ISREG(status.st_mode) && status.st_size > in_memory_limit) {
        return write_file_response(connection, content_type, file.get(),
                                   static_cast<std::uint64_t>(status.st_size), mode);
    }
    std::string body;
    if (!read_all(file.get(), S_ISREG(status.st_mode) ? status.st_size : 0, body)) {
        return refuse(connection, Refusal::not_found, mode);
    }
    return write_response(connection, 200, content_type, body, mode);
}

}  // namespace

IoResult handle_connection(UniqueFd connection, std::string const& root) {
    timeval const limit{receive_time_limit_seconds, 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    char buffer[receive_buffer_size];
    ssize_t received;
    do {
        received = ::recv(connection.get(), buffer, sizeof buffer, 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) return last_error();

    auto const head = parse_request_head({buffer, static_cast<std::size_t>(received)});
    if (head.method != "GET" && head.method != "HEAD") {
        return write_response(connection.get(), 405, plain_text, reason_phrase(405),
                              BodyMode::send);
    }
    auto const mode = head.method == "HEAD" ? BodyMode::head_only : BodyMode::send;
    if (head.foreign_host) return refuse(connection.get(), Refusal::forbidden, mode);
    auto const path = resolve_request_path(root, head.target);
    if (!path) return refuse(connection.get(), path.error(), mode);
    return serve_file(connection.get(), *path, mode);
}

}  // namespace server
