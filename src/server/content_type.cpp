/*
 * Finds a file's content type by cutting the path down to its extension and looking that up in a
 * fixed table, with one fallback for whatever the table lacks.
 */
#include "server/content_type.hpp"

#include <utility>

namespace server {
namespace {

constexpr std::pair<std::string_view, std::string_view> content_types[] = {
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"map", "application/json; charset=utf-8"},
    {"wasm", "application/wasm"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"ico", "image/x-icon"},
    {"txt", "text/plain; charset=utf-8"},
};

}  // namespace

std::string_view content_type_for(std::string_view path) {
    constexpr std::string_view fallback = "application/octet-stream";
    // The folders go first, so that a dot in one of them is not taken for the extension's:
    // "/a.js/readme" has none.
    auto const slash = path.rfind('/');
    auto const name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return fallback;
    auto const extension = name.substr(dot + 1);
    // An empty extension, as in "notes.", matches no entry and so gets the fallback.
    for (auto const& [known, type] : content_types) {
        if (extension == known) return type;
    }
    return fallback;
}

}  // namespace server
