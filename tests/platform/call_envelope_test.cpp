/*
 * Checks the text protocol that carries byte lists beside JSON command calls, in both directions.
 * Incoming pieces are collected in an IncomingBytes under their call's id; read_call then parses
 * the call and puts the collected lists in place of the lengths its arguments hold. Pieces
 * therefore have to be added before the call that names them is read. For answers, answer_piece
 * cuts the bytes into base64 pieces that state where they belong.
 */
#include "platform/call_envelope.hpp"

#include <gtest/gtest.h>

#include "platform/arguments.hpp"

namespace {

using platform::base64_text;
using platform::IncomingBytes;
using platform::read_call;

// Includes the zero byte and the values from 0x80 up, so a step that stops at a NUL or mishandles
// a negative char shows up as a mismatch.
std::string all_byte_values() {
    std::string all;
    for (int value = 0; value < 256; ++value) all.push_back(static_cast<char>(value));
    return all;
}

// The lengths 0 to 6 cover each remainder modulo 3, and so each padding: "f" ends in two signs,
// "fo" in one, "foo" in none.
TEST(CallEnvelope, Base64OfTheStandardVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [bytes, text] : vectors) EXPECT_EQ(base64_text(bytes), text) << bytes;
}

TEST(CallEnvelope, ByteListsThatCameAheadReachTheCallAsItsArguments) {
    IncomingBytes incoming;
    // 256 byte values and the "x" make 257, the length that both the pieces and the "data"
    // argument below must state.
    const std::string first = all_byte_values() + "x";
    // Pieces of any size join, each decoded on its own; another call's pieces stay apart.
    for (std::string_view piece : {std::string_view(first).substr(0, 100), std::string_view(first).substr(100)}) {
        // A piece reads: call id, index of the list, length of the whole list, base64. The cuts
        // give 100 and 157 bytes, both one more than a multiple of 3, so each text ends in padding
        // and the two could not be decoded as one joined text.
        ASSERT_TRUE(incoming.add("7 0 257 " + base64_text(piece)));
    }
    ASSERT_TRUE(incoming.add("7 1 1 " + base64_text("\xff")));
    ASSERT_TRUE(incoming.add("8 0 5 " + base64_text("other")));

    // The position in "bytes" is the list index of the pieces: "data" is list 0 and "more" is list
    // 1.
    auto call = read_call(R"({"id":7,"cmd":"fs_write_file","args":{"path":"p","data":257,"more":1},)"
                          R"("bytes":["data","more"]})",
                          incoming);
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->id, 7u);
    EXPECT_EQ(call->command, "fs_write_file");
    EXPECT_TRUE(call->args["data"].is_binary());
    EXPECT_EQ(platform::bytes_argument("fs_write_file", call->args, "data"), first);
    EXPECT_EQ(platform::bytes_argument("fs_write_file", call->args, "more"), "\xff");
    EXPECT_EQ(call->args["path"], "p");
    // The lists went with their call; the other call's are still there.
    EXPECT_TRUE(incoming.take(7).empty());
    EXPECT_EQ(incoming.take(8).size(), 1u);
}

TEST(CallEnvelope, AnEmptyListNeedsNoPiece) {
    IncomingBytes incoming;
    ASSERT_TRUE(incoming.add("3 1 2 " + base64_text("ab")));
    // List 0 has length 0 and sent nothing, so the first piece to arrive has index 1. The gap must
    // read as an empty list and not shift "b" to index 0.
    auto call = read_call(R"({"id":3,"cmd":"c","args":{"empty":0,"b":2},"bytes":["empty","b"]})", incoming);
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(platform::bytes_argument("c", call->args, "empty"), "");
    EXPECT_EQ(platform::bytes_argument("c", call->args, "b"), "ab");

    auto alone = read_call(R"({"id":4,"cmd":"c","args":{"empty":0},"bytes":["empty"]})", incoming);
    ASSERT_TRUE(alone) << alone.error();
    EXPECT_EQ(platform::bytes_argument("c", alone->args, "empty"), "");
}

TEST(CallEnvelope, CallsWithoutByteListsReadAsBefore) {
    IncomingBytes incoming;
    // "AAAA" is valid base64, yet it stays text because no "bytes" member names it.
    auto call = read_call(R"({"id":1,"cmd":"fs_stat","args":{"path":"AAAA","data":[1,2]}})", incoming);
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->args["path"], "AAAA");
    EXPECT_EQ(platform::bytes_argument("fs_write_file", call->args, "data"), "\x01\x02");

    auto bare = read_call(R"({"cmd":"list_apps"})", incoming);
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->id, std::nullopt);
    EXPECT_EQ(bare->args, nlohmann::json::object());
}

