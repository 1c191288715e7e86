#include "fs/confinement.hpp"

#include <variant>

#include "fs/read_write.hpp"
#include "fs/status.hpp"
#include "fs_fixture.hpp"

namespace fs_test {
namespace {

std::string const escapes = "Path escapes the app data directory.";

std::string describe(std::expected<std::string, std::string> const& result) {
    return testing::PrintToString(result ? "path " + *result : "refused: " + result.error());
}

// What a request path should come to.
struct Base {};
struct Joined {
    std::string suffix;  // appended to the base as given
};
struct Resolved {
    std::string suffix;  // appended to the base's resolved form
};
struct Refused {};
using Outcome = std::variant<Base, Joined, Resolved, Refused>;

// The base folder is reached through a link, so that an unresolved result (the base as
// given, or the joined path) can be told from a resolved one.
class ConfinementTest : public FsTest {
protected:
    void SetUp() override {
        real_ = root_ + "/real/data";
        base_ = root_ + "/linked/data";
        stdfs::create_directories(real_ + "/sub");
        stdfs::create_directory_symlink(root_ + "/real", root_ + "/linked");
        write_file(real_ + "/f.txt", "f");
        write_file(real_ + "/sub/g.txt", "g");
        write_file(root_ + "/real/data2/secret.txt", "sibling");
        write_file(root_ + "/outside/secret.txt", "outside");

        stdfs::create_directory_symlink("sub", real_ + "/in-link");
        stdfs::create_symlink("f.txt", real_ + "/file-link");
        stdfs::create_directory_symlink(root_ + "/outside", real_ + "/out-link");
        stdfs::create_directory_symlink("../data2", real_ + "/sibling-link");
        stdfs::create_symlink("sub/missing.txt", real_ + "/dangling-in");
        stdfs::create_symlink(root_ + "/outside/created.txt", real_ + "/dangling-out");
        stdfs::create_symlink("../../outside-new/x.txt", real_ + "/dangling-out-relative");
        stdfs::create_symlink("dangling-out", real_ + "/dangling-chain");
        stdfs::create_symlink("loop", real_ + "/loop");
    }

    std::expected<std::string, std::string> expected_result(Outcome const& outcome) const {
        if (std::holds_alternative<Base>(outcome)) return base_;
        if (auto const* joined = std::get_if<Joined>(&outcome)) return base_ + joined->suffix;
        if (auto const* resolved = std::get_if<Resolved>(&outcome)) return real_ + resolved->suffix;
        return std::unexpected(escapes);
    }

