#include "server/response.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>

namespace server {
namespace {

std::string format_head(std::uint16_t status, std::string_view content_type,
                        std::uint64_t length) {
    // The longest number, 2^64 - 1, has 20 digits, so to_chars always has room.
    char number[24];
    std::string head;
    head.reserve(96 + content_type.size());
    head += "HTTP/1.1 ";
    head.append(number, std::to_chars(number, number + sizeof number, status).ptr);
    head += ' ';
    head += reason_phrase(status);
    head += "\r\nContent-Type: ";
    head += content_type;
    head += "\r\nContent-Length: ";
    head.append(number, std::to_chars(number, number + sizeof number, length).ptr);
    head += "\r\nConnection: close\r\n\r\n";
    return head;
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Sends all bytes of `parts`, going on after short writes and waiting up to `limit` for
// room each time the connection has none. MSG_NOSIGNAL keeps a closed peer from raising
// SIGPIPE; `more` tells the kernel that further bytes follow at once.
IoResult send_all(int connection, iovec* parts, std::size_t count, bool more,
                  std::chrono::milliseconds limit) {
    while (count > 0) {
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        ssize_t sent = ::sendmsg(connection, &message, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (!would_block(errno)) return last_io_error();
            if (auto ready = wait_until_ready(connection, POLLOUT, limit); !ready) return ready;
            continue;
        }
        while (count > 0 && static_cast<std::size_t>(sent) >= parts->iov_len) {
            sent -= static_cast<ssize_t>(parts->iov_len);
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + sent;
            parts->iov_len -= static_cast<std::size_t>(sent);
        }
    }
    return {};
}

// sendfile has no MSG_NOSIGNAL, so SIGPIPE is blocked on this thread while it runs,
// and the one that a vanished peer leaves pending is taken back before the mask is
// restored.
class SigpipeBlocked {
public:
    SigpipeBlocked() {
        sigemptyset(&sigpipe_);
        sigaddset(&sigpipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_);
    }
    ~SigpipeBlocked() {
        if (broken_ && !sigismember(&previous_, SIGPIPE)) {
            timespec const now{0, 0};
            while (sigtimedwait(&sigpipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlocked(SigpipeBlocked const&) = delete;
    SigpipeBlocked& operator=(SigpipeBlocked const&) = delete;

    void saw_broken_pipe() { broken_ = true; }

private:
    sigset_t sigpipe_;
    sigset_t previous_;
    bool broken_ = false;
};

// iovec has no const form; the cast is sound because sendmsg only reads the bytes.
iovec part(std::string_view bytes) {
    return {const_cast<char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::unexpected<std::error_code> last_io_error() {
    return std::unexpected(std::error_code(errno, std::system_category()));
}

IoResult wait_until_ready(int fd, short events, std::chrono::milliseconds limit) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto const left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, events, 0};
        int const polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (polled > 0) return {};
        if (polled == 0) return std::unexpected(std::make_error_code(std::errc::timed_out));
        if (errno != EINTR) return last_io_error();
    }
}

std::string_view reason_phrase(std::uint16_t status) {
    switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
    }
}

IoResult write_response(int connection, std::uint16_t status, std::string_view content_type,
                        std::string_view body, BodyMode mode, std::chrono::milliseconds limit) {
    auto const head = format_head(status, content_type, body.size());
    // Head and body leave in one call, so a small answer is one segment on the wire.
    iovec parts[2] = {part(head), part(body)};
    return send_all(connection, parts, mode == BodyMode::send && !body.empty() ? 2 : 1, false,
                    limit);
}

IoResult write_file_response(int connection, std::string_view content_type, int file,
                             std::uint64_t size, BodyMode mode, std::chrono::milliseconds limit) {
    auto const head = format_head(200, content_type, size);
    iovec parts[1] = {part(head)};
    bool const with_body = mode == BodyMode::send && size > 0;
    if (auto written = send_all(connection, parts, 1, with_body, limit); !written) return written;
    if (!with_body) return {};

    // sendfile heeds no send time limit of the socket's (SO_SNDTIMEO): on a non-blocking
    // connection it returns when there is no room, and the wait is ours.
    SigpipeBlocked blocked;
    off_t offset = 0;
    while (static_cast<std::uint64_t>(offset) < size) {
        ssize_t const sent = ::sendfile(connection, file, &offset, size - offset);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (would_block(errno)) {
                if (auto ready = wait_until_ready(connection, POLLOUT, limit); !ready) return ready;
                continue;
            }
            if (errno == EPIPE) blocked.saw_broken_pipe();
            return last_io_error();
        }
        if (sent == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
    }
    return {};
}

}  // namespace server
