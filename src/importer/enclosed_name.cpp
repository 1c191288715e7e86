/*
 * Walks an entry name's slash-separated pieces with a running folder depth, and rejects the name
 * once that depth would drop below zero.
 */
#include "importer/enclosed_name.hpp"

namespace importer {

std::optional<std::string> enclosed_name(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    if (name.starts_with('/')) return std::nullopt;
    std::size_t depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view const piece = name.substr(start, end - start);
        if (piece == "..") {
            // Checked at each piece, not at the end: "../a" would finish at depth 0 yet leaves the
            // folder.
            if (depth == 0) return std::nullopt;
            --depth;
        } else if (!piece.empty() && piece != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return std::string(name);
}

}  // namespace importer
