/*
 * Splits the first line of a request into method and target, and judges its Host headers line by
 * line. parse_request_head does both on one received block, running its own HostScan from feed to
 * finish. A caller whose bytes arrive in pieces can instead keep one HostScan and feed it in
 * order, since partial lines and the verdict persist between calls; finish comes last, when the
 * bytes end.
 */
#include "server/request_head.hpp"

#include "common/utf8.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace server {
namespace {

bool is_white_space(char32_t c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// The first two fields of `line` (well-formed UTF-8), split at runs of white space.
std::pair<std::string, std::string> first_two_fields(std::string_view line) {
    // For "GET /a HTTP/1.1", field goes from -1 to 0 at "G" and to 1 at "/"; at "H" it becomes 2
    // and the loop ends before anything is written past the array. Missing fields stay empty.
    std::string fields[2];
    int field = -1;
    bool in_field = false;
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t const start = pos;
        char32_t const c = common::next_scalar(line, pos);
        if (is_white_space(c)) {
            in_field = false;
            continue;
        }
        if (!in_field) {
            in_field = true;
            if (++field == 2) break;
        }
        fields[field].append(line.substr(start, pos - start));
    }
    return {std::move(fields[0]), std::move(fields[1])};
}

std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Ranges of different length are unequal, so a mere prefix does not match. The casts matter
    // because tolower is undefined for negative char values.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trim_optional_white_space(std::string_view text) {
    auto const first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    auto const last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Longer header lines are not kept whole: a Host header that long names no loopback.
constexpr std::size_t kept_line_length = 8192;

}  // namespace

bool is_local_host(std::string_view host_value) {
    auto const colon = host_value.find(':');
    auto const host = host_value.substr(0, colon);
    if (colon != std::string_view::npos) {
        auto const port = host_value.substr(colon + 1);
        // An empty port passes, as in "localhost:"; "localhost:80:1" fails at its second colon.
        if (!std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; })) return false;
    }
    return host == "127.0.0.1" || equals_ignoring_ascii_case(host, "localhost");
}

HostScan::Verdict HostScan::feed(std::string_view bytes) {
    while (verdict_ == Verdict::undecided && !bytes.empty()) {
        auto const lf = bytes.find('\n');
        auto const piece = bytes.substr(0, lf);
        bytes = lf == std::string_view::npos ? std::string_view{} : bytes.substr(lf + 1);
        if (!in_first_line_) {
            // line_ never grows past kept_line_length, so this subtraction cannot wrap.
            auto const room = kept_line_length - line_.size();
            if (piece.size() > room) line_cut_ = true;
            line_.append(piece.substr(0, room));
        }
        // Without an LF the line is still open: "Ho" stays in line_ until a later call brings "st:
        // localhost" and the LF.
        if (lf == std::string_view::npos) break;
        if (in_first_line_) {
            in_first_line_ = false;
        } else {
            end_line();
        }
    }
    return verdict_;
}

HostScan::Verdict HostScan::finish() {
    // An unfinished first line holds no header, so it is not judged and the verdict becomes
    // allowed.
    if (verdict_ == Verdict::undecided && !in_first_line_) end_line();
    if (verdict_ == Verdict::undecided) verdict_ = Verdict::allowed;
    return verdict_;
}

// Judges the collected line and empties it for the next. A loopback Host leaves the verdict
// undecided, so a second, foreign Host header still counts. An empty Host value is foreign.
void HostScan::end_line() {
    auto const line = without_cr(line_);
    bool const cut = std::exchange(line_cut_, false);
    if (line.empty() && !cut) {
        verdict_ = Verdict::allowed;
    } else if (auto const colon = line.find(':');
               colon != std::string_view::npos &&
               equals_ignoring_ascii_case(line.substr(0, colon), "host") &&
               (cut || !is_local_host(trim_optional_white_space(line.substr(colon + 1))))) {
        verdict_ = Verdict::foreign;
    }
    line_.clear();
}

RequestHead parse_request_head(std::string_view received) {
    auto const lf = received.find('\n');
    auto const first_line = lf == std::string_view::npos ? received : without_cr(received.substr(0, lf));
    auto [method, target] = first_two_fields(common::lossy_utf8(first_line));
    RequestHead head;
    head.method = std::move(method);
    head.target = target.empty() ? std::string("/") : std::move(target);
    HostScan hosts;
    hosts.feed(received);
    head.foreign_host = hosts.finish() == HostScan::Verdict::foreign;
    return head;
}

}  // namespace server
