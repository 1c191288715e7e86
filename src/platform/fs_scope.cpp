#include "platform/fs_scope.hpp"

#include <fnmatch.h>

#include <string>

namespace platform {

namespace {

namespace fs = std::filesystem;

fs::path canonical_form(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

std::vector<std::string> names_of(const fs::path& path) {
    std::vector<std::string> names;
    for (const fs::path& part : path) {
        std::string name = part.string();
        if (!name.empty() && name != "/") names.push_back(name);
    }
    return names;
}

bool match_names(const std::vector<std::string>& pattern, std::size_t p, const std::vector<std::string>& names,
                 std::size_t n) {
    if (p == pattern.size()) return n == names.size();
    if (pattern[p] == "**") {
        for (std::size_t skip = n; skip <= names.size(); ++skip) {
            if (match_names(pattern, p + 1, names, skip)) return true;
        }
        return false;
    }
    if (n == names.size()) return false;
    if (fnmatch(pattern[p].c_str(), names[n].c_str(), 0) != 0) return false;
    return match_names(pattern, p + 1, names, n + 1);
}

bool matches(const nlohmann::json& entry, const fs::path& app_data_dir, const std::vector<std::string>& names) {
    if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) return false;
    std::string pattern = entry["path"].get<std::string>();
    static constexpr std::string_view variable = "$APPDATA";
    fs::path base;
    if (pattern.starts_with(variable)) {
        base = canonical_form(app_data_dir);
        pattern.erase(0, variable.size());
        while (pattern.starts_with('/')) pattern.erase(0, 1);
    } else if (!pattern.starts_with('/')) {
        return false;  // a relative pattern names no place
    }
    std::vector<std::string> full;
    for (const std::string& name : names_of(base)) {
        std::string escaped;  // the base is a place, not a pattern
        for (char c : name) {
            if (c == '*' || c == '?' || c == '[' || c == '\\') escaped += '\\';
            escaped += c;
        }
        full.push_back(std::move(escaped));
    }
    for (std::string& name : names_of(fs::path(pattern))) full.push_back(std::move(name));
    return match_names(full, 0, names, 0);
}

}  // namespace

bool fs_scope_allows(const std::vector<nlohmann::json>& allow, const std::vector<nlohmann::json>& deny,
                     const fs::path& app_data_dir, const std::vector<fs::path>& picked, const fs::path& path) {
    if (!path.is_absolute()) return false;
    fs::path canonical = canonical_form(path);
    std::vector<std::string> names = names_of(canonical);
    for (const nlohmann::json& entry : deny) {
        if (matches(entry, app_data_dir, names)) return false;
    }
    for (const fs::path& chosen : picked) {
        if (canonical_form(chosen) == canonical) return true;
    }
    for (const nlohmann::json& entry : allow) {
        if (matches(entry, app_data_dir, names)) return true;
    }
    return false;
}

}  // namespace platform
