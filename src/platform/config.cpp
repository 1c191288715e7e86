/*
 * Parses semantic version text by cutting it from the right: the build part, then the pre-release
 * part, then the three numbers. Each part is checked as it is cut off, and the first invalid one
 * makes the whole parse give nothing, so no half-filled version gets out.
 */
#include "platform/config.hpp"

#include <charconv>

namespace platform {

namespace {

bool is_numeric_identifier(std::string_view part) {
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    // "0" alone is allowed, "01" is not.
    return part.size() == 1 || part.front() != '0';
}

std::optional<std::uint64_t> number(std::string_view part) {
    if (!is_numeric_identifier(part)) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Digits alone are not enough: a value above the 64-bit range makes from_chars report an
    // error.
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
bool valid_identifiers(std::string_view text, bool numeric_without_zeros) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        // With no further dot, npos serves as the length and takes the rest of the text.
        std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty()) return false;
        if (part.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-") !=
            std::string_view::npos) {
            return false;
        }
        bool numeric = part.find_first_not_of("0123456789") == std::string_view::npos;
        // Applies to the pre-release part only: "1.0.0-01" is refused, while "1.0.0+01" is
        // accepted.
        if (numeric_without_zeros && numeric && !is_numeric_identifier(part)) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    // The plus is looked for before the dash because a build part may contain dashes, as in
    // "1.0.0+a-b".
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(version.build, false)) return std::nullopt;
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre = std::string(text.substr(dash + 1));
        if (!valid_identifiers(version.pre, true)) return std::nullopt;
        text = text.substr(0, dash);
    }
    std::size_t first = text.find('.');
    std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    auto major = number(text.substr(0, first));
    auto minor = number(text.substr(first + 1, second - first - 1));
    auto patch = number(text.substr(second + 1));
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

}  // namespace platform
