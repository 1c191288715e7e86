#pragma once

#include "importer/entry_decoder.hpp"

#include <array>
#include <cstdint>

namespace importer {

// Decoder of Deflate64, the "enhanced deflate" of ZIP method 9: Deflate with a 64 KiB
// window, length code 285 standing for 3 plus 16 extra bits, and distance codes 30 and
// 31 (14 extra bits each). No system library decodes it. The decoder resumes anywhere:
// input may arrive a byte at a time and output may be taken a byte at a time.
class Deflate64Decoder final : public EntryDecoder {
public:
    Deflate64Decoder();

    std::expected<DecodeStep, std::string> decode(std::span<std::uint8_t const> input,
                                                  std::span<std::uint8_t> output) override;

    // A canonical Huffman code: a direct table for codes of up to `fast_bits` bits and
    // the per-length counts for the longer ones.
    struct Huffman {
        static constexpr int fast_bits = 10;
        static constexpr int max_bits = 15;
        std::array<std::uint16_t, 1 << fast_bits> fast{};  // symbol << 4 | length, 0: long
        std::array<std::uint16_t, max_bits + 1> count{};
        std::array<std::uint16_t, 288> symbol{};
    };

private:
    enum class State {
        block_header,
        stored_header,
        stored_copy,
        table_sizes,
        code_length_code,
        code_lengths,
        literal_or_length,
        distance,
        match_copy,
        done,
    };

    // Outcome of one attempt to take a piece of the stream from the bit buffer.
    enum class Take { ok, need_input, corrupt };

    void refill();
    bool have_bits(unsigned count);
    std::uint32_t take_bits(unsigned count);
    Take decode_symbol(Huffman const& code, unsigned& symbol, unsigned& length);
    void drop_bits(unsigned count);
    void emit(std::uint8_t byte);

    DecodeStep progress(bool finished = false) const;
    std::expected<DecodeStep, std::string> failure(char const* text);

    std::span<std::uint8_t const> input_;
    std::span<std::uint8_t> output_;
    std::size_t in_pos_ = 0;
    std::size_t out_pos_ = 0;

    std::uint64_t bits_ = 0;
    unsigned bit_count_ = 0;

    State state_ = State::block_header;
    bool final_block_ = false;
    std::uint32_t stored_left_ = 0;

    unsigned literal_count_ = 0;  // HLIT + 257
    unsigned distance_count_ = 0;  // HDIST + 1
    unsigned code_length_count_ = 0;  // HCLEN + 4
    unsigned lengths_done_ = 0;
    std::array<std::uint8_t, 19> code_length_lengths_{};
    std::array<std::uint8_t, 288 + 32> lengths_{};

    std::uint32_t match_length_ = 0;
    std::uint32_t match_distance_ = 0;

    Huffman literals_;
    Huffman distances_;
    Huffman code_lengths_;
    // The codes of the current block: the ones above, or the fixed codes.
    Huffman const* block_literals_ = &literals_;
    Huffman const* block_distances_ = &distances_;

    static constexpr std::uint32_t window_size = 1u << 16;
    std::array<std::uint8_t, window_size> window_{};
    std::uint32_t window_pos_ = 0;
    std::uint64_t total_out_ = 0;
    char const* error_ = nullptr;  // a failure is final: every later call repeats it
};

}  // namespace importer
