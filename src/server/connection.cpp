#include "server/connection.hpp"

#include "common/open_file.hpp"
#include "server/content_type.hpp"
#include "server/request_head.hpp"
#include "server/request_path.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <memory>

namespace server {
namespace {

constexpr std::size_t receive_buffer_size = 8192;
// As long as a client may send nothing before it is given up, and as long as an answer
// may wait for room (send_time_limit).
constexpr auto receive_time_limit = std::chrono::seconds(10);
// Files up to this size are read and sent with their head in one call; larger ones go
// out through sendfile.
constexpr off_t in_memory_limit = 64 * 1024;
constexpr std::string_view plain_text = "text/plain; charset=utf-8";

// How far past the receive buffer a request head is followed for its Host headers, and
// for how long. A head that does not end within this is refused: where it comes from
// cannot be told.
constexpr std::size_t followed_head_limit = 1 << 20;
constexpr auto followed_head_time_limit = receive_time_limit;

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
    // Only a regular file is served: a FIFO would hold the thread until a writer came.
    struct stat status;
    UniqueFd file(common::open_without_waiting(path.c_str(), O_RDONLY, 0, &status));
    if (!file || !S_ISREG(status.st_mode)) return refuse(connection, Refusal::not_found, mode);
    auto const content_type = content_type_for(path);
    if (status.st_size > in_memory_limit) {
        return write_file_response(connection, content_type, file.get(),
                                   static_cast<std::uint64_t>(status.st_size), mode);
    }
    std::string body;
    if (!read_all(file.get(), static_cast<std::size_t>(status.st_size), body)) {
        return refuse(connection, Refusal::not_found, mode);
    }
    return write_response(connection, 200, content_type, body, mode);
}

// Whether the head that `received` (a full receive buffer) begins names a foreign host
// in a Host header. Only this guard reads on: a page of another site makes its address as
// long as it likes, and so could push its Host header past the one receive. The request
// itself is still what the one receive returned.
std::expected<bool, std::error_code> names_foreign_host(int connection,
                                                        std::string_view received) {
    HostScan hosts;
    auto verdict = hosts.feed(received);
    auto const deadline = std::chrono::steady_clock::now() + followed_head_time_limit;
    auto const chunk = std::make_unique_for_overwrite<char[]>(receive_buffer_size);
    std::size_t followed = 0;
    while (verdict == HostScan::Verdict::undecided) {
        if (followed >= followed_head_limit) return true;
        auto const left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::unexpected(std::make_error_code(std::errc::timed_out));
        if (auto ready = wait_until_ready(connection, POLLIN, left); !ready) {
            return std::unexpected(ready.error());
        }
        ssize_t const got = ::recv(connection, chunk.get(), receive_buffer_size, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return last_io_error();
        }
        if (got == 0) {
            verdict = hosts.finish();
        } else {
            followed += static_cast<std::size_t>(got);
            verdict = hosts.feed({chunk.get(), static_cast<std::size_t>(got)});
        }
    }
    return verdict == HostScan::Verdict::foreign;
}

}  // namespace

IoResult handle_connection(UniqueFd connection, std::string const& root) {
    // On the heap, not the stack: a pooled stack keeps every page that a thread once
    // touched (see StackPool), so shallow connection threads keep each pooled stack small.
    auto const buffer = std::make_unique_for_overwrite<char[]>(receive_buffer_size);
    // The connection is non-blocking (the listener accepts it so, for the answer's time
    // limit): the request has often arrived already, otherwise it is waited for.
    ssize_t received;
    for (;;) {
        received = ::recv(connection.get(), buffer.get(), receive_buffer_size, MSG_DONTWAIT);
        if (received >= 0) break;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return last_io_error();
        if (auto ready = wait_until_ready(connection.get(), POLLIN, receive_time_limit); !ready) {
            return std::unexpected(ready.error());
        }
    }

    std::string_view const request(buffer.get(), static_cast<std::size_t>(received));
    auto const head = parse_request_head(request);
    if (head.method != "GET" && head.method != "HEAD") {
        return write_response(connection.get(), 405, plain_text, reason_phrase(405),
                              BodyMode::send);
    }
    auto const mode = head.method == "HEAD" ? BodyMode::head_only : BodyMode::send;
    // A full buffer may have cut a header line, a Host line too: its verdict waits for
    // the rest of the line.
    bool foreign = head.foreign_host;
    if (request.size() == receive_buffer_size) {
        auto const beyond = names_foreign_host(connection.get(), request);
        if (!beyond) return std::unexpected(beyond.error());
        foreign = *beyond;
    }
    if (foreign) return refuse(connection.get(), Refusal::forbidden, mode);
    auto const path = resolve_request_path(root, head.target);
    if (!path) return refuse(connection.get(), path.error(), mode);
    return serve_file(connection.get(), *path, mode);
}

}  // namespace server
