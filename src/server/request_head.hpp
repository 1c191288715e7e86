#pragma once

#include <string>
#include <string_view>

namespace server {

// What one request's received bytes say. Only the first line's method and target and
// the Host header are looked at; the protocol version, other headers and any body are
// ignored.
struct RequestHead {
    std::string method;  // empty when the first line holds no field
    std::string target;  // "/" when the first line holds no second field
    // A Host header names something other than this machine's loopback names. A page
    // of another site that reached us through a rebound DNS name sends its own name.
    bool foreign_host = false;
};

// Follows the header lines of a request head as its bytes arrive, for its Host headers.
// The first line is passed over, and the head ends at the first empty line.
class HostScan {
public:
    enum class Verdict {
        undecided,
        foreign,  // a Host header names something other than this machine's loopback
        allowed,  // the head ended without such a header
    };

    // Takes the next bytes of the request; once decided, the verdict stays.
    Verdict feed(std::string_view bytes);
    // The request's bytes have ended: a last line without its LF counts as a whole one.
    Verdict finish();

private:
    void end_line();

    bool in_first_line_ = true;
    std::string line_;  // the header line so far, cut short when it grows too long
    bool line_cut_ = false;
    Verdict verdict_ = Verdict::undecided;
};

// `received` is whatever the one receive returned, possibly cut anywhere. The first
// line ends at the first LF (one CR before it dropped) and is split at runs of Unicode
// white space after invalid UTF-8 has been replaced by U+FFFD.
RequestHead parse_request_head(std::string_view received);

// Whether a Host header's value is "127.0.0.1" or "localhost" (in any ASCII case),
// optionally followed by ":" and a port of decimal digits.
bool is_local_host(std::string_view host_value);

}  // namespace server
