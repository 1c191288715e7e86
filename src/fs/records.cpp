/*
 * Turns file records into compact JSON by appending to a caller's string; the to_json forms start
 * a fresh string and use the same appenders, so single records and array elements look alike.
 */
#include "fs/records.hpp"

#include "common/json_text.hpp"

namespace fs {
namespace {

char const* json_bool(bool value) { return value ? "true" : "false"; }

}  // namespace

void append_json(std::string& out, FsStat const& stat) {
    out += "{\"is_directory\":";
    out += json_bool(stat.is_directory);
    out += ",\"is_file\":";
    out += json_bool(stat.is_file);
    out += ",\"size\":";
    out += std::to_string(stat.size);
    out += ",\"mtime\":";
    // An absent time becomes the bare word null, not 0, which would read as the epoch itself.
    out += stat.mtime ? std::to_string(*stat.mtime) : "null";
    out += '}';
}

void append_json(std::string& out, FsDirEntry const& entry) {
    out += "{\"name\":";
    // The helper must supply the quotes and escapes, as none are written here.
    common::append_json_string(out, entry.name);
    out += ",\"is_directory\":";
    out += json_bool(entry.is_directory);
    out += ",\"is_file\":";
    out += json_bool(entry.is_file);
    out += '}';
}

std::string to_json(FsStat const& stat) {
    std::string out;
    append_json(out, stat);
    return out;
}

std::string to_json(FsDirEntry const& entry) {
    std::string out;
    append_json(out, entry);
    return out;
}

std::string to_json(std::vector<FsDirEntry> const& entries) {
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A comma goes before each entry but the first, so an empty list gives [].
        if (i > 0) out += ',';
        append_json(out, entries[i]);
    }
    out += ']';
    return out;
}

}  // namespace fs
