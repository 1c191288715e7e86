#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// Reads one JSON text (RFC 8259: one value with only JSON white space around it, valid
// UTF-8) into the value nlohmann's parser would give: integers without fraction or
// exponent as unsigned when not negative (signed when negative, floating point when they
// do not fit), the last of duplicate object keys winning. Nothing for malformed text or
// for nesting deeper than `max_depth`. The command channel reads every call with it:
// calls carry file contents as arrays of millions of numbers, which this reads an order
// of magnitude faster.
std::optional<nlohmann::json> read_json(std::string_view text, int max_depth = 512);

// Empties `value`'s arrays and objects, freeing what they hold, and leaves the emptied
// shells behind. nlohmann frees an array by moving every element onto a stack of its
// own first, which for the millions of numbers of a file's bytes costs more than reading
// them did; freed here, an array of numbers goes in one pass. Recursion follows the
// nesting, so `value` must be no deeper than read_json admits.
void release_json(nlohmann::json& value);

}  // namespace platform
