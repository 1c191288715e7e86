/*
 * Wraps zlib, bzip2, liblzma and zstd, plus plain copying, behind the one streaming decode call.
 * The factory at the end picks a decoder by method number, starts its library and hands it over,
 * or reports why it could not start. Each decode call then points the library at the caller's two
 * buffers, runs it once and turns its leftover counts into bytes consumed and produced. Library
 * state lives in the decoder between calls and is released by its destructor. Running short of
 * input is not an error here: the step just makes little or no progress, so the caller must notice
 * data that ends too early.
 */
#include "importer/entry_decoder.hpp"

#include "importer/deflate64.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace importer {
namespace {

// The libraries count in unsigned int; a chunk never comes near that, but clamp anyway.
unsigned clamp_uint(std::size_t size) { return static_cast<unsigned>(std::min<std::size_t>(size, UINT_MAX)); }

// Copies bytes through until the recorded size is used up. With 10 bytes left, 8 bytes of input
// and room for 4, one call copies 4 and leaves 6. A size of 0 finishes on the first call.
class StoredDecoder final : public EntryDecoder {
public:
    explicit StoredDecoder(std::uint64_t size) : left_(size) {}

    std::expected<DecodeStep, std::string> decode(std::span<std::uint8_t const> input,
                                                  std::span<std::uint8_t> output) override {
        std::size_t const count =
            static_cast<std::size_t>(std::min<std::uint64_t>({left_, input.size(), output.size()}));
        // An empty span may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (count != 0) std::memcpy(output.data(), input.data(), count);
        left_ -= count;
        return DecodeStep{count, count, left_ == 0};
    }

private:
    std::uint64_t left_;
};

class InflateDecoder final : public EntryDecoder {
public:
    InflateDecoder() = default;
    ~InflateDecoder() override {
        if (ready_) inflateEnd(&stream_);
    }

    std::expected<void, std::string> start() {
        // Negative window bits: raw Deflate, without a zlib header or trailer.
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) return std::unexpected("out of memory");
        // Set only after a successful init, so the destructor never ends a stream that was not set
        // up.
        ready_ = true;
        return {};
    }

    std::expected<DecodeStep, std::string> decode(std::span<std::uint8_t const> input,
                                                  std::span<std::uint8_t> output) override {
        // zlib declares next_in without const, but inflate only reads through it. Both buffers are
        // set again on each call because the caller may pass different ones.
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = clamp_uint(input.size());
        stream_.next_out = output.data();
        stream_.avail_out = clamp_uint(output.size());
        int const result = inflate(&stream_, Z_NO_FLUSH);
        DecodeStep const step{input.size() - stream_.avail_in, output.size() - stream_.avail_out,
                              result == Z_STREAM_END};
        // Z_BUF_ERROR means no progress was possible with these buffers, such as with empty input.
        // It is not fatal, and decoding can go on with more input or room.
        if (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR) return step;
        if (result == Z_MEM_ERROR) return std::unexpected("out of memory");
        // zlib does not set msg for every failure, so the fixed text for the code stands in when
        // it is null.
        return std::unexpected(stream_.msg != nullptr ? stream_.msg : zError(result));
    }

private:
    // Zeroed because inflateInit2 reads the allocator fields, where null selects zlib's own
    // allocator.
    z_stream stream_{};
    bool ready_ = false;
};

class Bzip2Decoder final : public EntryDecoder {
public:
    ~Bzip2Decoder() override {
        if (ready_) BZ2_bzDecompressEnd(&stream_);
    }

    std::expected<void, std::string> start() {
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) return std::unexpected("out of memory");
        ready_ = true;
        return {};
    }

    std::expected<DecodeStep, std::string> decode(std::span<std::uint8_t const> input,
                                                  std::span<std::uint8_t> output) override {
        stream_.next_in = const_cast<char*>(reinterpret_cast<char const*>(input.data()));
        stream_.avail_in = clamp_uint(input.size());
        stream_.next_out = reinterpret_cast<char*>(output.data());
        stream_.avail_out = clamp_uint(output.size());
        int const result = BZ2_bzDecompress(&stream_);
        DecodeStep const step{input.size() - stream_.avail_in, output.size() - stream_.avail_out,
                              result == BZ_STREAM_END};
        switch (result) {
        case BZ_OK:
        case BZ_STREAM_END:
            return step;
        case BZ_DATA_ERROR_MAGIC:
            return std::unexpected("bzip2 data has no valid stream header");
        case BZ_MEM_ERROR:
            return std::unexpected("out of memory");
        default:
            // Also reached when the decoder is called again after the stream's end, which bzip2
            // answers with BZ_SEQUENCE_ERROR. The caller has to stop once a step is finished.
            return std::unexpected("bzip2 data is corrupt");
        }
    }

