/*
 * Decodes a Deflate64 stream piece by piece, as a state machine that can stop wherever input runs
 * out or output is full. Input bytes pass through the bit buffer bits_, Huffman tables turn the
 * bits into literals or matches, and emit() writes each result to both the output and the window
 * that later matches copy from. State kept in members lets the next decode() call go on at the
 * same point. A state takes the bits of an item only once all of them are there, and the first
 * failure is final.
 */
#include "importer/deflate64.hpp"

#include <algorithm>
#include <cstring>

namespace importer {
namespace {

using Huffman = Deflate64Decoder::Huffman;

// Length codes 257 to 285. Code 285 is where Deflate64 parts from Deflate: 3 plus 16
// extra bits instead of the fixed 258.
constexpr std::uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                           15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 3};
// Extra bits to read after each length code and add to its base. Code 266 (index 9) has base 13
// and one extra bit, so it means 13 or 14; code 285 spans 3 to 65538.
constexpr std::uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};

// Distance codes 0 to 31; codes 30 and 31 reach into the second half of the window.
constexpr std::uint32_t distance_base[32] = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,  1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
// Code 31 reaches 49153 + 16383 = 65536, exactly the full window.
constexpr std::uint8_t distance_extra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,
                                             4, 5, 5, 6, 6, 7, 7,  8,  8,  9,  9,
                                             10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// Code-length lengths arrive in this order and may stop early. With only 4 sent, symbols 16, 17,
// 18 and 0 get one and the rest stay 0, meaning unused.
constexpr std::uint8_t code_length_order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

enum class CodeKind { code_lengths, literals, distances };

// Codes arrive with their top bit first, while bits_ is filled from the low end, so a table index
// needs the code reversed: 110 of length 3 becomes 011.
unsigned reverse_bits(unsigned code, unsigned length) {
    unsigned reversed = 0;
    for (unsigned i = 0; i < length; ++i) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

// Builds a canonical code from its code lengths. As in zlib, an over-subscribed set is
// refused and an incomplete one is accepted only when it is a single code of one bit
// (and never for the code-length code); a set without any code is accepted, and then
// every use of it fails to decode.
char const* build_huffman(Huffman& code, std::uint8_t const* lengths, unsigned count,
                          CodeKind kind) {
    char const* const refused = kind == CodeKind::code_lengths ? "invalid code lengths set"
                                : kind == CodeKind::literals   ? "invalid literal/lengths set"
                                                               : "invalid distances set";
    // The tables are reused by later blocks, so entries of the previous code must go; a stale fast
    // entry would decode as a valid symbol.
    code.count.fill(0);
    code.fast.fill(0);
    for (unsigned i = 0; i < count; ++i) ++code.count[lengths[i]];
    code.count[0] = 0;

    unsigned longest = 0;
    for (unsigned length = 1; length <= Huffman::max_bits; ++length)
        if (code.count[length] != 0) longest = length;
    if (longest == 0) return nullptr;

    // Counts the codes still free at each length; one more bit doubles them. Lengths 1, 2, 2 give
    // 2-1=1, then 2-2=0, a complete set. Lengths 1, 1, 1 give 2-3=-1, which is over-subscribed.
    int left = 1;
    for (unsigned length = 1; length <= Huffman::max_bits; ++length) {
        left = (left << 1) - code.count[length];
        if (left < 0) return refused;
    }
    if (left > 0 && (kind == CodeKind::code_lengths || longest != 1)) return refused;

    // Where the symbols of each length start in code.symbol. The extra element is needed because
    // the loop also writes the place after the longest length.
    std::array<std::uint16_t, Huffman::max_bits + 2> offset{};
    for (unsigned length = 1; length <= Huffman::max_bits; ++length)
        offset[length + 1] = static_cast<std::uint16_t>(offset[length] + code.count[length]);
    // The first code value of each length. With one code of length 1, one of length 2 and two of
    // length 3, these are 0, then (0+1)*2=2 (binary 10), then (2+1)*2=6 (binary 110).
    std::array<unsigned, Huffman::max_bits + 1> next_code{};
    for (unsigned length = 2; length <= Huffman::max_bits; ++length)
        next_code[length] = (next_code[length - 1] + code.count[length - 1]) << 1;

    // Symbols must be visited in ascending order, since codes of equal length are numbered in that
    // order.
    for (unsigned symbol = 0; symbol < count; ++symbol) {
        unsigned const length = lengths[symbol];
        if (length == 0) continue;
        code.symbol[offset[length]++] = static_cast<std::uint16_t>(symbol);
        unsigned const value = next_code[length]++;
        // Longer codes leave their slot at 0, which sends decode_symbol to its bit-by-bit search.
        if (length > Huffman::fast_bits) continue;
        // Symbol and length share one entry: symbol 256 with length 7 is 4096+7=4103. The length
        // is at least 1 here, so a real entry is never 0.
        auto const entry = static_cast<std::uint16_t>(symbol << 4 | length);
        // Whatever bits follow the code must lead to the same entry, so each slot with the code in
        // its low bits is filled: reversed code 011 takes slots 3, 11, 19 and so on.
        for (unsigned slot = reverse_bits(value, length); slot < code.fast.size();
             slot += 1u << length)
            code.fast[slot] = entry;
    }
    return nullptr;
}

struct FixedCodes {
    Huffman literals;
    Huffman distances;
    // Symbols 286 and 287 get codes although they have no meaning, as the set is complete only
    // with all 288; decode() refuses them when they turn up.
    FixedCodes() {
        std::uint8_t lengths[288];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        build_huffman(literals, lengths, 288, CodeKind::literals);
        std::fill(lengths, lengths + 32, 5);
        build_huffman(distances, lengths, 32, CodeKind::distances);
    }
};

// Built once, on first use, and shared read-only by all decoders; the language makes that
// initialization thread-safe.
FixedCodes const& fixed_codes() {
    static FixedCodes const codes;
    return codes;
}

}  // namespace

