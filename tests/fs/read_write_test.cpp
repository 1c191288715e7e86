/*
 * Runs the read, write, text and folder commands against real files in the data folder and
 * compares results and exact failure texts. Where disk state matters, a test prepares or inspects
 * it directly through the standard library or system calls, so a write and a read that are wrong
 * in the same way can't cover for each other. The cases cover special files, permissions, the
 * file-creation mask, UTF-8 checking and paths holding a NUL byte.
 */
#include "fs/read_write.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "fs_fixture.hpp"

namespace fs_test {
namespace {

// System failures are compared as whole texts, so both the wording and the error number, here
// Linux's, are part of what the commands must keep.
std::string const is_a_directory = "Is a directory (os error 21)";
std::string const file_exists = "File exists (os error 17)";
std::string const no_such_file = "No such file or directory (os error 2)";
std::string const nul_text = "file name contained an unexpected NUL byte";

class ReadWriteTest : public FsTest {
protected:
    // With the folder already there, a "No such file" result comes from the path under test and
    // not from a missing data folder.
    void SetUp() override { stdfs::create_directories(data_dir()); }

    // It needs only a truth value and error(), so results with different value types all fit.
    // Success becomes a marker text, which makes an unexpected success a readable mismatch and
    // avoids calling error() on a result that holds a value.
    template <typename Result>
    static std::string error_of(Result const& result) {
        return result ? std::string("(success)") : result.error();
    }
};

TEST_F(ReadWriteTest, DataFolderItselfIsNoFile) {
    EXPECT_EQ(error_of(fs::fs_read_file(app_, "app", "")), is_a_directory);
    EXPECT_EQ(error_of(fs::fs_read_text(app_, "app", "")), is_a_directory);
    EXPECT_EQ(error_of(fs::fs_write_file(app_, "app", "", "x")), is_a_directory);
    // Creation with ancestors accepts a folder that already exists; plain creation reports it as a
    // failure.
    EXPECT_TRUE(fs::fs_mkdir(app_, "app", "", true));
    EXPECT_EQ(error_of(fs::fs_mkdir(app_, "app", "", false)), file_exists);
}

TEST_F(ReadWriteTest, BytesRoundTripUnchanged) {
    std::string every_byte;
    for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
    std::string large;
    // Each block of 256 bytes is the one before it with every byte raised by one: byte 0 is 0,
    // byte 256 is 1792 + 1, which is 1 modulo 256. A block lost, repeated or swapped with its
    // neighbour therefore shows. The odd length also leaves a partial last chunk for any even
    // buffer size.
    for (int i = 0; i < 300'001; ++i) large += static_cast<char>(i * 7 + i / 256);

    std::string const contents[] = {"", "\xC3\xA9", every_byte, large};
    for (auto const& content : contents) {
        ASSERT_TRUE(fs::fs_write_file(app_, "app", "bytes.bin", content));
        // The disk is checked before the read command runs, which tells a writing fault from a
        // reading one.
        EXPECT_EQ(read_file(data_dir() + "/bytes.bin"), content);
        auto const read = fs::fs_read_file(app_, "app", "bytes.bin");
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, content);
    }
    ASSERT_TRUE(fs::fs_write_file(app_, "app", "empty.txt", ""));
    // A result equals a plain string only when it holds a value, so a failure to read can't pass
    // as empty text.
    EXPECT_EQ(fs::fs_read_text(app_, "app", "empty.txt"), std::string());
}

TEST_F(ReadWriteTest, MissingFileFailsToRead) {
    EXPECT_EQ(error_of(fs::fs_read_file(app_, "app", "missing.txt")), no_such_file);
    EXPECT_EQ(error_of(fs::fs_read_text(app_, "app", "missing.txt")), no_such_file);
}

// Commands run on the window's thread: a FIFO or a socket, which could hold a read or a
// write until another process comes, fails at once as a file that cannot be opened,
// whether or not a peer holds its other end.
TEST_F(ReadWriteTest, FifosAndSocketsFailWithoutWaiting) {
    std::string const invalid = "Invalid argument (os error 22)";
    std::string const fifo = data_dir() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string const socket_path = data_dir() + "/socket";
    int const listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most size - 1 bytes are copied into a zeroed address, so the path stays NUL-terminated.
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);