private:
    bz_stream stream_{};
    bool ready_ = false;
};

char const* lzma_error_text(lzma_ret result) {
    switch (result) {
    case LZMA_MEM_ERROR:
        return "out of memory";
    case LZMA_MEMLIMIT_ERROR:
        return "memory usage limit reached";
    case LZMA_FORMAT_ERROR:
        return "file format not recognized";
    case LZMA_OPTIONS_ERROR:
        return "unsupported options";
    case LZMA_UNSUPPORTED_CHECK:
        return "unsupported integrity check";
    default:
        return "compressed data is corrupt";
    }
}

// Both LZMA forms go through liblzma: XZ as a whole .xz stream, and ZIP's LZMA as a
// small header of its own followed by a raw LZMA1 stream.
class LzmaDecoder final : public EntryDecoder {
public:
    ~LzmaDecoder() override {
        // Harmless on a stream that was never started, since LZMA_STREAM_INIT leaves nothing to
        // free. The options were allocated by liblzma with its default allocator, which is malloc,
        // so free matches.
        lzma_end(&stream_);
        std::free(options_);
    }

    std::expected<void, std::string> start_xz() {
        // In this class the flag means that no ZIP header is awaited; setting it sends decode
        // straight to lzma_code.
        ready_ = true;
        // UINT64_MAX leaves memory use unlimited, and without flags decoding ends after the first
        // .xz stream.
        lzma_ret const result = lzma_stream_decoder(&stream_, UINT64_MAX, 0);
        if (result != LZMA_OK) return std::unexpected(lzma_error_text(result));
        return {};
    }

    void expect_zip_header(std::uint64_t uncompressed_size) {
        uncompressed_size_ = uncompressed_size;
    }

    std::expected<DecodeStep, std::string> decode(std::span<std::uint8_t const> input,
                                                  std::span<std::uint8_t> output) override {
        std::size_t header_taken = 0;
        // The header may arrive split over several calls. With chunks of 4 and 20 bytes, the first
        // call takes 4 and returns; the second takes the missing 5, starts the decoder and offers
        // it the other 15.
        if (!ready_) {
            // Version (2 bytes), size of the properties (2 bytes, always 5), properties.
            header_taken = std::min(input.size(), header_.size() - header_size_);
            std::memcpy(header_.data() + header_size_, input.data(), header_taken);
            header_size_ += header_taken;
            input = input.subspan(header_taken);
            if (header_size_ < header_.size()) return DecodeStep{header_taken, 0, false};
            if (auto started = start_raw(); !started) return std::unexpected(started.error());
        }
        stream_.next_in = input.data();
        stream_.avail_in = input.size();
        stream_.next_out = output.data();
        stream_.avail_out = output.size();
        lzma_ret const result = lzma_code(&stream_, LZMA_RUN);
        // Bytes taken for the header were cut off the input above, so they are added back to the
        // consumed count.
        DecodeStep const step{header_taken + input.size() - stream_.avail_in,
                              output.size() - stream_.avail_out, result == LZMA_STREAM_END};
        if (result == LZMA_OK || result == LZMA_STREAM_END || result == LZMA_BUF_ERROR) return step;
        return std::unexpected(lzma_error_text(result));
    }

private:
    std::expected<void, std::string> start_raw() {
        // Set before the checks so that a failed start is not repeated. A later call then reaches
        // lzma_code on a stream without a decoder, which reports an error.
        ready_ = true;
        if (header_[2] != 5 || header_[3] != 0) return std::unexpected("unsupported options");
        // LZMA1EXT is the raw LZMA1 variant that accepts a known uncompressed size. The second
        // element ends the list, as liblzma requires.
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_ret result = lzma_properties_decode(&filters[0], nullptr, header_.data() + 4, 5);
        if (result != LZMA_OK) return std::unexpected(lzma_error_text(result));
        // Kept in the member at once, so the destructor frees the options on the failure path
        // below too.
        options_ = filters[0].options;
        // The end marker is optional when the size is known (flag bit 1 says whether one
        // is there); liblzma accepts it exactly at the recorded size.
        auto* const options = static_cast<lzma_options_lzma*>(options_);
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        // liblzma takes the 64-bit size as two halves: 5 GiB, 0x140000000, becomes low 0x40000000
        // and high 1.
        options->ext_size_low = static_cast<std::uint32_t>(uncompressed_size_);
        options->ext_size_high = static_cast<std::uint32_t>(uncompressed_size_ >> 32);
        result = lzma_raw_decoder(&stream_, filters);
        if (result != LZMA_OK) return std::unexpected(lzma_error_text(result));
        return {};
    }

    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool ready_ = false;
    std::uint64_t uncompressed_size_ = 0;
    std::array<std::uint8_t, 9> header_{};
    std::size_t header_size_ = 0;
    void* options_ = nullptr;
};