Deflate64Decoder::Deflate64Decoder() { fixed_codes(); }

// Tops the buffer up to at least 56 bits while input lasts. Bits above bit_count_ must stay zero,
// because new bytes are ORed in there.
void Deflate64Decoder::refill() {
    if (bit_count_ > 56) return;
    std::size_t const available = input_.size() - in_pos_;
    if (available >= 8) {
        std::uint64_t word = 0;
        // Puts the first input byte lowest, whatever the byte order of the machine.
        for (int i = 7; i >= 0; --i) word = word << 8 | input_[in_pos_ + i];
        // Whole bytes that fit while staying below 64 bits, which keeps the mask shift further
        // down valid. With 10 bits held, 53 >> 3 = 6 bytes are taken, making 58.
        unsigned const bytes = (63 - bit_count_) >> 3;
        bits_ |= word << bit_count_;
        in_pos_ += bytes;
        bit_count_ += bytes * 8;
        // The word reached past the bytes taken; keep only those.
        bits_ &= (std::uint64_t{1} << bit_count_) - 1;
        return;
    }
    // Fewer than 8 bytes are left, so they are taken singly to stay inside the input.
    while (bit_count_ <= 56 && in_pos_ < input_.size()) {
        bits_ |= std::uint64_t{input_[in_pos_++]} << bit_count_;
        bit_count_ += 8;
    }
}

// False means the input has run out, and no bits are lost: the caller returns progress() and tries
// the same state again on the next call. Requests must not exceed 56 bits, what a refill can
// promise.
bool Deflate64Decoder::have_bits(unsigned count) {
    if (bit_count_ < count) refill();
    return bit_count_ >= count;
}

void Deflate64Decoder::drop_bits(unsigned count) {
    bits_ >>= count;
    bit_count_ -= count;
}

// The lowest bit is the earliest one. The bits must be present already; a count of 0 gives 0 and
// takes nothing, as codes without extra bits need.
std::uint32_t Deflate64Decoder::take_bits(unsigned count) {
    auto const value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << count) - 1));
    drop_bits(count);
    return value;
}

