/*
 * Runs the recursive removal on real folders, each test in its own temporary directory that is
 * deleted afterwards. The cases cover nesting, symbolic links, descriptor use and the error text
 * of a failed removal. Paths that may be links are checked through symlink_status, because a plain
 * exists() follows a link and would miss a dangling one.
 */
#include "common/remove_tree.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace stdfs = std::filesystem;

class RemoveTreeTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the pattern must be a mutable string and is
        // the real path only after the call.
        std::string pattern = (stdfs::temp_directory_path() / "remove-tree-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { stdfs::remove_all(root_); }

    static void write(stdfs::path const& path) { std::ofstream(path) << "x"; }

    stdfs::path root_;
};

TEST_F(RemoveTreeTest, RemovesNestedFolders) {
    stdfs::create_directories(root_ / "t/a/b/c");
    write(root_ / "t/a/b/c/file");
    write(root_ / "t/top");
    ASSERT_TRUE(common::remove_tree((root_ / "t").string()));
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(root_ / "t")));
}

TEST_F(RemoveTreeTest, NeverFollowsLinks) {
    stdfs::create_directories(root_ / "outside/keep");
    write(root_ / "outside/keep/file");
    stdfs::create_directories(root_ / "t");
    stdfs::create_directory_symlink(root_ / "outside", root_ / "t/dir-link");
    stdfs::create_symlink(root_ / "outside/keep/file", root_ / "t/file-link");
    stdfs::create_directory_symlink(root_ / "outside", root_ / "top-link");

    ASSERT_TRUE(common::remove_tree((root_ / "t").string()));
    // Here the link is the argument itself: it must go while the folder it points to stays.
    ASSERT_TRUE(common::remove_tree((root_ / "top-link").string()));

    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(root_ / "t")));
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(root_ / "top-link")));
    EXPECT_TRUE(stdfs::exists(root_ / "outside/keep/file"));
}

TEST_F(RemoveTreeTest, DeepTreeNeedsOneDescriptorPerLevel) {
    // Folders nest as deep as a path allows, far deeper than the usual limit of open
    // descriptors allows for two per level.
    stdfs::path deepest = root_ / "t";
    // With the limit of 100 set below, 60 levels fit at one descriptor each, while two each would
    // need about 120.
    for (int level = 0; level < 60; ++level) deepest /= "d";
    stdfs::create_directories(deepest);
    write(deepest / "file");

    rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit), 0);
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without privileges.
    rlimit tight = old_limit;
    tight.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto const result = common::remove_tree((root_ / "t").string());
    // Restored before the assertions, since a failing ASSERT returns at once and would leave later
    // tests with the tight limit.
    setrlimit(RLIMIT_NOFILE, &old_limit);

    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(root_ / "t")));
}

TEST_F(RemoveTreeTest, RemovesAPlainFileAndReportsAMissingOne) {
    write(root_ / "file");
    EXPECT_TRUE(common::remove_tree((root_ / "file").string()));
    EXPECT_FALSE(stdfs::exists(root_ / "file"));

    auto const missing = common::remove_tree((root_ / "file").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST_F(RemoveTreeTest, FirstFailureEndsTheRemoval) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    stdfs::create_directories(root_ / "t/locked");
    write(root_ / "t/locked/file");
    // Without write permission the folder can still be listed and entered, but its file cannot be
    // unlinked.
    stdfs::permissions(root_ / "t/locked", stdfs::perms::owner_read | stdfs::perms::owner_exec);
    auto const result = common::remove_tree((root_ / "t").string());
    // Given back before the assertions so that TearDown can delete the tree.
    stdfs::permissions(root_ / "t/locked", stdfs::perms::owner_all);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Permission denied (os error 13)");
    EXPECT_TRUE(stdfs::exists(root_ / "t/locked/file"));
}

}  // namespace
