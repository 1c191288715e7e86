#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server_test {

// A temporary folder removed again at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::string const& path() const { return path_; }
    // Writes `content` to `relative`, creating the folders on the way.
    void write(std::string_view relative, std::string_view content) const;
    void make_folder(std::string_view relative) const;
    void link(std::string_view relative, std::string const& target) const;

private:
    std::string path_;
};

// A client socket connected to 127.0.0.1 at `port`; closed when it goes away.
class Client {
public:
    explicit Client(std::uint16_t port);
    ~Client();
    Client(Client const&) = delete;
    Client& operator=(Client const&) = delete;

    int fd() const { return fd_; }
    void send(std::string_view bytes) const;
    void finish_sending() const;
    // Everything the server sends until it closes the connection (or resets it), or
    // what came until `seconds` passed without an end.
    std::string receive_all(int seconds = 20) const;
    // Whether anything (bytes or the end) arrives within `milliseconds`.
    bool readable_within(int milliseconds) const;

private:
    int fd_ = -1;
};

// Sends `request` on a new connection and returns everything the server answers.
std::string ask(std::uint16_t port, std::string_view request);

struct Response {
    std::string status_line;
    std::vector<std::string> headers;  // in the order received, "Name: value"
    std::string body;
};

// Splits a raw answer at its first empty line. An answer without one gives the whole
// text as its status line.
Response parse_response(std::string const& raw);

// The three headers every answer carries, for a body of `length` bytes.
std::vector<std::string> expected_headers(std::string_view content_type, std::size_t length);

}  // namespace server_test