class ZstdDecoder final : public EntryDecoder {
public:
    // Needs no ready flag, since ZSTD_freeDStream accepts null.
    ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }

    std::expected<void, std::string> start() {
        stream_ = ZSTD_createDStream();
        if (stream_ == nullptr) return std::unexpected("out of memory");
        return {};
    }

    std::expected<DecodeStep, std::string> decode(std::span<std::uint8_t const> input,
                                                  std::span<std::uint8_t> output) override {
        ZSTD_inBuffer in{input.data(), input.size(), 0};
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        std::size_t const result = ZSTD_decompressStream(stream_, &out, &in);
        if (ZSTD_isError(result)) return std::unexpected(ZSTD_getErrorName(result));
        // 0 means the frame is decoded and all of it has been flushed.
        return DecodeStep{in.pos, out.pos, result == 0};
    }

private:
    ZSTD_DStream* stream_ = nullptr;
};

// Joins the outcome of a start call with its decoder. On failure the decoder is destroyed here,
// and only the error text goes on.
template <typename Decoder>
std::expected<std::unique_ptr<EntryDecoder>, std::string> started(
    std::unique_ptr<Decoder> decoder, std::expected<void, std::string> start) {
    if (!start) return std::unexpected(start.error());
    return decoder;
}

}  // namespace

// Keep these cases in step with make_entry_decoder: a method accepted here but missing there fails
// only when its decoder is requested.
bool is_decodable_method(std::uint16_t method) {
    switch (method) {
    case method_stored:
    case method_deflate:
    case method_deflate64:
    case method_bzip2:
    case method_lzma:
    case method_zstd:
    case method_xz:
        return true;
    default:
        return false;
    }
}

std::expected<std::unique_ptr<EntryDecoder>, std::string> make_entry_decoder(
    std::uint16_t method, std::uint64_t compressed_size, std::uint64_t uncompressed_size) {
    switch (method) {
    case method_stored:
        return std::make_unique<StoredDecoder>(compressed_size);
    case method_deflate: {
        auto decoder = std::make_unique<InflateDecoder>();
        // A statement of its own, because within the argument list below the decoder could be
        // moved from before start is called on it.
        auto start = decoder->start();
        return started(std::move(decoder), std::move(start));
    }
    case method_deflate64:
        return std::make_unique<Deflate64Decoder>();
    case method_bzip2: {
        auto decoder = std::make_unique<Bzip2Decoder>();
        auto start = decoder->start();
        return started(std::move(decoder), std::move(start));
    }
    case method_lzma: {
        auto decoder = std::make_unique<LzmaDecoder>();
        // Nothing is started yet, as the properties come with the data. A bad LZMA header
        // therefore fails in decode, not here.
        decoder->expect_zip_header(uncompressed_size);
        return decoder;
    }
    case method_zstd: {
        auto decoder = std::make_unique<ZstdDecoder>();
        auto start = decoder->start();
        return started(std::move(decoder), std::move(start));
    }
    case method_xz: {
        auto decoder = std::make_unique<LzmaDecoder>();
        auto start = decoder->start_xz();
        return started(std::move(decoder), std::move(start));
    }
    default:
        return std::unexpected("Compression method not supported");
    }
}

}  // namespace importer