    std::string real_;
    std::string base_;
};

struct Case {
    std::string path;
    Outcome expected;
};

TEST_F(ConfinementTest, RequestPathsMapIntoTheDataFolder) {
    // Every character with the White_Space property, U+0009 to U+3000.
    std::string const every_white_space =
        "\t\n\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x81\xE2\x80\x82\xE2\x80\x83\xE2\x80\x84"
        "\xE2\x80\x85\xE2\x80\x86\xE2\x80\x87\xE2\x80\x88\xE2\x80\x89\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9"
        "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80";
    Case const cases[] = {
        // The data folder itself, unresolved.
        {"", Base{}},
        {" \t\n", Base{}},
        {".", Base{}},
        {" . ", Base{}},
        {"\xC2\xA0.\xE3\x80\x80", Base{}},  // no-break and ideographic space around "."
        // Only separators and ".": the data folder, resolved.
        {"/", Resolved{""}},
        {"\\", Resolved{""}},
        {"//.//", Resolved{""}},
        {"/./\\.", Resolved{""}},
        // Existing targets come back resolved.
        {"f.txt", Resolved{"/f.txt"}},
        {"/f.txt", Resolved{"/f.txt"}},
        {"\\sub\\g.txt", Resolved{"/sub/g.txt"}},
        {"sub//./g.txt", Resolved{"/sub/g.txt"}},
        {"\xE2\x80\x83 f.txt\r\n", Resolved{"/f.txt"}},
        {every_white_space + "f.txt" + every_white_space, Resolved{"/f.txt"}},
        // Targets that do not exist yet come back joined, each name as written.
        {"new.txt", Joined{"/new.txt"}},
        {"/etc/passwd", Joined{"/etc/passwd"}},
        {"C:\\Users\\x.txt", Joined{"/C:/Users/x.txt"}},
        {"sub/ g.txt", Joined{"/sub/ g.txt"}},
        {"sub /g.txt", Joined{"/sub /g.txt"}},
        {"...", Joined{"/..."}},
        {"..a/b..", Joined{"/..a/b.."}},
        {"sub/.. /x", Joined{"/sub/.. /x"}},
        {"\xE2\x80\x8B" "f.txt", Joined{"/\xE2\x80\x8B" "f.txt"}},  // zero-width space is no white space
        {"\xEF\xBB\xBF" "f.txt", Joined{"/\xEF\xBB\xBF" "f.txt"}},  // nor is the byte-order mark
        {"f.txt/x", Joined{"/f.txt/x"}},
        {std::string("a\0b", 3), Joined{std::string("/a\0b", 4)}},
        // ".." anywhere is refused, even where the path would come back inside.
        {"..", Refused{}},
        {" .. ", Refused{}},
        {"../data/f.txt", Refused{}},
        {"sub/../f.txt", Refused{}},
        {"sub\\..\\f.txt", Refused{}},
        {"a/..", Refused{}},
        {"..\\", Refused{}},
        // Links inside are followed; links that lead out are refused.
        {"in-link", Resolved{"/sub"}},
        {"in-link/g.txt", Resolved{"/sub/g.txt"}},
        {"file-link", Resolved{"/f.txt"}},
        {"out-link", Refused{}},
        {"out-link/secret.txt", Refused{}},
        {"sibling-link", Refused{}},
        {"sibling-link/secret.txt", Refused{}},
        // Targets that do not exist yet may not be reached through a link that leads out.
        {"out-link/new.txt", Refused{}},
        {"out-link/new/deeper.txt", Refused{}},
        {"sibling-link/new.txt", Refused{}},
        {"dangling-out", Refused{}},
        {"dangling-out-relative", Refused{}},
        {"dangling-chain", Refused{}},
        {"dangling-in", Joined{"/dangling-in"}},
        {"dangling-in/x", Joined{"/dangling-in/x"}},
        {"loop", Joined{"/loop"}},
        // A NUL never reaches the system, but the folders before its name may be made.
        {std::string("sub/a\0b", 7), Joined{std::string("/sub/a\0b", 8)}},
        {std::string("out-link/a\0b", 12), Refused{}},
        {std::string("out-link/new/a\0b", 16), Refused{}},
        {std::string("dangling-out-relative/a\0b", 25), Refused{}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        auto const result = fs::resolve_scoped_path(base_, c.path);
        EXPECT_EQ(describe(result), describe(expected_result(c.expected)));
    }
}

TEST_F(ConfinementTest, UnresolvableBaseIsUsedAsGiven) {
    std::string const missing = root_ + "/missing/data";
    EXPECT_EQ(fs::resolve_scoped_path(missing, "a/b.txt"), missing + "/a/b.txt");
    EXPECT_EQ(fs::resolve_scoped_path(missing, "/"), missing);
    EXPECT_FALSE(present(missing));
}

// The same refusals through the commands that would create something: nothing may
// appear outside the data folder.
class EscapeByCreationTest : public FsTest {
protected:
    void SetUp() override {
        stdfs::create_directories(data_dir());
        stdfs::create_directories(root_ + "/outside");
        stdfs::create_directory_symlink(root_ + "/outside", data_dir() + "/out-link");
        stdfs::create_symlink(root_ + "/outside/created.txt", data_dir() + "/dangling-out");
        stdfs::create_symlink("../../outside-new", data_dir() + "/dangling-out-folder");
        stdfs::create_symlink("kept.txt", data_dir() + "/dangling-in");
    }
};

TEST_F(EscapeByCreationTest, NothingIsCreatedOutside) {
    std::string const paths[] = {"out-link/new.txt", "out-link/a/b.txt", "dangling-out", "dangling-out-folder/x.txt",
                                 std::string("out-link/made/a\0b", 17)};
    for (auto const& path : paths) {
        SCOPED_TRACE(path);
        auto const written = fs::fs_write_file(app_, "app", path, "escaped");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), escapes);
        for (bool const recursive : {false, true}) {
            auto const made = fs::fs_mkdir(app_, "app", path, recursive);
            ASSERT_FALSE(made);
            EXPECT_EQ(made.error(), escapes);
        }
    }
    EXPECT_TRUE(stdfs::is_empty(root_ + "/outside"));
    EXPECT_FALSE(present(app_data() + "/apps/outside-new"));
}

TEST_F(EscapeByCreationTest, DanglingLinkInsideCreatesItsDestination) {
    ASSERT_TRUE(fs::fs_write_file(app_, "app", "dangling-in", "kept"));
    EXPECT_EQ(read_file(data_dir() + "/kept.txt"), "kept");
    EXPECT_TRUE(stdfs::is_symlink(data_dir() + "/dangling-in"));
}

}  // namespace
}  // namespace fs_test
