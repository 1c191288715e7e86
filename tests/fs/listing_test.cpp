/*
 * Checks how a folder is listed: the order of the entries, their flags, the decoding of their
 * names and the error texts. Tests that expect success go through the fixture's list helper, which
 * records a failure and carries on with an empty list; tests that expect an error call fs_read_dir
 * themselves. Nothing creates the data folder up front, so the first test sees it missing, and the
 * others make it while writing their files.
 */
#include "fs/listing.hpp"

#include <algorithm>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "fs_fixture.hpp"

namespace fs_test {
namespace {

class ListingTest : public FsTest {
protected:
    std::vector<fs::FsDirEntry> list(std::string const& path) {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return one.
        auto const entries = fs::fs_read_dir(app_, "app", path);
        EXPECT_TRUE(entries) << entries.error();
        return entries.value_or(std::vector<fs::FsDirEntry>{});
    }

    static std::vector<std::string> names(std::vector<fs::FsDirEntry> const& entries) {
        std::vector<std::string> out;
        for (auto const& entry : entries) out.push_back(entry.name);
        return out;
    }

    // The names in a folder in the order the system delivers them.
    static std::vector<std::string> read_order(std::string const& folder) {
        // Reads the folder directly, as the reference for ties in the sort test. The dot entries
        // are dropped because the listing does not report them either.
        std::vector<std::string> out;
        DIR* dir = opendir(folder.c_str());
        while (dirent const* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") out.push_back(name);
        }
        closedir(dir);
        return out;
    }
};

TEST_F(ListingTest, FreshDataFolderListsEmpty) {
    // The order matters: it is the listing that creates the data folder, which the next line then
    // finds on disk.
    EXPECT_EQ(fs::to_json(list("")), "[]");
    EXPECT_TRUE(stdfs::is_directory(data_dir()));
}

TEST_F(ListingTest, MissingOrNonFolderTargetsNameTheCallersPath) {
    write_file(data_dir() + "/f.txt", "x");
    stdfs::create_directories(data_dir() + "/sub");
    stdfs::create_symlink("sub/missing", data_dir() + "/dangling");
    struct Case {
        std::string path;
        std::string error;
    };
    // Blanks around the path and backslashes are tolerated in the lookup, but the error repeats
    // the text as the caller gave it: " \f.txt " finds the file f.txt and still appears with its
    // blanks and backslash. In the NUL case the explicit length 5 keeps the bytes after the NUL.
    // Since the folder sub exists, a path cut off at the NUL would have been listed instead of
    // failing.
    Case const cases[] = {
        {"f.txt", "Not a directory: f.txt"},
        {" \\f.txt ", "Not a directory:  \\f.txt "},
        {"missing", "Directory not found: missing"},
        {"  sub\\missing\t", "Directory not found:   sub\\missing\t"},
        {"dangling", "Directory not found: dangling"},
        {"f.txt/x", "Directory not found: f.txt/x"},
        {std::string("sub\0x", 5), "Directory not found: " + std::string("sub\0x", 5)},
        {"../app", "Path escapes the app data directory."},
    };
    for (auto const& c : cases) {
        auto const entries = fs::fs_read_dir(app_, "app", c.path);
        ASSERT_FALSE(entries) << testing::PrintToString(c.path);
        EXPECT_EQ(entries.error(), c.error);
    }
}

// Links are not followed for the flags, so a link to a folder and a link to a file both report
// false twice, just as a pipe and a socket do.
TEST_F(ListingTest, FlagsDescribeTheEntryItself) {
    stdfs::create_directories(data_dir() + "/dir");
    write_file(data_dir() + "/file", "x");
    stdfs::create_directory_symlink("dir", data_dir() + "/dir-link");
    stdfs::create_symlink("file", data_dir() + "/file-link");
    stdfs::create_symlink("nowhere", data_dir() + "/dangling-link");
    ASSERT_EQ(mkfifo((data_dir() + "/pipe").c_str(), 0600), 0);
    int const sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string const socket_path = data_dir() + "/sock";
    // sun_path is a small fixed array. The copy below adds no terminator, so the path must be
    // shorter than the array, whose remaining bytes are zero from the initialiser.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing the descriptor does not unlink the name, so the socket stays in the folder as an
    // entry.
    close(sock);

    EXPECT_EQ(fs::to_json(list("")),
              "[{\"name\":\"dangling-link\",\"is_directory\":false,\"is_file\":false},"
              "{\"name\":\"dir\",\"is_directory\":true,\"is_file\":false},"
              "{\"name\":\"dir-link\",\"is_directory\":false,\"is_file\":false},"
              "{\"name\":\"file\",\"is_directory\":false,\"is_file\":true},"
              "{\"name\":\"file-link\",\"is_directory\":false,\"is_file\":false},"
              "{\"name\":\"pipe\",\"is_directory\":false,\"is_file\":false},"
              "{\"name\":\"sock\",\"is_directory\":false,\"is_file\":false}]");
}

// The link is reported as no folder when it is an entry, yet it can be listed when it is the
// target of the call.
TEST_F(ListingTest, LinkToAFolderInsideListsThatFolder) {
    write_file(data_dir() + "/dir/inner.txt", "x");
    stdfs::create_directory_symlink("dir", data_dir() + "/dir-link");
    EXPECT_EQ(names(list("dir-link")), std::vector<std::string>{"inner.txt"});
    EXPECT_EQ(names(list(" \\dir-link\\ ")), std::vector<std::string>{"inner.txt"});
}

TEST_F(ListingTest, SortsByNameKeepingReadOrderForEqualNames) {
    // The last literal is split because a hex escape takes in every hex digit that follows, and
    // "a" is one.
    for (char const* name : {"b", "C", "ab", "a", "B", "A", "abc", "\xC3\x89z", "\xC3\xA9" "a"}) {
        write_file(data_dir() + "/sorted/" + name, "");
    }
    auto const delivered = read_order(data_dir() + "/sorted");
    // Among names equal when lower-cased, the order the folder read gave them.
    auto in_read_order = [&](std::string x, std::string y) {
        auto const at_x = std::find(delivered.begin(), delivered.end(), x);
        auto const at_y = std::find(delivered.begin(), delivered.end(), y);
        return at_x < at_y ? std::vector<std::string>{x, y} : std::vector<std::string>{y, x};
    };
    // Plain byte order would put "C" before "a" and "Éz" before "éa". Comparing lower-cased names
    // gives a/A, ab, abc, b/B, C, éa, Éz, with only the two tied pairs depending on the read
    // order.
    std::vector<std::string> expected = in_read_order("a", "A");
    expected.push_back("ab");
    expected.push_back("abc");
    for (auto const& name : in_read_order("b", "B")) expected.push_back(name);
    expected.push_back("C");
    expected.push_back("\xC3\xA9" "a");  // lower-cased beyond ASCII: "Éz" is "éz"
    expected.push_back("\xC3\x89z");
    EXPECT_EQ(names(list("sorted")), expected);
}

// Invalid bytes become U+FFFD. The two bytes of the cut-off sequence E2 82 share one replacement
// character, and two different files may end up with the same listed name.
TEST_F(ListingTest, NamesThatAreNotUtf8AreDecodedLossily) {
    write_file(data_dir() + "/odd/a\xFF", "");
    write_file(data_dir() + "/odd/a\xFE", "");
    write_file(data_dir() + "/odd/\xE2\x82z", "");
    auto const entries = list("odd");
    EXPECT_EQ(names(entries),
              (std::vector<std::string>{"a\xEF\xBF\xBD", "a\xEF\xBF\xBD", "\xEF\xBF\xBDz"}));
}

TEST_F(ListingTest, UnreadableFolderFailsWholly) {
    write_file(data_dir() + "/locked/inner.txt", "x");
    // Execute permission alone lets the folder be reached but not read, so the failure comes from
    // reading it.
    stdfs::permissions(data_dir() + "/locked", stdfs::perms::owner_exec);
    without_permission_override([&] {
        auto const entries = fs::fs_read_dir(app_, "app", "locked");
        ASSERT_FALSE(entries);
        EXPECT_EQ(entries.error(), "Permission denied (os error 13)");
    });
}

}  // namespace
}  // namespace fs_test
