#pragma once

#include <expected>
#include <string>

namespace importer {

// Unpacks the ZIP archive at `archive_path` into `destination`, creating the destination
// folder and any missing parents. Both paths are file-system paths used as given (they
// need not be UTF-8). Fails with the text the user sees.
std::expected<void, std::string> extract_zip(std::string const& archive_path,
                                             std::string const& destination);

}  // namespace importer
