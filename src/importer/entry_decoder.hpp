#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace importer {

// What one call of a decoder did: bytes taken from the input, bytes written to the
// output, and whether the compressed stream has ended.
struct DecodeStep {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool finished = false;
};

// Turns one entry's compressed bytes into its data, a chunk at a time. A decoder takes
// whatever input it is given (keeping what it cannot use yet in its own state) and
// fills at most the output it is given, so the caller never holds more than one chunk.
// Failures carry the decoder's own text.
class EntryDecoder {
public:
    virtual ~EntryDecoder() = default;
    virtual std::expected<DecodeStep, std::string> decode(std::span<std::uint8_t const> input,
                                                          std::span<std::uint8_t> output) = 0;
};

// The compression methods an archive's entries may use.
enum CompressionMethod : std::uint16_t {
    method_stored = 0,
    method_deflate = 8,
    method_deflate64 = 9,
    method_bzip2 = 12,
    method_lzma = 14,
    method_zstd = 93,
    method_xz = 95,
};

bool is_decodable_method(std::uint16_t method);

// A decoder for `method` (which must be decodable). Stored data is `compressed_size`
// bytes long; LZMA needs the entry's recorded `uncompressed_size`, since its streams
// need not mark their end.
std::expected<std::unique_ptr<EntryDecoder>, std::string> make_entry_decoder(
    std::uint16_t method, std::uint64_t compressed_size, std::uint64_t uncompressed_size);

}  // namespace importer
