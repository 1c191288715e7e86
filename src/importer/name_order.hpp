#pragma once

#include <compare>
#include <string_view>

namespace importer {

// The name order of app and directory listings: both texts lower-cased with the full
// Unicode 16.0 lower-case mapping, then compared byte by byte as UTF-8, a prefix first.
std::strong_ordering compare_by_name(std::string_view a, std::string_view b);

}  // namespace importer
