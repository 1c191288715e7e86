/*
 * Pins the exact JSON text of the records: compact, with members in declaration order and an
 * absent time written as null.
 */
#include "fs/records.hpp"

#include <gtest/gtest.h>

namespace {

TEST(RecordsTest, CompactJsonInMemberOrder) {
    EXPECT_EQ(fs::to_json(fs::FsStat{.is_directory = true, .is_file = false, .size = 4096, .mtime = std::nullopt}),
              "{\"is_directory\":true,\"is_file\":false,\"size\":4096,\"mtime\":null}");
    // The largest unsigned 64-bit value must appear in full; a signed or floating-point conversion
    // would change it.
    EXPECT_EQ(fs::to_json(fs::FsStat{.is_directory = false,
                                     .is_file = true,
                                     .size = 18'446'744'073'709'551'615u,
                                     .mtime = 18'446'744'073'709'551'615u}),
              "{\"is_directory\":false,\"is_file\":true,\"size\":18446744073709551615,"
              "\"mtime\":18446744073709551615}");
    // Quotes, backslashes and control characters are escaped, while the slash and the UTF-8 bytes
    // of "é" stay as they are.
    EXPECT_EQ(fs::to_json(fs::FsDirEntry{.name = "a\"b\\c\n\x01/\xC3\xA9", .is_directory = false, .is_file = true}),
              "{\"name\":\"a\\\"b\\\\c\\n\\u0001/\xC3\xA9\",\"is_directory\":false,\"is_file\":true}");
    EXPECT_EQ(fs::to_json(std::vector<fs::FsDirEntry>{}), "[]");
    EXPECT_EQ(fs::to_json(std::vector<fs::FsDirEntry>{{"x", true, false}, {"y", false, false}}),
              "[{\"name\":\"x\",\"is_directory\":true,\"is_file\":false},"
              "{\"name\":\"y\",\"is_directory\":false,\"is_file\":false}]");
}

}  // namespace
