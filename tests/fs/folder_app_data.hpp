#pragma once

#include <expected>
#include <string>

#include "fs/app_folders.hpp"

namespace fs_test {

// An application whose data directory is a given folder.
class FolderAppData final : public fs::AppDataSource {
public:
    explicit FolderAppData(std::string folder) : folder_(std::move(folder)) {}
    std::expected<std::string, std::string> app_data_dir() const override { return folder_; }

private:
    std::string folder_;
};

}  // namespace fs_test
