#pragma once

#include "server/response.hpp"
#include "server/unique_fd.hpp"

#include <string>

namespace server {

// Answers the one request of an accepted connection from the apps folder `root` and
// closes the connection, on every path. The request is what a single receive of at
// most 8192 bytes returns; nothing sent later is used, except that a head filling all
// 8192 bytes is followed to its end for its Host headers. A connection that sends nothing
// for 10 seconds is closed unanswered, so that idle clients cannot hold threads for
// ever. The result is the receive's or the answer's first error, for the caller to
// drop: nothing is logged.
IoResult handle_connection(UniqueFd connection, std::string const& root);

}  // namespace server