TEST(CallEnvelope, WhatIsNoPieceIsRefused) {
    IncomingBytes incoming;
    // Where the numbers are well formed, the data is often at fault: padding in the middle, a
    // second space, or eight characters that decode to 6 bytes for a list of 2.
    for (std::string piece : {"", "1", "1 0 3", "1 0 3AAAA", "x 0 3 AAAA", "1 x 3 AAAA", "1 0 x AAAA", "-1 0 3 AAAA",
                              "1 0 3 AAA", "1 0 3 AA*A", "1 0 3 A===", "1 0 6 AA==AAAA", "1 0 3  AAAA",
                              "1 5000 3 AAAA", "1 0 2 AAAAAAAA"}) {
        EXPECT_FALSE(incoming.add(piece)) << piece;
    }
    EXPECT_TRUE(incoming.take(1).empty());
    // A piece past the list's length is refused; what came before it stays.
    ASSERT_TRUE(incoming.add("2 0 3 " + base64_text("abc")));
    // The list already holds its 3 bytes, so 3 more would make 6.
    EXPECT_FALSE(incoming.add("2 0 3 " + base64_text("abc")));
    auto lists = incoming.take(2);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(std::string(lists[0].begin(), lists[0].end()), "abc");
}

TEST(CallEnvelope, WhatIsNoCallIsRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "malformed command call"},
        {"[]", "malformed command call"},
        {R"({"cmd":7})", "malformed command call"},
        {R"({"args":{}})", "malformed command call"},
        {R"({"cmd":"x","args":[1]})", "command x: the arguments must be an object"},
        {R"({"cmd":"x","args":null})", "command x: the arguments must be an object"},
        // A byte list must name members that hold the lengths of the lists that came.
        {R"({"id":2,"cmd":"x","args":{"d":3},"bytes":"d"})", "malformed command call"},
        {R"({"id":2,"cmd":"x","args":{"d":3},"bytes":[1]})", "malformed command call"},
        {R"({"id":2,"cmd":"x","args":{"d":3},"bytes":["e"]})", "malformed command call"},
        {R"({"id":2,"cmd":"x","args":{"d":4},"bytes":["d"]})", "malformed command call"},
        {R"({"id":2,"cmd":"x","args":{"d":"3"},"bytes":["d"]})", "malformed command call"},
        {R"({"id":2,"cmd":"x","args":{"d":3,"e":1},"bytes":["d","e"]})", "malformed command call"},
        {R"({"id":9,"cmd":"x","args":{"d":3},"bytes":["d"]})", "malformed command call"},
        {R"({"cmd":"x","args":{"d":3},"bytes":["d"]})", "malformed command call"},
    };
    for (const auto& [text, error] : cases) {
        IncomingBytes incoming;
        // Each case starts with the same single list, 3 bytes at index 0 of call 2. A length of 4,
        // a second name or the id 9 therefore finds no match.
        ASSERT_TRUE(incoming.add("2 0 3 " + base64_text("abc")));
        auto call = read_call(text, incoming);
        ASSERT_FALSE(call) << text;
        EXPECT_EQ(call.error(), error) << text;
    }
}

TEST(CallEnvelope, AnswerPiecesCarryLengthAndOffset) {
    const std::size_t size = platform::byte_piece_size;
    // One byte over two full pieces forces a third, which holds a single "a", encoded as "YQ==".
    // The length in each piece is that of the whole answer, and the offset counts raw bytes, not
    // base64 characters.
    std::string bytes(size * 2 + 1, 'a');
    const std::string length = std::to_string(bytes.size());
    const std::string whole = base64_text(std::string(size, 'a'));
    EXPECT_EQ(platform::answer_piece(5, bytes, 0), "5 " + length + " 0 " + whole);
    EXPECT_EQ(platform::answer_piece(5, bytes, size), "5 " + length + " " + std::to_string(size) + " " + whole);
    EXPECT_EQ(platform::answer_piece(5, bytes, 2 * size), "5 " + length + " " + std::to_string(2 * size) + " YQ==");
}

}  // namespace
