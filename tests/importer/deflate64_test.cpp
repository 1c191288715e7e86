/*
 * Checks the Deflate64 decoder against streams assembled bit by bit and against one real archive
 * entry. StreamWriter packs block headers, codes and extra bits into bytes, and decode() then
 * feeds those bytes through a Deflate64Decoder in chunks of chosen sizes, gathering output and
 * error into a Decoded. The tests cover the places where Deflate64 differs from Deflate, the error
 * texts for malformed streams, truncated input and independence from chunk sizes.
 */
#include "importer/deflate64.hpp"

#include "archive_content.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using importer::Deflate64Decoder;

// Writes Deflate64 streams by hand with the fixed codes, to reach the corners of the
// format that encoders seldom use.
class StreamWriter {
public:
    // A count of 0 writes nothing, which is how match() handles codes without extra bits.
    void bits(std::uint32_t value, unsigned count) {  // least significant bit first
        for (unsigned i = 0; i < count; ++i) put((value >> i) & 1);
    }
    void huffman(std::uint32_t code, unsigned length) {  // most significant bit first
        for (unsigned i = length; i-- > 0;) put((code >> i) & 1);
    }
    void fixed_block(bool final) {
        bits(final ? 1 : 0, 1);
        bits(1, 2);
    }
    // The fixed literal/length code has four ranges with their own lengths and first codes. For
    // example 256 becomes seven zero bits, and 285 becomes 0xC0 + 5 = 0xC5 in eight bits.
    void symbol(unsigned value) {
        if (value < 144)
            huffman(0x30 + value, 8);
        else if (value < 256)
            huffman(0x190 + value - 144, 9);
        else if (value < 280)
            huffman(value - 256, 7);
        else
            huffman(0xC0 + value - 280, 8);
    }
    void literal(std::uint8_t byte) { symbol(byte); }
    void end_of_block() { symbol(256); }
    // A match with the given length code and extra bits, and distance code and extra bits.
    void match(unsigned length_code, std::uint32_t length_extra, unsigned length_bits,
               unsigned distance_code, std::uint32_t distance_extra, unsigned distance_bits) {
        symbol(length_code);
        bits(length_extra, length_bits);
        // In a fixed block the distance codes are plain five-bit numbers, but as Huffman codes
        // they go out most significant bit first, unlike the extra bits around them.
        huffman(distance_code, 5);
        bits(distance_extra, distance_bits);
    }
    // The start of a final block with dynamic codes: the three counts, less their bias.
    void dynamic_block(unsigned literal_codes, unsigned distance_codes, unsigned length_codes) {
        bits(1, 1);
        bits(2, 2);
        // Five bits hold at most 31, so 288 codes (288 - 257 = 31) is the highest count this field
        // can express.
        bits(literal_codes - 257, 5);
        bits(distance_codes - 1, 5);
        bits(length_codes - 4, 4);
    }
    void stored_block(bool final, std::string const& data) {
        bits(final ? 1 : 0, 1);
        bits(0, 2);
        // The length field of a stored block starts on a byte boundary. After a header at the
        // start of a byte, three bits are used and five zero bits fill the rest.
        if (bit_count_ % 8 != 0) bits(0, 8 - bit_count_ % 8);
        // The field has 16 bits, so data must not exceed 65,535 bytes; its complement follows as a
        // check.
        bits(static_cast<std::uint32_t>(data.size()), 16);
        bits(static_cast<std::uint32_t>(~data.size() & 0xFFFF), 16);
        for (char c : data) bits(static_cast<std::uint8_t>(c), 8);
    }
    std::vector<std::uint8_t> finish() const { return bytes_; }

private:
    void put(unsigned bit) {
        // A fresh zero byte is added when the previous one is full, so the OR below sets bits in a
        // clean byte and the unused high bits of the last byte stay zero.
        if (bit_count_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<std::uint8_t>(bit << (bit_count_ % 8));
        ++bit_count_;
    }
    std::vector<std::uint8_t> bytes_;
    std::size_t bit_count_ = 0;
};

// When finished is false and error is empty, the decoder stopped making progress without reaching
// the end of the stream.
struct Decoded {
    std::string data;
    bool finished = false;
    std::string error;
};

// Feeds `stream` `in_chunk` bytes at a time and takes output `out_chunk` bytes at a time.
Decoded decode(std::vector<std::uint8_t> const& stream, std::size_t in_chunk,
               std::size_t out_chunk) {
    Deflate64Decoder decoder;
    Decoded result;
    std::vector<std::uint8_t> out(out_chunk);
    std::size_t pos = 0;
    // A truncated stream never finishes, so three calls in a row that neither consume nor produce
    // end the loop. Any progress sets the count back to 0.
    for (int idle = 0; idle < 3;) {
        // Becomes 0 once the input is used up; the calls go on, because the decoder may still hold
        // output that did not fit in the last buffer.
        std::size_t const size = std::min(in_chunk, stream.size() - pos);
        auto const step = decoder.decode({stream.data() + pos, size}, out);
        if (!step) {
            result.error = step.error();
            return result;
        }
        pos += step->consumed;
        result.data.append(reinterpret_cast<char const*>(out.data()), step->produced);
        if (step->finished) {
            result.finished = true;
            return result;
        }
        idle = step->consumed == 0 && step->produced == 0 ? idle + 1 : 0;
    }
    return result;
}

// Steps seven letters at a time (A, H, O, ...). As 7 and 26 share no factor, all 26 letters appear
// before the sequence repeats.
std::string pattern(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('A' + i * 7 % 26);
    return text;
}

TEST(Deflate64Test, LengthCode285TakesSixteenExtraBits) {
    struct Case {
        std::uint32_t extra;
        std::size_t length;
    };
    // Deflate would read code 285 as 258 with no extra bits; Deflate64 as 3 + 16 bits.
    for (Case const item : {Case{0, 3}, Case{255, 258}, Case{65535, 65538}, Case{1000, 1003}}) {
        SCOPED_TRACE(item.length);
        StreamWriter writer;
        writer.fixed_block(true);
        writer.literal('x');
        // The source overlaps the bytes being written, so the single 'x' is repeated for the whole
        // length, giving item.length + 1 of them.
        writer.match(285, item.extra, 16, 0, 0, 0);  // distance 1
        writer.literal('y');
        writer.end_of_block();
        // With 8,192 bytes of output per call, the match of 65,538 bytes cannot be delivered at
        // once; the decoder has to carry the remainder from call to call.
        auto const result = decode(writer.finish(), 1 << 16, 8192);
        ASSERT_EQ(result.error, "");
        ASSERT_TRUE(result.finished);
        // Comparing inside EXPECT_TRUE keeps a failure from printing tens of thousands of
        // characters.
        EXPECT_TRUE(result.data == std::string(item.length + 1, 'x') + "y");
    }
}

TEST(Deflate64Test, FarDistanceCodesReachTheWholeWindow) {
    // 65,536 bytes of history (a stored block and one literal), then copies from codes
    // 29, 30 and 31, the last one from exactly 64 KiB back.
    std::string const history = pattern(65535) + "#";
    struct Case {
        unsigned code;
        std::uint32_t extra;
        unsigned bits;
        std::size_t distance;
    };
    // The distance is the code's base plus the extra bits: code 30 starts at 32,769, so 7,232
    // gives 40,001, and code 31 starts at 49,153, so 16,383 gives 65,536. Code 29 ends at 32,768,
    // the limit of plain Deflate.
    for (Case const item :
         {Case{29, 8191, 13, 32768}, Case{30, 0, 14, 32769}, Case{30, 7232, 14, 40001},
          Case{31, 0, 14, 49153}, Case{31, 16383, 14, 65536}}) {
        SCOPED_TRACE(item.distance);
        StreamWriter writer;
        // 65,535 bytes is the most one stored block can hold, so the last byte of history has to
        // come from the next block. The copy there also shows that history survives a change of
        // block.
        writer.stored_block(false, history.substr(0, 65535));
        writer.fixed_block(true);
        writer.literal('#');
        writer.match(265, 1, 1, item.code, item.extra, item.bits);  // length 12
        writer.end_of_block();
        auto const result = decode(writer.finish(), 1 << 17, 1 << 17);
        ASSERT_EQ(result.error, "");
        ASSERT_TRUE(result.finished);
        // For distance 65,536 this is 0, the very first byte written; for 32,768 it is the middle
        // of the history.
        std::size_t const from = history.size() - item.distance;
        EXPECT_TRUE(result.data == history + history.substr(from, 12));
    }
}

TEST(Deflate64Test, DistanceBeyondTheDataSoFarIsCorrupt) {
    StreamWriter writer;
    writer.fixed_block(true);
    writer.literal('a');
    writer.literal('b');
    writer.match(257, 0, 0, 2, 0, 0);  // distance 3, two bytes written
    writer.end_of_block();
    EXPECT_EQ(decode(writer.finish(), 64, 64).error, "invalid distance too far back");
}

TEST(Deflate64Test, MalformedStreamsFailWithTheirReason) {
    struct Case {
        char const* what;
        std::vector<std::uint8_t> stream;
        char const* error;
    };
    // Gives each row below a new writer, so its stream starts at bit 0 and the padding counted by
    // hand there is right.
    auto stream_of = [](auto write) {
        StreamWriter writer;
        write(writer);
        return writer.finish();
    };
    Case const cases[] = {
        {"block type 3", stream_of([](StreamWriter& w) { w.bits(7, 3); }), "invalid block type"},
        {"stored lengths that disagree", stream_of([](StreamWriter& w) {
             w.bits(1, 3);
             w.bits(0, 5);
             // The second field should be the complement of the first, 0xFFFB for 4, so repeating
             // 4 makes the pair disagree.
             w.bits(4, 16);
             w.bits(4, 16);
         }),
         "invalid stored block lengths"},
        {"fixed code 286", stream_of([](StreamWriter& w) {
             w.fixed_block(true);
             // The fixed code assigns bits to 286, but the format gives the symbol no meaning, so
             // it can be written and must be refused.
             w.symbol(286);
         }),
         "invalid literal/length code"},
        {"288 literal/length codes", stream_of([](StreamWriter& w) { w.dynamic_block(288, 1, 4); }),
         "too many length or distance symbols"},
        {"code-length code over-subscribed", stream_of([](StreamWriter& w) {
             w.dynamic_block(257, 1, 4);
             // One bit can tell just two codes apart, so four codes of that length cannot coexist.
             for (int i = 0; i < 4; ++i) w.bits(1, 3);  // four codes of one bit
         }),
         "invalid code lengths set"},
        {"repeat of a length before any", stream_of([](StreamWriter& w) {
             w.dynamic_block(257, 1, 4);
             // Codes 16, 17, 18 and 0 of two bits each, so 0 is 00 and 16 is 01.
             for (int i = 0; i < 4; ++i) w.bits(2, 3);
             // Code 16 repeats the previous code length, and as the first symbol it has none to
             // repeat. The two bits after it are its repeat count.
             w.huffman(1, 2);
             w.bits(0, 2);
         }),
         "invalid bit length repeat"},
    };
    for (auto const& item : cases) {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(decode(item.stream, 64, 64).error, item.error);
    }
}

TEST(Deflate64Test, StreamCutShortWaitsForMoreInput) {
    StreamWriter writer;
    writer.fixed_block(true);
    for (char c : std::string("hello")) writer.literal(static_cast<std::uint8_t>(c));
    writer.match(285, 40000, 16, 0, 0, 0);
    writer.end_of_block();
    auto stream = writer.finish();
    // The stream has 3 + 40 + 8 + 16 + 5 + 7 = 79 bits in ten bytes. Eight bytes keep 64 bits, so
    // the cut falls inside the match's extra length bits, 13 of 16 being present.
    stream.resize(stream.size() - 2);
    auto const result = decode(stream, 1, 100);
    EXPECT_EQ(result.error, "");
    EXPECT_FALSE(result.finished);
    // The literals before the cut are delivered, and nothing of the incomplete match is.
    EXPECT_EQ(result.data, "hello");
}

TEST(Deflate64Test, DecodesA7ZipStreamFedInAnyChunks) {
    // The raw stream of the fixture's one entry: it uses dynamic codes, distance codes
    // 30 and 31 and long matches.
    std::string const zip = zip_test::read_file(zip_test::fixture("deflate64.zip"));
    // The cast keeps bytes above 0x7F from turning into negative numbers where char is signed.
    auto const at = [&](std::size_t i) { return static_cast<std::uint8_t>(zip[i]); };
    // The local file header stores the compressed size at offset 18, low byte first. The top byte
    // is widened before its shift, since 24 places could overflow an int.
    std::size_t const size = at(18) | at(19) << 8 | at(20) << 16 | std::size_t{at(21)} << 24;
    // The data follows the 30 fixed header bytes, the name and the extra field, whose lengths
    // stand at offsets 26 and 28.
    std::size_t const start = 30 + (at(26) | at(27) << 8) + (at(28) | at(29) << 8);
    std::vector<std::uint8_t> const stream(zip.begin() + start, zip.begin() + start + size);
    std::string const expected = zip_test::deflate64_text();

    struct Case {
        std::size_t in_chunk, out_chunk;
    };
    // Everything at once, then single bytes in, single bytes out, and two small odd sizes that
    // make the chunk borders drift across codes and matches.
    for (Case const item : {Case{1 << 20, 1 << 20}, Case{1, 8192}, Case{8192, 1}, Case{7, 13}}) {
        SCOPED_TRACE(std::to_string(item.in_chunk) + "/" + std::to_string(item.out_chunk));
        auto const result = decode(stream, item.in_chunk, item.out_chunk);
        ASSERT_EQ(result.error, "");
        EXPECT_TRUE(result.finished);
        EXPECT_TRUE(result.data == expected);
    }
}

}  // namespace
