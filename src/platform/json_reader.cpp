/*
 * Parses a JSON text strictly into a nlohmann value, or gives nothing when any part of it is
 * malformed. One cursor moves forward through the text: read_value looks at the next byte and
 * hands over to the reader for that kind, and arrays and objects come back to it for their
 * contents. Any false from a value reader ends the whole parse, so the cursor and the output may
 * then be left half done. The text is read in place and must stay alive during the call. A second
 * function frees a value's nested contents from the inside out.
 */
#include "platform/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "common/utf8.hpp"

namespace platform {

namespace {

using nlohmann::json;

class Reader {
public:
    Reader(std::string_view text, int max_depth)
        : at_(text.data()), end_(text.data() + text.size()), max_depth_(max_depth) {}

    std::optional<json> document() {
        json value;
        skip_space();
        if (!read_value(value, 0)) return std::nullopt;
        skip_space();
        // Text left after the value, as in "1 2", makes the whole document invalid.
        if (at_ != end_) return std::nullopt;
        return value;
    }

private:
    // Reading *at_ needs a check against end_ first, because a string view has no terminator to
    // rely on.
    const char* at_;
    const char* end_;
    int max_depth_;

    void skip_space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
    }

    // Moves the cursor only on a full match. The length test comes first so the comparison stays
    // inside the text.
    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    bool read_value(json& out, int depth) {
        if (at_ == end_) return false;
        switch (*at_) {
        // The depth counts open containers: with a limit of 1, "[1]" passes and "[[1]]" is
        // refused; with 0 only scalars pass.
        case '{': return read_object(out, depth + 1);
        case '[': return read_array(out, depth + 1);
        case '"': {
            std::string text;
            if (!read_string(text)) return false;
            out = std::move(text);
            return true;
        }
        case 't': out = true; return literal("true");
        case 'f': out = false; return literal("false");
        case 'n': out = nullptr; return literal("null");
        default: return read_number(out);
        }
    }

    bool read_array(json& out, int depth) {
        if (depth > max_depth_) return false;
        ++at_;
        json::array_t items;
        skip_space();
        if (at_ != end_ && *at_ == ']') {
            ++at_;
            out = std::move(items);
            return true;
        }
        // This is for sizing only: a wrong count for malformed text does no harm, since the loop
        // still checks each separator.
        items.reserve(flat_number_count());
        for (;;) {
            skip_space();
            if (!read_element(items, depth)) return false;
            skip_space();
            if (at_ == end_) return false;
            if (*at_ == ',') {
                ++at_;
                continue;
            }
            if (*at_ != ']') return false;
            ++at_;
            out = std::move(items);
            return true;
        }
    }

    // The element count of an array that holds only numbers (the shape of file bytes),
    // found by one cheap pass so the array is allocated once; 0 for any other array.
    std::size_t flat_number_count() const {
        // The cursor stands past the opening bracket: "1,2,3]" has two commas and gives 3. A point
        // or an exponent gives 0 as well, so arrays with fractions grow as they are read.
        std::size_t commas = 0;
        for (const char* p = at_; p != end_; ++p) {
            char c = *p;
            if (c == ',') {
                ++commas;
            } else if (c == ']') {
                return commas + 1;
            } else if (!is_digit(c) && c != ' ' && c != '-' && c != '\n' && c != '\r' && c != '\t') {
                return 0;
            }
        }
        return 0;
    }

    // One array element, built in place: whole non-negative numbers skip the general path.
    bool read_element(json::array_t& items, int depth) {
        if (at_ != end_ && is_digit(*at_)) {
            const char* p = at_;
            std::uint64_t value = 0;
            int digits = 0;
            // Nineteen digits fit, as the largest such number is below 2^64. A twentieth digit
            // makes plain false, and the general path takes over with its overflow test.
            while (p != end_ && is_digit(*p) && digits < 19) {
                value = value * 10 + static_cast<unsigned>(*p - '0');
                ++p;
                ++digits;
            }
            bool plain = p == end_ || (*p != '.' && *p != 'e' && *p != 'E' && !is_digit(*p));
            bool leading_zero = *at_ == '0' && digits > 1;
            if (plain && !leading_zero) {
                // The cursor moves only here, so the general path starts again at the first digit.
                at_ = p;
                items.emplace_back(static_cast<json::number_unsigned_t>(value));
                return true;
            }
        }
        items.emplace_back();
        // The new slot stays in place while it is filled, because nested arrays collect into their
        // own vectors.
        return read_value(items.back(), depth);
    }

