#pragma once

// How a page's command calls and the program's answers cross the command channel, which
// carries text only.
//
// A call is one JSON object: {"id":<n>,"cmd":<name>,"args":<object>,"bytes":[<key>,...]}.
// The id is the page's own; the bridge script matches answers by it. Byte lists do not
// travel inside their call or answer: in JSON each byte takes up to four characters and
// becomes a value of its own, and one large text crosses the channel whole at two bytes a
// character on each side. They cross beside it instead, in pieces of base64 text (RFC
// 4648, padded) of at most `byte_piece_size` bytes each:
// - a call's byte list arguments come ahead of the call, each piece as the text
//   "<id> <index> <length> <base64>", where index counts the call's `bytes` list and
//   length is the whole list's; in the call, the members that `bytes` names hold the
//   length of their list, and reach the command as binary values, which the byte-list
//   argument takes as it takes an array of numbers;
// - a byte-list answer goes as pieces "<id> <length> <offset> <base64>", then the answer
//   itself, the list's length; the page puts the list together in either order.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

inline constexpr std::size_t byte_piece_size = 3 * 64 * 1024;

using ByteList = std::vector<std::uint8_t>;

struct ChannelCall {
    std::optional<std::uint64_t> id;  // the page's id for the call, when it is a whole number
    std::string command;
    nlohmann::json args;  // an object
};

// The byte lists that came ahead of their calls, by the calls' ids.
class IncomingBytes {
public:
    // Adds one piece "<id> <index> <length> <base64>"; false, adding nothing, for text that
    // is no piece or would make its list longer than its length.
    bool add(std::string_view piece);
    // The lists that came for call `id`, by index, and forgets them.
    std::vector<ByteList> take(std::uint64_t id);
    void clear() { lists_.clear(); }

private:
    std::map<std::uint64_t, std::vector<ByteList>> lists_;
};

// Reads one call, taking its byte lists from `incoming`. Fails with "malformed command
// call" for text that is no call (not a JSON object, no text `cmd`, a `bytes` list that
// does not name members of `args` holding the lengths of lists that came) and with
// "command <name>: the arguments must be an object" when `args` is present and is not an
// object. Missing `args` are an empty object.
std::expected<ChannelCall, std::string> read_call(std::string_view text, IncomingBytes& incoming);

// The piece of a byte-list answer to call `id` that starts at `offset`.
std::string answer_piece(std::uint64_t id, std::string_view bytes, std::size_t offset);

// `bytes` as padded base64 text.
std::string base64_text(std::string_view bytes);

}  // namespace platform
