/*
 * Looks up compiled-in files by key, decompresses them and turns request addresses into complete
 * responses. A request passes through address_path and percent_decode to become a key, then
 * through a series of lookups, then decompress, and last asset_content_type, which needs the
 * decompressed bytes for its signature checks. Nothing is cached or changed between calls, so
 * repeated requests for a file decompress it again. Lookups depend on the table being sorted by
 * key.
 */
#include "platform/asset_table.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <brotli/decode.h>

#include "common/utf8.hpp"

namespace platform {

namespace {

// Gives nothing when the decoder cannot be created or the stream is damaged or cut short. Empty
// content is a valid result, distinct from failure.
std::optional<std::string> decompress(std::span<const unsigned char> data) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    std::string out;
    std::size_t available_in = data.size();
    const std::uint8_t* next_in = data.data();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::array<std::uint8_t, 16384> buffer;
    // The loop runs while the decoder has more output than the buffer holds. Running out of input
    // ends it as well, with a result that is not success.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        // The decoder advances both values, so each round must point them at the whole buffer
        // again.
        std::size_t available_out = buffer.size();
        std::uint8_t* next_out = buffer.data();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    }
    // Freed before the result is tested, so the failure path releases the decoder too.
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

const AssetEntry* find(std::span<const AssetEntry> files, std::string_view key) {
    auto it = std::lower_bound(files.begin(), files.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    // lower_bound gives the first key not less than the wanted one, which may be a different key
    // or the end.
    return it != files.end() && it->key == key ? &*it : nullptr;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "%2F" gives 2 * 16 + 15 = 47, the byte of "/".
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    // Converted only once the whole text is decoded, because one UTF-8 character may be spread
    // over several escapes.
    return common::lossy_utf8(bytes);
}

// The request path of an address: no query or fragment, no scheme or host.
std::string_view address_path(std::string_view uri) {
    uri = uri.substr(0, uri.find_first_of("?#"));
    if (auto scheme = uri.find("://"); scheme != std::string_view::npos) {
        uri.remove_prefix(scheme + 3);
        auto slash = uri.find('/');
        uri = slash == std::string_view::npos ? std::string_view{} : uri.substr(slash);
    }
    return uri;
}

// The prefix must be lower case already, since only the text is lowered.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// The HTML signatures of the WHATWG sniffing rules: a tag name followed by a space or ">".
bool looks_like_html(std::string_view bytes) {
    std::size_t start = bytes.find_first_not_of(" \t\n\f\r");
    if (start == std::string_view::npos) return false;
    bytes.remove_prefix(start);
    static constexpr std::array<std::string_view, 17> tags = {
        "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font",
        "<table", "<a", "<style", "<title", "<b", "<body", "<br", "<p", "<!--"};
    for (std::string_view tag : tags) {
        if (!starts_with_ci(bytes, tag)) continue;
        // The next byte tells short tags from longer ones: "<body>" fails at "<b" because "o"
        // follows, then matches "<body".
        if (bytes.size() > tag.size() && (bytes[tag.size()] == ' ' || bytes[tag.size()] == '>')) {
            return true;
        }
    }
    return false;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// Takes the key as it stands, with none of the fallbacks of serve_asset. A corrupt entry gives
// nothing, just like an unknown key.
std::optional<std::string> AssetTable::get(std::string_view key) const {
    const AssetEntry* entry = find(files, key);
    if (entry == nullptr) return std::nullopt;
    return decompress(entry->compressed);
}

std::vector<std::string_view> AssetTable::hashes_for(std::string_view page_key) const {
    std::vector<std::string_view> hashes(script_hashes.begin(), script_hashes.end());
    for (const PageScriptHashes& page : page_script_hashes) {
        if (page.page_key == page_key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
    }
    return hashes;
}

std::string asset_content_type(std::string_view path, std::string_view bytes) {
    if (ends_with(path, ".svg")) return "image/svg+xml";
    // The explicit length matters: a view made from the bare literal would stop at the leading
    // zero byte, be empty and match any content.
    if (bytes.starts_with(std::string_view("\0asm", 4))) return "application/wasm";
    if (bytes.starts_with(std::string_view("\0\1\0\0", 4)) || bytes.starts_with("true")) {
        return "application/font-sfnt";
    }
    if (looks_like_html(bytes)) return "text/html";
    std::string_view extension;
    if (auto dot = path.rfind('.'); dot != std::string_view::npos) extension = path.substr(dot + 1);
    if (extension == "js" || extension == "mjs") return "text/javascript";
    if (extension == "css") return "text/css";
    if (extension == "json") return "application/json";
    // Unknown and absent extensions end here, so a page requested as "docs" is still served as
    // HTML.
    return "text/html";
}

AssetResponse serve_asset(const AssetTable& table, std::string_view uri) {
    std::string_view raw = address_path(uri);
    // "/docs/" becomes "/docs" so that the suffixes below can be added; "/" becomes empty and
    // selects index.html.
    if (raw.ends_with('/')) raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }
    // The path goes without its slash to asset_content_type, while table keys need one.
    std::string key = path.starts_with('/') ? path : "/" + path;

    bool launcher_fallback = false;
    // The exact name wins, then the name with ".html", then the folder's index page.
    const AssetEntry* entry = find(table.files, key);
    if (entry == nullptr) entry = find(table.files, key + ".html");
    if (entry == nullptr) entry = find(table.files, key + "/index.html");
    if (entry == nullptr) {
        entry = find(table.files, "/index.html");
        // Remembered because the content is then the start page, whatever was asked for. By name
        // alone, a missing "logo.svg" would be labelled as an image.
        launcher_fallback = true;
    }
    std::optional<std::string> bytes;
    if (entry != nullptr) bytes = decompress(entry->compressed);
    if (!bytes) {
        return {500, "text/plain", entry == nullptr ? "the asset table has no /index.html"
                                                    : "a compiled-in asset is corrupt"};
    }
    std::string type = launcher_fallback ? "text/html" : asset_content_type(path, *bytes);
    return {200, std::move(type), std::move(*bytes)};
}

}  // namespace platform
