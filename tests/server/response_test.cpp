// Answers written to a client that stops reading, or reads slowly, on a loopback
// connection with small buffers, so that the answer cannot all wait in the kernel.
#include "server/response.hpp"
#include "server/unique_fd.hpp"

#include "test_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using server::UniqueFd;

// The two ends of a loopback connection: ours non-blocking, as the listener accepts it,
// with a small send buffer, and the client's with a receive buffer of `client_buffer`.
struct Connection {
    UniqueFd ours;
    UniqueFd client;
};

// Binding with port 0 lets the kernel pick a free port; getsockname writes it back into the same
// address, which the client then connects to.
Connection connect_loopback(int client_buffer) {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no listener");
    }
    Connection connection;
    connection.client.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ::setsockopt(connection.client.get(), SOL_SOCKET, SO_RCVBUF, &client_buffer, sizeof client_buffer);
    // The kernel completes the handshake through the listen queue, so this blocking connect
    // returns before accept is called, and one thread can make both ends.
    if (::connect(connection.client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("no connection");
    }
    connection.ours.reset(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    int const small = 16 * 1024;
    ::setsockopt(connection.ours.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // The listener closes on return; the accepted connection does not depend on it.
    return connection;
}

// Two MiB whose pattern repeats every 251 bytes. That length shares no factor with a power of two,
// so a block of such a size lost or sent twice would show up as a mismatch.
std::string const body = [] {
    std::string bytes(2 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    return bytes;
}();

using Send = std::function<server::IoResult(int connection, std::chrono::milliseconds limit)>;

struct Sender {
    char const* name;
    Send send;
};

// The body sent from memory and from a file.
std::vector<Sender> senders(int file) {
    return {
        {"from memory",
         [](int connection, std::chrono::milliseconds limit) {
             return server::write_response(connection, 200, "application/octet-stream", body,
                                           server::BodyMode::send, limit);
         }},
        {"from a file",
         [file](int connection, std::chrono::milliseconds limit) {
             return server::write_file_response(connection, "application/octet-stream", file,
                                                body.size(), server::BodyMode::send, limit);
         }},
    };
}

class ResponseTest : public testing::Test {
protected:
    void SetUp() override {
        dir.write("body.bin", body);
        file.reset(::open((dir.path() + "/body.bin").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(file);
    }

    server_test::TempDir dir;
    UniqueFd file;
};

TEST_F(ResponseTest, GivesUpWhenTheClientTakesNothingForTheLimit) {
    // Each sender gets a fresh connection, since the first one's is left with part of an answer in
    // it.
    for (auto const& sender : senders(file.get())) {
        SCOPED_TRACE(sender.name);
        auto connection = connect_loopback(4096);
        auto sent = std::async(std::launch::async, sender.send, connection.ours.get(), 200ms);
        // The future's destructor waits for the thread, so a sender that never gave up would hang
        // the test. After 10 seconds the failure is recorded and the client's end is shut down,
        // which lets the blocked sender finish.
        if (sent.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "the answer still waits for the client";
            ::shutdown(connection.client.get(), SHUT_RDWR);
        }
        auto const result = sent.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), std::errc::timed_out);
    }
}

// A read takes at most 64 KiB, so 2 MiB needs at least 32 reads, and with 50 ms before each that
// is 1.6 seconds or more. A limit of 300 ms on the whole answer would fail here; one on the time
// without progress does not.
TEST_F(ResponseTest, ASlowClientThatKeepsReadingGetsTheWholeAnswer) {
    for (auto const& sender : senders(file.get())) {
        SCOPED_TRACE(sender.name);
        auto connection = connect_loopback(64 * 1024);
        // Each pause is well within the limit; all of them together are several times it.
        auto sent = std::async(std::launch::async, sender.send, connection.ours.get(), 300ms);
        std::string received;
        char chunk[64 * 1024];
        for (;;) {
            std::this_thread::sleep_for(50ms);
            // Does not block, so the loop can also notice that the sender has finished. A negative
            // result is taken to mean that nothing has arrived yet.
            ssize_t const got = ::recv(connection.client.get(), chunk, sizeof chunk, MSG_DONTWAIT);
            if (got > 0) {
                received.append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0) {
                // Reached only after the sending side was shut down and the bytes still queued
                // were read.
                break;
            } else if (sent.wait_for(0s) == std::future_status::ready) {
                ::shutdown(connection.ours.get(), SHUT_WR);  // the end, after the last bytes
            }
        }
        auto const result = sent.get();
        EXPECT_TRUE(result) << result.error().message();
        auto const response = server_test::parse_response(received);
        EXPECT_EQ(response.status_line, "HTTP/1.1 200 OK");
        EXPECT_EQ(response.body.size(), body.size());
        // Compared as a plain truth value, so a mismatch does not print both 2 MiB strings.
        EXPECT_TRUE(response.body == body);
    }
}

}  // namespace
