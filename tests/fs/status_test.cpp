/*
 * Checks the stat, exists and remove operations on paths in the data folder. The stat and exists
 * helpers separate a failed call, which they report as a test failure, from the answer that
 * nothing is there. RemoveTest builds on the same fixture and turns a removal into a string, so
 * that success and system errors are compared alike. The recurring rules are that links are
 * followed to their destination, that a missing target is an answer rather than an error, and that
 * a path leading upwards is refused.
 */
#include "fs/status.hpp"

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

#include "fs_fixture.hpp"

namespace fs_test {
namespace {

std::string const escapes = "Path escapes the app data directory.";

class StatusTest : public FsTest {
protected:
    // Creates the folder for "app" only; tests that need a data folder still to be made use the id
    // "other".
    void SetUp() override { stdfs::create_directories(data_dir()); }

    void set_mtime(std::string const& path, std::int64_t seconds, long nanoseconds) {
        // The first entry is the access time, which UTIME_OMIT leaves alone; the second sets the
        // modification time.
        timespec const times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // Two layers come back from the call: an error means it failed, and an empty optional means
    // that nothing is there. Only the first counts as a test failure.
    std::optional<fs::FsStat> stat_of(std::string const& path) {
        auto const result = fs::fs_stat(app_, "app", path);
        EXPECT_TRUE(result) << result.error();
        return result.value_or(std::nullopt);
    }

    bool exists(std::string const& path) {
        auto const result = fs::fs_exists(app_, "app", path);
        EXPECT_TRUE(result) << result.error();
        return result.value_or(false);
    }
};

TEST_F(StatusTest, DescribesFilesAndFolders) {
    write_file(data_dir() + "/five.txt", "12345");
    // 1,700,000,000 s and 123,456,789 ns make 1700000000123 ms; the remaining 456,789 ns are cut
    // off, not rounded.
    set_mtime(data_dir() + "/five.txt", 1'700'000'000, 123'456'789);
    auto const file = stat_of("five.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(fs::to_json(*file), "{\"is_directory\":false,\"is_file\":true,\"size\":5,\"mtime\":1700000000123}");

    // All three spellings name the data folder itself.
    for (char const* itself : {"", ".", "/"}) {
        auto const folder = stat_of(itself);
        ASSERT_TRUE(folder) << itself;
        EXPECT_TRUE(folder->is_directory);
        EXPECT_FALSE(folder->is_file);
    }

    EXPECT_EQ(stat_of("missing.txt"), std::nullopt);
    stdfs::create_symlink("missing.txt", data_dir() + "/dangling");
    EXPECT_EQ(stat_of("dangling"), std::nullopt);
}

TEST_F(StatusTest, FollowsLinksInside) {
    write_file(data_dir() + "/dir/f.txt", "abc");
    stdfs::create_directory_symlink("dir", data_dir() + "/dir-link");
    stdfs::create_symlink("dir/f.txt", data_dir() + "/file-link");
    EXPECT_TRUE(stat_of("dir-link")->is_directory);
    EXPECT_EQ(stat_of("file-link")->size, 3u);
}

// Times before 1970 have no value, even by a single nanosecond: -1 s with 999,999,999 ns is just
// short of zero and gives null. From zero on, fractions of a millisecond are dropped, so 999,999
// ns gives 0.
TEST_F(StatusTest, ModificationTimeAroundTheEpoch) {
    struct Case {
        std::int64_t seconds;
        long nanoseconds;
        char const* mtime_json;
    };
    Case const cases[] = {
        {0, 0, "0"},
        {0, 999'999, "0"},
        {1, 999'999'999, "1999"},
        {-1, 0, "null"},
        {-1, 999'999'999, "null"},
        {-86'400 * 365, 0, "null"},
    };
    write_file(data_dir() + "/t.txt", "");
    for (auto const& c : cases) {
        set_mtime(data_dir() + "/t.txt", c.seconds, c.nanoseconds);
        auto const stat = stat_of("t.txt");
        ASSERT_TRUE(stat);
        EXPECT_EQ(fs::to_json(*stat), std::string("{\"is_directory\":false,\"is_file\":true,\"size\":0,\"mtime\":") +
                                          c.mtime_json + "}")
            << c.seconds << "s " << c.nanoseconds << "ns";
    }
}

TEST(MtimeMillisTest, InvalidTimesHaveNoValueAndHugeOnesWrap) {
    // Nanoseconds must lie between 0 and 999,999,999; just outside either end there is no value.
    EXPECT_EQ(fs::mtime_millis({5, -1}), std::nullopt);
    EXPECT_EQ(fs::mtime_millis({5, 1'000'000'000}), std::nullopt);
    EXPECT_EQ(fs::mtime_millis({5, 1'000'000}), 5001u);
    time_t const huge = std::numeric_limits<time_t>::max();
    // The product is taken modulo 2^64. With a 64-bit time_t the seconds are 2^63 - 1, and the
    // result is 2^64 - 1000.
    EXPECT_EQ(fs::mtime_millis({huge, 0}), static_cast<std::uint64_t>(huge) * 1000u);
}

TEST_F(StatusTest, NamedPipeIsNeitherFileNorFolderAndIsRemovedPlainly) {
    ASSERT_EQ(mkfifo((data_dir() + "/pipe").c_str(), 0600), 0);
    auto const pipe = stat_of("pipe");
    ASSERT_TRUE(pipe);
    EXPECT_FALSE(pipe->is_directory);
    EXPECT_FALSE(pipe->is_file);
    ASSERT_TRUE(fs::fs_remove(app_, "app", "pipe", false));
    EXPECT_FALSE(present(data_dir() + "/pipe"));
}

TEST_F(StatusTest, ExistsFollowsLinks) {
    write_file(data_dir() + "/f.txt", "x");
    stdfs::create_symlink("gone.txt", data_dir() + "/dangling");
    EXPECT_TRUE(exists(""));
    EXPECT_TRUE(exists("f.txt"));
    EXPECT_FALSE(exists("missing.txt"));
    EXPECT_FALSE(exists("dangling"));
    // The file f.txt exists, so a path cut off at its NUL would have answered true.
    EXPECT_FALSE(exists(std::string("f.txt\0", 6)));
}

TEST_F(StatusTest, EscapingPathsFailInsteadOfAnswering) {
    // The path x/../f.txt would end up inside the data folder again, yet it is refused as well:
    // the ".." itself is enough. A backslash counts as a separator in this check.
    for (char const* path : {"..", "../app/data/f.txt", "x/../f.txt", "..\\missing"}) {
        SCOPED_TRACE(path);
        auto const exists = fs::fs_exists(app_, "app", path);
        ASSERT_FALSE(exists);
        EXPECT_EQ(exists.error(), escapes);
        auto const stat = fs::fs_stat(app_, "app", path);
        ASSERT_FALSE(stat);
        EXPECT_EQ(stat.error(), escapes);
        auto const removed = fs::fs_remove(app_, "app", path, true);
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error(), escapes);
    }
}

TEST_F(StatusTest, ExistsCreatesTheDataFolderFirst) {
    // The fallback true makes a failed call fail the test, instead of passing as the answer false.
    EXPECT_FALSE(fs::fs_exists(app_, "other", "anything").value_or(true));
    EXPECT_TRUE(stdfs::is_directory(data_dir("other")));
    EXPECT_TRUE(stdfs::is_empty(data_dir("other")));
}

// Inherits the prepared data folder and the stat helper. It is a class of its own, so its tests
// are grouped under their own name.
class RemoveTest : public StatusTest {
protected:
    std::string removal_error(std::string const& path, bool recursive) {
        auto const result = fs::fs_remove(app_, "app", path, recursive);
        return result ? std::string("(success)") : result.error();
    }
};

TEST_F(RemoveTest, MissingTargetIsNothingToDo) {
    // Nothing has made the folder for "other" yet, so these calls also show that a removal creates
    // the data folder before it looks for its target.
    EXPECT_TRUE(fs::fs_remove(app_, "other", "missing", false));
    EXPECT_TRUE(fs::fs_remove(app_, "other", "missing", true));
    EXPECT_TRUE(stdfs::is_directory(data_dir("other")));

    // A name with a NUL names nothing: the file that its first part names stays.
    write_file(data_dir() + "/f.txt", "kept");
    EXPECT_EQ(stat_of(std::string("f.txt\0x", 7)), std::nullopt);
    for (bool const recursive : {false, true}) {
        EXPECT_EQ(removal_error(std::string("f.txt\0x", 7), recursive), "(success)");
    }
    EXPECT_EQ(read_file(data_dir() + "/f.txt"), "kept");
}

TEST_F(RemoveTest, FoldersGoWholeOnlyWhenRecursive) {
    write_file(data_dir() + "/full/a/b.txt", "x");
    write_file(data_dir() + "/full/c.txt", "x");
    // A refused removal must leave the contents untouched, which the next line checks deep inside
    // the folder.
    EXPECT_EQ(removal_error("full", false), "Directory not empty (os error 39)");
    EXPECT_TRUE(present(data_dir() + "/full/a/b.txt"));
    EXPECT_EQ(removal_error("full", true), "(success)");
    EXPECT_FALSE(present(data_dir() + "/full"));

    stdfs::create_directories(data_dir() + "/empty");
    EXPECT_EQ(removal_error("empty", false), "(success)");
    EXPECT_FALSE(present(data_dir() + "/empty"));

    write_file(data_dir() + "/f.txt", "x");
    // The recursive flag is also accepted for a plain file.
    EXPECT_EQ(removal_error("f.txt", true), "(success)");
    EXPECT_FALSE(present(data_dir() + "/f.txt"));
}

// Links met while a tree is removed are deleted themselves and never followed. The three cover a
// file and a folder elsewhere in the data folder, and a folder outside it.
TEST_F(RemoveTest, RecursiveRemovalLeavesLinkDestinations) {
    write_file(data_dir() + "/kept.txt", "kept");
    write_file(data_dir() + "/kept-dir/inner.txt", "kept");
    write_file(root_ + "/outside/secret.txt", "kept");
    stdfs::create_directories(data_dir() + "/doomed");
    // Relative link texts are resolved from the folder that holds the link, so this one leads to
    // kept.txt beside doomed.
    stdfs::create_symlink("../kept.txt", data_dir() + "/doomed/file-link");
    stdfs::create_directory_symlink("../kept-dir", data_dir() + "/doomed/dir-link");
    stdfs::create_directory_symlink(root_ + "/outside", data_dir() + "/doomed/out-link");

    EXPECT_EQ(removal_error("doomed", true), "(success)");
    EXPECT_FALSE(present(data_dir() + "/doomed"));
    EXPECT_EQ(read_file(data_dir() + "/kept.txt"), "kept");
    EXPECT_EQ(read_file(data_dir() + "/kept-dir/inner.txt"), "kept");
    EXPECT_EQ(read_file(root_ + "/outside/secret.txt"), "kept");
}

// A link named as the target is resolved first, unlike one met inside a removed tree. The
// destination goes and the link stays behind, dangling. Removing it again then finds nothing and
// succeeds without deleting the link.
TEST_F(RemoveTest, LinkInsideActsOnItsDestination) {
    write_file(data_dir() + "/f.txt", "x");
    stdfs::create_symlink("f.txt", data_dir() + "/file-link");
    EXPECT_EQ(removal_error("file-link", false), "(success)");
    EXPECT_FALSE(present(data_dir() + "/f.txt"));
    EXPECT_TRUE(stdfs::is_symlink(data_dir() + "/file-link"));
    EXPECT_EQ(removal_error("file-link", false), "(success)") << "a dangling link counts as missing";
    EXPECT_TRUE(stdfs::is_symlink(data_dir() + "/file-link"));

    write_file(data_dir() + "/dir/inner.txt", "x");
    stdfs::create_directory_symlink("dir", data_dir() + "/dir-link");
    // The destination decides the outcome here as well: its contents block the plain removal, and
    // the recursive one takes the whole folder.
    EXPECT_EQ(removal_error("dir-link", false), "Directory not empty (os error 39)");
    EXPECT_TRUE(present(data_dir() + "/dir/inner.txt"));
    EXPECT_EQ(removal_error("dir-link", true), "(success)");
    EXPECT_FALSE(present(data_dir() + "/dir"));
    EXPECT_TRUE(stdfs::is_symlink(data_dir() + "/dir-link"));

    stdfs::create_directories(data_dir() + "/empty");
    stdfs::create_directory_symlink("empty", data_dir() + "/empty-link");
    EXPECT_EQ(removal_error("empty-link", false), "(success)");
    EXPECT_FALSE(present(data_dir() + "/empty"));
    EXPECT_TRUE(stdfs::is_symlink(data_dir() + "/empty-link"));
}

TEST_F(RemoveTest, DataFolderItselfCanGo) {
    write_file(data_dir() + "/f.txt", "x");
    EXPECT_EQ(removal_error("", false), "Directory not empty (os error 39)");
    EXPECT_EQ(removal_error("", true), "(success)");
    EXPECT_FALSE(present(data_dir()));

    // The comparison with false also requires the call to have succeeded. The call makes the data
    // folder again, which the next line relies on.
    EXPECT_EQ(fs::fs_exists(app_, "app", "f.txt"), false);
    EXPECT_TRUE(stdfs::is_empty(data_dir())) << "the next command makes it again, empty";
    // The folder is empty by now, so the plain removal is enough.
    EXPECT_EQ(removal_error(".", false), "(success)");
    EXPECT_FALSE(present(data_dir()));
}

TEST_F(RemoveTest, FailureOfTheRemovalIsTheSystemText) {
    write_file(data_dir() + "/locked/inner.txt", "x");
    // Without write permission on the folder its entries cannot be unlinked, though they can still
    // be found and listed.
    stdfs::permissions(data_dir() + "/locked", stdfs::perms::owner_read | stdfs::perms::owner_exec);
    without_permission_override([&] {
        EXPECT_EQ(removal_error("locked/inner.txt", false), "Permission denied (os error 13)");
        EXPECT_EQ(removal_error("locked", true), "Permission denied (os error 13)");
    });
    EXPECT_TRUE(present(data_dir() + "/locked/inner.txt"));
}

TEST_F(RemoveTest, FolderInAFolderThatMayNotBeListedCanGo) {
    // Removing an entry takes write and search permission on its folder, not read.
    write_file(data_dir() + "/unlisted/full/inner.txt", "x");
    stdfs::create_directories(data_dir() + "/unlisted/empty");
    // Set last, once the contents are in place. The folder can be changed and searched but not
    // listed, so a removal has to reach its target by name rather than by reading the parent.
    stdfs::permissions(data_dir() + "/unlisted", stdfs::perms::owner_write | stdfs::perms::owner_exec);
    without_permission_override([&] {
        EXPECT_EQ(removal_error("unlisted/full", true), "(success)");
        EXPECT_EQ(removal_error("unlisted/empty", true), "(success)");
    });
    // Looking up one name needs only search permission, so this works while the folder still
    // cannot be listed.
    EXPECT_FALSE(present(data_dir() + "/unlisted/full"));
    EXPECT_FALSE(present(data_dir() + "/unlisted/empty"));
}

}  // namespace
}  // namespace fs_test