    auto expect_refused = [&](std::string const& name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(error_of(fs::fs_read_file(app_, "app", name)), invalid);
        EXPECT_EQ(error_of(fs::fs_read_text(app_, "app", name)), invalid);
        EXPECT_EQ(error_of(fs::fs_write_file(app_, "app", name, "lost")), invalid);
    };
    expect_refused("pipe");
    expect_refused("socket");
    // Both ends of the FIFO held here, bytes waiting in it.
    int const both_ends = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    // On Linux, opening a FIFO for reading and writing succeeds without waiting for a peer. From
    // here on a blocking open would go through, so the refusal must rest on the kind of file.
    ASSERT_GE(both_ends, 0);
    ASSERT_EQ(write(both_ends, "held", 4), 4);
    expect_refused("pipe");
    char held[8];
    // Exactly "held" must come back. A command that had read from the FIFO would leave less, and
    // one that had written "lost" would make it 8 bytes. O_NONBLOCK turns an emptied FIFO into a
    // failed read here, not a hang.
    EXPECT_EQ(read(both_ends, held, sizeof held), 4);
    close(both_ends);
    close(listener);
}

TEST_F(ReadWriteTest, UnreadableFileFailsWithPermissionText) {
    write_file(data_dir() + "/locked.txt", "secret");
    stdfs::permissions(data_dir() + "/locked.txt", stdfs::perms::none);
    // Root can read a file of mode 000, so the check is only meaningful without that privilege.
    without_permission_override([&] {
        EXPECT_EQ(error_of(fs::fs_read_file(app_, "app", "locked.txt")), "Permission denied (os error 13)");
    });
}

TEST_F(ReadWriteTest, WriteRewritesInPlace) {
    std::string const path = data_dir() + "/f.bin";
    write_file(path, "0123456789");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    ASSERT_TRUE(fs::fs_write_file(app_, "app", "f.bin", "abc"));
    // Without truncation the ten old bytes would leave "abc3456789".
    EXPECT_EQ(read_file(path), "abc");
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // The same inode and the kept mode 0600 rule out writing a new file and renaming it over the
    // old one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0600u);

    ASSERT_TRUE(fs::fs_write_file(app_, "app", "f.bin", ""));
    EXPECT_EQ(stdfs::file_size(path), 0u);
}

TEST_F(ReadWriteTest, NewFoldersAndFilesTakeTheModesLessTheMask) {
    // Bits 027 are taken away: folders go from 0777 to 0750 and files from 0666 to 0640. The mask
    // belongs to the whole process, so it is put back before the first assertion can leave the
    // test.
    mode_t const old_mask = umask(027);
    auto const written = fs::fs_write_file(app_, "app", "a/b/c.bin", "xyz");
    umask(old_mask);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(data_dir() + "/a/b/c.bin"), "xyz");
    EXPECT_EQ(stdfs::status(data_dir() + "/a").permissions(), static_cast<stdfs::perms>(0750));
    EXPECT_EQ(stdfs::status(data_dir() + "/a/b").permissions(), static_cast<stdfs::perms>(0750));
    EXPECT_EQ(stdfs::status(data_dir() + "/a/b/c.bin").permissions(), static_cast<stdfs::perms>(0640));
}

TEST_F(ReadWriteTest, WriteBelowAFileFails) {
    write_file(data_dir() + "/f.txt", "keep");
    // For "f.txt/x" the parent folder to make is the file itself, which exists. For "f.txt/x/y"
    // the parent lies below a file, so the system reports the file as no directory.
    EXPECT_EQ(error_of(fs::fs_write_file(app_, "app", "f.txt/x", "lost")), file_exists);
    EXPECT_EQ(error_of(fs::fs_write_file(app_, "app", "f.txt/x/y", "lost")), "Not a directory (os error 20)");
    EXPECT_EQ(read_file(data_dir() + "/f.txt"), "keep");
}

