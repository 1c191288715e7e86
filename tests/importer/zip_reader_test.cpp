/*
 * Tests the Zip reader through its public calls: an archive is built in a temporary folder, or
 * taken ready-made, then opened by file descriptor and checked. Failures are expected at three
 * separate stages, and the tests are split along them: opening the archive, taking an entry, and
 * reading that entry's data. Many damaged archives are a good one with a few bytes overwritten, at
 * offsets counted from the start of one of its records. The exact error texts are part of what is
 * checked.
 */
#include "importer/zip_reader.hpp"

#include "archive_content.hpp"
#include "common/os_error.hpp"
#include "temp_folder.hpp"
#include "zip_builder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using importer::ZipArchive;
using importer::ZipEntry;
using namespace zip_test;

// An archive file opened for one test; the descriptor lives as long as the archive.
class OpenedZip {
public:
    explicit OpenedZip(std::string const& path) : fd_(::open(path.c_str(), O_RDONLY)) {
        archive_.emplace(ZipArchive::open(fd_));
    }
    static OpenedZip from_bytes(TempFolder const& folder, std::string const& bytes) {
        // The name is fixed, so a second archive in the same folder would replace the first; tests
        // that loop over cases make a new folder for each one.
        write_file(folder / "test.zip", bytes);
        return OpenedZip(folder / "test.zip");
    }
    // Leaves -1 in the source, so its destructor skips the close and the descriptor is closed
    // once. Declaring the move also removes the implicit copy, which would close the same number
    // twice.
    OpenedZip(OpenedZip&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), archive_(std::move(other.archive_)) {}
    ~OpenedZip() {
        if (fd_ >= 0) ::close(fd_);
    }
    std::expected<ZipArchive, std::string>& archive() { return *archive_; }

private:
    int fd_;
    // The optional lets the constructor body fill this in after fd_ is set. It has a value from
    // then on, so archive() dereferences it unchecked; success or failure of the open is told by
    // the expected inside.
    std::optional<std::expected<ZipArchive, std::string>> archive_;
};

// Reads until a count of 0, which marks the end. Data gathered before an error is dropped, so a
// test that needs it runs its own loop. The chunk must be above 0, since an empty buffer has no
// room for any other count.
std::expected<std::string, std::string> read_all(ZipEntry& entry, std::size_t chunk = 8192) {
    std::string data;
    std::vector<std::uint8_t> buffer(chunk);
    for (;;) {
        auto const count = entry.read(buffer);
        if (!count) return std::unexpected(count.error());
        if (*count == 0) return data;
        EXPECT_LE(*count, chunk);
        data.append(reinterpret_cast<char const*>(buffer.data()), *count);
    }
}

std::string open_error(std::string const& bytes) {
    TempFolder folder;
    auto opened = OpenedZip::from_bytes(folder, bytes);
    // No case expects this text, so an archive that opens after all shows up as a mismatch in the
    // caller.
    if (opened.archive()) return "(opened)";
    return opened.archive().error();
}

// A copy of `bytes` with one change made by `change`.
template <typename Change>
std::string patched(std::string bytes, Change change) {
    change(bytes);
    return bytes;
}

// An archive and the failure text that opening it gives.
struct OpenCase {
    char const* what;
    std::string bytes;
    char const* text;
};

void expect_open_failures(std::vector<OpenCase> const& cases) {
    for (auto const& item : cases) {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(open_error(item.bytes), item.text);
    }
}