    bool read_object(json& out, int depth) {
        if (depth > max_depth_) return false;
        ++at_;
        json::object_t members;
        skip_space();
        if (at_ != end_ && *at_ == '}') {
            ++at_;
            out = std::move(members);
            return true;
        }
        for (;;) {
            skip_space();
            std::string key;
            // A key is required after a comma too, so a trailing comma fails here.
            if (at_ == end_ || *at_ != '"' || !read_string(key)) return false;
            skip_space();
            if (at_ == end_ || *at_ != ':') return false;
            ++at_;
            skip_space();
            json value;
            if (!read_value(value, depth)) return false;
            // A repeated key overwrites the earlier value, so the last one stands.
            members[std::move(key)] = std::move(value);
            skip_space();
            if (at_ == end_) return false;
            if (*at_ == ',') {
                ++at_;
                continue;
            }
            if (*at_ != '}') return false;
            ++at_;
            out = std::move(members);
            return true;
        }
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    bool read_number(json& out) {
        const char* start = at_;
        bool negative = *at_ == '-';
        if (negative) ++at_;
        // Refuses a lone minus, a leading plus and a leading point.
        if (at_ == end_ || !is_digit(*at_)) return false;
        // Whole numbers are the common case (bytes): accumulate them directly.
        std::uint64_t magnitude = 0;
        bool overflow = false;
        // A zero ends the whole part: in "01" the 1 is left over, and the caller refuses it.
        if (*at_ == '0') {
            ++at_;
        } else {
            while (at_ != end_ && is_digit(*at_)) {
                unsigned digit = static_cast<unsigned>(*at_ - '0');
                // Tested before multiplying: at 1844674407370955161 a next digit 5 still gives
                // 2^64 - 1, while 6 sets the flag. The wrapped magnitude is then not used, and the
                // number becomes a double.
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
                magnitude = magnitude * 10 + digit;
                ++at_;
            }
        }
        bool fraction_or_exponent = false;
        if (at_ != end_ && *at_ == '.') {
            ++at_;
            if (at_ == end_ || !is_digit(*at_)) return false;
            while (at_ != end_ && is_digit(*at_)) ++at_;
            fraction_or_exponent = true;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            if (at_ == end_ || !is_digit(*at_)) return false;
            while (at_ != end_ && is_digit(*at_)) ++at_;
            fraction_or_exponent = true;
        }
        if (!fraction_or_exponent && !overflow) {
            if (!negative) {
                out = static_cast<json::number_unsigned_t>(magnitude);
                return true;
            }
            // The magnitude 2^63 has no positive signed form, so it is mapped to the minimum
            // directly. Negative numbers beyond it fall through to double.
            constexpr std::uint64_t most_negative = std::uint64_t{1} << 63;
            if (magnitude <= most_negative) {
                out = magnitude == most_negative ? std::numeric_limits<json::number_integer_t>::min()
                                                 : -static_cast<json::number_integer_t>(magnitude);
                return true;
            }
        }
        double value = 0;
        // from_chars ignores the locale, and it must consume exactly what was scanned.
        auto [end, error] = std::from_chars(start, at_, value);
        if (end != at_ || (error != std::errc() && error != std::errc::result_out_of_range)) return false;
        // Too small: the nearest value strtod gives, as nlohmann does. Too large: nlohmann
        // refuses the text rather than hold an infinity, and so do we.
        if (error == std::errc::result_out_of_range) value = std::strtod(std::string(start, at_).c_str(), nullptr);
        // So 1e400 is refused, while 1e-400 becomes 0.
        if (!std::isfinite(value)) return false;
        out = value;
        return true;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool read_unit(char32_t& unit) {
        if (end_ - at_ < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hex(at_[i]);
            if (digit < 0) return false;
            unit = unit * 16 + static_cast<char32_t>(digit);
        }
        at_ += 4;
        return true;
    }

    // Bytes are copied in runs between escapes. Only strings may hold bytes beyond ASCII
    // (anywhere else they are a syntax error), and no escape can split a well-formed
    // sequence, so checking each run is checking the whole text.
    bool read_string(std::string& out) {
        ++at_;
        for (;;) {
            const char* run = at_;
            bool ascii = true;
            // The cast matters where char is signed: bytes from 0x80 up would be negative and look
            // like control characters.
            while (at_ != end_ && *at_ != '"' && *at_ != '\\' && static_cast<unsigned char>(*at_) >= 0x20) {
                ascii &= static_cast<unsigned char>(*at_) < 0x80;
                ++at_;
            }
            if (!ascii && !common::is_valid_utf8(std::string_view(run, static_cast<std::size_t>(at_ - run)))) {
                return false;
            }
            out.append(run, at_);
            // A raw control character or the end of the text inside a string is an error.
            if (at_ == end_ || static_cast<unsigned char>(*at_) < 0x20) return false;
            if (*at_ == '"') {
                ++at_;
                return true;
            }
            if (++at_ == end_) return false;
            char escape = *at_++;
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                char32_t unit = 0;
                if (!read_unit(unit)) return false;
                // A low surrogate may only follow a high one.
                if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    char32_t low = 0;
                    if (!literal("\\u") || !read_unit(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                common::append_utf8(out, unit);
                break;
            }
            default: return false;
            }
        }
    }
};

}  // namespace

std::optional<nlohmann::json> read_json(std::string_view text, int max_depth) {
    return Reader(text, max_depth).document();
}

// Works by recursion, one call per nesting level, so the stack use follows the value's depth; for
// values from read_json, max_depth bounds it. Containers end up empty, and a scalar is left as it
// was.
void release_json(nlohmann::json& value) {
    if (value.is_array()) {
        auto& items = value.get_ref<json::array_t&>();
        for (json& item : items) {
            if (item.is_structured()) release_json(item);
        }
        // The elements are scalars or empty shells now, which free without a stack.
        json::array_t().swap(items);
    } else if (value.is_object()) {
        auto& members = value.get_ref<json::object_t&>();
        for (auto& [key, member] : members) release_json(member);
        json::object_t().swap(members);
    }
}

}  // namespace platform
