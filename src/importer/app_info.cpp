/*
 * Writes installed apps as compact JSON, one object or an array, with both to_json forms built on
 * the one appender.
 */
#include "importer/app_info.hpp"

#include "common/json_text.hpp"

namespace importer {

void append_json(std::string& out, AppInfo const& app) {
    out.append("{\"id\":");
    common::append_json_string(out, app.id);
    out.append(",\"name\":");
    common::append_json_string(out, app.name);
    out.push_back('}');
}

std::string to_json(AppInfo const& app) {
    std::string out;
    append_json(out, app);
    return out;
}

std::string to_json(std::span<AppInfo const> apps) {
    std::string out = "[";
    for (auto const& app : apps) {
        // More than the opening bracket means an entry is already there, so a comma must come
        // first.
        if (out.size() > 1) out.push_back(',');
        append_json(out, app);
    }
    out.push_back(']');
    return out;
}

}  // namespace importer
