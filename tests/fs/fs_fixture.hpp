/*
 * Gives a file-system test its own scratch folder, made while the fixture is constructed and
 * deleted in TearDown. The application-data directory lies one level below that root, so a test
 * can also put files outside it and check that they survive. The helpers touch the disk through
 * the standard library, which keeps the expectations independent of the functions under test.
 */
#pragma once

#include <expected>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "folder_app_data.hpp"
#include "support/permission_override.hpp"

namespace fs_test {

namespace stdfs = std::filesystem;

using test_support::without_permission_override;

// A scratch folder per test, with the application-data directory inside it.
class FsTest : public testing::Test {
protected:
    static std::string make_root() {
        std::string pattern = (stdfs::temp_directory_path() / "kestro-fs-XXXXXX").string();
        // mkdtemp overwrites the trailing X characters in place, so pattern then holds the real
        // folder name.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
        return pattern;
    }
    void TearDown() override {
        // A test may have locked a folder; open everything up so that it can go.
        std::error_code ignored;
        for (auto it = stdfs::recursive_directory_iterator(root_, ignored); it != stdfs::recursive_directory_iterator();
             it.increment(ignored)) {
            // is_directory follows links; the second check keeps a link's destination from having
            // its mode changed.
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                stdfs::permissions(it->path(), stdfs::perms::owner_all, stdfs::perm_options::add, ignored);
            }
        }
        stdfs::remove_all(root_, ignored);
    }

    std::string app_data() const { return root_ + "/app-data"; }
    std::string data_dir(std::string const& id = "app") const { return app_data() + "/apps/" + id + "/data"; }

    static void write_file(std::string const& path, std::string const& content) {
        stdfs::create_directories(stdfs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string read_file(std::string const& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Does not follow links, so a dangling link counts as present.
    static bool present(std::string const& path) { return stdfs::exists(stdfs::symlink_status(path)); }

    // Must stay declared before app_, whose initialiser reads it.
    std::string root_ = make_root();
    FolderAppData app_{root_ + "/app-data"};
};

}  // namespace fs_test
