#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string_view>
#include <system_error>

namespace server {

// The outcome of receiving a request or writing its answer: nothing, or the first
// system error.
using IoResult = std::expected<void, std::error_code>;

// The current errno as the failure of an IoResult.
std::unexpected<std::error_code> last_io_error();

// How long an answer may make no progress before it is given up, as a request may make
// none before it is: a client that stops reading holds its thread no longer than one
// that stops sending.
inline constexpr std::chrono::milliseconds send_time_limit = std::chrono::seconds(10);

// Waits until `fd` is ready for `events` (poll(2)), for at most `limit`; an interrupted
// wait goes on for the time left. Fails with ETIMEDOUT when the time is up.
IoResult wait_until_ready(int fd, short events, std::chrono::milliseconds limit);

// Whether an answer leaves its body out. A HEAD answer still announces the body's
// length, so that it tells what a GET would receive.
enum class BodyMode { send, head_only };

// The reason phrase of a status line: "OK", "Forbidden", "Not Found",
// "Method Not Allowed", and "Error" for any other code.
std::string_view reason_phrase(std::uint16_t status);

// Writes an answer to `connection`: the status line and exactly the headers
// Content-Type, Content-Length (the body's length) and "Connection: close", then the
// body unless `mode` is head-only. Never raises SIGPIPE on a connection the peer has
// closed; that is an error like any other. On a non-blocking connection (the server's
// are) the answer fails with ETIMEDOUT once the client has taken nothing for `limit`;
// a slow client that keeps reading gets all of it.
IoResult write_response(int connection, std::uint16_t status, std::string_view content_type,
                        std::string_view body, BodyMode mode,
                        std::chrono::milliseconds limit = send_time_limit);

// Writes a 200 answer whose body is the `size` bytes of the open regular file `file`,
// sent by the kernel without passing through memory here, with the same limit. A file
// that shrinks while it is sent ends the answer early; the client sees fewer bytes than
// announced.
IoResult write_file_response(int connection, std::string_view content_type, int file,
                             std::uint64_t size, BodyMode mode,
                             std::chrono::milliseconds limit = send_time_limit);

}  // namespace server
