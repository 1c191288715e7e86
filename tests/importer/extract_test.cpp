/*
 * Runs extract_zip() on archives built for each case and on committed fixtures, then inspects the
 * resulting folder tree and error text. Most tests write a list of entries to a zip inside a
 * temporary folder and extract it to "dest" beside it, so anything written outside the destination
 * shows up in the parent folder. Together they fix how names map to paths, which problems skip an
 * entry and which end the run, and what remains on disk after a failure.
 */
#include "importer/extract.hpp"

#include "archive_content.hpp"
#include "common/os_error.hpp"
#include "temp_folder.hpp"
#include "zip_builder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

namespace {

using importer::extract_zip;
using namespace zip_test;

// GoogleTest constructs the fixture anew for each test, so folder_ and the destination inside it
// are not shared between tests.
class ExtractTest : public ::testing::Test {
protected:
    // Writes the archive and extracts it into "dest" below the test's folder.
    std::expected<void, std::string> extract(std::vector<Entry> const& entries) {
        // A second call in the same test replaces the archive but keeps the destination, which
        // lets a test extract over earlier results.
        write_file(folder_ / "test.zip", build_zip(entries));
        return extract_zip(folder_ / "test.zip", dest());
    }
    std::string dest(std::string const& below = "") const {
        return below.empty() ? folder_ / "dest" : folder_ / "dest/" + below;
    }

    TempFolder folder_;
};

TEST_F(ExtractTest, EveryMethodFixtureExtractsItsFile) {
    for (char const* file : {"stored.zip", "deflate.zip", "deflate64-text.zip", "bzip2.zip",
                             "lzma.zip", "lzma-no-end-marker.zip", "zstd.zip", "xz.zip"}) {
        SCOPED_TRACE(file);
        // Each archive gets its own target, so a data.txt left by an earlier one cannot make a
        // later one pass.
        std::string const target = folder_ / file;
        ASSERT_TRUE(extract_zip(fixture(file), target));
        EXPECT_EQ(read_file(target + "/data.txt"), method_text());
    }
    ASSERT_TRUE(extract_zip(fixture("deflate64.zip"), dest()));
    EXPECT_TRUE(read_file(dest("data.bin")) == deflate64_text());
}

TEST_F(ExtractTest, ArchiveWithoutEntriesLeavesAnEmptyDestination) {
    write_file(folder_ / "empty.zip", build_zip({}));
    // Neither "deep" nor "er" exists yet, so the missing parents have to be created as well, even
    // with no entry to write.
    ASSERT_TRUE(extract_zip(folder_ / "empty.zip", folder_ / "deep/er/dest"));
    EXPECT_TRUE(is_folder(folder_ / "deep/er/dest"));
    EXPECT_TRUE(names_in(folder_ / "deep/er/dest").empty());
}

TEST_F(ExtractTest, UnreadableArchivesCreateNothing) {
    write_file(folder_ / "text.zip", "this is a plain text file, not an archive at all");
    auto const not_zip = extract_zip(folder_ / "text.zip", dest());
    ASSERT_FALSE(not_zip);
    EXPECT_EQ(not_zip.error(), "invalid Zip archive: Could not find EOCD");

    auto const missing = extract_zip(folder_ / "missing.zip", dest());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), common::os_error_text(ENOENT));
    // Covers both failures above: the archive has to be opened and recognised before the
    // destination is created.
    EXPECT_FALSE(exists(dest()));
}

TEST_F(ExtractTest, UnsafeNamesAreSkippedAndTheRestExtracted) {
    // Points into the test's own folder, so a file written to the absolute path would be found by
    // the last check.
    std::string const absolute = folder_ / "absolute.txt";
    ASSERT_TRUE(extract({{.name = "first.txt", .data = "1"},
                         {.name = "../parent.txt", .data = "x"},
                         {.name = absolute, .data = "x"},
                         {.name = "a/../../climb.txt", .data = "x"},
                         {.name = std::string("nul\0.txt", 8), .data = "x"},
                         {.name = "last.txt", .data = "2"}}));
    EXPECT_EQ(names_in(dest()), (std::set<std::string>{"first.txt", "last.txt"}));
    // "../parent.txt" and "a/../../climb.txt" would both land here, beside "dest", if they were
    // followed.
    EXPECT_EQ(names_in(folder_.path()), (std::set<std::string>{"dest", "test.zip"}));
}