TEST(ZipReaderTest, DecodesEveryMethodFromRealArchives) {
    struct Case {
        char const* file;
        std::string content;
    };
    Case const cases[] = {
        {"stored.zip", method_text()},
        {"deflate.zip", method_text()},
        {"deflate64-text.zip", method_text()},
        {"deflate64.zip", deflate64_text()},
        {"bzip2.zip", method_text()},
        {"lzma.zip", method_text()},
        {"lzma-no-end-marker.zip", method_text()},
        {"zstd.zip", method_text()},
        {"xz.zip", method_text()},
    };
    for (auto const& item : cases) {
        // Reading one byte at a time makes the decoder stop and resume after each byte of output,
        // and 977 makes reads end at uneven places. Each size starts from a newly opened archive.
        for (std::size_t chunk : {std::size_t{8192}, std::size_t{1}, std::size_t{977}}) {
            SCOPED_TRACE(std::string(item.file) + ", chunk " + std::to_string(chunk));
            OpenedZip opened(fixture(item.file));
            ASSERT_TRUE(opened.archive()) << opened.archive().error();
            ASSERT_EQ(opened.archive()->entry_count(), 1u);
            auto entry = opened.archive()->entry(0);
            ASSERT_TRUE(entry) << entry.error();
            auto const data = read_all(*entry, chunk);
            ASSERT_TRUE(data) << data.error();
            EXPECT_TRUE(*data == item.content);
            // Once at the end, a read stays at the end.
            std::uint8_t byte;
            EXPECT_EQ(entry->read({&byte, 1}), 0u);
        }
    }
}

TEST(ZipReaderTest, OpenFailuresCarryTheirDetail) {
    std::string const good = build_zip({{.name = "a.txt", .data = "hello", .method = 8}});
    // From the end record's start, +4 is its disk number, +8 and +10 the entry counts, +16 the
    // directory's offset and +20 the comment length. Without a comment the record has 22 bytes, so
    // a comment length of 10 reaches 10 bytes past the file, and cutting 5 bytes leaves 17, too
    // few for a record.
    auto const eocd = end_record_at(good);
    // From this header, +30 is the length of its extra field; a value of 200 pushes the header's
    // end beyond the directory.
    std::size_t const central = good.find("PK\1\2");

    // Some damage has a text of its own, while a directory that cannot be read up to its recorded
    // count gives the same text as a file with no end record. An offset of 0xFFFFFFFF normally
    // refers to ZIP64 values; without a locator it counts as a plain offset, far beyond the file.
    expect_open_failures({
        {"not a zip", "just some text, long enough to hold an end record if it were one",
         "invalid Zip archive: Could not find EOCD"},
        {"empty file", "", "invalid Zip archive: Could not find EOCD"},
        {"cut short", good.substr(0, good.size() - 5), "invalid Zip archive: Could not find EOCD"},
        {"comment past the end", patched(good, [&](std::string& b) { set16(b, eocd + 20, 10); }),
         "invalid Zip archive: EOCD comment exceeds file boundary"},
        {"directory offset at the end record",
         patched(good,
                 [&](std::string& b) { set32(b, eocd + 16, static_cast<std::uint32_t>(eocd)); }),
         "invalid Zip archive: Invalid CDFH offset in EOCD"},
        {"no directory header",
         patched(good, [&](std::string& b) { b.replace(central, 4, "XXXX"); }),
         "invalid Zip archive: No CDFH found"},
        {"directory header runs past its end",
         patched(good, [&](std::string& b) { set16(b, central + 30, 200); }),
         "invalid Zip archive: Could not find EOCD"},
        {"more entries recorded than written",
         patched(good,
                 [&](std::string& b) {
                     // Both counts change together, so they still agree and the failure comes from
                     // the second header, which is not there.
                     set16(b, eocd + 8, 2);
                     set16(b, eocd + 10, 2);
                 }),
         "invalid Zip archive: Could not find EOCD"},
        {"end record on another disk than the directory",
         patched(good, [&](std::string& b) { set16(b, eocd + 4, 1); }),
         "invalid Zip archive: Could not find EOCD"},
        {"saturated offset without a ZIP64 locator is read as classic",
         patched(good, [&](std::string& b) { set32(b, eocd + 16, 0xFFFFFFFF); }),
         "invalid Zip archive: Invalid CDFH offset in EOCD"},
    });
}