TEST_F(ReadWriteTest, MkdirWithAndWithoutAncestors) {
    EXPECT_EQ(error_of(fs::fs_mkdir(app_, "app", "x/y/z", false)), no_such_file);
    // The refused call must not leave the first missing ancestor behind.
    EXPECT_FALSE(present(data_dir() + "/x"));

    ASSERT_TRUE(fs::fs_mkdir(app_, "app", "x/y/z", true));
    EXPECT_TRUE(stdfs::is_directory(data_dir() + "/x/y/z"));
    EXPECT_TRUE(fs::fs_mkdir(app_, "app", "x/y/z", true)) << "an existing folder is no failure";
    EXPECT_EQ(error_of(fs::fs_mkdir(app_, "app", "x/y/z", false)), file_exists);
    EXPECT_TRUE(fs::fs_mkdir(app_, "app", "x/y/w", false));
    EXPECT_TRUE(stdfs::is_directory(data_dir() + "/x/y/w"));

    stdfs::create_directory_symlink("x", data_dir() + "/x-link");
    EXPECT_TRUE(fs::fs_mkdir(app_, "app", "x-link/y", true)) << "a link to a folder counts as one";
}

TEST_F(ReadWriteTest, MkdirOnAFileFails) {
    write_file(data_dir() + "/f.txt", "keep");
    EXPECT_EQ(error_of(fs::fs_mkdir(app_, "app", "f.txt", true)), file_exists);
    EXPECT_EQ(error_of(fs::fs_mkdir(app_, "app", "f.txt", false)), file_exists);
    EXPECT_EQ(error_of(fs::fs_mkdir(app_, "app", "f.txt/sub", true)), "Not a directory (os error 20)");
}

TEST_F(ReadWriteTest, TextMustBeWellFormedUtf8) {
    struct Case {
        std::string bytes;
        std::string outcome;  // the text, or the failure text
        bool ok;
    };
    // The index counts the valid bytes before the fault, and the length covers the part that could
    // still have begun a character. In C3 A9 E2 82 41 the first two bytes are a whole character,
    // E2 82 begins another and 41 breaks it: 2 bytes from index 2. Input that ends inside a
    // character is "incomplete" instead. A byte-order mark, CRLF and NUL are kept as they are.
    Case const cases[] = {
        {"a\xFF", "invalid utf-8 sequence of 1 bytes from index 1", false},
        {"a\xE2\x82", "incomplete utf-8 byte sequence from index 1", false},
        {"\xF0\x90\x80" "A", "invalid utf-8 sequence of 3 bytes from index 0", false},
        {"\xE2\x28\xA1", "invalid utf-8 sequence of 1 bytes from index 0", false},
        {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0", false},
        {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0", false},
        {"\xC3\xA9\xE2\x82" "A", "invalid utf-8 sequence of 2 bytes from index 2", false},
        {"\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a", true},
        {std::string("line\r\nnul\0end", 13), std::string("line\r\nnul\0end", 13), true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        write_file(data_dir() + "/t.txt", c.bytes);
        auto const text = fs::fs_read_text(app_, "app", "t.txt");
        // This must stop the test on a mismatch, since the next line reads the value or the error
        // according to c.ok.
        ASSERT_EQ(text.has_value(), c.ok);
        EXPECT_EQ(c.ok ? *text : text.error(), c.outcome);
    }
}

TEST_F(ReadWriteTest, PathWithNulNeverReachesTheSystem) {
    // The explicit lengths keep the NUL, at which a plain literal would end. It sits in a lone
    // name, in a folder name and in the last name below a folder.
    for (auto const& path : {std::string("a\0b", 3), std::string("dir\0/x", 6), std::string("new/a\0b", 7)}) {
        SCOPED_TRACE(testing::PrintToString(path));
        EXPECT_EQ(error_of(fs::fs_read_file(app_, "app", path)), nul_text);
        EXPECT_EQ(error_of(fs::fs_read_text(app_, "app", path)), nul_text);
        EXPECT_EQ(error_of(fs::fs_write_file(app_, "app", path, "x")), nul_text);
        EXPECT_EQ(error_of(fs::fs_mkdir(app_, "app", path, false)), nul_text);
        EXPECT_EQ(error_of(fs::fs_mkdir(app_, "app", path, true)), nul_text);
    }
    // A path handed on as a C string would end at the NUL and create "a".
    EXPECT_FALSE(present(data_dir() + "/a"));
}

}  // namespace
}  // namespace fs_test
