/*
 * Gives server tests a scratch folder and a plain blocking TCP client on the loopback address. A
 * request goes out whole through ask, its raw answer is gathered until the connection ends or
 * falls silent, and parse_response cuts that text into parts that can be compared with
 * expected_headers. Setup and sending failures throw with errno, while receiving just returns what
 * arrived.
 */
#include "test_client.hpp"

#include "common/remove_tree.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace server_test {
namespace {

[[noreturn]] void fail(std::string const& what) {
    throw std::runtime_error(what + ": errno " + std::to_string(errno));
}

// Makes each folder before the last slash: "/t/a/b.txt" creates "/t" and "/t/a", not "b.txt". The
// search starts at 1 to pass over the root slash, and mkdir results are ignored because folders
// may already exist.
void make_parents(std::string const& path) {
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0777);
    }
}

}  // namespace

TempDir::TempDir() {
    char const* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestro-server-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern must be a writable string.
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() { (void)common::remove_tree(path_); }

void TempDir::write(std::string_view relative, std::string_view content) const {
    auto const path = path_ + "/" + std::string(relative);
    make_parents(path);
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) fail("write " + path);
}

void TempDir::make_folder(std::string_view relative) const {
    // The trailing slash makes make_parents create the last folder too.
    auto const path = path_ + "/" + std::string(relative) + "/";
    make_parents(path);
}

void TempDir::link(std::string_view relative, std::string const& target) const {
    auto const path = path_ + "/" + std::string(relative);
    make_parents(path);
    if (::symlink(target.c_str(), path.c_str()) != 0) fail("symlink " + path);
}

Client::Client(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // A throwing constructor gets no destructor call, so the socket is closed here.
    if (::connect(fd_, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fail("connect");
    }
}

Client::~Client() { ::close(fd_); }

void Client::send(std::string_view bytes) const {
    // One send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into an error
    // instead of a SIGPIPE that would end the test process.
    while (!bytes.empty()) {
        auto const sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) fail("send");
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Closes only the sending half, so the answer can still be received.
void Client::finish_sending() const { ::shutdown(fd_, SHUT_WR); }

bool Client::readable_within(int milliseconds) const {
    pollfd ready{fd_, POLLIN, 0};
    return ::poll(&ready, 1, milliseconds) > 0;
}

std::string Client::receive_all(int seconds) const {
    std::string received;
    char buffer[65536];
    // The wait starts afresh after each piece, so `seconds` limits silence, not the total time.
    while (readable_within(seconds * 1000)) {
        auto const got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

std::string ask(std::uint16_t port, std::string_view request) {
    Client client(port);
    client.send(request);
    return client.receive_all();
}

Response parse_response(std::string const& raw) {
    Response response;
    auto const end = raw.find("\r\n\r\n");
    std::string_view head(raw.data(), end == std::string::npos ? raw.size() : end);
    if (end != std::string::npos) response.body = raw.substr(end + 4);
    bool first = true;
    while (true) {
        auto const line_end = head.find("\r\n");
        auto const line = std::string(head.substr(0, line_end));
        if (first) {
            response.status_line = line;
            first = false;
        } else {
            response.headers.push_back(line);
        }
        // The head excludes the empty line, so its last line has no "\r\n": "S\r\nA: b\r\n\r\nhi"
        // gives status "S", header "A: b" and body "hi".
        if (line_end == std::string_view::npos) break;
        head.remove_prefix(line_end + 2);
    }
    return response;
}

std::vector<std::string> expected_headers(std::string_view content_type, std::size_t length) {
    return {"Content-Type: " + std::string(content_type),
            "Content-Length: " + std::to_string(length), "Connection: close"};
}

}  // namespace server_test