TEST_F(ExtractTest, NamesAreJoinedAsWritten) {
    struct Case {
        char const* name;
        char const* file;           // where the content lands; nothing for a folder entry
        std::set<std::string> top;  // what the destination then holds
    };
    // Paths are not simplified before use: for "a/../b" the folder "a" is created on the way, so
    // the destination holds both "a" and "b". A trailing backslash marks a folder entry but stays
    // part of the folder's name.
    Case const cases[] = {
        {"a/../b", "b", {"a", "b"}},         {"./index.html", "index.html", {"index.html"}},
        {"a//b.txt", "a/b.txt", {"a"}},      {"dir\\file.txt", "dir\\file.txt", {"dir\\file.txt"}},
        {"folder\\", nullptr, {"folder\\"}}, {"a/b/c.txt", "a/b/c.txt", {"a"}},
        {"C:/x.txt", "C:/x.txt", {"C:"}},
    };
    for (auto const& item : cases) {
        SCOPED_TRACE(item.name);
        TempFolder folder;
        write_file(folder / "test.zip", build_zip({{.name = item.name, .data = "content"}}));
        auto const done = extract_zip(folder / "test.zip", folder / "dest");
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(names_in(folder / "dest"), item.top);
        if (item.file != nullptr)
            EXPECT_EQ(read_file(folder / "dest/" + item.file), "content");
        else
            EXPECT_TRUE(is_folder(folder / "dest/" + item.name));
    }
}

TEST_F(ExtractTest, FoldersAndFilesInEachOthersWayFail) {
    struct Case {
        char const* what;
        std::vector<Entry> entries;
        int error;
    };
    // EEXIST comes from needing a folder where a file stands, EISDIR from opening a folder as a
    // file. An empty name and "." both resolve to the destination itself, hence EISDIR.
    Case const cases[] = {
        {"file, then folder of that name", {{.name = "x", .data = "1"}, {.name = "x/"}}, EEXIST},
        {"folder, then file of that name", {{.name = "x/"}, {.name = "x", .data = "1"}}, EISDIR},
        {"file, then a file below it",
         {{.name = "x", .data = "1"}, {.name = "x/y", .data = "2"}},
         EEXIST},
        {"empty name", {{.name = "", .data = "1"}}, EISDIR},
        {"the name \".\"", {{.name = ".", .data = "1"}}, EISDIR},
    };
    for (auto const& item : cases) {
        SCOPED_TRACE(item.what);
        // A new folder per case, because an "x" left by the previous case would change which error
        // comes first.
        TempFolder folder;
        write_file(folder / "test.zip", build_zip(item.entries));
        auto const done = extract_zip(folder / "test.zip", folder / "dest");
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(), common::os_error_text(item.error));
    }
}

TEST_F(ExtractTest, ExistingFoldersAndFilesAreNoObstacle) {
    // "a" is created for b.txt before its own folder entry arrives, so that entry meets an
    // existing folder and must accept it.
    ASSERT_TRUE(extract({{.name = "a/b.txt", .data = "1"}, {.name = "a/"}, {.name = "a/b/"}}));
    EXPECT_TRUE(is_folder(dest("a/b")));
    // Two names for one file: the later content stays. The destination exists already.
    ASSERT_TRUE(extract({{.name = "a/c", .data = "first"}, {.name = "a/./c", .data = "second"}}));
    EXPECT_EQ(read_file(dest("a/c")), "second");
    // A file from the first archive that the second does not mention survives.
    EXPECT_EQ(read_file(dest("a/b.txt")), "1");
}

