#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// Where a byte string stops being well-formed UTF-8. `error_len` is the length of the
// maximal ill-formed subsequence at `valid_up_to` (1 to 3), or nothing when the bytes
// end inside a sequence that is well-formed as far as it goes.
struct Utf8Error {
    std::size_t valid_up_to;
    std::optional<std::size_t> error_len;
};

// Well-formed means the Unicode standard's sense: no overlong forms, no encoded
// surrogates, nothing above U+10FFFF.
std::optional<Utf8Error> check_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each maximal ill-formed subsequence by one U+FFFD
// (the substitution practice the Unicode standard recommends).
std::string lossy_utf8(std::string_view bytes);

// Decodes the scalar value that starts at `pos` of well-formed UTF-8 text and moves
// `pos` past it. The caller guarantees well-formedness (check it first).
char32_t next_scalar(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t scalar);

}  // namespace common
