/*
 * Tests how the application data directory is found and how an app id becomes a data folder
 * beneath it. The first test drives the lookup through environment variables; the others use the
 * fixture's folders or a source of their own. Together they fix which ids are accepted, what is
 * created even when a request is refused, and which error text each failure gives.
 */
#include "fs/app_folders.hpp"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>

#include "fs/read_write.hpp"
#include "fs/status.hpp"
#include "fs_fixture.hpp"

namespace fs_test {
namespace {

std::string const escapes = "Path escapes the app data directory.";

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is copied before the change, because setenv and unsetenv may invalidate the
    // pointer getenv returned. The name is kept as a pointer only, so it must outlive the object;
    // the callers pass literals.
    ScopedEnv(char const* name, std::optional<std::string> value) : name_(name) {
        if (char const* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    char const* name_;
    // Empty means the variable was unset before, which the destructor restores by unsetting it; a
    // variable set to "" is held as an empty string.
    std::optional<std::string> old_;
};

// The expected fallback when HOME is unset or empty, read from the password database for the real
// user.
std::string user_database_home() {
    passwd const* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

TEST(UserAppDataDirTest, FollowsTheDataHomeRules) {
    struct Case {
        std::optional<std::string> xdg_data_home;
        std::optional<std::string> home;
        std::string expected;
    };
    std::string const from_database = user_database_home() + "/.local/share/org.example.kestro";
    // A relative or empty XDG_DATA_HOME counts as unset, so "relative/data" with HOME "/home/u"
    // gives "/home/u/.local/share/...". A trailing slash must not be doubled in the result.
    Case const cases[] = {
        {"/xdg/data", "/home/u", "/xdg/data/org.example.kestro"},
        {"/xdg/data/", "/home/u", "/xdg/data/org.example.kestro"},
        {"relative/data", "/home/u", "/home/u/.local/share/org.example.kestro"},
        {"", "/home/u", "/home/u/.local/share/org.example.kestro"},
        {std::nullopt, "/home/u", "/home/u/.local/share/org.example.kestro"},
        {std::nullopt, "/home/u/", "/home/u/.local/share/org.example.kestro"},
        {std::nullopt, "", from_database},
        {std::nullopt, std::nullopt, from_database},
    };
    for (auto const& c : cases) {
        ScopedEnv const xdg("XDG_DATA_HOME", c.xdg_data_home);
        ScopedEnv const home("HOME", c.home);
        auto const dir = fs::user_app_data_dir("org.example.kestro");
        ASSERT_TRUE(dir) << dir.error();
        EXPECT_EQ(*dir, c.expected) << c.xdg_data_home.value_or("(unset)") << " / " << c.home.value_or("(unset)");
        EXPECT_EQ(fs::UserAppDataSource("org.example.kestro").app_data_dir(), dir);
    }
}

class AppFoldersTest : public FsTest {};

TEST_F(AppFoldersTest, AppsDirIsCreatedWithItsParentsOnEveryCall) {
    EXPECT_EQ(fs::apps_dir(app_), app_data() + "/apps");
    EXPECT_TRUE(stdfs::is_directory(app_data() + "/apps"));
    // Removing the whole tree shows that the second call makes the folders again instead of
    // relying on the first.
    stdfs::remove_all(app_data());
    fs::apps_dir(app_);
    EXPECT_TRUE(stdfs::is_directory(app_data() + "/apps"));
}

TEST_F(AppFoldersTest, AppsDirThatCannotBeCreatedIsStillReturned) {
    // A plain file in place of the parent makes creating the folder fail, yet the returned path is
    // the same.
    write_file(app_data(), "a file where the folder should be");
    EXPECT_EQ(fs::apps_dir(app_), app_data() + "/apps");
}

TEST_F(AppFoldersTest, NoAppDataDirEndsTheProcess) {
    struct NoAppData final : fs::AppDataSource {
        std::expected<std::string, std::string> app_data_dir() const override {
            return std::unexpected(std::string("no home directory could be found"));
        }
    };
    // The statement runs in a child process, so its exit does not end the test run; the anchored
    // pattern has to match all that the child writes to stderr.
    EXPECT_EXIT(fs::apps_dir(NoAppData()), testing::ExitedWithCode(101),
                "^no app data directory available: no home directory could be found\n$");
}

TEST_F(AppFoldersTest, OnlyPlainFolderNamesAreAppIds) {
    std::string const refused[] = {"", ".", "..", "a/b", "/", "/etc", "app/", "../app"};
    for (auto const& id : refused) {
        auto const target = fs::scoped_target(app_, id, "file.txt");
        ASSERT_FALSE(target) << id;
        EXPECT_EQ(target.error(), escapes) << id;
    }
    EXPECT_FALSE(present(app_data())) << "a refused id must not create anything";

    // Names that merely contain or start with dots are ordinary folder names. A backslash is also
    // part of the name here, although request paths treat it as a separator.
    std::string const accepted[] = {"develop", "...", "..a", " spaced id ", "back\\slash", "UPPER", "caf\xC3\xA9"};
    for (auto const& id : accepted) {
        // An empty path stands for the data folder itself, so the target equals data_dir(id).
        auto const target = fs::scoped_target(app_, id, "");
        ASSERT_TRUE(target) << id << ": " << target.error();
        EXPECT_EQ(*target, data_dir(id));
        EXPECT_TRUE(stdfs::is_directory(data_dir(id))) << id;
    }
}

TEST_F(AppFoldersTest, DataFolderStaysWhenThePathIsRefused) {
    // The id is valid and only the path is refused, which shows that the data folder is made
    // before the path is checked.
    auto const target = fs::scoped_target(app_, "never-installed", "../x");
    ASSERT_FALSE(target);
    EXPECT_EQ(target.error(), escapes);
    EXPECT_TRUE(stdfs::is_directory(data_dir("never-installed")));
}

TEST_F(AppFoldersTest, DataFolderThatCannotBeCreatedFailsEveryCommand) {
    // With a file in the folder's place, creation reports EEXIST, and even commands that only
    // query or read pass that error on.
    write_file(app_data() + "/apps/app/data", "not a folder");
    auto const exists = fs::fs_exists(app_, "app", "x");
    ASSERT_FALSE(exists);
    EXPECT_EQ(exists.error(), "File exists (os error 17)");
    auto const read = fs::fs_read_file(app_, "app", "");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "File exists (os error 17)");

    // This id has no separator, so it is not refused as an escape; it fails with the NUL error
    // instead. The length 3 keeps the bytes after the NUL.
    auto const nul_id = fs::scoped_target(app_, std::string("a\0b", 3), "x");
    ASSERT_FALSE(nul_id);
    EXPECT_EQ(nul_id.error(), "file name contained an unexpected NUL byte");
}

TEST_F(AppFoldersTest, AppDataDirBehindALinkWorksForOldAndNewTargets) {
    stdfs::create_directories(root_ + "/real");
    stdfs::create_directory_symlink(root_ + "/real", root_ + "/linked");
    // The directory is reached through a link, so the path as given differs from its resolved
    // form. The write meets a file that does not exist yet and the read one that does, and both
    // must count as inside.
    FolderAppData const linked(root_ + "/linked");

    ASSERT_TRUE(fs::fs_write_file(linked, "app", "notes/new.txt", "hello"));
    EXPECT_EQ(read_file(root_ + "/real/apps/app/data/notes/new.txt"), "hello");
    auto const again = fs::fs_read_file(linked, "app", "notes/new.txt");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, "hello");
}

}  // namespace
}  // namespace fs_test
