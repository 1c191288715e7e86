#include "server/server.hpp"

#include "common/os_error.hpp"
#include "server/connection.hpp"
#include "server/stack_pool.hpp"
#include "server/unique_fd.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>

namespace server {
namespace {

constexpr int listen_backlog = 128;
// How long the listener waits after running out of descriptors, memory or threads, so
// that a connection it cannot take does not keep a core busy retrying.
constexpr auto resource_pause = std::chrono::milliseconds(50);

bool lacks_resources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void connection_thread(UniqueFd connection, std::string root) {
    // The connection is closed by now whatever happened; there is nobody to tell.
    (void)handle_connection(std::move(connection), root);
}

void accept_loop(UniqueFd listener, std::string root) {
    StackPool stacks;
    bool spawn_failure_reported = false;
    for (;;) {
        // Non-blocking, so that an answer can be given up on a client that stops reading.
        int const fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (lacks_resources(errno)) std::this_thread::sleep_for(resource_pause);
            continue;
        }
        // A thread that cannot start closes its connection (the failed thread's copy of
        // it is destroyed) and the listener goes on: the shortage may pass. It is
        // reported once, so that a lasting one does not flood standard error.
        std::expected<void, int> spawned;
        try {
            spawned = stacks.spawn([connection = UniqueFd(fd), root]() mutable {
                connection_thread(std::move(connection), std::move(root));
            });
        } catch (std::bad_alloc const&) {
            spawned = std::unexpected(ENOMEM);
        }
        if (!spawned) {
            if (!spawn_failure_reported) {
                std::fprintf(stderr, "failed to spawn thread: %s\n",
                             common::os_error_text(spawned.error()).c_str());
                spawn_failure_reported = true;
            }
            std::this_thread::sleep_for(resource_pause);
        }
    }
}

}  // namespace

std::expected<std::uint16_t, std::string> start(std::filesystem::path apps_dir) {
    auto failure = [](char const* what) {
        return std::unexpected(std::string(what) + ": " + common::last_os_error_text());
    };

    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) return failure("failed to bind local server");
    int const on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(listener.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), listen_backlog) != 0) {
        return failure("failed to bind local server");
    }

    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return failure("no local address");
    }

    // The listener thread is an ordinary one; if it cannot start, the socket that was
    // handed to it is closed with the thread's arguments.
    try {
        std::thread(accept_loop, std::move(listener), apps_dir.string()).detach();
    } catch (std::system_error const& error) {
        return std::unexpected("failed to spawn thread: " +
                               common::os_error_text(error.code().value()));
    } catch (std::bad_alloc const&) {
        return std::unexpected("failed to spawn thread: " + common::os_error_text(ENOMEM));
    }
    return ntohs(bound.sin_port);
}

}  // namespace server
