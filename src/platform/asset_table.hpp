#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One compiled-in front-end file. `key` is its path inside the front-end folder with a
// leading "/"; `compressed` is its content as one Brotli stream.
struct AssetEntry {
    std::string_view key;
    std::span<const unsigned char> compressed;
};

// The script hashes that apply to one HTML page beyond the table-wide ones.
struct PageScriptHashes {
    std::string_view page_key;
    std::span<const std::string_view> hashes;
};

// The compiled-in table of the application's pages. It only refers to static data that
// the build generated, so making one allocates nothing and cannot fail. `files` is
// sorted by key (byte order) so lookups can bisect.
struct AssetTable {
    std::span<const AssetEntry> files;
    // Content-security-policy source forms ('sha256-<base64>') of the script-interface
    // scripts; they would only matter if a policy were configured.
    std::span<const std::string_view> script_hashes;
    std::span<const PageScriptHashes> page_script_hashes;

    // The decompressed bytes of `key` (exact, case-sensitive), or nothing when the table
    // has no such key. Decompresses afresh on every call.
    std::optional<std::string> get(std::string_view key) const;

    // Every key with its stored (compressed) bytes, in key order.
    std::span<const AssetEntry> entries() const { return files; }

    // `script_hashes` followed by the entry of `page_key` in `page_script_hashes`.
    std::vector<std::string_view> hashes_for(std::string_view page_key) const;
};

// The answer to one request for an application page.
struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::string body;
};

// Answers a request under the application-page scheme from the table: `uri` is the whole
// request address (scheme, host, path, query, fragment). A path that names no file falls
// back to "/index.html"; only a table without it answers 500.
AssetResponse serve_asset(const AssetTable& table, std::string_view uri);

// The content type of `bytes` requested as `path` (the request path without its leading
// "/"): ".svg" by name first, then the bytes' signature, then the extension.
std::string asset_content_type(std::string_view path, std::string_view bytes);

}  // namespace platform
