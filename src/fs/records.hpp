#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fs {

// What fs_stat reports of a path, links followed.
struct FsStat {
    bool is_directory = false;
    bool is_file = false;
    std::uint64_t size = 0;
    // Milliseconds since the Unix epoch; none when unknown or before the epoch.
    std::optional<std::uint64_t> mtime;
};

// One entry of a listed folder; the flags describe the entry itself, so a link is neither.
struct FsDirEntry {
    std::string name;
    bool is_directory = false;
    bool is_file = false;
};

// Compact JSON objects with the members in declaration order, as the page receives them:
// {"is_directory":false,"is_file":true,"size":5,"mtime":1700000000000} ("mtime":null when
// none) and {"name":"a.txt","is_directory":false,"is_file":true}.
void append_json(std::string& out, FsStat const& stat);
void append_json(std::string& out, FsDirEntry const& entry);
std::string to_json(FsStat const& stat);
std::string to_json(FsDirEntry const& entry);
// A compact JSON array of the entries, in the given order.
std::string to_json(std::vector<FsDirEntry> const& entries);

}  // namespace fs