TEST(ZipReaderTest, DamagedExtraFieldsMakeTheDirectoryUnreadable) {
    struct Case {
        char const* what;
        std::string extra;
    };
    // One bad extra field is enough to make the whole open fail. A field starts with a 2-byte id
    // and a 2-byte length, so "abc" makes 7 bytes; cut to 6, it promises 3 bytes and has 2. A
    // Unicode Path field begins with a version byte and a 4-byte CRC-32, for which 3 bytes are too
    // few.
    Case const cases[] = {
        {"Unicode Path with a wrong CRC-32", unicode_path_field("a.txt", "b.txt", 0x12345678)},
        {"Unicode Path that is not UTF-8", unicode_path_field("a.txt", "\xff\xfe")},
        {"Unicode Path too short for its header", extra_field(0x7075, "\1ab")},
        {"field longer than the extra data", extra_field(0x5455, "abc").substr(0, 6)},
        {"stray bytes after the last field", extra_field(0x5455, "abc") + "xy"},
        {"ZIP64 field without the saturated size", extra_field(0x0001, "1234")},
    };
    for (auto const& item : cases) {
        SCOPED_TRACE(item.what);
        Entry entry{.name = "a.txt", .data = "hello", .central_extra = item.extra};
        std::string bytes = build_zip({entry});
        // At +24 is the uncompressed size; once saturated, it calls for an 8-byte value that the
        // 4-byte field cannot hold. The case is picked by the start of its label, so rewording the
        // label would drop this step.
        if (std::string(item.what).starts_with("ZIP64"))
            set32(bytes, bytes.find("PK\1\2") + 24, 0xFFFFFFFF);
        EXPECT_EQ(open_error(bytes), "invalid Zip archive: Could not find EOCD");
    }
}

TEST(ZipReaderTest, Zip64EndRecordFailuresCarryTheirDetail) {
    std::string const good = build_zip({{.name = "a.txt", .data = "hello"}}, {.zip64 = true});
    // From the record, +4 is its size without the first 12 bytes, +20 the directory's disk, +24
    // and +32 the entry counts. From the locator, +8 is the record's offset and +16 the number of
    // disks. A 56-byte record has size 44: 40 is too low, 52 ends 8 bytes inside the locator, and
    // 8 bytes inserted before the locator leave a gap.
    auto const record = zip64_record_at(good);
    auto const locator = locator_at(good);
    expect_open_failures({
        {"record offset at the locator",
         patched(good, [&](std::string& b) { set64(b, locator + 8, locator); }),
         "invalid Zip archive: Invalid EOCD64 Locator CD offset"},
        {"two disks", patched(good, [&](std::string& b) { set32(b, locator + 16, 2); }),
         "unsupported Zip archive: Multi-disk ZIP files are not supported"},
        {"no record signature",
         patched(good, [&](std::string& b) { b.replace(record, 4, "XXXX"); }),
         "invalid Zip archive: Could not find EOCD64"},
        {"record size below 44", patched(good, [&](std::string& b) { set64(b, record + 4, 40); }),
         "invalid Zip archive: Low EOCD64 record size"},
        {"record past the locator",
         patched(good, [&](std::string& b) { set64(b, record + 4, 52); }),
         "invalid Zip archive: EOCD64 extends beyond EOCD64 locator"},
        {"directory disk differs from the locator's",
         patched(good, [&](std::string& b) { set32(b, record + 20, 1); }),
         "invalid Zip archive: Invalid EOCD64: inconsistency with Locator data"},
        {"record ends before the locator",
         patched(good, [&](std::string& b) { b.insert(locator, "12345678"); }),
         "invalid Zip archive: Invalid EOCD64: inconsistent length"},
        {"more entries than the directory can hold",
         patched(good,
                 [&](std::string& b) {
                     // Three headers of at least 46 bytes need 138 bytes, more than this directory
                     // has. In the next case the count is 2^63 - 1, and multiplying that by 46
                     // does not fit in 64 bits.
                     set64(b, record + 24, 3);
                     set64(b, record + 32, 3);
                 }),
         "invalid Zip archive: Invalid EOCD64: inconsistent number of files"},
        {"an entry count that would overflow",
         patched(good, [&](std::string& b) { set64(b, record + 32, ~std::uint64_t{0} / 2); }),
         "invalid Zip archive: Invalid EOCD64: inconsistent number of files"},
    });
}

