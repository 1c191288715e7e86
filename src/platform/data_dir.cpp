/*
 * Passes on the directory or the error text from the common lookup, wrapping the directory in a
 * path.
 */
#include "platform/data_dir.hpp"

#include "common/user_data_dir.hpp"

namespace platform {

std::expected<std::filesystem::path, std::string> user_data_dir() {
    auto dir = common::user_data_dir();
    if (!dir) return std::unexpected(std::move(dir.error()));
    return std::filesystem::path(std::move(*dir));
}

}  // namespace platform
