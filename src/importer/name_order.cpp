#include "importer/name_order.hpp"

#include "common/utf8.hpp"
#include "importer/unicode_case_table.hpp"

namespace importer {
namespace {

constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t small_sigma = 0x03C3;
constexpr char32_t final_sigma = 0x03C2;

// One step of decoding: a scalar value, or (when `valid` is false) `length` bytes of an
// ill-formed sequence that pass through unchanged.
struct Decoded {
    char32_t scalar;
    std::size_t length;
    bool valid;
};

Decoded decode_at(std::string_view text, std::size_t pos) {
    auto const lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return {lead, 1, true};
    // A sequence is at most four bytes, so checking that window tells whether the
    // sequence at `pos` is well-formed without scanning the rest of the text.
    auto const window = text.substr(pos, 4);
    auto const error = common::check_utf8(window);
    if (!error || error->valid_up_to > 0) {
        std::size_t next = pos;
        char32_t const scalar = common::next_scalar(text, next);
        return {scalar, next - pos, true};
    }
    return {0, error->error_len.value_or(window.size()), false};
}

// ASCII needs no table: its letters are the only cased characters, and these five
// (apostrophe, full stop, colon, circumflex, grave accent) the only case-ignorable
// ones. The tests hold this against the generated tables.
bool ascii_case_ignorable(unsigned char c) {
    return c == '\'' || c == '.' || c == ':' || c == '^' || c == '`';
}

bool is_cased(char32_t c) {
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    return unicode_case::is_cased(c);
}

bool is_case_ignorable(char32_t c) {
    if (c < 0x80) return ascii_case_ignorable(static_cast<unsigned char>(c));
    return unicode_case::is_case_ignorable(c);
}

// Whether, skipping case-ignorable characters from `pos` on, the next character exists
// and is cased: the look-ahead half of Final_Sigma.
bool cased_follows(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        auto const d = decode_at(text, pos);
        if (!d.valid) return false;
        if (!is_case_ignorable(d.scalar)) return is_cased(d.scalar);
        pos += d.length;
    }
    return false;
}

// Yields the lower-case form of a text one UTF-8 byte at a time, so that a comparison
// stops at the first differing byte without building either key.
class LowerCaseBytes {
public:
    explicit LowerCaseBytes(std::string_view text) : text_(text) {}

    // The next byte of the key (0 to 255), or -1 at its end.
    int next() {
        if (at_ == buffer_.size() && !refill()) return -1;
        return static_cast<unsigned char>(buffer_[at_++]);
    }

private:
    bool refill() {
        if (pos_ >= text_.size()) return false;
        at_ = 0;
        buffer_.clear();
        auto const lead = static_cast<unsigned char>(text_[pos_]);
        if (lead < 0x80) {
            // The common case: one ASCII byte in, one out.
            buffer_.push_back(static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead | 0x20 : lead));
            if (!ascii_case_ignorable(lead)) after_cased_ = is_cased(lead);
            ++pos_;
            return true;
        }
        auto const d = decode_at(text_, pos_);
        if (!d.valid) {
            buffer_.append(text_.substr(pos_, d.length));
            after_cased_ = false;
            pos_ += d.length;
            return true;
        }
        pos_ += d.length;
        if (d.scalar == capital_sigma) {
            // Final_Sigma: a cased character before (skipping case-ignorable ones) and
            // none after. Sigma itself is cased and not case-ignorable.
            common::append_utf8(buffer_, after_cased_ && !cased_follows(text_, pos_) ? final_sigma : small_sigma);
            after_cased_ = true;
            return true;
        }
        char32_t mapped[unicode_case::max_lower_length];
        auto const count = unicode_case::lower_case(d.scalar, mapped);
        for (std::size_t i = 0; i < count; ++i) common::append_utf8(buffer_, mapped[i]);
        if (!is_case_ignorable(d.scalar)) after_cased_ = is_cased(d.scalar);
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    // Whether the nearest character before `pos_` that is not case-ignorable is cased.
    bool after_cased_ = false;
    // The key bytes of the character last decoded; at most eight, so the string never
    // leaves its inline storage and the comparison does not allocate.
    std::string buffer_;
    std::size_t at_ = 0;
};

}  // namespace

std::strong_ordering compare_by_name(std::string_view a, std::string_view b) {
    if (a == b) return std::strong_ordering::equal;
    LowerCaseBytes left(a), right(b);
    while (true) {
        int const x = left.next();
        int const y = right.next();
        if (x != y || x < 0) return x <=> y;
    }
}

std::string to_lower_full(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    LowerCaseBytes bytes(text);
    for (int byte = bytes.next(); byte >= 0; byte = bytes.next()) key.push_back(static_cast<char>(byte));
    return key;
}

}  // namespace importer
