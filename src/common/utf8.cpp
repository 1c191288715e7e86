/*
 * Checks, decodes and encodes UTF-8. One scanner classifies the sequence at a given position, and
 * both the strict check and the lossy decoder step through their input by the length it reports,
 * so they agree on where a bad sequence ends. Decoding single scalars skips that scan and relies
 * on text that has already passed the check.
 */
#include "common/utf8.hpp"

namespace common {
namespace {

// Length of the well-formed prefix of the sequence starting at `pos` (the whole
// sequence when it is complete), and whether it stopped because the input ended.
struct SequenceScan {
    std::size_t length;  // bytes that belong to the sequence or its maximal subpart
    bool complete;
    bool truncated;  // the input ended inside a sequence that was well-formed so far
};

// `pos` must be inside `bytes`. The reported length is at least 1, even for a bad lead byte, which
// is what keeps the loops of the callers moving forward.
SequenceScan scan_sequence(std::string_view bytes, std::size_t pos) {
    auto const lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) return {1, true, false};

    std::size_t needed = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        // These narrowed ranges exclude what the lead byte alone cannot: overlong forms after E0
        // and F0, surrogates after ED, and values above U+10FFFF after F4. For example, ED A0 80
        // stops with length 1, because A0 is above 9F.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Stray continuation bytes, C0, C1 and F5 to FF can start no sequence, so each is an error
        // of one byte.
        return {1, false, false};
    }

    std::size_t length = 1;
    for (std::size_t i = 0; i < needed; ++i) {
        if (pos + length >= bytes.size()) return {length, false, true};
        auto const byte = static_cast<unsigned char>(bytes[pos + length]);
        // The offending byte is not counted, since it may itself start a valid sequence.
        if (byte < low || byte > high) return {length, false, false};
        ++length;
        // The narrowed range applies to the first continuation byte only; later ones take the full
        // 80 to BF.
        low = 0x80;
        high = 0xBF;
    }
    return {length, true, false};
}

}  // namespace

std::optional<Utf8Error> check_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Runs of ASCII are the common case; skip them without the full scan.
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        auto const scan = scan_sequence(bytes, pos);
        if (scan.complete) {
            pos += scan.length;
            continue;
        }
        if (scan.truncated) return Utf8Error{pos, std::nullopt};
        return Utf8Error{pos, scan.length};
    }
    return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) { return !check_utf8(bytes).has_value(); }

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        auto const scan = scan_sequence(bytes, pos);
        if (scan.complete) {
            out.append(bytes.substr(pos, scan.length));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        // For E2 82 41 the scan gives length 2, so one replacement character is written and the
        // next round keeps the "A".
        pos += scan.length;
    }
    return out;
}

char32_t next_scalar(std::string_view text, std::size_t& pos) {
    auto const lead = static_cast<unsigned char>(text[pos]);
    // Gives the six payload bits of the byte `i` places after the lead. `pos` is captured by
    // reference, so it may be advanced only after the scalar has been put together.
    auto continuation = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i]) & 0x3F);
    };
    char32_t scalar;
    if (lead < 0x80) {
        scalar = lead;
        pos += 1;
    } else if (lead < 0xE0) {
        scalar = (char32_t{lead} & 0x1F) << 6 | continuation(1);
        pos += 2;
    } else if (lead < 0xF0) {
        // E2 82 AC gives 2 << 12 | 2 << 6 | 2C, which is 20AC.
        scalar = (char32_t{lead} & 0x0F) << 12 | continuation(1) << 6 | continuation(2);
        pos += 3;
    } else {
        scalar = (char32_t{lead} & 0x07) << 18 | continuation(1) << 12 | continuation(2) << 6 |
                 continuation(3);
        pos += 4;
    }
    return scalar;
}

// Picks the shortest form by range, so no overlong form is written. Surrogates and values above
// 10FFFF are not tested for; the caller must pass a real scalar value.
void append_utf8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | scalar >> 6));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | scalar >> 12));
        out.push_back(static_cast<char>(0x80 | (scalar >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | scalar >> 18));
        out.push_back(static_cast<char>(0x80 | (scalar >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

}  // namespace common
