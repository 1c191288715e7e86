#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace importer {

// The name order of app and directory listings: both texts lower-cased with the full
// Unicode 16.0 lower-case mapping, then compared byte by byte as UTF-8, a prefix first.
std::strong_ordering compare_by_name(std::string_view a, std::string_view b);

// The sort key of the name order: the full default lower-case form of `text` (Unicode
// 16.0, with the Final_Sigma rule, no language-specific rules). Bytes that are not
// well-formed UTF-8 are kept as they are.
std::string to_lower_full(std::string_view text);

}  // namespace importer