TEST(ZipReaderTest, ReadsArchivesWithBytesInFront) {
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "ZIP64" : "classic");
        TempFolder folder;
        std::string const stub(1000, '#');
        auto opened = OpenedZip::from_bytes(
            folder, build_zip({{.name = "a.txt", .data = "first", .method = 8},
                               {.name = "b.txt", .data = "second"}},
                              {.zip64 = zip64, .prefix = stub}));
        ASSERT_TRUE(opened.archive()) << opened.archive().error();
        ASSERT_EQ(opened.archive()->entry_count(), 2u);
        // The second entry is the telling one: its local header is not at offset 0, so both its
        // own offset and the shift by the 1000 bytes in front must be right.
        auto entry = opened.archive()->entry(1);
        ASSERT_TRUE(entry) << entry.error();
        EXPECT_EQ(entry->name(), "b.txt");
        EXPECT_EQ(read_all(*entry), "second");
    }
}

TEST(ZipReaderTest, SaturatedHeaderFieldsComeFromTheZip64Field) {
    // Sizes and the local header's offset all saturated in the central header, their
    // values in the ZIP64 extra field in its fixed order; the offset still counts from
    // the archive's start when bytes stand in front of it. The data does not compress,
    // so the two sizes differ and a swap of them shows.
    std::string data;
    // Gives the same bytes on each run. The top byte is used because the low bits of such a
    // generator repeat after a short cycle.
    for (unsigned i = 0; data.size() < 300; i = i * 1103515245u + 12345u)
        data += static_cast<char>(i >> 24);
    std::string const compressed = raw_deflate(data);
    ASSERT_GT(compressed.size(), data.size());
    for (std::string const prefix : {"", "#### stub ####"}) {
        SCOPED_TRACE("prefix of " + std::to_string(prefix.size()) + " bytes");
        std::string zip64_values;
        // The uncompressed size comes first here, the reverse of the header, where the compressed
        // size is at +20 and the uncompressed one at +24.
        put64(zip64_values, data.size());        // uncompressed
        put64(zip64_values, compressed.size());  // compressed
        put64(zip64_values, 0);                  // local header offset
        std::string bytes =
            build_zip({{.name = "a.txt",
                        .data = data,
                        .method = 8,
                        .central_extra = extra_field(1, zip64_values)}},
                      {.prefix = prefix});
        std::size_t const central = bytes.find("PK\1\2");
        // The field at +42 is the local header's offset. All three are saturated, since a ZIP64
        // field supplies values just for the header fields that are.
        for (std::size_t field : {20, 24, 42}) set32(bytes, central + field, 0xFFFFFFFF);
        TempFolder folder;
        auto opened = OpenedZip::from_bytes(folder, bytes);
        ASSERT_TRUE(opened.archive()) << opened.archive().error();
        auto entry = opened.archive()->entry(0);
        ASSERT_TRUE(entry) << entry.error();
        EXPECT_EQ(read_all(*entry), data);
    }
}

TEST(ZipReaderTest, ArchiveOfOnlyAnEndRecordHasNoEntries) {
    TempFolder folder;
    auto opened = OpenedZip::from_bytes(folder, build_zip({}));
    ASSERT_TRUE(opened.archive()) << opened.archive().error();
    EXPECT_EQ(opened.archive()->entry_count(), 0u);
    EXPECT_EQ(opened.archive()->entry(0).error(), "specified file not found in archive");
}

