#include "platform/fs_scope.hpp"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class FsScope : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kestro-scope-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        data_ = root_ / "org.kestro.desktop";
        fs::create_directories(data_ / "apps" / "a" / "data");
        fs::create_directories(root_ / "outside");
        fs::create_symlink(root_ / "outside", data_ / "apps" / "a" / "data" / "escape");
    }
    void TearDown() override { fs::remove_all(root_); }

    bool allows(const fs::path& path, std::vector<fs::path> picked = {}) const {
        const std::vector<nlohmann::json> allow = {{{"path", "$APPDATA"}}, {{"path", "$APPDATA/**"}}};
        return platform::fs_scope_allows(allow, deny_, data_, picked, path);
    }

    fs::path root_;
    fs::path data_;
    std::vector<nlohmann::json> deny_;
};

TEST_F(FsScope, AdmitsTheDataDirectoryAndEverythingBelowIt) {
    EXPECT_TRUE(allows(data_));
    EXPECT_TRUE(allows(data_ / "apps" / "a" / "data" / "notes.txt"));
    EXPECT_TRUE(allows(data_ / "apps" / "a" / ".kestro-desktop.json"));
    EXPECT_TRUE(allows(data_ / "not" / "yet" / "there"));
}

TEST_F(FsScope, RefusesWhatLeadsOutOfIt) {
    EXPECT_FALSE(allows(root_));
    EXPECT_FALSE(allows(root_ / "outside" / "x"));
    EXPECT_FALSE(allows(data_ / ".." / "outside" / "x"));
    EXPECT_FALSE(allows(data_ / "apps" / "a" / "data" / "escape" / "x"));  // through a link
    EXPECT_FALSE(allows(root_ / "org.kestro.desktop-other" / "x"));        // a name that only starts alike
    EXPECT_FALSE(allows("org.kestro.desktop/apps"));                       // relative
    EXPECT_FALSE(allows("/etc/passwd"));
}

TEST_F(FsScope, PickedPathsAreAdmittedExactlyAndDenialsWin) {
    fs::path picked = root_ / "outside" / "chosen.zip";
    EXPECT_TRUE(allows(picked, {picked}));
    EXPECT_FALSE(allows(root_ / "outside" / "other.zip", {picked}));
    deny_ = {{{"path", "$APPDATA/apps/*/data/**"}}};
    EXPECT_FALSE(allows(data_ / "apps" / "a" / "data" / "notes.txt"));
    EXPECT_TRUE(allows(data_ / "apps" / "a" / "index.html"));
}

}  // namespace