TEST_F(ExtractTest, UnreadableEntryEndsTheExtractionWhateverItsName) {
    struct Case {
        Entry entry;
        char const* text;
    };
    Case const cases[] = {
        {{.data = "x", .flags = 1}, "unsupported Zip archive: Password required to decrypt file"},
        {{.data = "x", .method = 6, .compressed = "x"},
         "unsupported Zip archive: Compression method not supported"},
    };
    for (auto const& item : cases) {
        // The second name alone would just be skipped. An entry that cannot be read still ends the
        // run, so reading comes before the name check.
        for (char const* name : {"secret.txt", "../secret.txt"}) {
            SCOPED_TRACE(std::string(item.text) + ", " + name);
            TempFolder folder;
            Entry unreadable = item.entry;
            unreadable.name = name;
            write_file(folder / "test.zip", build_zip({{.name = "before.txt", .data = "kept"},
                                                       unreadable,
                                                       {.name = "after.txt", .data = "y"}}));
            auto const done = extract_zip(folder / "test.zip", folder / "dest");
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error(), item.text);
            // Entries before the unreadable one stay on disk, and those after it are never
            // reached; extract_zip() does not undo its work.
            EXPECT_EQ(names_in(folder / "dest"), std::set<std::string>{"before.txt"});
            EXPECT_EQ(read_file(folder / "dest/before.txt"), "kept");
        }
    }
}

TEST_F(ExtractTest, ChecksumMismatchFailsAfterTheWholeFileIsWritten) {
    std::string const content(50000, 'c');
    // The declared checksum 7 does not match the content. It can be compared only once all the
    // data has passed through, so the file is complete by the time the error appears.
    auto const done = extract({{.name = "bad.txt", .data = content, .method = 8, .crc = 7},
                               {.name = "after.txt", .data = "y"}});
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "Invalid checksum");
    EXPECT_TRUE(read_file(dest("bad.txt")) == content);
    EXPECT_FALSE(exists(dest("after.txt")));
}

TEST_F(ExtractTest, SymbolicLinkEntryBecomesAFileHoldingItsTarget) {
    // Octal 0120000 is the Unix file type of a symbolic link. ZIP keeps the Unix mode in the upper
    // 16 bits of the external attributes, hence the shift.
    constexpr std::uint32_t link_mode = 0120777;
    ASSERT_TRUE(
        extract({{.name = "link", .data = "/etc/passwd", .external_attributes = link_mode << 16}}));
    EXPECT_TRUE(is_regular_file(dest("link")));
    // Had a link been made, reading it would give the content of the system file instead of this
    // path.
    EXPECT_EQ(read_file(dest("link")), "/etc/passwd");
}

TEST_F(ExtractTest, CreatesWithDefaultModesLessTheMask) {
    // The mask belongs to the whole process, so it is put back before the first assertion, which
    // could leave the test early.
    mode_t const saved = umask(027);
    auto const done =
        extract({{.name = "bin/tool", .data = "x", .external_attributes = 0100755u << 16},
                 {.name = "shared/", .external_attributes = 040700u << 16}});
    umask(saved);
    ASSERT_TRUE(done) << done.error();
    struct stat status {};
    ASSERT_EQ(stat(dest("bin/tool").c_str(), &status), 0);
    // Default file mode 0666 less 027 is 0640, and folders get 0777 less 027 = 0750. The 0755 and
    // 0700 recorded in the archive have no effect.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    ASSERT_EQ(stat(dest("bin").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    ASSERT_EQ(stat(dest("shared").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750u);
}

TEST_F(ExtractTest, EmptyDestinationIsTheCurrentFolder) {
    write_file(folder_ / "test.zip", build_zip({{.name = "a/b.txt", .data = "here"}}));
    std::string const saved = std::filesystem::current_path();
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    auto const done = extract_zip("test.zip", "");
    // The current folder is also process-wide; it is restored before the result is checked, so a
    // failed extraction does not leave later tests in a folder that is about to go.
    ASSERT_EQ(chdir(saved.c_str()), 0);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(read_file(folder_ / "a/b.txt"), "here");
}

TEST_F(ExtractTest, DestinationThatCannotBeCreatedFails) {
    write_file(folder_ / "file", "x");
    write_file(folder_ / "test.zip", build_zip({{.name = "a", .data = "1"}}));
    // "file" is a regular file, so no folder can be made below it and the system reports ENOTDIR.
    auto const done = extract_zip(folder_ / "test.zip", folder_ / "file/dest");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), common::os_error_text(ENOTDIR));
}

}  // namespace