TEST(ZipReaderTest, NamesComeFromUnicodePathThenUtf8FlagThenCodePage437) {
    struct Case {
        char const* what;
        Entry entry;
        char const* name;
    };
    // The raw byte 0x82 is é in code page 437. The version 2 field is given its length of 6, as
    // its zero bytes would otherwise end the string early. The last name is split after \x81
    // because a hex escape takes in all hex digits that follow, and "be" would be two more.
    Case const cases[] = {
        {"Unicode Path field wins",
         {.name = "caf\x82.txt", .central_extra = unicode_path_field("caf\x82.txt", "café.txt")},
         "café.txt"},
        {"Unicode Path field of another version is ignored",
         {.name = "x.txt", .central_extra = extra_field(0x7075, std::string("\2\0\0\0\0y", 6))},
         "x.txt"},
        {"UTF-8 flag", {.name = "été/ñ.txt", .flags = 1 << 11}, "été/ñ.txt"},
        {"UTF-8 flag with malformed bytes",
         {.name = "a\xff.txt", .flags = 1 << 11},
         "a\xEF\xBF\xBD.txt"},
        {"code page 437",
         {.name = "\x81"
                  "ber \x9c\xe1\xb0.txt"},
         "über £ß░.txt"},
    };
    for (auto const& item : cases) {
        SCOPED_TRACE(item.what);
        TempFolder folder;
        auto opened = OpenedZip::from_bytes(folder, build_zip({item.entry}));
        ASSERT_TRUE(opened.archive()) << opened.archive().error();
        auto entry = opened.archive()->entry(0);
        ASSERT_TRUE(entry) << entry.error();
        EXPECT_EQ(entry->name(), item.name);
    }
}

TEST(ZipReaderTest, RecordsOfOneNameAreOneEntryAtTheFirstPlaceDescribedByTheLast) {
    TempFolder folder;
    auto opened = OpenedZip::from_bytes(folder, build_zip({{.name = "a", .data = "first a"},
                                                           {.name = "b", .data = "b"},
                                                           {.name = "a", .data = "last a"},
                                                           {.name = "c/", .data = ""}}));
    ASSERT_TRUE(opened.archive()) << opened.archive().error();
    auto& archive = *opened.archive();
    // Two of the four records share the name "a", so three entries remain and "c/" is found at
    // index 2.
    ASSERT_EQ(archive.entry_count(), 3u);
    auto first = archive.entry(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), "a");
    EXPECT_EQ(read_all(*first), "last a");
    EXPECT_EQ(archive.entry(1)->name(), "b");
    EXPECT_FALSE(archive.entry(1)->is_folder());
    EXPECT_TRUE(archive.entry(2)->is_folder());
}

TEST(ZipReaderTest, EntriesThatCannotBeReadAreRefusedWhenTaken) {
    struct Case {
        char const* what;
        Entry entry;
        char const* text;
    };
    // Opening succeeds in all these cases, so an unreadable entry does not make the archive itself
    // unusable. Bit 0 of the flags means encrypted and counts before the method: method 6 with it
    // asks for a password, while methods 1 and 98 without it are unsupported. Method 99 marks AES,
    // with the real method, here 8, in the extra field.
    Case const cases[] = {
        {"encrypted",
         {.name = "a", .data = "x", .flags = 1},
         "unsupported Zip archive: Password required to decrypt file"},
        {"AES-encrypted",
         {.name = "a",
          .data = "x",
          .method = 99,
          .flags = 1,
          .central_extra = aes_field(8),
          .compressed = "xx"},
         "unsupported Zip archive: Password required to decrypt file"},
        {"encrypted with an unknown method",
         {.name = "a", .data = "x", .method = 6, .flags = 1, .compressed = "x"},
         "unsupported Zip archive: Password required to decrypt file"},
        {"Shrink, an old method",
         {.name = "a", .data = "x", .method = 1, .compressed = "x"},
         "unsupported Zip archive: Compression method not supported"},
        {"PPMd",
         {.name = "a", .data = "x", .method = 98, .compressed = "x"},
         "unsupported Zip archive: Compression method not supported"},
        {"AES field without the encryption flag",
         {.name = "a", .data = "x", .method = 99, .central_extra = aes_field(8), .compressed = "x"},
         "The password provided is incorrect"},
    };
    for (auto const& item : cases) {
        SCOPED_TRACE(item.what);
        TempFolder folder;
        auto opened = OpenedZip::from_bytes(folder, build_zip({item.entry}));
        ASSERT_TRUE(opened.archive()) << opened.archive().error();
        auto const entry = opened.archive()->entry(0);
        ASSERT_FALSE(entry);
        EXPECT_EQ(entry.error(), item.text);
    }
}

