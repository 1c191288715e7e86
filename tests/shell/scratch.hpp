/*
 * Gives tests a temporary application-data folder that cleans up after itself, with helpers to
 * read, write and locate files.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fs/app_folders.hpp"

namespace shell_test {

namespace stdfs = std::filesystem;

// A fresh application-data directory under the system's temporary folder, removed again
// at the end of the test.
class ScratchAppData final : public fs::AppDataSource {
public:
    ScratchAppData() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string.
        std::string pattern = (stdfs::temp_directory_path() / "kestro-shell-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~ScratchAppData() override {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        stdfs::remove_all(root_, ignored);
    }
    // The path is only reported, not created. apps() repeats the "data-home" part, so change both
    // together.
    std::expected<std::string, std::string> app_data_dir() const override { return (root_ / "data-home").string(); }

    stdfs::path root() const { return root_; }
    stdfs::path apps() const { return root_ / "data-home" / "apps"; }
    stdfs::path data_of(const std::string& app_id) const { return apps() / app_id / "data"; }

private:
    stdfs::path root_;
};

inline std::string read_all(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_all(const stdfs::path& path, const std::string& bytes) {
    // Creates the parent folders first, because opening an ofstream does not; an existing file is
    // overwritten.
    stdfs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline stdfs::path fixture(const std::string& name) { return stdfs::path(KESTRO_SHELL_FIXTURES) / name; }

}  // namespace shell_test