// Finds the next symbol without taking its bits, so that a symbol cut off by the end of
// the input can be decoded again once more input arrives.
Deflate64Decoder::Take Deflate64Decoder::decode_symbol(Huffman const& code, unsigned& symbol,
                                                       unsigned& length) {
    refill();
    auto const entry = code.fast[bits_ & ((1u << Huffman::fast_bits) - 1)];
    if (entry != 0) {
        length = entry & 15;
        // Bits past bit_count_ are zero filler, so an entry longer than the bits held may be a
        // false match.
        if (length > bit_count_) return Take::need_input;
        symbol = entry >> 4;
        return Take::ok;
    }
    // Longer codes (and bit patterns no code uses), one bit at a time.
    int value = 0, first = 0, index = 0;
    // `first` is the lowest code of the current length and `index` the number of shorter codes.
    // Take codes 0, 10, 110, 111 and input 110: value 1 is not below 0+1, value 3 is not below
    // 2+1, then value 6 lies within 6 to 7 and picks symbol[2+0].
    for (unsigned bits = 1; bits <= Huffman::max_bits; ++bits) {
        if (bits > bit_count_) return Take::need_input;
        value |= static_cast<int>((bits_ >> (bits - 1)) & 1);
        int const count = code.count[bits];
        if (value - count < first) {
            symbol = code.symbol[index + (value - first)];
            length = bits;
            return Take::ok;
        }
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return Take::corrupt;
}

// The caller must have checked for output space. Wrapping by mask needs window_size to be a power
// of two.
void Deflate64Decoder::emit(std::uint8_t byte) {
    output_[out_pos_++] = byte;
    window_[window_pos_] = byte;
    window_pos_ = (window_pos_ + 1) & (window_size - 1);
    ++total_out_;
}

// Positions count from the start of this call's spans. Bytes moved into bits_ count as consumed
// even before they are decoded, so the caller must not pass them again.
DecodeStep Deflate64Decoder::progress(bool finished) const {
    return DecodeStep{in_pos_, out_pos_, finished};
}

// Only the pointer is kept, so the text must outlive the decoder; string literals do. Later calls
// to decode() return the same text.
std::expected<DecodeStep, std::string> Deflate64Decoder::failure(char const* text) {
    error_ = text;
    return std::unexpected(std::string(text));
}

std::expected<DecodeStep, std::string> Deflate64Decoder::decode(
    std::span<std::uint8_t const> input, std::span<std::uint8_t> output) {
    if (error_ != nullptr) return std::unexpected(std::string(error_));
    input_ = input;
    output_ = output;
    in_pos_ = 0;
    out_pos_ = 0;

    for (;;) {
        switch (state_) {
        case State::done:
            return progress(true);

        case State::block_header: {
            // Asks for all three bits at once, so the final flag is never taken without the block
            // type.
            if (!have_bits(3)) return progress();
            final_block_ = take_bits(1) != 0;
            switch (take_bits(2)) {
            case 0:
                // Bytes are loaded whole, so the remainder is what is left of the current byte: 53
                // bits held means 5 to drop, leaving 48.
                drop_bits(bit_count_ % 8);
                state_ = State::stored_header;
                break;
            case 1:
                block_literals_ = &fixed_codes().literals;
                block_distances_ = &fixed_codes().distances;
                state_ = State::literal_or_length;
                break;
            case 2:
                state_ = State::table_sizes;
                break;
            default:
                return failure("invalid block type");
            }
            break;
        }

        case State::stored_header: {
            if (!have_bits(32)) return progress();
            std::uint32_t const length = take_bits(16);
            std::uint32_t const inverse = take_bits(16);
            // The length is followed by its complement: 0x0005 needs 0xFFFA.
            if (length != (~inverse & 0xFFFF)) return failure("invalid stored block lengths");
            stored_left_ = length;
            state_ = State::stored_copy;
            break;
        }

        case State::stored_copy: {
            while (stored_left_ > 0) {
                if (out_pos_ == output_.size()) return progress();
                // Bytes already in the bit buffer come before those at in_pos_ and must go out
                // first.
                if (bit_count_ >= 8) {
                    emit(static_cast<std::uint8_t>(take_bits(8)));
                    --stored_left_;
                    continue;
                }
                // The bit buffer is empty and byte-aligned here: copy straight from the input.
                std::size_t const count = std::min<std::size_t>(
                    {stored_left_, output_.size() - out_pos_, input_.size() - in_pos_});
                // Space and stored_left_ are both above zero here, so a zero count means the input
                // is used up.
                if (count == 0) return progress();
                for (std::size_t i = 0; i < count; ++i) emit(input_[in_pos_ + i]);
                in_pos_ += count;
                stored_left_ -= static_cast<std::uint32_t>(count);
            }
            state_ = final_block_ ? State::done : State::block_header;
            break;
        }

        case State::table_sizes: {
            if (!have_bits(14)) return progress();
            literal_count_ = take_bits(5) + 257;
            distance_count_ = take_bits(5) + 1;
            code_length_count_ = take_bits(4) + 4;
            // Five bits allow 288 literal/length codes, but 286 and 287 do not exist; all
            // 32 distance codes do in Deflate64.
            if (literal_count_ > 286) return failure("too many length or distance symbols");
            // Lengths that the block leaves out must read as 0, not as those of an earlier block.
            code_length_lengths_.fill(0);
            lengths_done_ = 0;
            state_ = State::code_length_code;
            break;
        }

        case State::code_length_code: {
            // The counter is a member, so a call that ran out of input resumes at the next length.
            while (lengths_done_ < code_length_count_) {
                if (!have_bits(3)) return progress();
                code_length_lengths_[code_length_order[lengths_done_++]] =
                    static_cast<std::uint8_t>(take_bits(3));
            }
            if (auto const error = build_huffman(code_lengths_, code_length_lengths_.data(), 19,
                                                 CodeKind::code_lengths))
                return failure(error);
            lengths_done_ = 0;
            state_ = State::code_lengths;
            break;
        }

        case State::code_lengths: {
            // Literal and distance lengths form one run, and a repeat may cross from the first
            // group into the second.
            unsigned const total = literal_count_ + distance_count_;
            while (lengths_done_ < total) {
                unsigned symbol = 0, length = 0;
                auto const take = decode_symbol(code_lengths_, symbol, length);
                if (take == Take::need_input) return progress();
                if (take == Take::corrupt) return failure("invalid code lengths set");
                if (symbol < 16) {
                    drop_bits(length);
                    lengths_[lengths_done_++] = static_cast<std::uint8_t>(symbol);
                    continue;
                }
                // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 write 3 to 10 and
                // 11 to 138 zeros. The symbol stays in the buffer until its extra bits are there
                // too.
                unsigned const extra = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
                if (!have_bits(length + extra)) return progress();
                drop_bits(length);
                unsigned const repeat = take_bits(extra) + (symbol == 18 ? 11 : 3);
                std::uint8_t value = 0;
                if (symbol == 16) {
                    if (lengths_done_ == 0) return failure("invalid bit length repeat");
                    value = lengths_[lengths_done_ - 1];
                }
                // Checked before the fill, which would otherwise write past the declared lengths.
                if (lengths_done_ + repeat > total) return failure("invalid bit length repeat");
                std::fill_n(lengths_.begin() + lengths_done_, repeat, value);
                lengths_done_ += repeat;
            }
            if (lengths_[256] == 0) return failure("invalid code -- missing end-of-block");
            if (auto const error = build_huffman(literals_, lengths_.data(), literal_count_,
                                                 CodeKind::literals))
                return failure(error);
            if (auto const error = build_huffman(distances_, lengths_.data() + literal_count_,
                                                 distance_count_, CodeKind::distances))
                return failure(error);
            block_literals_ = &literals_;
            block_distances_ = &distances_;
            state_ = State::literal_or_length;
            break;
        }

        case State::literal_or_length: {
            for (;;) {
                // Checked before decoding, so a literal always has room and no symbol is taken
                // that cannot be written.
                if (out_pos_ == output_.size()) return progress();
                unsigned symbol = 0, length = 0;
                auto const take = decode_symbol(*block_literals_, symbol, length);
                if (take == Take::need_input) return progress();
                if (take == Take::corrupt) return failure("invalid literal/length code");
                if (symbol < 256) {
                    drop_bits(length);
                    emit(static_cast<std::uint8_t>(symbol));
                    continue;
                }
                if (symbol == 256) {
                    drop_bits(length);
                    state_ = final_block_ ? State::done : State::block_header;
                    break;
                }
                unsigned const index = symbol - 257;
                // Catches 286 and 287, which the fixed code can produce and the length tables do
                // not cover.
                if (index >= 29) return failure("invalid literal/length code");
                if (!have_bits(length + length_extra[index])) return progress();
                drop_bits(length);
                match_length_ = length_base[index] + take_bits(length_extra[index]);
                state_ = State::distance;
                break;
            }
            break;
        }

        // A state of its own because the length bits are already gone: if input ends here,
        // match_length_ waits in its member.
        case State::distance: {
            unsigned symbol = 0, length = 0;
            auto const take = decode_symbol(*block_distances_, symbol, length);
            if (take == Take::need_input) return progress();
            if (take == Take::corrupt) return failure("invalid distance code");
            if (!have_bits(length + distance_extra[symbol])) return progress();
            drop_bits(length);
            match_distance_ = distance_base[symbol] + take_bits(distance_extra[symbol]);
            // Only bytes already produced can be copied; beyond them the window holds no output.
            if (match_distance_ > total_out_) return failure("invalid distance too far back");
            state_ = State::match_copy;
            break;
        }

        case State::match_copy: {
            // A match may overlap its own output, so it is copied byte by byte: after "ab",
            // distance 2 and length 5 give "ababa".
            auto const count = static_cast<std::uint32_t>(
                std::min<std::size_t>(match_length_, output_.size() - out_pos_));
            // A distance of the full window reads the byte about to be overwritten, which
            // is the one written 64 KiB earlier: the order below keeps that right.
            for (std::uint32_t i = 0; i < count; ++i)
                emit(window_[(window_pos_ - match_distance_) & (window_size - 1)]);
            match_length_ -= count;
            // A remainder means the output is full; the state stays, and the next call copies the
            // rest from the same distance.
            if (match_length_ != 0) return progress();
            state_ = State::literal_or_length;
            break;
        }
        }
    }
}

}  // namespace importer
