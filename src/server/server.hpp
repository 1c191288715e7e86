#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace server {

// Starts the local app server: a listener on 127.0.0.1 at a port the system chooses,
// serving GET and HEAD of every file under `apps_dir` (which the server keeps; the
// caller needs nothing of it afterwards), one thread per connection and one request
// per connection. Connections made once it has returned wait in the listen queue until
// the listener thread takes them. The server runs until the process ends.
//
// Returns the port, or the text of a failure that leaves the program without its
// server, for the caller to print before it exits:
//   "failed to bind local server: <system error>"
//   "no local address: <system error>"
//   "failed to spawn thread: <system error>"
// where <system error> reads like "Address already in use (os error 98)".
std::expected<std::uint16_t, std::string> start(std::filesystem::path apps_dir);

}  // namespace server