TEST(ZipReaderTest, DataFailuresSurfaceWhileReading) {
    std::string const text(20000, 'q');
    std::string const deflated = raw_deflate(text);
    struct Case {
        char const* what;
        Entry entry;
        char const* text;
        bool all_data_first;  // every byte is delivered before the failure
    };
    // The .compressed bytes stand in place of packed .data, and .crc in place of the true
    // checksum. The lowest three bits of 0xff announce a last block of type 3, which Deflate does
    // not have. "BZh9" is a good bzip2 header, so there it is the following block that fails.
    Case const cases[] = {
        {"wrong CRC-32, stored", {.name = "a", .data = text, .crc = 1}, "Invalid checksum", true},
        {"wrong CRC-32, deflated",
         {.name = "a", .data = text, .method = 8, .crc = 1},
         "Invalid checksum",
         true},
        {"corrupt Deflate data",
         {.name = "a", .data = text, .method = 8, .compressed = std::string("\xff\xff\xff\xff", 4)},
         "invalid block type",
         false},
        {"Deflate data cut short",
         {.name = "a",
          .data = text,
          .method = 8,
          .compressed = deflated.substr(0, deflated.size() / 2)},
         "unexpected end of compressed data",
         false},
        {"corrupt bzip2 data",
         {.name = "a", .data = text, .method = 12, .compressed = "BZh9garbage-garbage"},
         "bzip2 data is corrupt",
         false},
        {"corrupt XZ data",
         {.name = "a", .data = text, .method = 95, .compressed = "not xz at all"},
         "file format not recognized",
         false},
        {"corrupt Zstandard data",
         {.name = "a", .data = text, .method = 93, .compressed = "not zstd at all"},
         "Unknown frame descriptor",
         false},
    };
    for (auto const& item : cases) {
        SCOPED_TRACE(item.what);
        TempFolder folder;
        auto opened = OpenedZip::from_bytes(folder, build_zip({item.entry}));
        ASSERT_TRUE(opened.archive()) << opened.archive().error();
        auto entry = opened.archive()->entry(0);
        ASSERT_TRUE(entry) << entry.error();
        std::string data;
        std::uint8_t buffer[8192];
        std::expected<std::size_t, std::string> count;
        // Ends on an error or on a count of 0; the check after the loop tells them apart.
        while ((count = entry->read(buffer)) && *count > 0)
            data.append(reinterpret_cast<char*>(buffer), *count);
        ASSERT_FALSE(count);
        EXPECT_EQ(count.error(), item.text);
        // The checksum can be judged only after the last byte, so the failure takes the place of
        // the final 0. In the other cases the amount delivered first is left open.
        if (item.all_data_first) {
            EXPECT_TRUE(data == text);
        }
    }
}

TEST(ZipReaderTest, FailedReadsOfTheArchiveCarryTheSystemText) {
    // The archive's descriptor is made to name a folder once an entry is taken, so every
    // later read of the file fails with EISDIR. Taking an entry then gives the reader's
    // "i/o error: " form; reading the data taken before gives the system's text alone.
    TempFolder folder;
    write_file(folder / "test.zip", build_zip({{.name = "a", .data = "some data"}}));
    int const fd = ::open((folder / "test.zip").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto archive = ZipArchive::open(fd);
    ASSERT_TRUE(archive) << archive.error();
    auto entry = archive->entry(0);
    ASSERT_TRUE(entry) << entry.error();
    int const folder_fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder_fd, 0);
    // dup2 closes the archive file and reuses its number, so the number the reader was given stays
    // valid but now names the folder.
    ASSERT_EQ(::dup2(folder_fd, fd), fd);
    ::close(folder_fd);

    // Both results are taken before the descriptor is closed and checked afterwards, because a
    // failed ASSERT leaves the test at once and would skip the close.
    std::uint8_t buffer[64];
    auto const count = entry->read(buffer);
    auto const again = archive->entry(0);
    ::close(fd);
    ASSERT_FALSE(count);
    EXPECT_EQ(count.error(), common::os_error_text(EISDIR));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "i/o error: " + common::os_error_text(EISDIR));
}

}  // namespace
