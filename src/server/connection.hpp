#pragma once

#include "server/response.hpp"
#include "server/unique_fd.hpp"

#include <string>

namespace server {

// Answers the one request of an accepted connection from the apps folder `root` and
// closes the connection, on every path. The request is what a single receive of at
// most 8192 bytes returns; nothing sent later is used, except that a head filling all
// 8192 bytes is followed to its end for its Host headers. A connection that sends nothing
// for 10 seconds is closed unanswered, and so is one that takes none of its answer for
// 10 seconds, so that neither idle senders nor idle readers hold threads for ever; the
// limit holds on a non-blocking connection, as the listener accepts them. The result is the receive's or the answer's first error, for the caller to
// drop: nothing is logged.
IoResult handle_connection(UniqueFd connection, std::string const& root);

}  // namespace server
